#include "child.hpp"

#include "launch.hpp"

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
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

} // namespace

void exec_child(const std::vector<char*>& argv, const std::vector<char*>& env, const StandardStreams& streams,
                const ChildOptions& options)
{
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

} // namespace proc
