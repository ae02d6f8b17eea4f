// The stand-in PAUSE: first on the PATH, it marks where the pause came,
// counts its calls, and ends as it is told to.
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/stand_in_pause.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using proc::PauseStandIn;

struct Told {
    PauseStandIn::Ending ending;
    std::string out;
    int calls;
    friend void PrintTo(const Told& tested, std::ostream* os) { *os << proc::name(tested.ending); }
};

class StandInPause : public ::testing::TestWithParam<Told> {};

// As system("PAUSE") runs it: through the shell, which tells its status.
TEST_P(StandInPause, MarksItsCallAndEndsAsTold)
{
    const PauseStandIn pause(GetParam().ending);
    auto command = proc::with_stand_in("/bin/sh", pause, "", false);
    command.argv = {"/bin/sh", "-c", "PAUSE; echo \" status $?\""};
    const auto outcome = proc::run(command);
    EXPECT_THAT(outcome, proc::Exited(0));
    EXPECT_EQ(outcome.out, GetParam().out);
    EXPECT_EQ(pause.calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Endings, StandInPause,
                         ::testing::Values(Told{PauseStandIn::Ending::success, "<PAUSE> status 0\n", 1},
                                           Told{PauseStandIn::Ending::failure, "<PAUSE> status 3\n", 1},
                                           Told{PauseStandIn::Ending::killed, "<PAUSE> status 137\n", 1},
                                           Told{PauseStandIn::Ending::missing, " status 127\n", 0}),
                         [](const ::testing::TestParamInfo<Told>& tested) { return proc::name(tested.param.ending); });

TEST(StandInPause, CountsEveryCall)
{
    const PauseStandIn pause;
    auto command = proc::with_stand_in("/bin/sh", pause, "", false);
    command.argv = {"/bin/sh", "-c", "PAUSE; PAUSE; pause 2>/dev/null; PAUSE"};
    EXPECT_EQ(proc::run(command).out, "<PAUSE><PAUSE><PAUSE>");
    EXPECT_EQ(pause.calls(), 3) << "only PAUSE, as system(\"PAUSE\") names it, is the stand-in";
}

TEST(StandInPause, GivesTheProgramItsInput)
{
    const PauseStandIn pause;
    const auto command = proc::with_stand_in("/bin/cat", pause, "1 1 2 3\n", false);
    EXPECT_EQ(command.env, pause.env());
    EXPECT_EQ(proc::run(command).out, "1 1 2 3\n");
}

// The programs that meet the stand-in are built ones unless a test says
// otherwise: under memcheck valgrind runs them, under an emulator qemu.
TEST(StandInPause, StartsABuiltProgramUnlessToldOtherwise)
{
    const PauseStandIn pause;
    EXPECT_TRUE(proc::with_stand_in("/bin/cat", pause).built_program);
    EXPECT_FALSE(proc::with_stand_in("/bin/cat", pause, "", false).built_program);
}

} // namespace
