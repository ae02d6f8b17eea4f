#include "terminal.hpp"

#include "process.hpp"
#include "wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace proc {

namespace {

std::string printable(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (u < 0x20 || u >= 0x7f) {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02x", u);
            shown += hex.data();
        } else {
            shown += c;
        }
    }
    return shown;
}

// Two terminal settings are the same, field by field.
bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Where two settings differ, as stty would name the fields.
std::string settings_difference(const termios& got, const termios& expected)
{
    std::ostringstream shown;
    shown << std::hex;
    const auto field = [&](const char* name, tcflag_t a, tcflag_t b) {
        if (a != b) {
            shown << " " << name << " 0x" << a << " (expected 0x" << b << ")";
        }
    };
    field("iflag", got.c_iflag, expected.c_iflag);
    field("oflag", got.c_oflag, expected.c_oflag);
    field("cflag", got.c_cflag, expected.c_cflag);
    field("lflag", got.c_lflag, expected.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (got.c_cc[i] != expected.c_cc[i]) {
            shown << " cc[" << std::dec << i << std::hex << "] 0x" << static_cast<int>(got.c_cc[i]) << " (expected 0x"
                  << static_cast<int>(expected.c_cc[i]) << ")";
        }
    }
    return shown.str();
}

// In the forked child: the program's signals, limits and standard streams,
// then the program itself.
[[noreturn]] void exec_program(const std::vector<char*>& argv, const std::vector<char*>& env,
                               const TerminalOptions& options, int slave)
{
    reset_signals_for_exec(options.ignored_signals);
    if (options.ttou_blocked) {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    }
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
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

struct SessionProcess {
    pid_t pid;
    char state; // as /proc/PID/stat has it: T stopped, Z ended
};

// The processes of `session` named `name`, from /proc.
std::vector<SessionProcess> processes_named(pid_t session, const std::string& name)
{
    std::vector<SessionProcess> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stat_file, stat)) {
            continue;
        }
        // pid (comm) state ppid pgrp session ...
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        long group = 0;
        long in_session = 0;
        rest >> state >> parent >> group >> in_session;
        if (in_session == session && stat.substr(open + 1, close - open - 1) == name) {
            found.push_back({static_cast<pid_t>(std::stol(stat)), state});
        }
    }
    return found;
}

} // namespace

Pty::Pty()
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int far_end = -1; // the test's
    int near_end = -1;
    if (::openpty(&far_end, &near_end, nullptr, nullptr, &size) != 0) {
        fail("openpty");
    }
    master_ = Fd(far_end);
    slave_ = Fd(near_end);
    master_ = Fd(above_standard_streams(master_.release()));
    slave_ = Fd(above_standard_streams(slave_.release()));
    ::fcntl(master_.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_.get(), F_SETFD, FD_CLOEXEC);
}

termios Pty::settings() const
{
    termios t{};
    if (::tcgetattr(slave_.get(), &t) != 0) {
        fail("tcgetattr");
    }
    return t;
}

void Pty::set_settings(const termios& settings) const
{
    if (::tcsetattr(slave_.get(), TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
}

int Pty::status_flags() const
{
    return ::fcntl(slave_.get(), F_GETFL);
}

std::string Pty::unread_input() const
{
    const termios before = settings();
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    set_settings(raw);
    std::string unread;
    std::array<char, 256> buffer{};
    ssize_t n = 0;
    while ((n = ::read(slave_.get(), buffer.data(), buffer.size())) > 0) {
        unread.append(buffer.data(), static_cast<std::size_t>(n));
    }
    set_settings(before);
    return unread;
}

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

    const bool as_job = options.job != TerminalOptions::Job::none;
    Pipe orders;
    Pipe reports;
    if (as_job) {
        orders = make_pipe();
        reports = make_pipe();
    }
    const std::function<void()> exec_job = [&] { exec_program(c_argv, c_env, options, pty_.slave()); };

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
    if (pty_.master() < 0) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd fd{pty_.master(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(pty_.master(), buffer.data(), buffer.size());
        if (n <= 0) {
            return;
        }
        screen_.append(buffer.data(), static_cast<std::size_t>(n));
    }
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
    return ::testing::AssertionFailure() << what << "\n--- screen so far (seen up to byte " << seen_ << ") ---\n"
                                         << printable(screen_) << "\n--- end of screen ---";
}

::testing::AssertionResult Terminal::expect(std::string_view text, std::chrono::milliseconds timeout)
{
    std::size_t at = std::string::npos;
    const auto found = [&] {
        at = screen_.find(text, seen_);
        return at != std::string::npos;
    };
    auto waited = wait_until(found, "timed out waiting for \"" + printable(text) + "\"", timeout);
    if (waited) {
        seen_ = at + text.size();
    }
    return waited;
}

::testing::AssertionResult Terminal::stays_quiet(std::chrono::milliseconds quiet)
{
    // Under valgrind a program that goes on takes longer to show it.
    proc::wait_until([] { return false; }, quiet, [this] { pump(10ms); });
    if (screen_.size() > seen_) {
        return failure("unexpected output: \"" + printable(std::string_view(screen_).substr(seen_)) + "\"");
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

void Terminal::hang_up()
{
    pump(0ms);
    pty_.close_master();
}

::testing::AssertionResult Terminal::expect_key_by_key_input(std::chrono::milliseconds timeout)
{
    return wait_until([this] { return (settings().c_lflag & (ICANON | ECHO)) == 0; },
                      "the terminal still reads lines or echoes", timeout);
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
        leader_.ended = leader_.ended || ::waitpid(leader_.pid, &leader_.status, WNOHANG) == leader_.pid;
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
        bool any = false;
        for (const SessionProcess& found : processes_named(leader_.pid, name)) {
            if (found.state == 'Z') {
                continue; // it has ended; only its parent has yet to notice
            }
            if (found.state != 'T') {
                return false;
            }
            any = true;
        }
        return any;
    };
    return wait_until(all_stopped, name + " did not stop", timeout);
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
