#include "process.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace proc {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe()
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return {Fd(above_standard_streams(fds[0])), Fd(above_standard_streams(fds[1]))};
}

Fd open_or_fail(const char* path, int flags)
{
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0) {
        fail(path);
    }
    return Fd(above_standard_streams(fd));
}

void set_nonblocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what is there; returns false at the end of the stream.
bool drain(int fd, std::string& into)
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            into.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR)) {
            continue;
        }
        return n < 0 && errno == EAGAIN;
    }
}

void record_status(int status, Outcome& outcome)
{
    if (WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
}

} // namespace

int above_standard_streams(int fd)
{
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved_errno = errno;
    ::close(fd);
    if (moved < 0) {
        errno = saved_errno;
        fail("fcntl F_DUPFD_CLOEXEC");
    }
    return moved;
}

void reset_signals_for_exec(const std::vector<int>& ignored)
{
    // Exec keeps what is ignored; whatever this test process was started
    // with, the child starts with every signal at its default action.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            ::signal(sig, SIG_DFL);
        }
    }
    for (const int sig : ignored) {
        ::signal(sig, SIG_IGN);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    // execve takes char*, which only a non-const string hands out.
    // cppcheck-suppress constParameterReference
    std::transform(strings.begin(), strings.end(), pointers.begin(), [](std::string& s) { return s.data(); });
    return pointers;
}

std::vector<std::string> memcheck_prefix()
{
    const char* wanted = std::getenv("TEST_MEMCHECK");
    if (wanted == nullptr || *wanted == '\0') {
        return {};
    }
    return {TEST_VALGRIND, "--quiet", "--error-exitcode=86", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect,possible"};
}

std::chrono::milliseconds scaled(std::chrono::milliseconds timeout)
{
    return memcheck_prefix().empty() ? timeout : timeout * 10;
}

namespace {

// TEST_EMULATOR: the emulator's command line, words separated by spaces;
// empty for a native build.
std::vector<std::string> emulator_prefix()
{
    std::vector<std::string> words;
    std::istringstream line(TEST_EMULATOR);
    for (std::string word; line >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace

bool emulated()
{
    return !emulator_prefix().empty();
}

std::vector<std::string> launch(const std::vector<std::string>& argv)
{
    std::vector<std::string> full = memcheck_prefix();
    const std::vector<std::string> emulator = emulator_prefix();
    full.insert(full.end(), emulator.begin(), emulator.end());
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

Outcome run(const Command& command)
{
    // Our own writes to a child that has gone must fail, not kill the suite.
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> argv = command.built_program ? launch(command.argv) : command.argv;
    std::vector<std::string> env = command.env;
    const std::vector<char*> c_argv = c_strings(argv);
    const std::vector<char*> c_env = c_strings(env);

    Pipe in_pipe;
    Fd in_fd;
    switch (command.in) {
    case Input::bytes:
    case Input::bytes_held_open:
        in_pipe = make_pipe();
        in_fd = std::move(in_pipe.read);
        break;
    case Input::closed:
        break;
    case Input::dev_null:
        in_fd = open_or_fail("/dev/null", O_RDONLY);
        break;
    case Input::directory:
        in_fd = open_or_fail("/", O_RDONLY | O_DIRECTORY);
        break;
    }

    Pipe out_pipe;
    Fd out_fd;
    switch (command.out) {
    case Output::pipe:
        out_pipe = make_pipe();
        out_fd = std::move(out_pipe.write);
        break;
    case Output::closed:
        break;
    case Output::dev_full:
        out_fd = open_or_fail("/dev/full", O_WRONLY);
        break;
    case Output::broken_pipe: {
        Pipe broken = make_pipe(); // its reader closes here, before the child starts
        out_fd = std::move(broken.write);
        break;
    }
    }
    Pipe err_pipe = make_pipe();

    const auto started = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. Every descriptor
        // made above is 3 or more, so no dup2 below overwrites another's source.
        ::setpgid(0, 0);
        reset_signals_for_exec(command.ignored_signals);
        if (in_fd) {
            ::dup2(in_fd.get(), STDIN_FILENO);
        } else {
            ::close(STDIN_FILENO);
        }
        if (out_fd) {
            ::dup2(out_fd.get(), STDOUT_FILENO);
        } else {
            ::close(STDOUT_FILENO);
        }
        ::dup2(err_pipe.write.get(), STDERR_FILENO);
        ::execve(c_argv[0], c_argv.data(), c_env.data());
        _exit(127);
    }

    // Both sides set the group, so that a kill at the deadline reaches the
    // child whichever of them runs first.
    ::setpgid(pid, pid);
    in_fd.reset();
    out_fd.reset();
    err_pipe.write.reset();

    Outcome outcome;
    Fd& writer = in_pipe.write;
    std::size_t written = 0;
    if (writer) {
        set_nonblocking(writer.get());
        if (command.input.empty() && command.in == Input::bytes) {
            writer.reset();
        }
    }
    Fd& out_reader = out_pipe.read;
    Fd& err_reader = err_pipe.read;
    if (out_reader) {
        set_nonblocking(out_reader.get());
    }
    set_nonblocking(err_reader.get());

    const auto deadline = started + command.timeout;
    bool reaped = false;
    while (!reaped || out_reader || err_reader) {
        if (!reaped) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                record_status(status, outcome);
                reaped = true;
                outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
                writer.reset();
                continue;
            }
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            ::kill(-pid, SIGKILL);
            if (!reaped) {
                int status = 0;
                ::waitpid(pid, &status, 0);
                outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
            }
            outcome.timed_out = true;
            break;
        }

        std::array<pollfd, 3> fds{{{-1, POLLOUT, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}}};
        if (writer && written < command.input.size()) {
            fds[0].fd = writer.get();
        }
        fds[1].fd = out_reader ? out_reader.get() : -1;
        fds[2].fd = err_reader.get();
        const auto wait = std::min<Clock::duration>(deadline - now, 20ms);
        ::poll(fds.data(), fds.size(), static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));

        if (fds[0].revents != 0) {
            const ssize_t n = ::write(writer.get(), command.input.data() + written, command.input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                writer.reset(); // the child has stopped reading
            }
            if (writer && written == command.input.size() && command.in == Input::bytes) {
                writer.reset();
            }
        }
        if (fds[1].revents != 0 && !drain(out_reader.get(), outcome.out)) {
            out_reader.reset();
        }
        if (fds[2].revents != 0 && !drain(err_reader.get(), outcome.err)) {
            err_reader.reset();
        }
    }
    // Whatever the child left behind in its group (a pause still waiting) goes too.
    ::kill(-pid, SIGKILL);
    return outcome;
}

Outcome tool(std::vector<std::string> argv, std::chrono::milliseconds timeout,
             const std::vector<std::string>& extra_env, std::string input)
{
    Command command;
    command.argv = std::move(argv);
    command.env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C.UTF-8"};
    command.env.insert(command.env.end(), extra_env.begin(), extra_env.end());
    command.input = std::move(input);
    command.timeout = timeout;
    command.built_program = false;
    return run(command);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "konsolendemos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content, bool executable) const
{
    const std::string target = file(name);
    {
        std::ofstream stream(target, std::ios::binary | std::ios::trunc);
        stream << content;
        if (!stream.flush()) {
            throw std::runtime_error("cannot write " + target);
        }
    }
    if (executable && ::chmod(target.c_str(), 0755) != 0) {
        fail("chmod");
    }
}

std::string TempDir::read(const std::string& name) const
{
    const std::ifstream stream(file(name), std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

} // namespace proc
