#include "support/detail/child.hpp"

#include "support/launch.hpp"

#include <csignal>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proc {

namespace {

// Exec keeps what is ignored and what is blocked: whatever this test
// process was started with, the child starts with what it asks for.
void set_signals(const ChildOptions& options)
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) {
            action.sa_handler = SIG_DFL;
            ::sigaction(sig, &action, nullptr);
        }
    }
    for (const int sig : options.ignored_signals) {
        action.sa_handler = SIG_IGN;
        ::sigaction(sig, &action, nullptr);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int sig : options.blocked_signals) {
        sigaddset(&blocked, sig);
    }
    ::sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

// Every descriptor from `first` on closed.
void close_from(int first)
{
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) != 0) {
        const long most = ::sysconf(_SC_OPEN_MAX);
        for (long fd = first; fd < most; ++fd) {
            ::close(static_cast<int>(fd));
        }
    }
}

// Writes `text` into a file of /proc/self, as a user namespace's maps are set.
bool write_file(const char* path, const char* text, std::size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return written;
}

// A number in decimal into `to`, for a map line; returns where it ends.
char* decimal(unsigned long number, char* to)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + (number % 10));
        number /= 10;
    } while (number != 0);
    while (count > 0) {
        *to++ = digits[--count];
    }
    return to;
}

// One's own id as root of a new user namespace: "0 ID 1".
bool map_id(const char* path, unsigned long id)
{
    char line[40] = "0 ";
    char* end = decimal(id, line + 2);
    *end++ = ' ';
    *end++ = '1';
    return write_file(path, line, static_cast<std::size_t>(end - line));
}

// /proc hidden under an empty folder, in a mount namespace of the child's.
// The mount at /proc is made private first, so that what is mounted over
// it stays in this namespace. Async-signal-safe.
bool hide_proc()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_file("/proc/self/setgroups", "deny", 4) ||
            !map_id("/proc/self/uid_map", uid) || !map_id("/proc/self/gid_map", gid)) {
            return false;
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=16k,mode=0555") == 0;
}

} // namespace

bool can_hide_proc(std::string& why_not)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        why_not = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Hidden, /proc holds nothing.
        _exit(hide_proc() && ::access("/proc/self", F_OK) != 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return true;
    }
    why_not =
        "needs a mount namespace of its own with /proc a mount of its own (unshare and mount), which this machine "
        "does not allow here";
    return false;
}

void exec_child(const std::vector<char*>& argv, const std::vector<char*>& env, const StandardStreams& streams,
                const ChildOptions& options)
{
    if (options.hide_proc && !hide_proc()) {
        _exit(125);
    }
    set_signals(options);
    // The sources lie above 2, so no dup2 overwrites another's source; the
    // streams to be closed go last, so that /dev/tty is not opened onto one.
    for (int target = 0; target < 3; ++target) {
        const int from = streams[static_cast<std::size_t>(target)];
        if (from >= 0) {
            ::dup2(from, target);
        }
    }
    for (int target = 0; target < 3; ++target) {
        if (streams[static_cast<std::size_t>(target)] == dev_tty_stream) {
            const int tty = ::open("/dev/tty", O_RDWR);
            if (tty < 0) {
                _exit(126);
            }
            if (tty != target) {
                ::dup2(tty, target);
                ::close(tty);
            }
        }
    }
    for (int target = 0; target < 3; ++target) {
        if (streams[static_cast<std::size_t>(target)] == closed_stream) {
            ::close(target);
        }
    }
    close_from(3);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.max_files > 0) {
        const auto most = static_cast<rlim_t>(options.max_files);
        const rlimit files{most, most};
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::execve(argv[0], argv.data(), env.data());
    _exit(127);
}

std::vector<std::string> child_argv(const std::vector<std::string>& argv, const ChildOptions& options)
{
    return options.built_program ? launch(argv) : argv;
}

bool signal_child(pid_t target, int sig)
{
    if (target == std::numeric_limits<pid_t>::min()) {
        return false;
    }
    const pid_t id = target < 0 ? -target : target;
    if (id <= 1 || id == ::getpid() || (target < 0 && id == ::getpgrp())) {
        return false;
    }
    return ::kill(target, sig) == 0;
}

bool signal_in_session(pid_t session, pid_t pid, int sig)
{
    return session > 1 && ::getsid(pid) == session && signal_child(pid, sig);
}

} // namespace proc
