// kundendemo as a person or a script meets it: four lines, then the pause.
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Input;
using proc::PauseStandIn;

const std::string four_lines = "k.kundennummer=4711\n"
                               "k.kundennummer=815\n"
                               "ke.zeigeKundennummer() liefert:\n"
                               "815\n";

TEST(Kundendemo, WritesFourLinesThenPausesOnce)
{
    const PauseStandIn pause;
    proc::Command command;
    command.argv = {proc::kundendemo};
    command.env = pause.env();
    const auto outcome = proc::run(command);

    EXPECT_EQ(outcome.out, four_lines + "<PAUSE>");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.exited(0)) << "exit " << outcome.exit_code << ", signal " << outcome.signal;
    EXPECT_EQ(pause.calls(), 1);
}

struct Surroundings {
    const char* name;
    std::vector<std::string> arguments;
    Input in;
    friend void PrintTo(const Surroundings& tested, std::ostream* os) { *os << tested.name; }
};

class Kundendemo : public ::testing::TestWithParam<Surroundings> {};

// A held-open pipe that nobody writes to would stop any read for good.
TEST_P(Kundendemo, IgnoresArgumentsAndNeverWaitsBeforeThePause)
{
    const PauseStandIn pause;
    proc::Command command;
    command.argv = {proc::kundendemo};
    command.argv.insert(command.argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    command.env = pause.env();
    command.in = GetParam().in;
    command.timeout = proc::scaled(5s);
    const auto outcome = proc::run(command);

    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.out, four_lines + "<PAUSE>");
    EXPECT_TRUE(outcome.exited(0));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Kundendemo,
    ::testing::Values(Surroundings{"NoArgumentsInputAtItsEnd", {}, Input::bytes},
                      Surroundings{"ArgumentsInputClosed", {"4711", "--help"}, Input::closed},
                      Surroundings{"ManyArgumentsInputNeverEnds", {"-v", "x y", "", "815"}, Input::bytes_held_open},
                      Surroundings{"InputIsADirectory", {"1"}, Input::directory}),
    proc::ByName());

TEST(KundendemoOnATerminal, FinishesWithoutAnyKeyBeforeThePause)
{
    const PauseStandIn pause;
    proc::Terminal console({proc::kundendemo}, pause.env());

    ASSERT_TRUE(console.expect("<PAUSE>"));
    EXPECT_TRUE(console.exits(0));
    EXPECT_EQ(console.screen(), "k.kundennummer=4711\r\n"
                                "k.kundennummer=815\r\n"
                                "ke.zeigeKundennummer() liefert:\r\n"
                                "815\r\n"
                                "<PAUSE>");
}

TEST(KundendemoWithItsPause, WaitsForAKey)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    proc::Terminal console({proc::kundendemo}, proc::env_with_real_pause());
    ASSERT_TRUE(console.expect("815\r\nDruecken Sie eine beliebige Taste . . ."));
    ASSERT_TRUE(console.expect_key_by_key_input());
    ASSERT_TRUE(console.stays_quiet(300ms));
    ASSERT_TRUE(console.running()) << "the pause did not wait for a key";
    console.type(" ");
    EXPECT_TRUE(console.exits(0));
    EXPECT_TRUE(console.settings_as_at_start());
}

} // namespace
