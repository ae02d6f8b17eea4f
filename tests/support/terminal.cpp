#include "support/terminal.hpp"

#include "support/detail/child.hpp"
#include "support/detail/fd.hpp"
#include "support/detail/output_pipe.hpp"
#include "support/detail/process_table.hpp"
#include "support/detail/pty.hpp"
#include "support/detail/settings_verdicts.hpp"
#include "support/detail/stand_in_shell.hpp"
#include "support/detail/streams.hpp"
#include "support/detail/transcript.hpp"
#include "support/launch.hpp"
#include "support/wait.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace proc {

using namespace std::chrono_literals;

namespace {

// A wait status in words, for a failure message.
std::string ending(int status)
{
    if (WIFEXITED(status)) {
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    }
    return "ended with wait status " + std::to_string(status);
}

} // namespace

// Whatever the program left in its session goes with it: a job stopped in
// the leader's own group outlives the leader, as nothing continues it (the
// hang-up's SIGHUP waits in it for a SIGCONT that never comes).
Terminal::Leader::~Leader()
{
    // pid stays -1 until fork succeeds, and kill() takes -1 as every process the caller may
    // signal, so nothing below may run with it.
    if (pid <= 0) {
        return;
    }
    for (const SessionProcess& left : processes_named(pid, "")) {
        signal_in_session(pid, left.pid, SIGKILL);
    }
    // Once the leader has been reaped its pid may belong to another process, so it is signalled
    // and waited for only while `ended` is false.
    if (!ended) {
        signal_child(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

Terminal::Terminal(const std::vector<std::string>& argv, std::vector<std::string> env, const TerminalOptions& options)
{
    std::vector<std::string> full = child_argv(argv, options);
    const std::vector<char*> c_argv = c_strings(full);
    const std::vector<char*> c_env = c_strings(env);

    // File status flags belong to the open file description, which fork and dup share, so setting
    // the flag here also reaches a child that uses this descriptor.
    if (options.nonblocking) {
        ::fcntl(pty_.slave(), F_SETFL, ::fcntl(pty_.slave(), F_GETFL) | O_NONBLOCK);
    }
    if (options.adjust != nullptr) {
        termios adjusted = settings();
        options.adjust(adjusted);
        set_settings(adjusted);
    }
    // Taken after `adjust`, so settings_as_at_start() compares with the adjusted settings and not
    // with the pty's own defaults.
    at_start_ = settings();
    if (options.output_held) {
        pty_.hold_output();
    }
    streams_.emplace(options.input, options.input_bytes, options.output, &pty_, true);
    const StandardStreams ends = streams_->child_ends();

    const bool as_job = options.job != TerminalOptions::Job::none;
    Pipe orders;
    Pipe reports;
    if (as_job) {
        orders = make_pipe();
        reports = make_pipe();
    }
    const std::function<void()> exec_job = [&] { exec_child(c_argv, c_env, ends, options); };

    leader_.pid = ::fork();
    if (leader_.pid < 0) {
        fail("fork");
    }
    if (leader_.pid == 0) {
        ::setsid();
        // The stand-in shell ends as its job ended, by the same signal.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        // TIOCSCTTY works only for a session leader that has no controlling terminal yet, hence
        // after setsid().
        if (options.controlling) {
            ::ioctl(pty_.slave(), TIOCSCTTY, 0);
        }
        if (as_job) {
            StandInShell::lead(std::move(orders.read), std::move(reports.write), pty_.slave(),
                               options.job == TerminalOptions::Job::background, exec_job);
        }
        exec_job();
    }
    streams_->started();
    ::fcntl(pty_.master(), F_SETFL, ::fcntl(pty_.master(), F_GETFL) | O_NONBLOCK);
    // The test gives up its copies of the shell's ends. If it kept the writer of `reports`,
    // reading there would never show end of file, even with the shell gone.
    if (as_job) {
        orders.read.reset();
        reports.write.reset();
        shell_.emplace(std::move(orders.write), std::move(reports.read));
    }
}

const OutputPipe& Terminal::output() const
{
    if (streams().output_pipe() == nullptr) {
        throw std::logic_error("the program's output is not a pipe");
    }
    return *streams().output_pipe();
}

const Pty& Terminal::second_terminal() const
{
    if (streams().second_terminal() == nullptr) {
        throw std::logic_error("the program was given no second terminal");
    }
    return *streams().second_terminal();
}

void Terminal::feed(std::string_view bytes)
{
    if (!streams().to_input()) {
        throw std::logic_error("the program's input is not a pipe that stays open");
    }
    // One write has to take everything: a short count is treated as a failure, and the rest is not
    // sent later.
    if (::write(streams().to_input().get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fail("feeding the program's input");
    }
}

StandInShell& Terminal::shell()
{
    if (!shell_) {
        throw std::logic_error("the program runs without a stand-in shell");
    }
    return *shell_;
}

// The one place here where the transcript grows. The waits use it as their idle step, so a program
// that writes a lot does not get stuck on a full terminal while the test waits for something else.
void Terminal::pump(std::chrono::milliseconds wait)
{
    transcript_.read_from(pty_.master(), wait);
}

::testing::AssertionResult Terminal::failure(const std::string& what) const
{
    return ::testing::AssertionFailure() << what << "\n" << transcript_.shown() << "\n" << session_listing(leader_.pid);
}

::testing::AssertionResult Terminal::expect(std::string_view text, std::chrono::milliseconds timeout)
{
    return wait_for([&] { return transcript_.find_next(text); }, "timed out waiting for \"" + printable(text) + "\"",
                    timeout);
}

::testing::AssertionResult Terminal::stays_quiet(std::chrono::milliseconds quiet)
{
    // Under valgrind a program that goes on takes longer to show it.
    proc::wait_until([] { return false; }, quiet, [this] { pump(10ms); });
    // The condition above never holds, so the full quiet time passes even if text arrives early;
    // whatever came is judged only here.
    if (transcript_.has_new_text()) {
        return failure("unexpected output: \"" + transcript_.shown_new_text() + "\"");
    }
    return ::testing::AssertionSuccess();
}

void Terminal::type(std::string_view keys, std::chrono::milliseconds timeout)
{
    transcript_.typed(keys);
    // A terminal holds only so much that its program has not read: the
    // rest goes in as the program reads, within the time limit.
    const auto all_typed = [&] {
        // `keys` is captured by reference and shrinks as bytes go in, so a later call goes on
        // where the last one stopped. With 10 bytes typed and 6 accepted, 4 remain; if the next
        // write gives EAGAIN, this returns false, pump() runs for a moment, and the 4 are tried
        // again. On a timeout the message counts just those 4.
        while (!keys.empty()) {
            const ssize_t n = ::write(pty_.master(), keys.data(), keys.size());
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    return false;
                }
                fail("typing");
            }
            keys.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
    if (!wait_until(all_typed, timeout, [this] { pump(1ms); })) {
        ADD_FAILURE() << failure("the program did not read what was typed: " + std::to_string(keys.size()) +
                                 " bytes of it did not fit into the terminal")
                             .message();
    }
}

void Terminal::hang_up()
{
    // Reads what is already waiting, as nothing can be read from the master once it is closed.
    pump(0ms);
    pty_.close_master();
}

::testing::AssertionResult Terminal::hang_up_after_read(std::chrono::milliseconds timeout)
{
    // The hang-up follows even when this wait times out; the result then still reports the unread
    // input.
    auto all_read = wait_for([this] { return pty_.input_waiting() == 0; }, "what was typed is still unread", timeout);
    hang_up();
    return all_read;
}

::testing::AssertionResult Terminal::expect_key_by_key_input(SignalKeys signal_keys, std::chrono::milliseconds timeout)
{
    return wait_for([&] { return reads_key_by_key(settings(), signal_keys); },
                    signal_keys == SignalKeys::on ? "the terminal still reads lines, echoes or has no signal keys"
                                                  : "the terminal still reads lines or echoes",
                    timeout);
}

::testing::AssertionResult Terminal::settings_are(const termios& expected, const std::string& which) const
{
    // One snapshot serves both the comparison and the listed difference, so the message describes
    // the very state that failed.
    const termios now = settings();
    if (!settings_equal(now, expected)) {
        return failure("the terminal's settings differ from " + which + ":" + settings_difference(now, expected));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::settings_as_at_start() const
{
    return settings_are(at_start_, "those it had at the start");
}

::testing::AssertionResult Terminal::settings_become(const termios& expected, std::chrono::milliseconds timeout)
{
    // The wait's result is dropped on purpose: settings_are() reads the settings afresh and gives
    // both the verdict and the message.
    proc::wait_until([&] { return settings_equal(settings(), expected); }, timeout, [this] { pump(10ms); });
    return settings_are(expected);
}

void Terminal::signal(int sig) const
{
    signal_child(leader_.pid, sig);
}

bool Terminal::ends_within(std::chrono::milliseconds timeout)
{
    const auto reaped = [this] {
        // WNOHANG makes this a poll: wait4 returns 0 while the leader runs. A child can be reaped
        // only once, so `ended` stops a second wait, and later calls answer from the stored
        // status.
        rusage used{};
        if (!leader_.ended && ::wait4(leader_.pid, &leader_.status, WNOHANG, &used) == leader_.pid) {
            leader_.ended = true;
            // Seconds and microseconds are summed apart and then joined: 1.6 s user and 2.7 s
            // system give 3 s + 1300000 us, so 4300000 us.
            leader_.cpu = std::chrono::seconds(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                          std::chrono::microseconds(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
        }
        return leader_.ended;
    };
    const bool done = proc::wait_until(reaped, timeout, [this] { pump(10ms); });
    // Picks up output the program wrote between the last pump and its end.
    pump(0ms);
    return done;
}

::testing::AssertionResult Terminal::exits(int code, std::chrono::milliseconds timeout)
{
    if (!ends_within(timeout)) {
        return failure("still running after the time limit");
    }
    // WIFEXITED has to come first: a program killed by signal 9 has 0 in its exit code bits, so
    // the code alone would pass for exits(0).
    if (!WIFEXITED(leader_.status) || WEXITSTATUS(leader_.status) != code) {
        return failure("the program " + ending(leader_.status) + ", expected to exit with code " +
                       std::to_string(code));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::killed_by(int sig, std::chrono::milliseconds timeout)
{
    if (!ends_within(timeout)) {
        return failure("still running after the time limit");
    }
    if (!WIFSIGNALED(leader_.status) || WTERMSIG(leader_.status) != sig) {
        return failure("the program " + ending(leader_.status) + ", expected to be ended by signal " +
                       std::to_string(sig));
    }
    return ::testing::AssertionSuccess();
}

} // namespace proc
