#include "terminal.hpp"

#include "fd.hpp"
#include "process.hpp"
#include "pty.hpp"
#include "screen.hpp"
#include "session.hpp"
#include "stand_in_shell.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace proc {

namespace {

// In the forked child: the program's signals, limits and standard streams,
// then the program itself.
[[noreturn]] void exec_program(const std::vector<char*>& argv, const std::vector<char*>& env,
                               const TerminalOptions& options, int slave, int output)
{
    reset_signals_for_exec(options.ignored_signals);
    if (options.ttou_blocked) {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    }
    ::dup2(slave, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    // Only the standard streams stay open, as for a program a person starts
    // at a terminal, whatever the test runner left open.
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    if (options.max_files > 0) {
        const auto most = static_cast<rlim_t>(options.max_files);
        const rlimit files{most, most};
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::execve(argv[0], argv.data(), env.data());
    _exit(127);
}

} // namespace

Terminal::Leader::~Leader()
{
    if (pid > 0 && !ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

Terminal::Terminal(const std::vector<std::string>& argv, std::vector<std::string> env, const TerminalOptions& options)
{
    std::vector<std::string> full = options.built_program ? launch(argv) : argv;
    const std::vector<char*> c_argv = c_strings(full);
    const std::vector<char*> c_env = c_strings(env);

    if (options.nonblocking) {
        ::fcntl(pty_.slave(), F_SETFL, ::fcntl(pty_.slave(), F_GETFL) | O_NONBLOCK);
    }
    if (options.adjust != nullptr) {
        termios adjusted = settings();
        options.adjust(adjusted);
        set_settings(adjusted);
    }
    at_start_ = settings();
    if (options.output_held) {
        ::tcflow(pty_.slave(), TCOOFF);
    }

    if (options.output_to_pipe) {
        output_ = make_pipe();
        set_nonblocking(output_.read);
    }
    const int output = options.output_to_pipe ? output_.write.get() : pty_.slave();

    const bool as_job = options.job != TerminalOptions::Job::none;
    Pipe orders;
    Pipe reports;
    if (as_job) {
        orders = make_pipe();
        reports = make_pipe();
    }
    const std::function<void()> exec_job = [&] { exec_program(c_argv, c_env, options, pty_.slave(), output); };

    leader_.pid = ::fork();
    if (leader_.pid < 0) {
        fail("fork");
    }
    if (leader_.pid == 0) {
        ::setsid();
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (options.controlling) {
            ::ioctl(pty_.slave(), TIOCSCTTY, 0);
        }
        if (as_job) {
            StandInShell::lead(std::move(orders.read), std::move(reports.write), pty_.slave(),
                               options.job == TerminalOptions::Job::background, exec_job);
        }
        exec_job();
    }
    ::fcntl(pty_.master(), F_SETFL, ::fcntl(pty_.master(), F_GETFL) | O_NONBLOCK);
    if (as_job) {
        orders.read.reset();
        reports.write.reset();
        shell_.emplace(std::move(orders.write), std::move(reports.read));
    }
}

Terminal::~Terminal()
{
    if (shell_) {
        ::kill(-shell_->job(), SIGKILL);
    }
}

StandInShell& Terminal::shell()
{
    if (!shell_) {
        throw std::logic_error("the program runs without a stand-in shell");
    }
    return *shell_;
}

void Terminal::pump(std::chrono::milliseconds wait)
{
    screen_.read_from(pty_.master(), wait);
}

template <class Condition>
::testing::AssertionResult Terminal::wait_until(Condition done, const std::string& what,
                                                std::chrono::milliseconds timeout)
{
    if (proc::wait_until(done, timeout, [this] { pump(10ms); })) {
        return ::testing::AssertionSuccess();
    }
    return failure(what);
}

::testing::AssertionResult Terminal::failure(const std::string& what) const
{
    return ::testing::AssertionFailure() << what << "\n" << screen_.shown();
}

::testing::AssertionResult Terminal::expect(std::string_view text, std::chrono::milliseconds timeout)
{
    return wait_until([&] { return screen_.find_next(text); }, "timed out waiting for \"" + printable(text) + "\"",
                      timeout);
}

::testing::AssertionResult Terminal::stays_quiet(std::chrono::milliseconds quiet)
{
    // Under valgrind a program that goes on takes longer to show it.
    proc::wait_until([] { return false; }, quiet, [this] { pump(10ms); });
    if (screen_.has_new_text()) {
        return failure("unexpected output: \"" + screen_.shown_new_text() + "\"");
    }
    return ::testing::AssertionSuccess();
}

void Terminal::type(std::string_view keys)
{
    while (!keys.empty()) {
        const ssize_t n = ::write(pty_.master(), keys.data(), keys.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                pump(1ms);
                continue;
            }
            fail("typing");
        }
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string Terminal::take_output()
{
    std::string taken;
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = ::read(output_.read.get(), buffer.data(), buffer.size())) > 0) {
        taken.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return taken;
}

void Terminal::fill_output()
{
    // A second opening of the same pipe, non-blocking for us alone: the
    // program's own stays as it was.
    const std::string path = "/proc/self/fd/" + std::to_string(output_.write.get());
    const Fd filler = open_fd(path.c_str(), O_WRONLY | O_NONBLOCK);
    const std::string block(4096, 'f');
    while (::write(filler.get(), block.data(), block.size()) > 0) {
    }
    while (::write(filler.get(), block.data(), 1) > 0) {
    }
}

void Terminal::resume_output() const
{
    ::tcflow(pty_.slave(), TCOON);
}

void Terminal::hang_up()
{
    pump(0ms);
    pty_.close_master();
}

::testing::AssertionResult Terminal::expect_key_by_key_input(SignalKeys signal_keys, std::chrono::milliseconds timeout)
{
    const tcflag_t wanted = signal_keys == SignalKeys::on ? ISIG : 0;
    const tcflag_t looked_at = ICANON | ECHO | wanted;
    return wait_until([&] { return (settings().c_lflag & looked_at) == wanted; },
                      signal_keys == SignalKeys::on ? "the terminal still reads lines, echoes or has no signal keys"
                                                    : "the terminal still reads lines or echoes",
                      timeout);
}

::testing::AssertionResult Terminal::settings_are(const termios& expected, const std::string& which) const
{
    const termios now = settings();
    if (!same_settings(now, expected)) {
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
    proc::wait_until([&] { return same_settings(settings(), expected); }, timeout, [this] { pump(10ms); });
    return settings_are(expected);
}

void Terminal::signal(int sig) const
{
    ::kill(leader_.pid, sig);
}

void Terminal::signal_named(const std::string& name, int sig) const
{
    for (const SessionProcess& found : processes_named(leader_.pid, name)) {
        ::kill(found.pid, sig);
    }
}

bool Terminal::ends_within(std::chrono::milliseconds timeout)
{
    const auto reaped = [this] {
        rusage used{};
        if (!leader_.ended && ::wait4(leader_.pid, &leader_.status, WNOHANG, &used) == leader_.pid) {
            leader_.ended = true;
            leader_.cpu = std::chrono::seconds(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                          std::chrono::microseconds(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
        }
        return leader_.ended;
    };
    const bool done = proc::wait_until(reaped, timeout, [this] { pump(10ms); });
    pump(0ms);
    return done;
}

::testing::AssertionResult Terminal::exits(int code, std::chrono::milliseconds timeout)
{
    if (!ends_within(timeout)) {
        return failure("still running after the time limit");
    }
    if (!WIFEXITED(leader_.status) || WEXITSTATUS(leader_.status) != code) {
        return failure("ended with wait status " + std::to_string(leader_.status) + ", expected exit code " +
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
        return failure("ended with wait status " + std::to_string(leader_.status) + ", expected signal " +
                       std::to_string(sig));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::stopped(const std::string& name, std::chrono::milliseconds timeout)
{
    const auto all_stopped = [&] {
        auto found = processes_named(leader_.pid, name);
        // One that has ended only waits for its parent to notice.
        found.erase(std::remove_if(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'Z'; }),
                    found.end());
        return !found.empty() &&
               std::all_of(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'T'; });
    };
    return wait_until(all_stopped, name + " did not stop", timeout);
}

::testing::AssertionResult Terminal::running_in_foreground(const std::string& name, std::chrono::milliseconds timeout)
{
    const auto in_the_foreground = [&] {
        const auto found = processes_named(leader_.pid, name);
        return std::any_of(found.begin(), found.end(),
                           [](const SessionProcess& p) { return p.in_foreground && p.state != 'T' && p.state != 'Z'; });
    };
    return wait_until(in_the_foreground, name + " does not run in the foreground", timeout);
}

::testing::AssertionResult Terminal::ended(const std::string& name, std::chrono::milliseconds timeout)
{
    const auto none_left = [&] {
        const auto found = processes_named(leader_.pid, name);
        return std::all_of(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'Z'; });
    };
    return wait_until(none_left, name + " is still there", timeout);
}

} // namespace proc
