// The kinds of standard input and output that a child can be started with,
// made ready before it starts: each is a descriptor for the child, and
// whatever the test keeps of it (the far end of a pipe, a second terminal,
// the process that holds another session's terminal).
#pragma once

#include "support/detail/child.hpp"
#include "support/detail/fd.hpp"
#include "support/detail/output_pipe.hpp"
#include "support/detail/pty.hpp"
#include "support/kinds.hpp" // IWYU pragma: export
#include "support/temp_dir.hpp"

#include <optional>
#include <ostream>
#include <string>

#include <sys/types.h>

namespace proc {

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
