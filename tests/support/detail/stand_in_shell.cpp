/*
 * Runs a job under a small shell process that acts on orders from the test. lead() is the shell's
 * side and loops between reading orders and checking on the job; the object is the test's side and
 * writes the orders. They share a protocol of raw bytes: one stream carries Message values, the
 * other the job's pid once and then a signal number for each stop, so the constructor has to read
 * before stopped_by() does.
 */
#include "support/detail/stand_in_shell.hpp"

#include "support/detail/child.hpp"
#include "support/detail/fd.hpp"
#include "support/wait.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace proc {

void StandInShell::lead(Fd orders, Fd reports, int terminal, bool background, const std::function<void()>& exec_job)
{
    // A shell changes the terminal from the background without being stopped.
    for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) {
        ::signal(sig, SIG_IGN);
    }
    // Both sides put the job in its own process group, so it is in place whichever runs first. The
    // child inherits the ignored signals, which lets it take the foreground from a background
    // group.
    const pid_t started = ::fork();
    if (started == 0) {
        ::setpgid(0, 0);
        if (!background) {
            ::tcsetpgrp(terminal, ::getpid());
        }
        exec_job();
        _exit(127);
    }
    ::setpgid(started, started);
    [[maybe_unused]] ssize_t ignored = ::write(reports.get(), &started, sizeof started);
    for (;;) {
        pollfd from_test{orders.get(), POLLIN, 0};
        // The 10 ms limit makes the loop come round to waitpid() even when no order arrives.
        if (::poll(&from_test, 1, 10) > 0) {
            Message message{};
            if (::read(orders.get(), &message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
                signal_child(-started, SIGKILL); // the test has gone
                _exit(1);
            }
            switch (message.order) {
            case Order::take_terminal:
                if (message.with_settings) {
                    ::tcsetattr(terminal, TCSANOW, &message.settings);
                }
                ::tcsetpgrp(terminal, ::getpgrp());
                break;
            case Order::signal_job:
                signal_child(-started, message.sig);
                break;
            case Order::continue_in_foreground:
                // The order matters: the job must find its settings and the foreground in place
                // when SIGCONT wakes it, or it could be stopped again on touching the terminal.
                if (message.with_settings) {
                    ::tcsetattr(terminal, TCSANOW, &message.settings);
                }
                ::tcsetpgrp(terminal, started);
                signal_child(-started, SIGCONT);
                break;
            case Order::give_foreground:
                ::tcsetpgrp(terminal, started);
                break;
            }
        }
        int status = 0;
        // WUNTRACED makes stops visible as well as ends, and WNOHANG returns 0 when nothing has
        // changed, so orders are not held up.
        if (::waitpid(started, &status, WUNTRACED | WNOHANG) == started) {
            if (WIFSTOPPED(status)) {
                const int sig = WSTOPSIG(status);
                ignored = ::write(reports.get(), &sig, sizeof sig);
            } else if (WIFSIGNALED(status)) {
                // End as the job ended, so that the test sees its signal.
                ::signal(WTERMSIG(status), SIG_DFL);
                ::kill(::getpid(), WTERMSIG(status));
                // Reached if the signal did not end the shell, for instance because it is blocked;
                // SIGTERM, 15, then gives 143.
                _exit(128 + WTERMSIG(status));
            } else {
                _exit(WEXITSTATUS(status));
            }
        }
    }
}

StandInShell::StandInShell(Fd orders, Fd reports) : orders_(std::move(orders)), reports_(std::move(reports))
{
    // Blocks until the pid comes; a stream that ends first gives a short read and throws.
    if (::read(reports_.get(), &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) {
        throw std::runtime_error("the stand-in shell did not start the job");
    }
}

void StandInShell::send(const Message& message)
{
    // The bytes go as they lie in memory, which works because lead() runs in a fork of the same
    // program.
    if (::write(orders_.get(), &message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
        throw std::system_error(errno, std::generic_category(), "ordering the stand-in shell");
    }
}

void StandInShell::take_terminal(const std::optional<termios>& settings)
{
    send({Order::take_terminal, 0, settings.has_value(), settings.value_or(termios{})});
}

void StandInShell::signal_job(int sig)
{
    send({Order::signal_job, sig, false, {}});
}

void StandInShell::continue_in_foreground(const std::optional<termios>& settings)
{
    send({Order::continue_in_foreground, 0, settings.has_value(), settings.value_or(termios{})});
}

void StandInShell::give_foreground()
{
    send({Order::give_foreground, 0, false, {}});
}

::testing::AssertionResult StandInShell::stopped_by(int sig, std::chrono::milliseconds timeout)
{
    const auto reported = [this](int wait_ms) {
        pollfd report{reports_.get(), POLLIN, 0};
        return ::poll(&report, 1, wait_ms) > 0;
    };
    int stopped_by = 0;
    // The end of the stream also makes poll() return, so a job that ended passes the wait and then
    // fails on a read of 0 bytes.
    if (!wait_until([&] { return reported(0); }, timeout, [&] { reported(10); }) ||
        ::read(reports_.get(), &stopped_by, sizeof stopped_by) != static_cast<ssize_t>(sizeof stopped_by)) {
        return ::testing::AssertionFailure() << "the job did not stop";
    }
    // One call takes one report, the oldest unread, so a stop that the test has not asked about is
    // what the next call sees.
    if (stopped_by != sig) {
        return ::testing::AssertionFailure() << "the job stopped by signal " << stopped_by << ", expected " << sig;
    }
    return ::testing::AssertionSuccess();
}

} // namespace proc
