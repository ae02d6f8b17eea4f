#include "terminal.hpp"

#include "process.hpp"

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
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

using Clock = std::chrono::steady_clock;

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

} // namespace

// The stand-in shell, in the forked session leader: starts the program as a
// job in a group of its own, reports the job's pid and each of its stops on
// `reports`, does what arrives on `commands`, and ends as the job ends.
void Terminal::lead_job(const std::vector<char*>& argv, const std::vector<char*>& env, const TerminalOptions& options,
                        int slave, int commands, int reports)
{
    // A shell changes the terminal from the background without being stopped.
    for (const int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) {
        ::signal(sig, SIG_IGN);
    }
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        if (!options.background) {
            ::tcsetpgrp(slave, ::getpid());
        }
        exec_program(argv, env, options, slave);
    }
    ::setpgid(job, job);
    [[maybe_unused]] ssize_t ignored = ::write(reports, &job, sizeof job);
    for (;;) {
        pollfd from_test{commands, POLLIN, 0};
        if (::poll(&from_test, 1, 10) > 0) {
            JobCommand command{};
            if (::read(commands, &command, sizeof command) != static_cast<ssize_t>(sizeof command)) {
                ::kill(-job, SIGKILL); // the test has gone
                _exit(1);
            }
            switch (command.what) {
            case 't':
                ::tcsetattr(slave, TCSANOW, &command.settings);
                ::tcsetpgrp(slave, ::getpgrp());
                break;
            case 'k':
                ::kill(-job, command.sig);
                break;
            case 'f':
                ::tcsetpgrp(slave, job);
                ::kill(-job, SIGCONT);
                break;
            default:
                break;
            }
        }
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED | WNOHANG) == job) {
            if (WIFSTOPPED(status)) {
                const int sig = WSTOPSIG(status);
                ignored = ::write(reports, &sig, sizeof sig);
            } else if (WIFSIGNALED(status)) {
                // End as the job ended, so that the test sees its signal.
                ::signal(WTERMSIG(status), SIG_DFL);
                ::kill(::getpid(), WTERMSIG(status));
                _exit(128 + WTERMSIG(status));
            } else {
                _exit(WEXITSTATUS(status));
            }
        }
    }
}

Terminal::Terminal(const std::vector<std::string>& argv, std::vector<std::string> env, const TerminalOptions& options)
{
    std::vector<std::string> full = options.built_program ? launch(argv) : argv;
    const std::vector<char*> c_argv = c_strings(full);
    const std::vector<char*> c_env = c_strings(env);

    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::system_error(errno, std::generic_category(), "openpty");
    }
    master_ = above_standard_streams(master_);
    slave_ = above_standard_streams(slave_);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    if (options.nonblocking) {
        ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    }
    if (options.adjust != nullptr) {
        termios adjusted = settings();
        options.adjust(adjusted);
        set_settings(adjusted);
    }
    at_start_ = settings();

    std::array<int, 2> commands{-1, -1};
    std::array<int, 2> reports{-1, -1};
    if (options.as_job && (::pipe2(commands.data(), O_CLOEXEC) != 0 || ::pipe2(reports.data(), O_CLOEXEC) != 0)) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    for (std::array<int, 2>* const pipe : {&commands, &reports}) {
        std::transform(pipe->begin(), pipe->end(), pipe->begin(),
                       [](int fd) { return fd >= 0 ? above_standard_streams(fd) : fd; });
    }

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        ::setsid();
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (options.controlling) {
            ::ioctl(slave_, TIOCSCTTY, 0);
        }
        if (options.as_job) {
            lead_job(c_argv, c_env, options, slave_, commands[0], reports[1]);
        }
        exec_program(c_argv, c_env, options, slave_);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (options.as_job) {
        ::close(commands[0]);
        ::close(reports[1]);
        commands_ = commands[1];
        reports_ = reports[0];
        if (::read(reports_, &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) {
            throw std::runtime_error("the stand-in shell did not start the job");
        }
    }
}

Terminal::~Terminal()
{
    if (job_ > 0) {
        ::kill(-job_, SIGKILL);
        ::close(commands_);
        ::close(reports_);
    }
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    ::close(slave_);
}

void Terminal::pump(std::chrono::milliseconds wait)
{
    if (master_ < 0) {
        return;
    }
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(master_, buffer.data(), buffer.size());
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
    const auto deadline = Clock::now() + scaled(timeout);
    while (!done()) {
        if (Clock::now() >= deadline) {
            return failure(what);
        }
        pump(10ms);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::failure(const std::string& what) const
{
    return ::testing::AssertionFailure() << what << "\n--- screen so far (seen up to byte " << seen_ << ") ---\n"
                                         << printable(screen_) << "\n--- end of screen ---";
}

::testing::AssertionResult Terminal::expect(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + scaled(timeout);
    for (;;) {
        const auto at = screen_.find(text, seen_);
        if (at != std::string::npos) {
            seen_ = at + text.size();
            return ::testing::AssertionSuccess();
        }
        if (Clock::now() >= deadline) {
            return failure("timed out waiting for \"" + printable(text) + "\"");
        }
        pump(20ms);
    }
}

::testing::AssertionResult Terminal::stays_quiet(std::chrono::milliseconds quiet)
{
    // Under valgrind a program that goes on takes longer to show it.
    const auto deadline = Clock::now() + scaled(quiet);
    while (Clock::now() < deadline) {
        pump(10ms);
    }
    if (screen_.size() > seen_) {
        return failure("unexpected output: \"" + printable(std::string_view(screen_).substr(seen_)) + "\"");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::expect_key_by_key_input(std::chrono::milliseconds timeout)
{
    return wait_until([this] { return (settings().c_lflag & (ICANON | ECHO)) == 0; },
                      "the terminal still reads lines or echoes", timeout);
}

void Terminal::type(std::string_view keys)
{
    while (!keys.empty()) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                pump(1ms);
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "typing");
        }
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Terminal::signal(int sig) const
{
    ::kill(pid_, sig);
}

void Terminal::signal_named(const std::string& name, int sig) const
{
    for (const pid_t pid : processes_named(name)) {
        ::kill(pid, sig);
    }
}

void Terminal::set_settings(const termios& settings) const
{
    if (::tcsetattr(slave_, TCSANOW, &settings) != 0) {
        throw std::system_error(errno, std::generic_category(), "tcsetattr");
    }
}

void Terminal::send(const JobCommand& command)
{
    if (::write(commands_, &command, sizeof command) != static_cast<ssize_t>(sizeof command)) {
        throw std::system_error(errno, std::generic_category(), "telling the stand-in shell");
    }
}

void Terminal::job_shell_takes_terminal(const termios& settings)
{
    send({'t', 0, settings});
}

void Terminal::job_signal(int sig)
{
    send({'k', sig, {}});
}

void Terminal::job_to_foreground()
{
    send({'f', 0, {}});
}

::testing::AssertionResult Terminal::job_stopped_by(int sig, std::chrono::milliseconds timeout)
{
    pollfd report{reports_, POLLIN, 0};
    int stopped_by = 0;
    if (::poll(&report, 1, static_cast<int>(scaled(timeout).count())) <= 0 ||
        ::read(reports_, &stopped_by, sizeof stopped_by) != static_cast<ssize_t>(sizeof stopped_by)) {
        return failure("the job did not stop");
    }
    if (stopped_by != sig) {
        return failure("the job stopped by signal " + std::to_string(stopped_by) + ", expected " + std::to_string(sig));
    }
    return ::testing::AssertionSuccess();
}

void Terminal::hang_up()
{
    pump(0ms);
    ::close(master_);
    master_ = -1;
}

bool Terminal::ends_within(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + scaled(timeout);
    while (!ended_) {
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
            break;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        pump(10ms);
    }
    pump(0ms);
    return true;
}

bool Terminal::running()
{
    return !ends_within(0ms);
}

::testing::AssertionResult Terminal::exits(int code, std::chrono::milliseconds timeout)
{
    if (!ends_within(timeout)) {
        return failure("still running after the time limit");
    }
    if (!WIFEXITED(status_) || WEXITSTATUS(status_) != code) {
        return failure("ended with wait status " + std::to_string(status_) + ", expected exit code " +
                       std::to_string(code));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::killed_by(int sig, std::chrono::milliseconds timeout)
{
    if (!ends_within(timeout)) {
        return failure("still running after the time limit");
    }
    if (!WIFSIGNALED(status_) || WTERMSIG(status_) != sig) {
        return failure("ended with wait status " + std::to_string(status_) + ", expected signal " +
                       std::to_string(sig));
    }
    return ::testing::AssertionSuccess();
}

termios Terminal::settings() const
{
    termios t{};
    if (::tcgetattr(slave_, &t) != 0) {
        throw std::system_error(errno, std::generic_category(), "tcgetattr");
    }
    return t;
}

::testing::AssertionResult Terminal::settings_as_at_start() const
{
    return settings_are(at_start_, "those it had at the start");
}

::testing::AssertionResult Terminal::settings_are(const termios& expected, const std::string& which) const
{
    if (!same_settings(settings(), expected)) {
        return failure("the terminal's settings differ from " + which);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Terminal::settings_become(const termios& expected, std::chrono::milliseconds timeout)
{
    return wait_until([&] { return same_settings(settings(), expected); },
                      "the terminal's settings did not become those expected", timeout);
}

std::vector<pid_t> Terminal::processes_named(const std::string& name, int* not_stopped) const
{
    std::vector<pid_t> found;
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
        long session = 0;
        rest >> state >> parent >> group >> session;
        // A zombie has ended; only its parent has yet to notice.
        if (session == pid_ && state != 'Z' && stat.substr(open + 1, close - open - 1) == name) {
            found.push_back(static_cast<pid_t>(std::stol(stat)));
            if (not_stopped != nullptr && state != 'T') {
                ++*not_stopped;
            }
        }
    }
    return found;
}

::testing::AssertionResult Terminal::stopped(const std::string& name, std::chrono::milliseconds timeout)
{
    return wait_until(
        [&] {
            int not_stopped = 0;
            return !processes_named(name, &not_stopped).empty() && not_stopped == 0;
        },
        name + " did not stop", timeout);
}

::testing::AssertionResult Terminal::ended(const std::string& name, std::chrono::milliseconds timeout)
{
    return wait_until([&] { return processes_named(name).empty(); }, name + " is still there", timeout);
}

int Terminal::status_flags() const
{
    return ::fcntl(slave_, F_GETFL);
}

std::string Terminal::unread_input() const
{
    const termios before = settings();
    termios raw = before;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave_, TCSANOW, &raw);
    std::string unread;
    std::array<char, 256> buffer{};
    ssize_t n = 0;
    while ((n = ::read(slave_, buffer.data(), buffer.size())) > 0) {
        unread.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::tcsetattr(slave_, TCSANOW, &before);
    return unread;
}

} // namespace proc
