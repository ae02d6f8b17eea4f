/*
 * Decides what the pause does next from facts handed in by the caller, which carries out each
 * command and feeds its outcome back as the next event. The free functions are stateless decisions
 * about input, signals, line ends and reads, and Machine combines them with what it remembers
 * between events. Control enters through next(), which answers every event with one command. Ends,
 * stops and the repeated message are queued as short runs, handed out one step per done event.
 * What is held of the terminal changes in two phases: take_terminal() proposes, and set_done()
 * commits once the change was tried.
 */
#include "machine.hpp"

#include "key_scanner.hpp"
#include "settings.hpp"

#include <algorithm>
#include <csignal>
#include <iterator>

#include <signal.h>
#include <termios.h>

namespace keypress {

Input input_kind(const InputFacts& facts)
{
    // With no byte to hope for, begin() goes straight to the end without a wait.
    if (!facts.open || facts.write_only) {
        return Input::none;
    }
    // A terminal whose settings cannot be read has nothing to put back, so it is read like a pipe,
    // for one byte.
    return facts.a_terminal && !facts.a_master && facts.settings_read ? Input::terminal : Input::bytes;
}

Reading key_reading(const KeyInputFacts& facts)
{
    // With a limit of 1024, descriptor 1023 can be watched by pselect and 1024 cannot. The default
    // -1 would pass this comparison, which is why opened is tested as well.
    const bool watched = facts.wait_takes_any || facts.descriptor < facts.select_limit;
    return facts.opened && facts.same_terminal && watched ? Reading::own_descriptor : Reading::shared_input;
}

// Signal handlers call this, so it must stay free of locks and allocation.
SignalKind kind_of(int sig)
{
    // A table: the formatter would align it around the #ifdefs.
    // clang-format off
    static constexpr int endings[] = {
        SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGIO
        SIGIO,
#endif
#ifdef SIGEMT
        SIGEMT,
#endif
#ifdef SIGLOST
        SIGLOST,
#endif
    };
    // clang-format on
    if (std::find(std::begin(endings), std::end(endings), sig) != std::end(endings)) {
        return SignalKind::ending;
    }
#ifdef SIGRTMIN
    // SIGRTMIN may be a run-time value, which a constexpr table could not hold, hence a range
    // test.
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
        return SignalKind::ending;
    }
#endif
    const int faults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
    if (std::find(std::begin(faults), std::end(faults), sig) != std::end(faults)) {
        return SignalKind::fault;
    }
    if (sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU) {
        return SignalKind::stop;
    }
    return sig == SIGCONT ? SignalKind::cont : SignalKind::other;
}

bool handles(int sig, bool ignored, bool blocked)
{
    switch (kind_of(sig)) {
    case SignalKind::cont:
        // SIGCONT is taken even if ignored or blocked at the start: take_default_action()
        // recognises a stop that took place by a SIGCONT left pending, so SIGCONT has to be in the
        // blocked set.
        return true;
    case SignalKind::ending:
    case SignalKind::stop:
    case SignalKind::fault:
        return !ignored && !blocked;
    case SignalKind::other:
        break;
    }
    return false;
}

bool ends_at_the_very_end(int sig)
{
    return kind_of(sig) == SignalKind::ending;
}

bool line_end_at_the_end(bool has_screen, bool screen_foreground)
{
    return has_screen && screen_foreground;
}

bool line_end_before_a_stop(bool output_is_terminal, bool screen_foreground, bool group_leads_session)
{
    // With the output in a pipe and the input a terminal, the end of the pause writes a line end
    // but a stop writes none.
    return output_is_terminal && screen_foreground && !group_leads_session;
}

bool message_again(bool owed, bool output_is_terminal, bool screen_foreground)
{
    return owed && output_is_terminal && screen_foreground;
}

ReadMode read_mode(Input input, Reading reading, bool settings_read, const termios& settings)
{
    if (input == Input::terminal && reading == Reading::own_descriptor) {
        // That descriptor was opened with O_NONBLOCK, so VMIN and VTIME need no look here.
        return ReadMode::nonblocking;
    }
    if (input == Input::terminal && settings_read && settings.c_cc[VMIN] == 0 && settings.c_cc[VTIME] != 0) {
        return ReadMode::bounded;
    }
    return ReadMode::with_signals_let_in;
}

// VTIME counts tenths of a second, so the shortest bounded wait is 100 ms and the limit here is 50
// ms. A bounded read that gives 0 after 3 ms ends the pause; one that gives 0 after 100 ms lets it
// go on waiting.
bool nothing_read_ends(ReadMode mode, bool hang_up, long long took_ns)
{
    // A bounded read that waited its time out: an end would have come at once.
    return mode != ReadMode::bounded || hang_up || took_ns < key_rest_ns / 2;
}

namespace {

// clang-format off
constexpr HoldRule rules[] = {
    {HoldCase::background_stops_it,
     "in the background, with SIGTTOU neither ignored nor blocked",
     "nothing: the change stops it at the terminal, as it stops other programs",
     "im Hintergrund, SIGTTOU weder ignoriert noch blockiert",
     "nichts: Die Änderung hält ihn am Terminal an, wie andere Programme auch"},
    {HoldCase::background_waits,
     "in the background, with SIGTTOU ignored or blocked",
     "nothing: it changes nothing until it is in the foreground, and looks again every tenth of a second and at a SIGCONT",
     "im Hintergrund, SIGTTOU ignoriert oder blockiert",
     "nichts: Er ändert nichts, bis er im Vordergrund ist, und sieht jede Zehntelsekunde und bei einem SIGCONT wieder nach"},
    {HoldCase::unreadable,
     "settings it cannot read",
     "what it saved before",
     "Einstellungen, die er nicht lesen kann",
     "was er vorher gesichert hat"},
    {HoldCase::still_ours,
     "its own settings, as a SIGSTOP or a SIGCONT alone leaves them",
     "what it saved before",
     "seine eigenen Einstellungen, wie ein SIGSTOP oder ein SIGCONT allein sie lässt",
     "was er vorher gesichert hat"},
    {HoldCase::ours_changed,
     "its own settings with a change, made during a SIGSTOP, or by another program before a SIGCONT alone",
     "what it saved before, with that change; a change to its own value (stty -echo) cannot be told from its own, and the value it found comes back",
     "seine eigenen Einstellungen mit einer Änderung, gemacht während eines SIGSTOP oder von einem anderen Programm vor einem SIGCONT allein",
     "was er vorher gesichert hat, mit dieser Änderung; eine Änderung auf seinen eigenen Wert (stty -echo) kann er von seinem nicht unterscheiden, und der Wert, den er vorgefunden hat, kommt zurück"},
    {HoldCase::another_pauses,
     "settings that read key by key already, another pause's",
     "nothing: they are not its own, and it changes nothing",
     "Einstellungen, die schon Taste für Taste lesen, die einer anderen Pause",
     "nichts: Es sind nicht seine, und er ändert nichts"},
    {HoldCase::taken_anew,
     "any other settings: the shell's, also with a change made during its own stop",
     "those settings",
     "alle anderen Einstellungen: die der Shell, auch mit einer Änderung während seines eigenen Halts",
     "diese Einstellungen"},
};
// clang-format on

} // namespace

const HoldRule* hold_rules(int& count)
{
    // The count follows the table, but take_terminal() chooses its cases in code of its own: a new
    // case has to be added in both, in the same order.
    count = static_cast<int>(sizeof rules / sizeof rules[0]);
    return rules;
}

// Works on a copy of the hold, so nothing is committed here. The order of the tests matters: the
// settings mean nothing when unread, and PAUSE's own must be recognised before the key-by-key
// test, which would take them for another pause's.
Take take_terminal(const Hold& hold, bool in_foreground, bool sigttou_handled, bool read, const termios& now,
                   Reading reading)
{
    Take take;
    take.hold = hold;
    // A reference into the result: assigning to it changes both what will be put back and what the
    // new settings are derived from.
    termios& saved = take.hold.restore.saved;
    if (!in_foreground) {
        // Nothing on the terminal is PAUSE's any more: the shell has it.
        take.hold.on_terminal = false;
        take.which = sigttou_handled ? HoldCase::background_stops_it : HoldCase::background_waits;
    } else if (!read) {
        take.which = HoldCase::unreadable;
    } else if (hold.ours_known && same_settings(now, hold.restore.ours)) {
        take.which = HoldCase::still_ours;
    } else if (hold.ours_known && hold.on_terminal) {
        // Reached only while PAUSE's settings count as being on the terminal. After a put back, a
        // difference from them is just the shell's own state and is taken anew.
        take.which = HoldCase::ours_changed;
        saved = merged(saved, hold.restore.ours, now);
    } else if (already_key_by_key(now)) {
        take.which = HoldCase::another_pauses;
        // Keeps put_back_first() from queuing a put back of settings that PAUSE did not set.
        take.hold.on_terminal = false;
    } else {
        take.which = HoldCase::taken_anew;
        saved = now;
    }
    // The change is asked for even in background_stops_it, because the attempt itself is what
    // draws SIGTTOU.
    take.change = take.which != HoldCase::background_waits && take.which != HoldCase::another_pauses;
    take.settings = key_by_key(saved, reading);
    return take;
}

Machine::Machine(const Start& start) : start_(start), key_(start.encoding)
{
    // Until a change is read back, ours is only a placeholder; ours_known stays false so that
    // take_terminal() does not compare with it.
    hold_.restore = {start.found, start.found};
}

Command Machine::next(const Event& event)
{
    where_ = event.where;
    switch (event.what) {
    case Happened::started:
        return begin();
    case Happened::looked:
        return taken(event);
    case Happened::set:
        return set_done(event);
    case Happened::done:
        // Several steps report done alike; last_ tells whether it was the put back, the one that
        // gives up the terminal.
        if (last_ == Todo::put_back) {
            hold_.on_terminal = false;
        }
        return next_step();
    case Happened::readable:
        return read_now(event);
    case Happened::byte:
        return got(event.byte, event.now_ns);
    case Happened::read_nothing:
        return nothing_read_ends(read_mode_, event.hang_up, event.took_ns) ? the_end() : resume();
    case Happened::read_again:
        return resume();
    case Happened::input_ended:
    case Happened::key_rest_late: // the key is whole as it stands
        return the_end();
    case Happened::looked_again:
        return look();
    case Happened::ending_signal:
        return ending(event.sig);
    case Happened::stop_signal:
        return stopping(event.sig);
    case Happened::continued:
        // The shell may have changed the terminal meanwhile.
        return start_.input == Input::terminal ? look() : after_taking();
    case Happened::stop_over:
        return after_the_stop(event.stopped);
    }
    return the_end();
}

Command Machine::begin()
{
    switch (start_.input) {
    case Input::terminal:
        return look();
    case Input::bytes:
        return resume();
    case Input::none:
        break;
    }
    return the_end();
}

Command Machine::look()
{
    return {Todo::look};
}

Command Machine::taken(const Event& event)
{
    const Take take = take_terminal(hold_, where_.input_foreground, start_.sigttou_handled, event.settings_read,
                                    event.settings, start_.reading);
    if (!take.change) {
        hold_ = take.hold;
        if (take.which == HoldCase::background_waits) {
            // The looked_again that follows leads back to look(), so this repeats until the
            // foreground is reached, and no key is read meanwhile.
            return {Todo::wait_a_moment};
        }
        return after_taking();
    }
    // Kept apart until the set event, while hold_ still describes the terminal as it is.
    taking_ = take.hold;
    hold_.on_terminal = take.hold.on_terminal; // nothing of PAUSE's on the terminal any more, in the background
    Command set{Todo::set};
    set.settings = take.settings;
    // Published before the change, with what PAUSE expects to find: a fault
    // that comes while the settings change still puts them back.
    set.restore = {take.hold.restore.saved, hold_.ours_known ? hold_.restore.ours : take.settings};
    taking_.restore.ours = set.restore.ours;
    return set;
}

Command Machine::set_done(const Event& event)
{
    hold_ = taking_;
    // If the change failed, settings that PAUSE had left there earlier are still on the terminal
    // and still have to be put back.
    hold_.on_terminal = event.done || taking_.on_terminal;
    if (event.done && event.settings_read) {
        // The terminal may have adjusted a field (a speed): that is what
        // "still ours" compares with.
        hold_.restore.ours = event.settings;
        hold_.ours_known = true;
    }
    return after_taking();
}

Command Machine::after_taking()
{
    // When the message cannot be shown yet, the debt stays and is looked at again after the next
    // take or SIGCONT.
    if (message_again(message_owed_, start_.output_is_terminal, where_.screen_foreground)) {
        message_owed_ = false;
        // The queue is reset by hand, since put_back_first() would also give up the terminal just
        // taken.
        count_ = 0;
        at_ = 0;
        add_step({Todo::say_message});
        return next_step();
    }
    return resume();
}

Command Machine::resume()
{
    Command wait{Todo::wait};
    // The deadline is a point in time, so a signal or an empty read in mid-key does not extend it.
    // Before the first byte the wait has no limit.
    wait.deadline_ns = in_key_ ? deadline_ns_ : -1;
    return wait;
}

Command Machine::read_now(const Event& event)
{
    // Remembered because a later read_nothing event is judged by the mode of the read that caused
    // it.
    read_mode_ = read_mode(start_.input, start_.reading, event.settings_read, event.settings);
    Command read{Todo::read};
    read.read_mode = read_mode_;
    return read;
}

Command Machine::got(unsigned char byte, long long now_ns)
{
    if (start_.input != Input::terminal) {
        return the_end();
    }
    if (!in_key_) {
        // A completed scanner must not be fed again, and a dropped key may have left one half way,
        // so each key gets a fresh one.
        key_ = KeyScanner(start_.encoding);
        in_key_ = true;
    }
    // For ESC [ A, the first two bytes return false and the A completes the key.
    if (key_.take(byte)) {
        return the_end();
    }
    // Each byte renews the limit: one read at 5,000,000,000 ns gives the next until 5,100,000,000.
    deadline_ns_ = now_ns + key_rest_ns;
    return resume();
}

Command Machine::the_end()
{
    in_key_ = false;
    // The longest run is put back, end line, finish: exactly the three places of steps_, and
    // add_step() does not check the bound.
    put_back_first();
    if (line_end_at_the_end(has_screen(), where_.screen_foreground)) {
        add_step({Todo::end_line});
    }
    add_step({Todo::finish});
    return next_step();
}

Command Machine::ending(int sig)
{
    put_back_first();
    if (line_end_at_the_end(has_screen(), where_.screen_foreground)) {
        add_step({Todo::end_line});
    }
    // Ending by the signal's default action lets the parent see that signal instead of an exit
    // status.
    Command end{Todo::end_by_signal};
    end.sig = sig;
    add_step(end);
    return next_step();
}

Command Machine::stopping(int sig)
{
    // Must precede the stop, since the shell uses the terminal while PAUSE is stopped.
    put_back_first();
    // Some shells write their notice straight after the message.
    if (line_end_before_a_stop(start_.output_is_terminal, where_.screen_foreground, start_.group_leads_session)) {
        add_step({Todo::end_line});
    }
    Command stop{Todo::stop};
    stop.sig = sig;
    add_step(stop);
    return next_step();
}

Command Machine::after_the_stop(bool stopped)
{
    // If the kernel dropped the stop, a key already begun goes on and no message is owed.
    if (stopped) {
        message_owed_ = true;
        in_key_ = false; // a key begun before the stop is dropped: the next is waited for whole
    }
    // The terminal was put back for the stop, or the shell has it: take it again.
    return start_.input == Input::terminal ? look() : after_taking();
}

// Starts a new run, so it has to come before the add_step() calls of its caller; what was left in
// the queue is discarded.
void Machine::put_back_first()
{
    count_ = 0;
    at_ = 0;
    if (hold_.on_terminal) {
        add_step({Todo::put_back});
    }
}

Command Machine::next_step()
{
    // A run that neither ends nor stops the process falls back to waiting here, as after the
    // repeated message.
    if (at_ >= count_) {
        return resume();
    }
    const Command step = steps_[at_++];
    last_ = step.todo;
    return step;
}

} // namespace keypress
