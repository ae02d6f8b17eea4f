// The processes of a terminal's session, as /proc shows them, and the waits
// for their states: stopped, running in the foreground, gone.
#pragma once

#include "terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

struct SessionProcess {
    pid_t pid;
    std::string name;
    char state;         // as /proc/PID/stat has it: T stopped, Z ended but not yet reaped
    bool in_foreground; // its process group is the terminal's foreground group
};

// The processes of `session` whose command is named `name`, or all of
// them when `name` is empty.
std::vector<SessionProcess> processes_named(pid_t session, const std::string& name);

// The processes of `session`, one a line, for a failure message: each with
// its command, its state, where in the kernel it waits, and its signal masks.
std::string session_listing(pid_t session);

// Sends `sig` to every process named `name` in the terminal's session.
void signal_named(const Terminal& terminal, const std::string& name, int sig);
// Waits until every process named `name` in the session is stopped (there
// must be one at least), or until none runs.
::testing::AssertionResult stopped(Terminal& terminal, const std::string& name,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits until a process named `name` runs in the foreground, as after fg
// once the shell has handed it the terminal and continued it.
::testing::AssertionResult running_in_foreground(Terminal& terminal, const std::string& name,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits until no process named `name` is left in the session but ended ones.
::testing::AssertionResult ended(Terminal& terminal, const std::string& name,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace proc
