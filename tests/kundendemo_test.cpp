// kundendemo on a terminal: four lines, then the pause. What it writes into
// pipes and files, and in every surrounding, is in programs_test.cpp.
#include "support/harness.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::PauseStandIn;

TEST(KundendemoOnATerminal, FinishesWithoutAnyKeyBeforeThePause)
{
    const PauseStandIn pause;
    proc::Terminal console({proc::kundendemo}, pause.env());

    ASSERT_TRUE(console.expect("<PAUSE>"));
    EXPECT_TRUE(console.exits(0));
    EXPECT_EQ(console.written(), expected::on_a_terminal(expected::kundendemo) + "<PAUSE>");
}

TEST(KundendemoWithItsPause, WaitsForAKey)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    proc::Terminal console({proc::kundendemo}, proc::env_with_real_pause());
    ASSERT_TRUE(console.expect(expected::on_a_terminal(expected::kundendemo) + expected::pause_message));
    ASSERT_TRUE(console.expect_key_by_key_input());
    ASSERT_TRUE(console.stays_quiet(300ms));
    ASSERT_TRUE(console.running()) << "the pause did not wait for a key";
    console.type(" ");
    EXPECT_TRUE(console.exits(0));
    EXPECT_TRUE(console.settings_as_at_start());
}

} // namespace
