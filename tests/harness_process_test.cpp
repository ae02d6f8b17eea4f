// The process runner and the matchers that judge how a child ended: every
// ending is recorded as it was, the deadline ends a child and is marked,
// and each matcher accepts its own ending and no other.
#include "support/detail/streams.hpp"
#include "support/launch.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <stdlib.h>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::KilledBy;
using proc::TimedOut;
using ::testing::Not;

// The script goes whole to sh as the one argument after -c, so it may hold several commands, and
// $$ in it is that shell's own process, which lets a script signal itself. The ten seconds are a
// bound for scripts that end by themselves; a test of the deadline passes a shorter one.
proc::Command shell(const std::string& script, std::chrono::milliseconds timeout = 10s)
{
    proc::Command command;
    command.argv = {"/bin/sh", "-c", script};
    command.env = {"PATH=/usr/bin:/bin"};
    command.timeout = timeout;
    command.built_program = false;
    return command;
}

// The runner's deadline ends the child and never blocks, whichever of
// parent and child runs first after the fork.
TEST(Deadline, EndsAChildThatWaitsOnAnOpenPipe)
{
    // Zero milliseconds may be over before the child has even started, while 50 ms mostly leave it
    // time to reach its read. Each deadline is tried ten times because the order in which parent
    // and child run can change from one attempt to the next.
    for (const auto timeout : {0ms, 1ms, 5ms, 50ms}) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            proc::Command command;
            command.argv = {"/bin/cat"};
            // Without operands cat reads its standard input to the end. A pipe held open never
            // gives it that end, so the deadline alone can finish this child.
            command.in = proc::Input::bytes_held_open;
            command.timeout = timeout;
            command.built_program = false;
            const auto started = std::chrono::steady_clock::now();
            const auto outcome = proc::run(command);

            EXPECT_THAT(outcome, TimedOut()) << "deadline " << timeout.count() << " ms, attempt " << attempt;
            // Measured by the test's own clock around run(). Five seconds are a hundred times the
            // longest deadline, so a slow machine still passes and a runner that hangs on the
            // child does not.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 5s)
                << "deadline " << timeout.count() << " ms, attempt " << attempt;
        }
    }
}

// One wait for the child's streams: until the deadline, at most 20 ms, and
// never less than nothing, also when the deadline has passed since it was
// checked (poll would wait for ever on a negative time).
struct PollWait {
    const char* name;
    std::chrono::microseconds left; // from now to the deadline
    int ms;
    friend void PrintTo(const PollWait& tested, std::ostream* os) { *os << tested.name; }
};

class PollTimeout : public ::testing::TestWithParam<PollWait> {};

TEST_P(PollTimeout, IsWithinZeroAnd20Milliseconds)
{
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(proc::poll_timeout_ms(now + GetParam().left, now), GetParam().ms);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Waits, PollTimeout,
    ::testing::Values(
        PollWait{"LongPast", -10s, 0},
        PollWait{"JustPast", -1us, 0},
        PollWait{"Now", 0us, 0},
        PollWait{"APartOfAMillisecond", 300us, 1},
        PollWait{"FiveAndABit", 5200us, 6},
        PollWait{"Twenty", 20ms, 20},
        PollWait{"Later", 10s, 20}),
    [](const ::testing::TestParamInfo<PollWait>& tested) { return std::string(tested.param.name); });
// clang-format on

// Under valgrind (TEST_MEMCHECK set) the time limit is stretched inside
// run(), unless the command says otherwise.
class UnderMemcheck : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::setenv("TEST_MEMCHECK", "1", 1), 0); }
    void TearDown() override { ::unsetenv("TEST_MEMCHECK"); }
};

TEST_F(UnderMemcheck, RunStretchesTheTimeLimit)
{
    auto command = shell("sleep 0.3; echo done", 100ms);
    const auto outcome = proc::run(command);
    EXPECT_THAT(outcome, Exited(0)) << "the time limit was not stretched";
    EXPECT_EQ(outcome.out, "done\n");
}

TEST_F(UnderMemcheck, RunKeepsTheTimeLimitWhenAskedTo)
{
    auto command = shell("sleep 0.3; echo done", 100ms);
    command.scale_timeout = false;
    EXPECT_THAT(proc::run(command), TimedOut());
}

// Counted from the first output, the deadline leaves a slow start alone
// and still ends a child that then waits.
TEST(Deadline, CountsFromTheFirstOutputWhenAsked)
{
    proc::Command command;
    // The half second of silence is longer than the 200 ms allowed, so a deadline counted from the
    // start would end the child before it spoke. With exec, cat takes the shell's place and no
    // shell is left waiting beside it.
    command.argv = {"/bin/sh", "-c", "sleep 0.5; echo spoke; exec cat"};
    command.in = proc::Input::bytes_held_open;
    command.timeout = 200ms;
    command.timeout_from_first_output = true;
    command.built_program = false;
    const auto outcome = proc::run(command);

    EXPECT_THAT(outcome, TimedOut());
    EXPECT_EQ(outcome.out, "spoke\n");
    // 500 ms of sleep and then 200 ms counted from "spoke" make 700 ms. Counted from the start it
    // would be about 200 ms, with no output.
    EXPECT_GE(outcome.took, 700ms);
    EXPECT_LT(outcome.took, 5s);
}

// How a child ends, and what run() must record of it.
struct Ending {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters and digits.
    const char* name;
    std::string script;
    int exit_code; // -1: none
    int signal;    // 0: none
    bool timed_out;
    // Compared for equality, so the line break that echo writes belongs to it.
    std::string out;
    // GoogleTest finds this by the argument's type and shows the name in its messages; otherwise
    // it would print the struct's raw bytes.
    friend void PrintTo(const Ending& tested, std::ostream* os) { *os << tested.name; }
};

class ChildEnding : public ::testing::TestWithParam<Ending> {};

// Compares the recorded fields themselves, not through Exited or KilledBy, so an error in a
// matcher cannot hide one in run().
TEST_P(ChildEnding, IsRecordedAsItWas)
{
    const Ending& ending = GetParam();
    // Of the endings listed, only RealTimeSignal has a signal this high; the others run under the
    // emulator too.
    if (ending.signal >= SIGRTMIN && proc::emulated()) {
        GTEST_SKIP() << "the emulator numbers the real-time signals of this machine's shell as its own";
    }
    // Only the row that expects the time-out gets the short deadline. The others end by
    // themselves, and ten seconds keep a busy machine from turning an exit into a time-out.
    const auto outcome = proc::run(shell(ending.script, ending.timed_out ? 200ms : 10s));
    // A child that a signal ended has no exit code, so SIGTERM must give -1 here and not 143, the
    // 128 + 15 by which a shell reports it.
    EXPECT_EQ(outcome.exit_code, ending.exit_code) << "run() recorded the wrong exit code";
    EXPECT_EQ(outcome.signal, ending.signal) << "run() recorded the wrong signal";
    EXPECT_EQ(outcome.timed_out, ending.timed_out) << "run() marked the time-out wrongly";
    // In OutputAfterTheExit the shell exits with 5 at once, and its background job writes "late"
    // 0.2 s later into the same pipe. Reading must therefore go on past the exit until the last
    // writer has closed the pipe.
    EXPECT_EQ(outcome.out, ending.out) << "run() did not collect the whole output";
}

// Built at run time because SIGRTMIN need not be a compile-time constant, and as a number because
// a plain sh need not know the real-time signals by name.
const std::string real_time = std::to_string(SIGRTMIN + 1);

// No core file is left behind by the signals that would make one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Endings, ChildEnding,
    ::testing::Values(
        Ending{"ExitZero", "exit 0", 0, 0, false, ""},
        Ending{"ExitThree", "exit 3", 3, 0, false, ""},
        Ending{"Exit255", "exit 255", 255, 0, false, ""},
        Ending{"OutputThenExit", "echo written; exit 4", 4, 0, false, "written\n"},
        Ending{"OutputAfterTheExit", "(sleep 0.2; echo late) & exit 5", 5, 0, false, "late\n"},
        Ending{"Sigterm", "echo before; kill -TERM $$", -1, SIGTERM, false, "before\n"},
        Ending{"Sigint", "kill -INT $$", -1, SIGINT, false, ""},
        Ending{"Sighup", "kill -HUP $$", -1, SIGHUP, false, ""},
        Ending{"Sigkill", "kill -KILL $$", -1, SIGKILL, false, ""},
        Ending{"Sigsegv", "ulimit -c 0; kill -SEGV $$", -1, SIGSEGV, false, ""},
        Ending{"Sigabrt", "ulimit -c 0; kill -ABRT $$", -1, SIGABRT, false, ""},
        Ending{"RealTimeSignal", "kill -" + real_time + " $$", -1, SIGRTMIN + 1, false, ""},
        Ending{"TimeOut", "echo waiting; exec sleep 10", -1, 0, true, "waiting\n"}),
    [](const ::testing::TestParamInfo<Ending>& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(Run, DeliversTheWholeInputAndCollectsBothOutputs)
{
    std::string input;
    // Counting numbers make each stretch of the input different, so a lost, doubled or swapped
    // block shows. 300000 bytes are more than a Linux pipe holds by default (65536): a runner that
    // wrote all its input before it read would block, with cat blocked on its full output.
    for (int i = 0; input.size() < 300000; ++i) {
        input += std::to_string(i) + '\n';
    }
    auto command = shell("cat; echo complained >&2");
    command.input = input;
    const auto outcome = proc::run(command);
    EXPECT_EQ(outcome.out.size(), input.size()) << "run() lost input or output";
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps 300 kB of text out of a failure's
    // message; the sizes are compared before it.
    EXPECT_TRUE(outcome.out == input) << "run() changed the input or the output";
    EXPECT_EQ(outcome.err, "complained\n") << "run() did not collect the standard error";
    EXPECT_THAT(outcome, Exited(0));
}

// Either output is read to its end, however early the other one closed,
// also when what comes last comes after the child's exit.
TEST(Run, ReadsOneOutputToItsEndAfterTheOtherClosed)
{
    const auto outcome_of = [](const char* script) { return proc::run(shell(script)); };
    const auto error_last = outcome_of("exec >&-; (sleep 0.2; echo late >&2) & exit 5");
    EXPECT_THAT(error_last, Exited(5));
    EXPECT_EQ(error_last.err, "late\n") << "run() stopped reading the standard error at the exit";
    const auto output_last = outcome_of("exec 2>&-; (sleep 0.2; echo late) & exit 5");
    EXPECT_THAT(output_last, Exited(5));
    EXPECT_EQ(output_last.out, "late\n") << "run() stopped reading the standard output at the exit";
}

// Each matcher against every kind of ending: it accepts its own, and
// rejects every other.
struct Judged {
    const char* name;
    proc::Outcome outcome;
    // The four flags are the answers the matchers must give for this outcome. No row has more than
    // one true, and an exit with 255 or an end by SIGINT has none.
    bool exited_0;
    bool exited_3;
    bool killed_by_sigterm;
    bool timed_out;
    friend void PrintTo(const Judged& tested, std::ostream* os) { *os << tested.name; }
};

// Makes an outcome without a child, so that pairs hard to bring about on purpose, such as exit
// code 0 together with a time-out, can be judged too.
proc::Outcome ended(int exit_code, int signal, bool timed_out)
{
    proc::Outcome outcome;
    outcome.exit_code = exit_code;
    outcome.signal = signal;
    outcome.timed_out = timed_out;
    return outcome;
}

class Matcher : public ::testing::TestWithParam<Judged> {};

// Matches() turns a matcher into a yes-or-no function, so refusals are checked as strictly as
// acceptances. A time-out outweighs the rest: for ended(0, 0, true) Exited(0) must say no,
// although the exit code is 0.
TEST_P(Matcher, AcceptsItsOwnEndingAndNoOther)
{
    const Judged& judged = GetParam();
    EXPECT_EQ(::testing::Matches(Exited(0))(judged.outcome), judged.exited_0) << "Exited(0)";
    EXPECT_EQ(::testing::Matches(Exited(3))(judged.outcome), judged.exited_3) << "Exited(3)";
    EXPECT_EQ(::testing::Matches(KilledBy(SIGTERM))(judged.outcome), judged.killed_by_sigterm) << "KilledBy(SIGTERM)";
    EXPECT_EQ(::testing::Matches(TimedOut())(judged.outcome), judged.timed_out) << "TimedOut()";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Endings, Matcher,
    ::testing::Values(
        //     name                     outcome                        exited 0  exited 3  SIGTERM  timed out
        Judged{"Exited0",               ended(0, 0, false),            true,     false,    false,   false},
        Judged{"Exited3",               ended(3, 0, false),            false,    true,     false,   false},
        Judged{"Exited255",             ended(255, 0, false),          false,    false,    false,   false},
        Judged{"KilledBySigterm",       ended(-1, SIGTERM, false),     false,    false,    true,    false},
        Judged{"KilledBySigint",        ended(-1, SIGINT, false),      false,    false,    false,   false},
        Judged{"KilledBySigkill",       ended(-1, SIGKILL, false),     false,    false,    false,   false},
        Judged{"TimedOut",              ended(-1, 0, true),            false,    false,    false,   true},
        Judged{"TimedOutAfterExit0",    ended(0, 0, true),             false,    false,    false,   true},
        Judged{"TimedOutAfterSigterm",  ended(-1, SIGTERM, true),      false,    false,    false,   true}),
    [](const ::testing::TestParamInfo<Judged>& tested) { return std::string(tested.param.name); });
// clang-format on

// How each matcher judges the ways a child can end.
TEST(Matchers, TellEachEndingApart)
{
    proc::Outcome exited_0;
    exited_0.exit_code = 0;
    proc::Outcome exited_1;
    exited_1.exit_code = 1;
    proc::Outcome killed;
    // The exit code keeps its default here, and Exited(0) must still refuse this outcome: an end
    // by a signal must not pass for success.
    killed.signal = SIGTERM;
    proc::Outcome timed_out;
    timed_out.exit_code = 0;
    timed_out.timed_out = true;

    EXPECT_THAT(exited_0, Exited(0));
    EXPECT_THAT(exited_1, Not(Exited(0)));
    EXPECT_THAT(exited_1, Exited(1));
    EXPECT_THAT(killed, Not(Exited(0)));
    EXPECT_THAT(killed, KilledBy(SIGTERM));
    EXPECT_THAT(killed, Not(KilledBy(SIGINT)));
    EXPECT_THAT(exited_0, Not(KilledBy(SIGTERM)));
    EXPECT_THAT(timed_out, Not(Exited(0)));
    EXPECT_THAT(timed_out, TimedOut());
    EXPECT_THAT(exited_0, Not(TimedOut()));
}

TEST(Matchers, ShowTheWholeOutcomeOnAMismatch)
{
    proc::Outcome outcome;
    outcome.exit_code = 3;
    outcome.out = "written";
    outcome.err = "complained";
    // Uses the same printing as a failed EXPECT_THAT, so what is found here is what a reader of a
    // failed test gets to see.
    const std::string shown = ::testing::PrintToString(outcome);
    EXPECT_THAT(shown, ::testing::HasSubstr("exit 3"));
    EXPECT_THAT(shown, ::testing::HasSubstr("written"));
    EXPECT_THAT(shown, ::testing::HasSubstr("complained"));
}

} // namespace
