// What both programs promise alike: whatever happens to their output or to
// the pause, the run reaches the pause once and ends with status 0.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::Input;
using proc::Output;
using proc::PauseStandIn;
using ::testing::Not;

// One program under test with what a run of it takes and yields. Only name goes into test names,
// so it has to be made of letters and digits, as Google Test demands. The output stops short of
// the pause because what follows differs by test: "<PAUSE>" or nothing.
struct Program {
    const char* name;
    const char* path;
    std::string input;
    std::string output; // up to the pause
    // Google Test finds this by argument lookup and prints the short name in its messages, not the
    // bytes of the struct.
    friend void PrintTo(const Program& tested, std::ostream* os) { *os << tested.name; }
};

// The four answers fill two cylinders, radius before height: 1 and 1, then 2 and 3. Kundendemo
// gets no input, and its expected output stays the same in every test here.
const Program zylindervolumen{"Zylindervolumen", proc::zylindervolumen, "1\n1\n2\n3\n", expected::zylindervolumen};
const Program kundendemo{"Kundendemo", proc::kundendemo, "", expected::kundendemo};

// Both parts are needed: the program alone would repeat for each output and the output alone for
// each program, and Google Test refuses duplicate test names.
std::string name_output(const ::testing::TestParamInfo<std::tuple<Program, Output>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + proc::name(std::get<1>(tested.param));
}

std::string name_ending(const ::testing::TestParamInfo<std::tuple<Program, PauseStandIn::Ending>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + "Pause" + proc::name(std::get<1>(tested.param));
}

class FailingOutput : public ::testing::TestWithParam<std::tuple<Program, Output>> {};

// The text itself is not compared, since these outputs are meant to lose it. What counts is that a
// failed write neither ends the program before the pause nor shows in its status.
TEST_P(FailingOutput, StillPausesOnceAndEndsWithZero)
{
    const auto& [program, output] = GetParam();
    const PauseStandIn pause;
    auto command = proc::with_stand_in(program.path, pause, program.input);
    // Set after with_stand_in has built the command, so that only the output differs from an
    // ordinary run.
    command.out = output;
    const auto outcome = proc::run(command);

    EXPECT_THAT(outcome, Exited(0));
    EXPECT_EQ(pause.calls(), 1);
}

// Two programs with three outputs each make six tests.
INSTANTIATE_TEST_SUITE_P(Writes, FailingOutput,
                         ::testing::Combine(::testing::Values(zylindervolumen, kundendemo),
                                            ::testing::Values(Output::closed, Output::dev_full, Output::broken_pipe)),
                         name_output);

class PauseEnding : public ::testing::TestWithParam<std::tuple<Program, PauseStandIn::Ending>> {};

TEST_P(PauseEnding, DoesNotChangeOutputOrStatus)
{
    const auto& [program, ending] = GetParam();
    const PauseStandIn pause(ending);
    const auto outcome = proc::run(proc::with_stand_in(program.path, pause, program.input));

    const bool ran = ending != PauseStandIn::Ending::missing;
    // One exact comparison also settles the order: text still held in the program's buffer when
    // the pause starts would come out after "<PAUSE>" and fail here.
    EXPECT_EQ(outcome.out, program.output + (ran ? "<PAUSE>" : ""));
    // Only a pause that succeeds demands a silent standard error; for the other endings the test
    // leaves open what appears there.
    if (ending == PauseStandIn::Ending::success) {
        EXPECT_EQ(outcome.err, "") << "the program wrote to its standard error";
    }
    EXPECT_THAT(outcome, Exited(0));
    EXPECT_EQ(pause.calls(), ran ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, PauseEnding,
    ::testing::Combine(::testing::Values(zylindervolumen, kundendemo),
                       ::testing::Values(PauseStandIn::Ending::success, PauseStandIn::Ending::failure,
                                         PauseStandIn::Ending::killed, PauseStandIn::Ending::missing)),
    name_ending);

// Whatever the standard input is, and whatever the command line says, the
// run reaches the pause once without waiting: a held-open pipe that nobody
// writes to would stop any read for good.
struct Surroundings {
    // Becomes the test's name through ByName, so it must be unique among the rows and hold only
    // letters and digits.
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    Input in;
    // Stays empty in the rows whose input is closed, a directory or /dev/null.
    std::string input;
    std::string output; // up to the pause
    friend void PrintTo(const Surroundings& tested, std::ostream* os) { *os << tested.name; }
};

class InSurroundings : public ::testing::TestWithParam<Surroundings> {};

TEST_P(InSurroundings, RunsToThePauseOnceWithoutWaiting)
{
    const PauseStandIn pause;
    proc::Command command = proc::with_stand_in(GetParam().program, pause, GetParam().input);
    // Appended, so that what with_stand_in put into argv stays in front and the row's arguments
    // follow in their order.
    command.argv.insert(command.argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    command.in = GetParam().in;
    // Each program writes before it reads: the time counts from there, not
    // from a start that an emulator on a busy machine makes slow.
    command.timeout = 5s;
    command.timeout_from_first_output = true;
    const auto outcome = proc::run(command);

    // The expectations do not stop the test, so a run that hung is reported as such along with
    // whatever else it got wrong.
    EXPECT_THAT(outcome, Not(proc::TimedOut())) << "a read waited";
    EXPECT_EQ(outcome.out, GetParam().output + "<PAUSE>");
    EXPECT_THAT(outcome, Exited(0));
    EXPECT_EQ(pause.calls(), 1);
}

// A cylinder whose fields were not both read computes with 0.
const std::string nothing_read = expected::prompts + expected::volumes("0", "0");

// The volumes follow from radius squared times height times pi: "1 2,5" gives 1 and 2, hence
// 6.28319, and the second cylinder, never read, gives 0. "1 1 x" gives 3.14159 and 0 likewise,
// while "abc" fails at the first read and leaves both at 0. Answers parted by spaces, "1 1 2 3",
// must give the same output as answers on lines of their own.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InSurroundings,
    ::testing::Values(
        Surroundings{"ZylindervolumenInputClosed", proc::zylindervolumen, {}, Input::closed, "", nothing_read},
        Surroundings{"ZylindervolumenDevNull", proc::zylindervolumen, {}, Input::dev_null, "", nothing_read},
        Surroundings{"ZylindervolumenInputIsADirectory", proc::zylindervolumen, {}, Input::directory, "", nothing_read},
        Surroundings{"ZylindervolumenTextOnAnOpenPipe",
                     proc::zylindervolumen,
                     {},
                     Input::bytes_held_open,
                     "abc\n",
                     nothing_read},
        // The comma ends the 2; the next read fails at it and none waits.
        Surroundings{"ZylindervolumenCommaOnAnOpenPipe",
                     proc::zylindervolumen,
                     {},
                     Input::bytes_held_open,
                     "1 2,5\n",
                     expected::prompts + expected::volumes("6.28319", "0")},
        Surroundings{"ZylindervolumenTextAfterTwoAnswersOnAnOpenPipe",
                     proc::zylindervolumen,
                     {},
                     Input::bytes_held_open,
                     "1 1 x\n",
                     expected::prompts + expected::volumes("3.14159", "0")},
        Surroundings{"ZylindervolumenArguments",
                     proc::zylindervolumen,
                     {"2", "--help"},
                     Input::bytes,
                     "1 1 2 3\n",
                     expected::zylindervolumen},
        Surroundings{"KundendemoArgumentsInputClosed",
                     proc::kundendemo,
                     {"4711", "--help"},
                     Input::closed,
                     "",
                     expected::kundendemo},
        Surroundings{"KundendemoManyArgumentsInputNeverEnds",
                     proc::kundendemo,
                     {"-v", "x y", "", "815"},
                     Input::bytes_held_open,
                     "",
                     expected::kundendemo},
        Surroundings{
            "KundendemoInputIsADirectory", proc::kundendemo, {"1"}, Input::directory, "", expected::kundendemo}),
    proc::ByName());

} // namespace
