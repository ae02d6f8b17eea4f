// PAUSE's rules as a machine, with no system call: fed what happened, one
// event at a time, it says what to do next. pause.cpp carries each command
// out and reports what came of it; the tests drive it through every order
// of events.
//
// The run, for a terminal:
//
//   started -> look -> [set] -> wait -> readable -> read -> byte ... key -> end
//
// where a key is its first byte whenever it comes, then each byte it
// needs within a tenth of a second of the one before (key_scanner.hpp).
// Any wait may instead bring a signal: an ending one ends the pause (put
// the terminal back, end the line, end by the signal); a stop stops it
// (put back, end the line if a shell's notice follows, stop), and after
// it, as after a SIGCONT that no stop of its own explains, it takes the
// terminal again and, after a stop of its own, says its message again.
// The end: put the terminal back, end the line, finish.
//
// Any other input is read for one byte, and none is not waited for.
#pragma once

#include "key_scanner.hpp"
#include "settings.hpp"

#include <cstdint>

#include <termios.h>

namespace keypress {

// What the standard input gives.
enum class Input : std::uint8_t {
    none,     // no byte can come: closed, or open for writing only
    terminal, // a terminal (not a pseudo-terminal's master): one key
    bytes,    // anything else: one byte
};

// The standard input as the start finds it.
struct InputFacts {
    bool open = false;          // it is open at all
    bool write_only = false;    // open for writing only
    bool a_terminal = false;    // isatty
    bool a_master = false;      // a pseudo-terminal's master, which isatty also calls a terminal
    bool settings_read = false; // its terminal settings could be read
};
Input input_kind(const InputFacts& facts);

// Where the key is read from: the terminal opened anew by its name, where
// that is the very terminal of the standard input and the wait can watch
// its descriptor; otherwise the standard input itself.
struct KeyInputFacts {
    bool opened = false;         // the terminal's name opened
    bool same_terminal = false;  // ... as the very terminal of descriptor 0
    int descriptor = -1;         // the number it got
    bool wait_takes_any = false; // the wait (ppoll) watches any descriptor, not only those below FD_SETSIZE
    int select_limit = 0;        // FD_SETSIZE
};
Reading key_reading(const KeyInputFacts& facts);

// What a signal means to PAUSE.
enum class SignalKind : std::uint8_t {
    ending, // its default action ends the process: PAUSE puts the terminal back first
    stop,   // SIGTSTP, SIGTTIN, SIGTTOU: PAUSE puts the terminal back, then stops
    cont,   // SIGCONT
    fault,  // raised by a fault: the handler puts the terminal back itself
    other,  // left as it is: SIGKILL, SIGSTOP, SIGCHLD, SIGWINCH, SIGPIPE, ...
};
SignalKind kind_of(int sig);

// True when PAUSE handles `sig`, given how it found it: a signal that was
// ignored or blocked at the start stays so (nohup, a script's background),
// SIGCONT is always handled, and what it leaves alone stays as it is.
bool handles(int sig, bool ignored, bool blocked);

// True when `sig`, noted or pending once the pause is over, still ends it
// by its default action: an ending signal, not a stop, which would stop a
// finished pause as a job.
bool ends_at_the_very_end(int sig);

// The line end that lets the shell's prompt or notice start on a line of
// its own. At the end (and before an ending signal): wherever PAUSE is in
// the foreground of its screen, the terminal of its standard output or,
// where that is none, of its standard input. Before a stop: only where the
// standard output is that terminal, and the stop takes place (the kernel
// drops it for a process group that no parent in the session watches: the
// session leader's own).
bool line_end_at_the_end(bool has_screen, bool screen_foreground);
bool line_end_before_a_stop(bool output_is_terminal, bool screen_foreground, bool group_leads_session);

// The message again, after a stop that PAUSE took itself and that took
// place: once it is in the foreground of its standard output's terminal.
bool message_again(bool owed, bool output_is_terminal, bool screen_foreground);

// How a read of the key's input is made.
enum class ReadMode : std::uint8_t {
    nonblocking,         // PAUSE's own descriptor: the read never waits
    bounded,             // the terminal's VMIN 0 and VTIME: the read waits at most VTIME
    with_signals_let_in, // the read may wait for ever: the ending signals end PAUSE from their handler meanwhile
};
// The read of the terminal's shared input (`settings` as the wait found
// them) waits at most VTIME where VMIN is 0 and VTIME is not; else it may
// wait, as a pipe's may: another reader can take the byte that the wait saw.
ReadMode read_mode(Input input, Reading reading, bool settings_read, const termios& settings);

// A read that gave nothing (0) ends the pause, as the end of the input or
// a hang-up, unless it is the bounded read's time running out: another
// reader took the byte that the wait saw.
bool nothing_read_ends(ReadMode mode, bool hang_up, long long took_ns);

// The settings to put back, and PAUSE's own as the terminal holds them.
struct Restore {
    termios saved{};
    termios ours{};
};

// What PAUSE holds of the terminal.
struct Hold {
    Restore restore{};
    bool ours_known = false;  // `ours` is what the terminal held, read back after PAUSE set it
    bool on_terminal = false; // PAUSE's settings are on the terminal, put there by PAUSE
};

// Each way PAUSE finds the terminal when it takes it, at the start and
// again after a stop or a SIGCONT. hold_rules() says each in words.
enum class HoldCase : std::uint8_t {
    background_stops_it, // not in the foreground, and SIGTTOU reaches PAUSE: the change stops it, as other programs
    background_waits,    // not in the foreground, SIGTTOU ignored or blocked: nothing changes until the foreground
    unreadable,          // its settings could not be read: those known serve
    still_ours,          // it holds PAUSE's own settings: a SIGSTOP, or a SIGCONT alone
    ours_changed,        // PAUSE's own with a change: made during a SIGSTOP, or by another program
    another_pauses,      // it reads key by key already: another pause's, not PAUSE's to change or put back
    taken_anew,          // anything else: as the shell gave it, or as changed during PAUSE's own stop
};

struct HoldRule {
    HoldCase which;
    const char* found;    // how the terminal is found
    const char* put_back; // what PAUSE puts back at the end
    const char* found_de; // the same in German, for the German manual page
    const char* put_back_de;
};
// The rules, in the order they are tried, as README.md and both PAUSE(1)
// pages state them.
const HoldRule* hold_rules(int& count);

struct Take {
    HoldCase which = HoldCase::taken_anew;
    bool change = false; // set `settings`
    termios settings{};  // key by key, from what will be put back
    Hold hold{};         // what PAUSE holds once the change is made
};
// How PAUSE takes the terminal, found `now` (if `read`).
Take take_terminal(const Hold& hold, bool in_foreground, bool sigttou_handled, bool read, const termios& now,
                   Reading reading);

// What PAUSE found at the start.
struct Start {
    Input input = Input::none;
    Reading reading = Reading::shared_input;
    bool output_is_terminal = false;  // the standard output is a terminal
    bool sigttou_handled = true;      // a change from the background stops PAUSE
    bool group_leads_session = false; // its process group is its session leader's: the kernel drops its stops
    termios found{};                  // the terminal's settings (Input::terminal)
    Encoding encoding = Encoding::one_byte;
};

// Where PAUSE is, looked at as each event is reported.
struct Where {
    bool input_foreground = true;  // in the foreground of its standard input's terminal, or that is none
    bool screen_foreground = true; // in the foreground of its screen's terminal, or that is none
};

// What happened: the answer to the last command, or what a wait brought.
enum class Happened : std::uint8_t {
    started,       // the message is written
    looked,        // at the terminal: `settings_read`, `settings`
    set,           // the settings: `done`, and `settings_read`, `settings` as read back
    done,          // a command with nothing to report is carried out
    readable,      // the key's input has something to read; on the shared terminal, `settings` as it holds them
    byte,          // a byte was read
    read_nothing,  // a read gave 0: `hang_up` reported by the wait, `took_ns` the read's time
    read_again,    // a read found nothing for now, or was interrupted
    input_ended,   // a read failed: the input's end, in every way but 0
    key_rest_late, // the key's next byte did not come in its time
    looked_again,  // a moment has passed in the background
    ending_signal, // `sig`
    stop_signal,   // `sig`: SIGTSTP, SIGTTIN or SIGTTOU
    continued,     // a SIGCONT that no stop of PAUSE's own explains: a bare one, or the end of a SIGSTOP
    stop_over,     // PAUSE goes on after its own stop: `stopped` when a SIGCONT ended it, else the kernel dropped it
};

struct Event {
    Happened what = Happened::started;
    Where where{};
    bool done = false;
    bool settings_read = false;
    termios settings{};
    unsigned char byte = 0;
    bool hang_up = false;
    long long took_ns = 0;
    int sig = 0;
    bool stopped = false;
    long long now_ns = 0; // the monotonic clock
};

// What to do next.
enum class Todo : std::uint8_t {
    look,          // read the terminal's settings (Happened::looked)
    set,           // publish `restore`, set `settings`, read them back and publish them as its `ours` (Happened::set)
    put_back,      // put back the last published: its `saved`, if the terminal still holds its `ours` (done)
    wait,          // wait for the key's input until `deadline_ns`, -1 for ever, signals let in
    read,          // read one byte as `read_mode` says
    wait_a_moment, // wait a tenth of a second, reading nothing, signals let in (Happened::looked_again)
    end_line,      // write a line end as far as the output takes it within a moment (done)
    say_message,   // the message, likewise (done)
    stop,          // the default action of stop signal `sig` (Happened::stop_over)
    end_by_signal, // the default action of ending signal `sig`: the end
    finish,        // the end, with status 0, unless an ending signal came late
};

struct Command {
    Todo todo = Todo::finish;
    termios settings{};
    Restore restore{};
    long long deadline_ns = -1;
    ReadMode read_mode = ReadMode::nonblocking;
    int sig = 0;
};

// How long each byte of a key may take to follow the one before.
inline constexpr long long key_rest_ns = 100'000'000;

class Machine {
public:
    explicit Machine(const Start& start);

    // Takes what happened and says what to do next.
    Command next(const Event& event);

    // What PAUSE holds of the terminal: the fault handler's restore.
    const Hold& hold() const { return hold_; }

private:
    Command begin();
    static Command look();
    Command taken(const Event& event);
    Command set_done(const Event& event);
    Command after_taking();
    Command resume();
    Command read_now(const Event& event);
    Command got(unsigned char byte, long long now_ns);
    Command the_end();
    Command ending(int sig);
    Command stopping(int sig);
    Command after_the_stop(bool stopped);
    // A run of steps, each carried out in turn (Happened::done), then the
    // wait again, unless the last one ends the run or stops it. The run
    // before an end or a stop begins by putting the terminal back.
    void put_back_first();
    void add_step(const Command& step) { steps_[count_++] = step; }
    Command next_step();
    bool has_screen() const { return start_.output_is_terminal || start_.input == Input::terminal; }

    Start start_;
    Where where_{};
    Hold hold_{};
    Hold taking_{};             // what PAUSE will hold once the change it asked for is made
    bool message_owed_ = false; // a stop of its own took place, and the message has not come again since
    bool in_key_ = false;
    KeyScanner key_;
    long long deadline_ns_ = -1;
    ReadMode read_mode_ = ReadMode::nonblocking;
    Command steps_[3]{};
    int count_ = 0;
    int at_ = 0;
    Todo last_ = Todo::look; // the last step, whose done may be a put back's
};

} // namespace keypress
