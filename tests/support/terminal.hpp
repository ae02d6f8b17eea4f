// Runs a program on a pseudo-terminal of its own, as a person at a console
// would: the test waits for text to appear on the screen before it types.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace proc {

struct TerminalOptions {
    bool built_program = true;          // argv[0] is a built program (see Command)
    std::vector<int> ignored_signals;   // the program starts with these ignored
    bool nonblocking = false;           // the terminal's file status flags have O_NONBLOCK
    void (*adjust)(termios&) = nullptr; // changes the terminal's settings before the program starts
    int max_files = 0;                  // the program's limit on open descriptors; 0 leaves it
    bool controlling = true;            // the terminal is the session's controlling terminal
    // A stand-in shell leads the session and runs the program as a job of
    // its own, in the foreground unless `background`, and does what the
    // job_* calls ask of it.
    bool as_job = false;
    bool background = false;
    bool ttou_blocked = false; // the program starts with SIGTTOU blocked
};

class Terminal {
public:
    // Starts argv[0] as the leader of a new session whose controlling
    // terminal is the pty.
    Terminal(const std::vector<std::string>& argv, std::vector<std::string> env, const TerminalOptions& options = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Waits until `text` appears on the screen after the previous match.
    ::testing::AssertionResult expect(std::string_view text,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True when nothing new appears within `quiet`; the new text is shown otherwise.
    ::testing::AssertionResult stays_quiet(std::chrono::milliseconds quiet);
    // Waits until the program has switched the terminal to reading key by
    // key without echo, so that what is typed next goes to it as one key.
    ::testing::AssertionResult expect_key_by_key_input(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    void type(std::string_view keys);
    void signal(int sig) const;
    // Sends `sig` to every process named `name` in the terminal's session.
    void signal_named(const std::string& name, int sig) const;
    void set_settings(const termios& settings) const; // as a shell would, between two jobs

    // With as_job: the stand-in shell puts `settings` on the terminal and
    // makes its own group the foreground, sends `sig` to the job's group, or
    // gives the job the foreground and continues it, as fg does.
    void job_shell_takes_terminal(const termios& settings);
    void job_signal(int sig);
    void job_to_foreground();
    // Waits until the job has stopped, and says by which signal.
    ::testing::AssertionResult job_stopped_by(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void hang_up(); // closes the terminal's far end, as a closed window does

    // Waits for the program to end: true when it exited with `code`.
    ::testing::AssertionResult exits(int code, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ::testing::AssertionResult killed_by(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool running();
    bool ends_within(std::chrono::milliseconds timeout);

    // Waits until every process named `name` in the terminal's session is
    // stopped (there must be one at least).
    ::testing::AssertionResult stopped(const std::string& name,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Waits until no process named `name` runs in the terminal's session.
    ::testing::AssertionResult ended(const std::string& name,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

    const std::string& screen() const { return screen_; }
    termios settings() const;
    const termios& settings_at_start() const { return at_start_; }
    // True when the settings are those the terminal had before the program started.
    ::testing::AssertionResult settings_as_at_start() const;
    ::testing::AssertionResult settings_are(const termios& expected, const std::string& which = "those expected") const;
    // Waits until the settings are `expected`, as another process of the
    // job may still be putting them back.
    ::testing::AssertionResult settings_become(const termios& expected,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
    int status_flags() const; // the file status flags of the open terminal (O_NONBLOCK and so on)
    // What was typed and nobody has read; the terminal is left as it was.
    std::string unread_input() const;

private:
    void pump(std::chrono::milliseconds wait);
    // Waits until `done()` holds, reading the screen meanwhile; `what` says
    // what did not happen when the time (stretched under valgrind) runs out.
    template <class Condition>
    ::testing::AssertionResult wait_until(Condition done, const std::string& what, std::chrono::milliseconds timeout);
    ::testing::AssertionResult failure(const std::string& what) const;

    struct JobCommand {
        char what;
        int sig;
        termios settings;
    };
    void send(const JobCommand& command);
    [[noreturn]] static void lead_job(const std::vector<char*>& argv, const std::vector<char*>& env,
                                      const TerminalOptions& options, int slave, int commands, int reports);
    std::vector<pid_t> processes_named(const std::string& name, int* not_stopped = nullptr) const;

    int master_ = -1;
    int slave_ = -1;
    int commands_ = -1; // to the stand-in shell
    int reports_ = -1;  // from it: the signal of each stop
    pid_t job_ = -1;    // the job's pid, which is its group's too
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string screen_;
    std::size_t seen_ = 0;
    termios at_start_{};
};

} // namespace proc
