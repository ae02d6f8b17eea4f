// The example suite that CONTRIBUTING.md shows whole: a suite needs the
// front door alone. Both programs ignore their arguments, on a terminal
// and with their output in a pipe.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Example, KundendemoOnATerminalIgnoresItsArgumentsAndWaitsForAKey)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    proc::Terminal terminal({proc::kundendemo, "--help", "42"}, proc::env_with_real_pause());
    ASSERT_TRUE(terminal.expect(expected::on_a_terminal(expected::kundendemo) + expected::pause_message));
    ASSERT_TRUE(terminal.expect_key_by_key_input());
    terminal.type("x");
    EXPECT_TRUE(terminal.exits(0));
    EXPECT_TRUE(terminal.settings_as_at_start());
}

TEST(Example, ZylindervolumenIntoAPipeIgnoresItsArguments)
{
    proc::Command command;
    command.argv = {proc::zylindervolumen, "-x", "3"};
    command.env = proc::env_with_real_pause();
    command.input = "1\n1\n2\n3\n";
    const proc::Outcome outcome = proc::run(command);
    EXPECT_THAT(outcome, proc::Exited(0));
    EXPECT_EQ(outcome.out, expected::zylindervolumen + expected::pause_message);
}

} // namespace
