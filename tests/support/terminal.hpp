// Runs a program on a pseudo-terminal of its own, as a person at a console
// would: the test waits for text to appear on the screen before it types.
#pragma once

#include "support/detail/output_pipe.hpp"
#include "support/detail/pty.hpp"
#include "support/detail/stand_in_shell.hpp"
#include "support/detail/streams.hpp"
#include "support/detail/transcript.hpp"
#include "support/kinds.hpp" // IWYU pragma: export
#include "support/wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace proc {

struct TerminalOptions : ChildOptions {
    // The program's standard input and output in place of the terminal, as
    // `PAUSE <file` or `PAUSE | cat` at a terminal; the input that a pipe,
    // a socket, a file or a second terminal delivers (it must fit into a
    // pipe: it goes in at once).
    Input input = Input::terminal;
    std::string input_bytes;
    Output output = Output::terminal;
    bool nonblocking = false;           // the terminal's file status flags have O_NONBLOCK
    void (*adjust)(termios&) = nullptr; // changes the terminal's settings before the program starts
    bool controlling = true;            // the terminal is the session's controlling terminal
    // The terminal's output is held when the program starts, as after
    // Ctrl-S, until pty().resume_output().
    bool output_held = false;
    // How the program runs: as the session's leader, or as a job of a
    // stand-in shell that leads the session (see shell()).
    enum class Job { none, foreground, background } job = Job::none;
};

class Terminal {
public:
    // Starts argv[0] as the leader of a new session whose controlling
    // terminal is the pty.
    Terminal(const std::vector<std::string>& argv, std::vector<std::string> env, const TerminalOptions& options = {});
    ~Terminal() = default; // the leader takes its whole session with it
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The screen: waits until `text` appears after the previous match.
    ::testing::AssertionResult expect(std::string_view text,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True when nothing new appears within `quiet`; the new text is shown otherwise.
    ::testing::AssertionResult stays_quiet(std::chrono::milliseconds quiet);
    // Every byte the program has written to the terminal so far, as it
    // came: the transcript, not a rendered screen.
    const std::string& written() const { return transcript_.text(); }
    // Types `keys`; what the terminal cannot hold goes in as the program
    // reads, and a failure of the test shows the screen when the program
    // has not read enough for the rest within `timeout`.
    void type(std::string_view keys, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Closes the terminal's far end, as a closed window does: at once, or
    // once the program has read everything typed.
    void hang_up();
    ::testing::AssertionResult hang_up_after_read(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The settings.
    termios settings() const { return pty_.settings(); }
    const termios& settings_at_start() const { return at_start_; }
    void set_settings(const termios& settings) const { pty_.set_settings(settings); } // as a shell would
    // Waits until the program has switched the terminal to reading key by
    // key without echo, so that what is typed next goes to it as one key;
    // with SignalKeys::on also until Ctrl-C and Ctrl-Z send their signals,
    // where the settings before held neither.
    ::testing::AssertionResult expect_key_by_key_input(SignalKeys signal_keys = SignalKeys::any,
                                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ::testing::AssertionResult settings_are(const termios& expected, const std::string& which = "those expected") const;
    ::testing::AssertionResult settings_as_at_start() const;
    // Waits until the settings are `expected`, as another process of the
    // job may still be putting them back.
    ::testing::AssertionResult settings_become(const termios& expected,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::string unread_input() const { return pty_.unread_input(); }
    const Pty& pty() const { return pty_; }
    // With Output::pipe or Output::full_pipe: the program's standard output.
    const OutputPipe& output() const;
    // With Output::file: what the program wrote there.
    std::string output_file() const { return streams().output_file(); }
    // With Input::pty_master, other_session_tty and the like: the second
    // terminal, and its settings before the program started.
    const Pty& second_terminal() const;
    const termios& second_terminal_at_start() const { return streams().second_terminal_at_start(); }
    // With Input::bytes_held_open: more input, written at once.
    void feed(std::string_view bytes);

    // The session's leader: the program, or the stand-in shell.
    pid_t leader() const { return leader_.pid; }
    void signal(int sig) const;
    // Waits for the leader to end: exited with `code`, or killed by `sig`.
    ::testing::AssertionResult exits(int code, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ::testing::AssertionResult killed_by(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool ends_within(std::chrono::milliseconds timeout);
    bool running() { return !ends_within(std::chrono::milliseconds(0)); }
    // Once the leader has ended: the CPU time it used, user and system.
    std::chrono::microseconds cpu_time() const { return leader_.cpu; }

    // With TerminalOptions::job, the stand-in shell that runs the program.
    StandInShell& shell();

    // Waits until `done()` holds, reading the screen meanwhile; a failure
    // says `what` and shows the screen.
    template <class Condition>
    ::testing::AssertionResult wait_for(Condition done, const std::string& what, std::chrono::milliseconds timeout)
    {
        if (wait_until(done, timeout, [this] { pump(std::chrono::milliseconds(10)); })) {
            return ::testing::AssertionSuccess();
        }
        return failure(what);
    }
    // A failure that says `what` and shows the screen so far.
    ::testing::AssertionResult failure(const std::string& what) const;

private:
    // What the constructor set up for the child's standard streams.
    const ChildStreams& streams() const
    {
        if (!streams_) {
            throw std::logic_error("the terminal's streams are not set up");
        }
        return *streams_;
    }
    ChildStreams& streams()
    {
        if (!streams_) {
            throw std::logic_error("the terminal's streams are not set up");
        }
        return *streams_;
    }
    // Reads what the program writes for at most `wait`.
    void pump(std::chrono::milliseconds wait);

    // The session's leader, killed and reaped when the terminal goes.
    struct Leader {
        pid_t pid = -1;
        int status = 0;
        bool ended = false;
        std::chrono::microseconds cpu{};
        Leader() = default;
        Leader(const Leader&) = delete;
        Leader& operator=(const Leader&) = delete;
        ~Leader();
    };

    Pty pty_;
    termios at_start_{};
    std::optional<ChildStreams> streams_;
    Leader leader_;
    std::optional<StandInShell> shell_;
    Transcript transcript_;
};

} // namespace proc
