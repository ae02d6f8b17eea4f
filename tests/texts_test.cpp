// The texts that the other suites wait for, checked first and at once: the
// pause's message and each program's whole output. When one of them is not
// what the tests expect, this fails in a moment, and the suites that would
// each wait their time out for it do not run.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using proc::Exited;
using proc::PauseStandIn;

TEST(Texts, PauseWritesItsMessage)
{
    proc::Command command;
    command.argv = {proc::pause_command};
    command.in = proc::Input::dev_null;
    const auto outcome = proc::run(command);
    EXPECT_EQ(outcome.out, expected::pause_message) << "PAUSE's message is not the one the tests wait for";
    EXPECT_THAT(outcome, Exited(0));
}

TEST(Texts, ZylindervolumenAsksAndAnswers)
{
    const PauseStandIn pause;
    const auto outcome = proc::run(proc::with_stand_in(proc::zylindervolumen, pause, "1\n1\n2\n3\n"));
    EXPECT_EQ(outcome.out, expected::zylindervolumen + "<PAUSE>")
        << "zylindervolumen's texts are not the ones the tests wait for";
    EXPECT_THAT(outcome, Exited(0));
}

TEST(Texts, KundendemoWritesItsFourLines)
{
    const PauseStandIn pause;
    const auto outcome = proc::run(proc::with_stand_in(proc::kundendemo, pause));
    EXPECT_EQ(outcome.out, expected::kundendemo + "<PAUSE>")
        << "kundendemo's lines are not the ones the tests wait for";
    EXPECT_THAT(outcome, Exited(0));
}

} // namespace
