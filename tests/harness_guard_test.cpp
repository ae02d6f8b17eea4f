// The guard, which the full run starts every suite through: it passes a
// suite only where both of its runs pass and ran a test, and starts it
// with the signals that the tests send ignored and no standard input;
// guard-each starts one test so.
#include "support/by_name.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using ::testing::HasSubstr;

struct Verdict {
    const char* name;
    const char* script;     // guard or guard-each
    const char* probe_case; // the case of the probe it starts
    int exit_code;
};

void PrintTo(const Verdict& verdict, std::ostream* os)
{
    *os << verdict.name;
}

// `script` (guard or guard-each) run on the probe's case `probe_case`.
proc::Outcome guarded(const std::string& script, const std::string& probe_case)
{
    proc::Command command;
    command.argv = {"/bin/sh", std::string(TEST_SOURCE_DIR) + "/tests/" + script, TEST_RUN_CASE_PROBE,
                    "--gtest_filter=Probe." + probe_case};
    command.env = {"PATH=/usr/bin:/bin"};
    command.built_program = false;
    return proc::run(command);
}

class Guard : public ::testing::TestWithParam<Verdict> {};

TEST_P(Guard, PassesOnlyASuiteThatRanAndPassedAsItStartsIt)
{
    const Verdict& verdict = GetParam();
    const proc::Outcome outcome = guarded(verdict.script, verdict.probe_case);
    EXPECT_THAT(outcome, proc::Exited(verdict.exit_code)) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, Guard,
    ::testing::Values(Verdict{"StartsTheSuiteAsItSays", "guard", "StartedAsTheGuardStartsASuite", 0},
                      Verdict{"FailsAFailingSuite", "guard", "Fails", 1},
                      Verdict{"FailsASuiteThatFailsWithoutInputAlone", "guard", "FailsWithoutInput", 1},
                      Verdict{"FailsASuiteThatRanNothing", "guard", "NoSuchCase", 1},
                      Verdict{"FailsASuiteThatEndedHalfway", "guard", "EndsHalfway", 1},
                      Verdict{"EachStartsTheTestAsItSays", "guard-each", "StartedAsTheGuardStartsASuite", 0},
                      Verdict{"EachPassesOnAFailure", "guard-each", "Fails", 1}),
    proc::ByName());

// Both runs are made, and said.
TEST(Guard, RunsTheSuiteWithoutInputAndWithDevNull)
{
    const proc::Outcome outcome = guarded("guard", "StartedAsTheGuardStartsASuite");
    EXPECT_THAT(outcome, proc::Exited(0));
    EXPECT_THAT(outcome.out, HasSubstr("== stdin and stderr closed\n"));
    EXPECT_THAT(outcome.out, HasSubstr("== stdin from /dev/null\n"));
}

} // namespace
