// What both programs promise alike: whatever happens to their output or to
// the pause, the run reaches the pause once and ends with status 0.
#include "support/process.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using proc::Output;
using proc::PauseStandIn;

struct Program {
    const char* name;
    const char* path;
    std::string input;
    std::string output; // up to the pause
    friend void PrintTo(const Program& tested, std::ostream* os) { *os << tested.name; }
};

const Program zylindervolumen{"Zylindervolumen", proc::zylindervolumen, "1\n1\n2\n3\n",
                              "\nGeben Sie den Radius fuer Zylinder Nr.0 ein:"
                              "\nGeben Sie die Hoehe fuer Zylinder Nr.0 ein:"
                              "\nGeben Sie den Radius fuer Zylinder Nr.1 ein:"
                              "\nGeben Sie die Hoehe fuer Zylinder Nr.1 ein:"
                              "\nVolumen kleiner Zylinder v= 3.14159"
                              "\nVolumen grosser Zylinder v= 37.6991\n"};
const Program kundendemo{"Kundendemo", proc::kundendemo, "",
                         "k.kundennummer=4711\nk.kundennummer=815\nke.zeigeKundennummer() liefert:\n815\n"};

proc::Command command_for(const Program& program, const PauseStandIn& pause)
{
    proc::Command command;
    command.argv = {program.path};
    command.env = pause.env();
    command.input = program.input;
    command.timeout = proc::scaled(10s);
    return command;
}

std::string describe(const proc::Outcome& outcome)
{
    return "exit " + std::to_string(outcome.exit_code) + ", signal " + std::to_string(outcome.signal) +
           (outcome.timed_out ? ", timed out" : "") + ", stderr: " + outcome.err;
}

std::string name_output(const ::testing::TestParamInfo<std::tuple<Program, Output>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + proc::name(std::get<1>(tested.param));
}

std::string name_ending(const ::testing::TestParamInfo<std::tuple<Program, PauseStandIn::Ending>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + "Pause" + proc::name(std::get<1>(tested.param));
}

class FailingOutput : public ::testing::TestWithParam<std::tuple<Program, Output>> {};

TEST_P(FailingOutput, StillPausesOnceAndEndsWithZero)
{
    const auto& [program, output] = GetParam();
    const PauseStandIn pause;
    auto command = command_for(program, pause);
    command.out = output;
    const auto outcome = proc::run(command);

    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(pause.calls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Writes, FailingOutput,
                         ::testing::Combine(::testing::Values(zylindervolumen, kundendemo),
                                            ::testing::Values(Output::closed, Output::dev_full, Output::broken_pipe)),
                         name_output);

class PauseEnding : public ::testing::TestWithParam<std::tuple<Program, PauseStandIn::Ending>> {};

TEST_P(PauseEnding, DoesNotChangeOutputOrStatus)
{
    const auto& [program, ending] = GetParam();
    const PauseStandIn pause(ending);
    const auto outcome = proc::run(command_for(program, pause));

    const bool ran = ending != PauseStandIn::Ending::missing;
    EXPECT_EQ(outcome.out, program.output + (ran ? "<PAUSE>" : ""));
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(pause.calls(), ran ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, PauseEnding,
    ::testing::Combine(::testing::Values(zylindervolumen, kundendemo),
                       ::testing::Values(PauseStandIn::Ending::success, PauseStandIn::Ending::failure,
                                         PauseStandIn::Ending::killed, PauseStandIn::Ending::missing)),
    name_ending);

} // namespace
