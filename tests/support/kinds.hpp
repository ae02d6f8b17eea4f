// What a test chooses for a program it starts: its options beside its
// streams and environment, the kind of standard input and output it is
// given, and what a key-by-key check asks of the signal keys. Part of the
// front door (harness.hpp).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace proc {

// What a child starts with beside its streams and its environment.
struct ChildOptions {
    // argv[0] is one of the built programs: run it under valgrind when the
    // suite asks for it, and under the emulator when the build is for
    // another machine (see launch()).
    bool built_program = true;
    std::vector<int> ignored_signals; // these ignored, every other signal at its default
    std::vector<int> blocked_signals; // these blocked, no other
    int max_files = 0;                // the limit on open descriptors; 0 leaves it
    // /proc hidden from the child by an empty folder over it, in a mount
    // namespace of its own (and, not as root, a user namespace): the test
    // keeps its own. See can_hide_proc().
    bool hide_proc = false;
};

// True when this machine lets a child hide /proc so; false, with the
// reason, where namespaces or mounts are not allowed (a container, a
// chroot whose /proc is no mount of its own).
bool can_hide_proc(std::string& why_not);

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

// What a key-by-key check asks of the signal keys: nothing, or that Ctrl-C
// and Ctrl-Z send their signals (ISIG).
enum class SignalKeys { any, on };

} // namespace proc
