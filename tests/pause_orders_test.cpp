// PAUSE's machine driven through every order of events up to a length, in
// every surrounding: a world that answers its commands as the system would
// (the terminal's settings, the foreground, what was typed, a shell's job
// control, another program, another reader) chooses at each wait every
// event that can come there, and after every command the promises of
// README.md are checked:
//
//   - it changes the terminal from the background only where that stops it;
//   - it puts its settings back only over its own, put there by itself, and
//     what it puts back is what the rules say (machine.hpp's hold cases);
//   - it never ends, or stops, with its own settings left on the terminal;
//   - it reads only right after a wait found something, and no read can
//     wait with the ending signals blocked;
//   - it never reads the terminal from the background where a read would
//     not stop it;
//   - the message comes again after its own stop in the foreground, before
//     it waits, and only then;
//   - a line end comes before a stop only where the standard output is the
//     terminal in whose foreground it is and the stop takes place; at the
//     end wherever it is in the foreground of its screen;
//   - a key that ends it was typed, at least in part, after its last stop.
#include "support/harness.hpp"

#include "machine.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <signal.h>
#include <termios.h>

namespace {

using keypress::Command;
using keypress::Event;
using keypress::Happened;
using keypress::Input;
using keypress::Reading;
using keypress::ReadMode;
using keypress::Todo;

// The shell's line settings: line mode, echo, the signal keys.
termios line_settings()
{
    termios t{};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VSUSP] = 0x1a;
    t.c_cc[VERASE] = 0x7f;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetspeed(&t, B38400);
    return t;
}

// A change that a user's stty, or another program, makes.
void changed_by_stty(termios& t)
{
    t.c_cc[VERASE] = 0x08;
}
void changed_by_another(termios& t)
{
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
}

// What a shell does with a stopped job's terminal: gives it back as the
// job left it, with a change made during the stop (bash, dash, zsh), or
// as it was before the stop (ksh93).
enum class Shell : std::uint8_t { keeps_a_change, undoes_a_change };

struct Surroundings {
    Input input = Input::terminal;
    Reading reading = Reading::own_descriptor;
    bool output_is_terminal = true;
    bool in_front = true;
    bool sigttou_handled = true;
    bool session_leader = false; // the kernel drops its stops
    bool another_pause = false;  // the terminal reads key by key when it starts
    Shell shell = Shell::keeps_a_change;

    std::string name() const
    {
        std::ostringstream shown;
        const char* from = "bytes";
        if (input == Input::terminal) {
            from = reading == Reading::own_descriptor ? "terminal" : "shared terminal";
        }
        shown << from << (output_is_terminal ? ", output a terminal" : ", output a file")
              << (in_front ? ", in front" : ", in the background") << (sigttou_handled ? "" : ", SIGTTOU ignored")
              << (session_leader ? ", session leader" : "") << (another_pause ? ", another pause's settings" : "")
              << (shell == Shell::undoes_a_change ? ", a shell that undoes a change" : "");
        return shown.str();
    }
};

// The system as PAUSE meets it, and what it has seen of PAUSE so far.
struct World {
    Surroundings is;
    termios terminal{};
    bool foreground = true;
    std::string typed;    // typed and not yet read
    bool hung_up = false; // the terminal has gone, or the input ended
    int noted_stop = 0;   // a stop signal that a command brought about, reported at the next wait

    // What has been seen, for the promises.
    termios pause_set{};            // what PAUSE last set, as the terminal holds it
    bool pause_wrote_last = false;  // the terminal holds that, and PAUSE wrote it
    bool pause_on = false;          // PAUSE's settings went on the terminal and were not put back since
    bool expected_known = false;    // what PAUSE must put back is known
    termios expected{};             // ... and this is it
    termios looked_at{};            // the terminal at PAUSE's last look
    keypress::Restore published{};  // what a put back puts back: what PAUSE published last
    bool message_owed = false;      // its own stop took place; the message has not come again
    bool bytes_since_stop = false;  // a byte was read since its last own stop that took place
    bool readable_reported = false; // the last event was `readable`
    bool ended_by_key = false;      // the run ends because of a key, not the end of the input
    bool changed_meanwhile = false; // another program changed the terminal while PAUSE waited
    Todo previous = Todo::look;
    std::array<const char*, 16> trace{}; // the world's choices so far
    std::size_t chosen = 0;
};

bool same(const termios& a, const termios& b)
{
    return keypress::same_settings(a, b);
}

// Another program (a shell, stty) has written the terminal's settings:
// what it wrote is PAUSE's own only where it cannot be told from them.
void written_by_another(World& w)
{
    w.pause_wrote_last = w.pause_on && same(w.terminal, w.pause_set);
}

// One of the events a world chooses at a wait: what it does to the world,
// and what PAUSE is told, if anything (nothing: the wait goes on).
struct Choice {
    const char* name;
    std::optional<Event> event;
};

class Explorer {
public:
    explicit Explorer(int depth) : depth_(depth) {}

    void explore(const Surroundings& is)
    {
        World world;
        world.is = is;
        world.terminal = line_settings();
        if (is.another_pause) {
            world.terminal = keypress::key_by_key(world.terminal, Reading::own_descriptor);
        }
        world.foreground = is.in_front;
        world.published = {world.terminal, world.terminal};
        keypress::Start start;
        start.input = is.input;
        start.reading = is.reading;
        start.output_is_terminal = is.output_is_terminal;
        start.sigttou_handled = is.sigttou_handled;
        start.group_leads_session = is.session_leader;
        start.found = world.terminal;
        const keypress::Machine machine(start);
        Event started;
        started.what = Happened::started;
        run(world, machine, started, 0);
    }

    std::size_t sequences() const { return sequences_; }
    const std::vector<std::string>& broken() const { return broken_; }

private:
    static bool has_screen(const World& w) { return w.is.output_is_terminal || w.is.input == Input::terminal; }

    void fail(const World& w, const std::string& promise)
    {
        if (broken_.size() < 5) {
            std::string after;
            for (std::size_t i = 0; i < w.chosen; ++i) {
                after += std::string("\n      ") + w.trace.at(i);
            }
            broken_.push_back(w.is.name() + ": " + promise + "\n    after" + after);
        }
    }

    // What the world does after a command.
    enum class Answer : std::uint8_t { over, follows, choice };

    using Next = std::vector<std::pair<World, std::optional<Event>>>;

    // Feeds `event` and carries out what the machine asks, to the next
    // choice of the world, and every choice from there.
    // NOLINTNEXTLINE(misc-no-recursion): run and choose go deeper by one choice a call, to depth_.
    void run(World w, keypress::Machine m, Event event, int chosen)
    {
        // Commands that follow each other without a wait: a circle is a spin.
        for (int steps = 0;; ++steps) {
            if (steps > 100) {
                fail(w, "goes round without waiting for anything");
                ++sequences_;
                return;
            }
            event.where.input_foreground = w.is.input != Input::terminal || w.foreground;
            event.where.screen_foreground = has_screen(w) && w.foreground;
            w.readable_reported = event.what == Happened::readable;
            const Command command = m.next(event);
            if (!keep_promises(w, command)) {
                ++sequences_;
                return;
            }
            w.previous = command.todo;
            Next next;
            const Answer answered = answer(w, command, next);
            if (answered == Answer::over) {
                ++sequences_;
                return;
            }
            if (answered == Answer::choice) {
                choose(next, m, command, chosen);
                return;
            }
            const auto& [world, follows] = next.front();
            if (!follows) {
                fail(w, "the world has no event to follow the command");
                ++sequences_;
                return;
            }
            w = world;
            event = *follows;
        }
    }

    // Every choice: an event for the machine, or a change of the world
    // while the same command goes on (another program's stty meanwhile).
    // NOLINTNEXTLINE(misc-no-recursion): as run.
    void choose(Next& next, const keypress::Machine& m, const Command& command, int chosen)
    {
        if (chosen >= depth_) {
            ++sequences_;
            return;
        }
        for (auto& [world, happened] : next) {
            if (happened) {
                run(world, m, *happened, chosen + 1);
                continue;
            }
            Next again;
            if (answer(world, command, again) == Answer::choice) {
                choose(again, m, command, chosen + 1);
            }
        }
    }

    // The promises that a command must keep, given what the world has seen.
    bool keep_promises(World& w, const Command& c)
    {
        const bool screen_front = has_screen(w) && w.foreground;
        switch (c.todo) {
        case Todo::set:
            if (!w.foreground && !w.is.sigttou_handled) {
                fail(w, "changed the terminal from the background, which no SIGTTOU stopped");
                return false;
            }
            break;
        case Todo::put_back:
            if (same(w.terminal, w.published.ours) && !w.pause_wrote_last) {
                fail(w, "put back over settings it did not make: another program's");
                return false;
            }
            if (same(w.terminal, w.published.ours) && (!w.expected_known || !same(w.published.saved, w.expected))) {
                fail(w, "put back other settings than the rules say");
                return false;
            }
            break;
        case Todo::wait:
            if (w.message_owed && w.is.output_is_terminal && w.foreground) {
                fail(w, "waits in the foreground without its message again after its own stop");
                return false;
            }
            if (w.is.input == Input::terminal && !w.foreground && !w.is.sigttou_handled) {
                fail(w, "waits to read the terminal from the background, where no SIGTTIN would stop it");
                return false;
            }
            break;
        case Todo::read:
            if (w.is.input == Input::terminal && !w.foreground && !w.is.sigttou_handled) {
                fail(w, "reads the terminal from the background");
                return false;
            }
            if (!w.readable_reported) {
                fail(w, "reads without a wait that found something just before");
                return false;
            }
            if (c.read_mode == ReadMode::nonblocking && w.is.reading != Reading::own_descriptor) {
                fail(w, "reads the shared input as if it could not wait");
                return false;
            }
            if (c.read_mode == ReadMode::bounded &&
                (w.is.input != Input::terminal || w.terminal.c_cc[VMIN] != 0 || w.terminal.c_cc[VTIME] == 0)) {
                fail(w, "a read that may wait for ever with the ending signals blocked");
                return false;
            }
            break;
        case Todo::say_message:
            if (!w.message_owed || !w.is.output_is_terminal || !w.foreground) {
                fail(w, "says its message again where no own stop in the foreground asks for it");
                return false;
            }
            w.message_owed = false;
            break;
        case Todo::end_line:
            break;
        case Todo::stop: {
            const bool wanted = w.is.output_is_terminal && w.foreground && !w.is.session_leader;
            if ((w.previous == Todo::end_line) != wanted) {
                fail(w, wanted ? "no line end before a stop in the foreground"
                               : "a line end before a stop where none belongs");
                return false;
            }
            if (w.pause_on && w.pause_wrote_last) {
                fail(w, "stops with its own settings on the terminal");
                return false;
            }
            break;
        }
        case Todo::finish:
        case Todo::end_by_signal:
            if ((w.previous == Todo::end_line) != screen_front) {
                fail(w, screen_front ? "ends without a line end in the foreground of its screen"
                                     : "ends the line where it is not in the foreground of its screen");
                return false;
            }
            if (w.pause_on && w.pause_wrote_last) {
                fail(w, "ends with its own settings on the terminal");
                return false;
            }
            if (c.todo == Todo::finish && w.ended_by_key && !w.bytes_since_stop) {
                fail(w, "ends by a key typed before its stop");
                return false;
            }
            break;
        case Todo::look:
        case Todo::wait_a_moment:
            break;
        }
        return true;
    }

    static Event told(Happened what)
    {
        Event e;
        e.what = what;
        return e;
    }

    static void add(Next& next, World w, const char* name, const std::optional<Event>& e)
    {
        if (*name != '\0' && w.chosen < w.trace.size()) {
            w.trace.at(w.chosen++) = name;
        }
        next.emplace_back(std::move(w), e);
    }

    // The world's answer: the one event that follows a command, or every
    // event that can come at a wait, each with the world it leaves.
    static Answer answer(World& w, const Command& c, Next& next)
    {
        switch (c.todo) {
        case Todo::look: {
            w.looked_at = w.terminal;
            Event e = told(Happened::looked);
            e.settings_read = true;
            e.settings = w.terminal;
            add(next, w, "", e);
            return Answer::follows;
        }
        case Todo::set: {
            w.published = c.restore;
            if (!w.foreground) {
                // The terminal answers a change from the background with
                // SIGTTOU; in a process group that nobody watches, with EIO.
                if (!w.is.session_leader) {
                    w.noted_stop = SIGTTOU;
                }
                add(next, w, "", told(Happened::set));
                return Answer::follows;
            }
            learn_what_to_put_back(w);
            w.terminal = c.settings;
            w.pause_set = c.settings;
            w.pause_wrote_last = true;
            w.pause_on = true;
            w.published.ours = c.settings; // as the terminal holds them, read back
            Event e = told(Happened::set);
            e.done = true;
            e.settings_read = true;
            e.settings = c.settings;
            add(next, w, "", e);
            return Answer::follows;
        }
        case Todo::put_back:
            if (same(w.terminal, w.published.ours)) {
                w.terminal = w.published.saved;
            }
            w.pause_on = false;
            w.pause_wrote_last = false;
            add(next, w, "", told(Happened::done));
            return Answer::follows;
        case Todo::end_line:
        case Todo::say_message:
            add(next, w, "", told(Happened::done));
            return Answer::follows;
        case Todo::finish:
        case Todo::end_by_signal:
            return Answer::over;
        case Todo::stop:
            return stop_choices(w, c, next);
        case Todo::wait:
            return wait_choices(w, c, next);
        case Todo::read:
            read_choices(w, c, next);
            return Answer::choice;
        case Todo::wait_a_moment:
            return moment_choices(w, next);
        }
        return Answer::over;
    }

    // The rules of what PAUSE puts back, from what the world has seen: the
    // settings it found when it last took the terminal anew; its own left
    // there, nothing new; its own with a change, that change into it.
    static void learn_what_to_put_back(World& w)
    {
        if (w.pause_on && same(w.looked_at, w.pause_set)) {
            return;
        }
        if (w.pause_on && w.expected_known) {
            w.expected = keypress::merged(w.expected, w.pause_set, w.looked_at);
            return;
        }
        if (!w.pause_on && same(w.looked_at, w.pause_set) && w.expected_known) {
            return; // its own, put there again by the shell
        }
        w.expected = w.looked_at;
        w.expected_known = true;
    }

    // A stop signal that a command brought about comes first at a wait.
    static bool noted(World& w, Next& next)
    {
        if (w.noted_stop == 0) {
            return false;
        }
        Event e = told(Happened::stop_signal);
        e.sig = w.noted_stop;
        w.noted_stop = 0;
        add(next, w, "SIGTTOU, from the change", e);
        return true;
    }

    static void signals(const World& w, Next& next)
    {
        Event term = told(Happened::ending_signal);
        term.sig = SIGTERM;
        add(next, w, "SIGTERM", term);
        Event ctrl_z = told(Happened::stop_signal);
        ctrl_z.sig = SIGTSTP;
        add(next, w, w.foreground ? "Ctrl-Z" : "kill -TSTP", ctrl_z);
        // A SIGSTOP it cannot see, with a change during it at the prompt of
        // a shell that keeps no settings for the job; then a SIGCONT.
        {
            World stopped = w;
            if (stopped.is.input == Input::terminal) {
                changed_by_stty(stopped.terminal);
                written_by_another(stopped);
            }
            add(next, stopped, "SIGSTOP, stty erase ^H, SIGCONT", told(Happened::continued));
        }
        add(next, w, "SIGCONT alone", told(Happened::continued));
        if (w.is.input == Input::terminal && w.foreground) {
            // A SIGSTOP and bg: the shell takes the terminal back, with its
            // own settings, or leaving PAUSE's there (dash).
            World bg = w;
            bg.foreground = false;
            bg.pause_on = false;
            World own = bg;
            own.terminal = line_settings();
            written_by_another(own);
            add(next, own, "SIGSTOP, bg, the shell's own settings", told(Happened::continued));
            add(next, bg, "SIGSTOP, bg, PAUSE's settings left", told(Happened::continued));
        }
        if (w.is.input == Input::terminal) {
            World changed = w;
            changed_by_another(changed.terminal);
            written_by_another(changed);
            add(next, changed, "another program's stty, then SIGCONT", told(Happened::continued));
        }
    }

    static Answer wait_choices(World& w, const Command& c, Next& next)
    {
        if (noted(w, next)) {
            return Answer::follows;
        }
        const auto typed = [&](const char* name, char byte) {
            World after = w;
            after.typed += byte;
            add(next, after, name, told(Happened::readable));
        };
        if (!w.hung_up) {
            if (w.is.input == Input::terminal) {
                typed("x", 'x');
                typed("Escape", '\x1b');
                typed("[", '[');
            } else {
                typed("a byte", 'b');
            }
            World gone = w;
            gone.hung_up = true;
            add(next, gone, w.is.input == Input::terminal ? "hang-up" : "the end of the input",
                told(Happened::readable));
        }
        if (c.deadline_ns >= 0) {
            add(next, w, "the key's rest comes late", told(Happened::key_rest_late));
        }
        signals(w, next);
        if (w.is.input == Input::terminal && !w.changed_meanwhile) {
            World changed = w;
            changed_by_another(changed.terminal);
            written_by_another(changed);
            changed.changed_meanwhile = true;
            add(next, changed, "another program's stty", std::nullopt);
        }
        return Answer::choice;
    }

    static void read_choices(World& w, const Command& c, Next& next)
    {
        if (!w.typed.empty()) {
            World after = w;
            Event e = told(Happened::byte);
            e.byte = static_cast<unsigned char>(after.typed[0]);
            after.typed.erase(0, 1);
            after.bytes_since_stop = true;
            after.ended_by_key = true;
            add(next, after, "read", e);
            // Another reader of the same input takes it first.
            World taken = w;
            taken.typed.erase(0, 1);
            switch (c.read_mode) {
            case ReadMode::nonblocking:
                add(next, taken, "another reader took it", told(Happened::read_again));
                break;
            case ReadMode::bounded: {
                Event nothing = told(Happened::read_nothing);
                nothing.took_ns = keypress::key_rest_ns;
                add(next, taken, "another reader took it", nothing);
                break;
            }
            case ReadMode::with_signals_let_in:
                // The read waits, signals let in: a stop or a SIGCONT cuts it short.
                add(next, taken, "another reader took it; SIGCONT", told(Happened::read_again));
                break;
            }
        } else if (w.hung_up) {
            World after = w;
            after.ended_by_key = false;
            Event nothing = told(Happened::read_nothing);
            nothing.hang_up = true;
            add(next, after, "read 0", nothing);
        } else {
            add(next, w, "read nothing", told(Happened::read_again));
        }
    }

    static Answer stop_choices(World& w, const Command& c, Next& next)
    {
        Event over = told(Happened::stop_over);
        if (w.is.session_leader && c.sig != SIGSTOP) {
            add(next, w, "the kernel drops the stop", over);
            return Answer::follows;
        }
        over.stopped = true;
        World stopped = w;
        stopped.message_owed = true;
        stopped.bytes_since_stop = false;
        {
            World fg = stopped;
            fg.foreground = true;
            add(next, fg, "fg", over);
        }
        if (w.is.input == Input::terminal) {
            World changed = stopped;
            changed.foreground = true;
            if (w.is.shell == Shell::keeps_a_change) {
                changed_by_stty(changed.terminal);
            }
            written_by_another(changed);
            add(next, changed, "stty erase ^H at the prompt, fg", over);
        }
        World bg = stopped;
        bg.foreground = false;
        add(next, bg, "bg", over);
        return Answer::choice;
    }

    static Answer moment_choices(World& w, Next& next)
    {
        if (noted(w, next)) {
            return Answer::follows;
        }
        add(next, w, "a moment", told(Happened::looked_again));
        World front = w;
        front.foreground = true;
        add(next, front, "the foreground given alone", told(Happened::looked_again));
        World fg = w;
        fg.foreground = true;
        add(next, fg, "fg", told(Happened::continued));
        World typing = w;
        typing.typed += 'l';
        add(next, typing, "typed at the shell's prompt", told(Happened::looked_again));
        Event term = told(Happened::ending_signal);
        term.sig = SIGTERM;
        add(next, w, "SIGTERM", term);
        return Answer::choice;
    }

    int depth_;
    std::size_t sequences_ = 0;
    std::vector<std::string> broken_;
};

// Every surrounding of one kind of input, begun in front or not: each
// kind is a row of its own, so that they run side by side.
struct Kind {
    const char* name;
    Input input;
    Reading reading;
    bool in_front;
    bool output_is_terminal;
    friend void PrintTo(const Kind& tested, std::ostream* os) { *os << tested.name; }
};

std::vector<Surroundings> every_surrounding(const Kind& kind)
{
    std::vector<Surroundings> all;
    for (const bool sigttou_handled : {true, false}) {
        for (const bool session_leader : {false, true}) {
            for (const bool another_pause : {false, true}) {
                for (const Shell shell : {Shell::keeps_a_change, Shell::undoes_a_change}) {
                    if (kind.input == Input::bytes && (another_pause || shell != Shell::keeps_a_change)) {
                        continue;
                    }
                    all.push_back({kind.input, kind.reading, kind.output_is_terminal, kind.in_front, sigttou_handled,
                                   session_leader, another_pause, shell});
                }
            }
        }
    }
    return all;
}

class EveryOrderOfEvents : public ::testing::TestWithParam<Kind> {};

// Under an emulator, one event fewer: its pace is a tenth of the machine's.
TEST_P(EveryOrderOfEvents, KeepsThePromisesAfterEachEvent)
{
    const int depth = proc::emulated() ? 5 : 6;
    Explorer explorer(depth);
    const auto started = std::chrono::steady_clock::now();
    const auto surroundings = every_surrounding(GetParam());
    for (const Surroundings& is : surroundings) {
        explorer.explore(is);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << explorer.sequences() << " sequences of up to " << depth << " events in " << surroundings.size()
              << " surroundings, " << took.count() << " ms\n";
    for (const std::string& broken : explorer.broken()) {
        ADD_FAILURE() << broken;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Inputs, EveryOrderOfEvents, ::testing::Values(
    Kind{"TerminalInFront", Input::terminal, Reading::own_descriptor, true, true},
    Kind{"TerminalInFrontOutputAFile", Input::terminal, Reading::own_descriptor, true, false},
    Kind{"TerminalInTheBackground", Input::terminal, Reading::own_descriptor, false, true},
    Kind{"TerminalInTheBackgroundOutputAFile", Input::terminal, Reading::own_descriptor, false, false},
    Kind{"SharedTerminalInFront", Input::terminal, Reading::shared_input, true, true},
    Kind{"SharedTerminalInFrontOutputAFile", Input::terminal, Reading::shared_input, true, false},
    Kind{"SharedTerminalInTheBackground", Input::terminal, Reading::shared_input, false, true},
    Kind{"SharedTerminalInTheBackgroundOutputAFile", Input::terminal, Reading::shared_input, false, false},
    Kind{"BytesInFront", Input::bytes, Reading::shared_input, true, true},
    Kind{"BytesInFrontOutputAFile", Input::bytes, Reading::shared_input, true, false},
    Kind{"BytesInTheBackground", Input::bytes, Reading::shared_input, false, true},
    Kind{"BytesInTheBackgroundOutputAFile", Input::bytes, Reading::shared_input, false, false}),
    proc::ByName());
// clang-format on

} // namespace
