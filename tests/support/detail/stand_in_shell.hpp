// A stand-in for an interactive shell with job control, for the moments a
// real shell cannot be made to hit on purpose: it leads the terminal's
// session, runs the program as a job in a process group of its own, and
// does with the terminal and the job exactly what the test orders, when it
// orders it.
#pragma once

#include "support/detail/fd.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>
#include <termios.h>

namespace proc {

class StandInShell {
public:
    // The shell's side, in the forked session leader whose controlling
    // terminal is `terminal`: starts the job with `exec_job` (in the
    // foreground unless `background`), reports it, follows the orders, and
    // ends as the job ends. Never returns.
    [[noreturn]] static void lead(Fd orders, Fd reports, int terminal, bool background,
                                  const std::function<void()>& exec_job);

    // The test's side, once the shell has started; waits for the job's report.
    StandInShell(Fd orders, Fd reports);

    // Puts `settings` on the terminal, if given, and takes the foreground,
    // as a shell does when it gets the terminal back.
    void take_terminal(const std::optional<termios>& settings);
    void signal_job(int sig);
    // As fg: puts the job's `settings` on the terminal if given, gives the
    // job the foreground and continues it.
    void continue_in_foreground(const std::optional<termios>& settings = std::nullopt);
    // Gives the running job the foreground, and nothing else: no SIGCONT.
    void give_foreground();
    // Waits until the job has stopped, and says by which signal.
    ::testing::AssertionResult stopped_by(int sig, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t job() const { return job_; }

private:
    enum class Order { take_terminal, signal_job, continue_in_foreground, give_foreground };
    struct Message {
        Order order;
        int sig;
        bool with_settings;
        termios settings;
    };
    void send(const Message& message);

    Fd orders_;
    Fd reports_;
    pid_t job_ = -1;
};

} // namespace proc
