// The kinds of standard input and output that a child can be started with,
// made ready before it starts: each is a descriptor for the child, and
// whatever the test keeps of it (the far end of a pipe, a second terminal,
// the process that holds another session's terminal).
#pragma once

#include "child.hpp"
#include "fd.hpp"
#include "output_pipe.hpp"
#include "pty.hpp"
#include "temp_dir.hpp"

#include <optional>
#include <ostream>
#include <string>

#include <sys/types.h>

namespace proc {

// What the child finds on its standard input.
enum class Input {
    terminal,            // the terminal it runs on (a Terminal's only)
    terminal_as_dev_tty, // the same terminal, opened as /dev/tty in its session
    bytes,               // a pipe that delivers the input, then its end
    bytes_held_open,     // a pipe that delivers the input and stays open until the child ends
    closed,              // no descriptor 0 at all
    dev_null,
    directory,           // a descriptor on which every read fails
    file,                // a file that holds the input
    pipe_write_end,      // the end of a pipe that only writes; the test holds its reader
    socket,              // one end of a socket pair that delivers the input, then its end
    pty_master,          // a second terminal's master; the input is written on its other side, which stays open
    pty_master_hung_up,  // a second terminal's master, its other side closed
    other_session_tty,   // /dev/tty as a process of another session opened it: that session's terminal
    write_only_terminal, // the terminal it runs on (or a second one), opened for writing only
};

// Where the child's standard output goes.
enum class Output {
    terminal,    // the terminal it runs on (a Terminal's only)
    pipe,        // a pipe: collected (run), or read when the test asks (a Terminal)
    full_pipe,   // a pipe that the test holds full from the start and never reads
    closed,      // no descriptor 1 at all
    dev_full,    // every write fails with ENOSPC
    broken_pipe, // a pipe whose reader is already gone
    file,        // a file of the test's
};

const char* name(Input in);
const char* name(Output out);
inline void PrintTo(Input in, std::ostream* os)
{
    *os << name(in);
}
inline void PrintTo(Output out, std::ostream* os)
{
    *os << name(out);
}

// The streams of one child, standard error included: a pipe the test
// reads, or, on a terminal, the terminal.
class ChildStreams {
public:
    // `terminal`: the pty the child runs on, or nullptr (proc::run). The
    // input goes in at once where nobody reads it in steps: a second
    // terminal's, a socket's and a file's; a pipe's, when `feed_now`.
    ChildStreams(Input in, const std::string& input, Output out, const Pty* terminal, bool feed_now);
    ~ChildStreams();
    ChildStreams(const ChildStreams&) = delete;
    ChildStreams& operator=(const ChildStreams&) = delete;

    // What becomes the child's 0, 1 and 2.
    const StandardStreams& child_ends() const { return ends_; }
    // Once the child has started: only it keeps its ends, so that the end
    // of its output shows once it has gone.
    void started();

    // The test's ends: the input's writer, the output's and the error's readers.
    Fd& to_input() { return to_input_; }
    Fd& from_output() { return from_output_; }
    Fd& from_error() { return from_error_; }
    // Output::pipe and Output::full_pipe on a terminal: the pipe.
    const OutputPipe* output_pipe() const { return output_pipe_ ? &*output_pipe_ : nullptr; }
    // Input::pty_master, other_session_tty and write_only_terminal (without
    // a terminal of its own): the second terminal.
    const Pty* second_terminal() const { return second_ ? &*second_ : nullptr; }
    // Its settings as they were before the child started.
    const termios& second_terminal_at_start() const { return second_at_start_; }
    // Output::file: what the child wrote there.
    std::string output_file() const;

private:
    void make_input(Input in, const std::string& input, const Pty* terminal, bool feed_now);
    void make_output(Output out, const Pty* terminal);

    StandardStreams ends_{closed_stream, closed_stream, closed_stream};
    Fd child_in_;
    Fd child_out_;
    Fd child_err_;
    Fd to_input_;
    Fd from_output_;
    Fd from_error_;
    Fd held_; // what the test holds open for the child's sake (a pipe's reader, a terminal's other side)
    std::optional<OutputPipe> output_pipe_;
    std::optional<Pty> second_;
    termios second_at_start_{};
    std::optional<TempDir> files_; // Input::file's and Output::file's
    pid_t holder_ = -1;            // the process that leads the other session
    Fd holder_link_;               // it goes when this closes
};

} // namespace proc
