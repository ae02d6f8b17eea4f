/*
 * Runs one command from fork to final status. run() sets up the streams, start() forks into a new
 * process group, and Exchange then loops over poll, feeding input and draining both outputs while
 * it checks for the child's end and the deadline. The descriptors are non-blocking, so neither a
 * full input pipe nor a silent output can hold up that loop. Whichever way the loop ends, the
 * whole group is killed before the Outcome is returned.
 */
#include "support/process.hpp"

#include "support/detail/child.hpp"
#include "support/detail/fd.hpp"
#include "support/detail/streams.hpp"
#include "support/launch.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proc {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Forks and execs the command in a process group of its own.
pid_t start(const Command& command, const ChildStreams& streams)
{
    // Everything that allocates is prepared before the fork. The pointer arrays point into `argv`
    // and `env`, so those two must not change or go away before the exec.
    std::vector<std::string> argv = child_argv(command.argv, command);
    std::vector<std::string> env = command.env;
    const std::vector<char*> c_argv = c_strings(argv);
    const std::vector<char*> c_env = c_strings(env);
    const StandardStreams ends = streams.child_ends();

    const pid_t pid = ::fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        exec_child(c_argv, c_env, ends, command);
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
        // EAGAIN means the stream is empty for now but still open, so the caller keeps it. End of
        // file (n == 0) and any other error both return false, and the caller closes its end.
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
    // The three Fd members are references into `streams`: a reset here closes the caller's
    // descriptor, and `streams` must outlive this object.
    Exchange(const Command& command, ChildStreams& streams, pid_t pid, Clock::time_point started)
        : command_(command), timeout_(command.scale_timeout ? scaled(command.timeout) : command.timeout),
          to_in_(streams.to_input()), from_out_(streams.from_output()), from_err_(streams.from_error()), pid_(pid),
          started_(started)
    {
        for (const Fd* fd : {&to_in_, &from_out_, &from_err_}) {
            if (*fd) {
                set_nonblocking(*fd);
            }
        }
        // With no input write_input() never runs, so the end of the input has to be signalled
        // here, or a child that reads to the end would wait until the deadline.
        if (command_.input.empty()) {
            input_done();
        }
    }

    Outcome finish()
    {
        // The child's end alone is not enough: output may still be in the pipes, or a process it
        // started may hold them open. In that last case the deadline ends the loop, and the
        // outcome is timed out although an exit code was recorded.
        while (!reaped_ || from_out_ || from_err_) {
            if (!reaped_ && reap(WNOHANG)) {
                continue;
            }
            const auto deadline = current_deadline();
            if (Clock::now() >= deadline) {
                // Set before reap(), which then leaves out the status of our own SIGKILL:
                // exit_code stays -1 and signal stays 0.
                outcome_.timed_out = true;
                signal_child(-pid_, SIGKILL);
                if (!reaped_) {
                    // Options 0 makes waitpid block, so that the killed child does not stay behind
                    // as a zombie.
                    reap(0);
                }
                break;
            }
            poll_once(deadline);
        }
        // Whatever the child left behind in its group (a pause still waiting) goes too.
        signal_child(-pid_, SIGKILL);
        return outcome_;
    }

private:
    Clock::time_point current_deadline() const
    {
        if (!command_.timeout_from_first_output) {
            return started_ + timeout_;
        }
        // Only standard output counts as first output, not standard error. With a timeout of 500
        // ms and first output 3 s after the start, the deadline is at 3.5 s.
        return outcome_.out.empty() ? started_ + std::chrono::minutes(1) : first_output_ + timeout_;
    }

    bool reap(int options)
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs.
        if (::waitpid(pid_, &status, options) != pid_) {
            return false;
        }
        if (!outcome_.timed_out) {
            record_status(status, outcome_);
        }
        outcome_.took = since(started_);
        reaped_ = true;
        // Ends the writing, and also closes a pipe that Input::bytes_held_open kept open until
        // now.
        to_in_.reset();
        return true;
    }

    // With all the input written, the pipe ends unless it is to stay open.
    void input_done()
    {
        if (command_.in != Input::bytes_held_open) {
            to_in_.reset();
        }
    }

    void poll_once(Clock::time_point deadline)
    {
        // poll skips an entry whose descriptor is -1 and leaves its revents at 0, so closed
        // streams need no case of their own.
        std::array<pollfd, 3> fds{{{-1, POLLOUT, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}}};
        // An input pipe held open after its last byte must not be polled: it would be writable at
        // once each time, and the loop would spin.
        if (to_in_ && written_ < command_.input.size()) {
            fds[0].fd = to_in_.get();
        }
        fds[1].fd = from_out_ ? from_out_.get() : -1;
        fds[2].fd = from_err_ ? from_err_.get() : -1;
        ::poll(fds.data(), fds.size(), poll_timeout_ms(deadline, Clock::now()));

        // Any event counts, not just the one asked for: a hang-up or error must reach the read or
        // write that closes the stream.
        if (fds[0].revents != 0) {
            write_input();
        }
        // Noted before the drain, so that first_output_ is set once, when `out` goes from empty to
        // not empty.
        const bool had_output = !outcome_.out.empty();
        if (fds[1].revents != 0 && !drain(from_out_.get(), outcome_.out)) {
            from_out_.reset();
        }
        if (!had_output && !outcome_.out.empty()) {
            first_output_ = Clock::now();
        }
        if (fds[2].revents != 0 && !drain(from_err_.get(), outcome_.err)) {
            from_err_.reset();
        }
    }

    void write_input()
    {
        const std::string& input = command_.input;
        const ssize_t n = ::write(to_in_.get(), input.data() + written_, input.size() - written_);
        if (n > 0) {
            // A pipe may take only part: if 65536 of 100000 bytes go in, the next call offers the
            // remaining 34464.
            written_ += static_cast<std::size_t>(n);
            if (written_ == input.size()) {
                input_done();
            }
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            to_in_.reset(); // the child has stopped reading
        }
    }

    const Command& command_;
    std::chrono::milliseconds timeout_;
    Fd& to_in_;
    Fd& from_out_;
    Fd& from_err_;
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

int poll_timeout_ms(Clock::time_point deadline, Clock::time_point now)
{
    // Rounded up, so that 0.3 ms left waits 1 ms instead of spinning on 0. The lower bound matters
    // because a negative timeout makes poll wait without limit; the upper one because a child's
    // end need not wake poll, and reap() must get its turn.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 20));
}

Outcome run(const Command& command)
{
    // Our own writes to a child that has gone must fail, not kill the suite.
    std::signal(SIGPIPE, SIG_IGN);
    ChildStreams streams(command.in, command.input, command.out, nullptr, false);
    // Taken before the fork, so `took` and the timeout include the child's start.
    const auto started = Clock::now();
    const pid_t pid = start(command, streams);
    streams.started();
    Outcome outcome = Exchange(command, streams, pid, started).finish();
    // Output to a file does not pass through Exchange, so it is read once the child has ended.
    if (command.out == Output::file) {
        outcome.out = streams.output_file();
    }
    return outcome;
}

} // namespace proc
