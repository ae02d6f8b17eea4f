// Runs a program as a child process with chosen standard streams and
// collects what it writes, how it ended, and whether it ran out of time.
#pragma once

#include "support/kinds.hpp" // IWYU pragma: export

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace proc {

struct Command : ChildOptions {
    std::vector<std::string> argv;
    std::vector<std::string> env; // the child's whole environment, "NAME=value"
    std::string input;
    Input in = Input::bytes;
    Output out = Output::pipe;
    // Stretched under valgrind (scaled()), unless `scale_timeout` is false:
    // for what does not run under it, or a test of the deadline itself.
    std::chrono::milliseconds timeout = std::chrono::seconds(10);
    bool scale_timeout = true;
    // The timeout counts from the child's first output rather than its
    // start, for a test of how long it waits once it has spoken, whatever
    // its start took (valgrind's, on a loaded machine); the start itself
    // has a minute.
    bool timeout_from_first_output = false;
};

struct Outcome {
    std::string out; // what it wrote to a pipe or a file (Output::pipe, Output::file)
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

// How long one wait for the child's streams may take, in milliseconds:
// until the deadline, at most 20 ms, and never less than nothing, even
// when the deadline has passed since it was checked.
int poll_timeout_ms(std::chrono::steady_clock::time_point deadline, std::chrono::steady_clock::time_point now);

} // namespace proc
