#include "process.hpp"

#include "fd.hpp"
#include "launch.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h> // pid_t: the first of the headers that declare it, as glibc orders them
#include <unistd.h>

namespace proc {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The child's three standard streams and our ends of them.
struct Streams {
    Fd child_in;  // none: descriptor 0 closed
    Fd child_out; // none: descriptor 1 closed
    Fd child_err;
    Fd to_in; // writes the input
    Fd from_out;
    Fd from_err;
};

Streams make_streams(const Command& command)
{
    Streams streams;
    switch (command.in) {
    case Input::bytes:
    case Input::bytes_held_open: {
        Pipe in = make_pipe();
        streams.child_in = std::move(in.read);
        streams.to_in = std::move(in.write);
        break;
    }
    case Input::closed:
        break;
    case Input::dev_null:
        streams.child_in = open_fd("/dev/null", O_RDONLY);
        break;
    case Input::directory:
        streams.child_in = open_fd("/", O_RDONLY | O_DIRECTORY);
        break;
    }
    switch (command.out) {
    case Output::pipe: {
        Pipe out = make_pipe();
        streams.child_out = std::move(out.write);
        streams.from_out = std::move(out.read);
        break;
    }
    case Output::closed:
        break;
    case Output::dev_full:
        streams.child_out = open_fd("/dev/full", O_WRONLY);
        break;
    case Output::broken_pipe:
        streams.child_out = std::move(make_pipe().write); // its reader closes here, before the child starts
        break;
    }
    Pipe err = make_pipe();
    streams.child_err = std::move(err.write);
    streams.from_err = std::move(err.read);
    return streams;
}

// Forks and execs the command in a process group of its own.
pid_t start(const Command& command, const Streams& streams)
{
    std::vector<std::string> argv = command.built_program ? launch(command.argv) : command.argv;
    std::vector<std::string> env = command.env;
    const std::vector<char*> c_argv = c_strings(argv);
    const std::vector<char*> c_env = c_strings(env);

    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. Every descriptor
        // made above is 3 or more, so no dup2 below overwrites another's source.
        ::setpgid(0, 0);
        reset_signals_for_exec(command.ignored_signals);
        const std::array<std::pair<const Fd*, int>, 3> standard{{{&streams.child_in, STDIN_FILENO},
                                                                 {&streams.child_out, STDOUT_FILENO},
                                                                 {&streams.child_err, STDERR_FILENO}}};
        for (const auto& [from, to] : standard) {
            if (*from) {
                ::dup2(from->get(), to);
            } else {
                ::close(to);
            }
        }
        ::execve(c_argv[0], c_argv.data(), c_env.data());
        _exit(127);
    }
    // Both sides set the group, so that a kill at the deadline reaches the
    // child whichever of them runs first.
    ::setpgid(pid, pid);
    return pid;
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
        if (n < 0 && errno == EINTR) {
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

// Feeds the input and collects both outputs until the child has ended and
// closed them, or the deadline has passed.
class Exchange {
public:
    Exchange(const Command& command, Streams& streams, pid_t pid, Clock::time_point started)
        : command_(command), streams_(streams), pid_(pid), started_(started)
    {
        for (const Fd* fd : {&streams_.to_in, &streams_.from_out, &streams_.from_err}) {
            if (*fd) {
                set_nonblocking(*fd);
            }
        }
        if (command_.input.empty()) {
            input_done();
        }
    }

    Outcome finish()
    {
        while (!reaped_ || streams_.from_out || streams_.from_err) {
            if (!reaped_ && reap(WNOHANG)) {
                continue;
            }
            const auto deadline = current_deadline();
            if (Clock::now() >= deadline) {
                outcome_.timed_out = true;
                ::kill(-pid_, SIGKILL);
                if (!reaped_) {
                    reap(0);
                }
                break;
            }
            poll_once(deadline);
        }
        // Whatever the child left behind in its group (a pause still waiting) goes too.
        ::kill(-pid_, SIGKILL);
        return outcome_;
    }

private:
    Clock::time_point current_deadline() const
    {
        if (!command_.timeout_from_first_output) {
            return started_ + command_.timeout;
        }
        return outcome_.out.empty() ? started_ + 1min : first_output_ + command_.timeout;
    }

    bool reap(int options)
    {
        int status = 0;
        if (::waitpid(pid_, &status, options) != pid_) {
            return false;
        }
        if (!outcome_.timed_out) {
            record_status(status, outcome_);
        }
        outcome_.took = since(started_);
        reaped_ = true;
        streams_.to_in.reset();
        return true;
    }

    // With all the input written, the pipe ends unless it is to stay open.
    void input_done()
    {
        if (command_.in == Input::bytes) {
            streams_.to_in.reset();
        }
    }

    void poll_once(Clock::time_point deadline)
    {
        std::array<pollfd, 3> fds{{{-1, POLLOUT, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}}};
        if (streams_.to_in && written_ < command_.input.size()) {
            fds[0].fd = streams_.to_in.get();
        }
        fds[1].fd = streams_.from_out ? streams_.from_out.get() : -1;
        fds[2].fd = streams_.from_err ? streams_.from_err.get() : -1;
        const auto wait = std::min<Clock::duration>(deadline - Clock::now(), 20ms);
        ::poll(fds.data(), fds.size(), static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));

        if (fds[0].revents != 0) {
            write_input();
        }
        const bool had_output = !outcome_.out.empty();
        if (fds[1].revents != 0 && !drain(streams_.from_out.get(), outcome_.out)) {
            streams_.from_out.reset();
        }
        if (!had_output && !outcome_.out.empty()) {
            first_output_ = Clock::now();
        }
        if (fds[2].revents != 0 && !drain(streams_.from_err.get(), outcome_.err)) {
            streams_.from_err.reset();
        }
    }

    void write_input()
    {
        const std::string& input = command_.input;
        const ssize_t n = ::write(streams_.to_in.get(), input.data() + written_, input.size() - written_);
        if (n > 0) {
            written_ += static_cast<std::size_t>(n);
            if (written_ == input.size()) {
                input_done();
            }
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            streams_.to_in.reset(); // the child has stopped reading
        }
    }

    const Command& command_;
    Streams& streams_;
    pid_t pid_;
    Clock::time_point started_;
    Clock::time_point first_output_;
    Outcome outcome_;
    std::size_t written_ = 0;
    bool reaped_ = false;
};

} // namespace

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << "exit " << outcome.exit_code << ", signal " << outcome.signal << (outcome.timed_out ? ", timed out" : "")
        << ", after " << outcome.took.count() << " ms, stdout \"" << outcome.out << "\", stderr \"" << outcome.err
        << "\"";
}

Outcome run(const Command& command)
{
    // Our own writes to a child that has gone must fail, not kill the suite.
    std::signal(SIGPIPE, SIG_IGN);
    Streams streams = make_streams(command);
    const auto started = Clock::now();
    const pid_t pid = start(command, streams);
    // Only the child keeps its ends: the end of its output shows once it has gone.
    streams.child_in.reset();
    streams.child_out.reset();
    streams.child_err.reset();
    return Exchange(command, streams, pid, started).finish();
}

} // namespace proc
