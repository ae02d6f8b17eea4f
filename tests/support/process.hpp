// Runs a program as a child process with chosen standard streams and
// collects what it writes, how it ended, and whether it ran out of time.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace proc {

using namespace std::chrono_literals;

// What the child finds on its standard input.
enum class Input {
    bytes,           // a pipe that delivers `input`, then its end
    bytes_held_open, // a pipe that delivers `input` and stays open until the child ends
    closed,          // no descriptor 0 at all
    dev_null,
    directory, // a descriptor on which every read fails
};

// Where the child's standard output goes.
enum class Output {
    pipe,        // collected into Outcome::out
    closed,      // no descriptor 1 at all
    dev_full,    // every write fails with ENOSPC
    broken_pipe, // a pipe whose reader is already gone
};

inline const char* name(Output out)
{
    const char* const names[] = {"Pipe", "Closed", "DevFull", "BrokenPipe"};
    return names[static_cast<int>(out)];
}

inline void PrintTo(Output out, std::ostream* os)
{
    *os << name(out);
}

struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env; // the child's whole environment, "NAME=value"
    std::string input;
    Input in = Input::bytes;
    Output out = Output::pipe;
    std::chrono::milliseconds timeout = 10s;
    // The timeout counts from the child's first output rather than its
    // start, for a test of how long it waits once it has spoken, whatever
    // its start took (valgrind's, on a loaded machine); the start itself
    // has a minute.
    bool timeout_from_first_output = false;
    // argv[0] is one of the built programs: run it under valgrind when the
    // suite asks for it, and under the emulator when the build is for another
    // machine.
    bool built_program = true;
    std::vector<int> ignored_signals; // the child starts with these ignored, all others at their default
};

struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1; // set when the child exited
    int signal = 0;     // set when a signal ended it
    bool timed_out = false;
    std::chrono::milliseconds took{};

    bool exited(int code) const { return !timed_out && signal == 0 && exit_code == code; }
};

// How an outcome is shown in a failure.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Runs the command and waits for it, killing its process group at the timeout.
Outcome run(const Command& command);

} // namespace proc
