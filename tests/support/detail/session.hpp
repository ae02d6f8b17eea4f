// The waits for the states of a terminal's session's processes: stopped,
// running in the foreground, gone; each failure lists the processes.
#pragma once

#include "support/detail/process_table.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace proc {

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
