// PAUSE without a terminal (a file, a pipe, no input at all): it shows its
// message, reads one byte and returns, so that a script never hangs.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::Input;
using proc::Output;

const std::string& message = expected::pause_message;

// One row: what the standard input is, the bytes fed to it, and where the standard output goes.
// The name becomes the last part of the test's name through ByName.
struct NoTerminal {
    const char* name;
    Input in;
    std::string input;
    Output out;
    friend void PrintTo(const NoTerminal& tested, std::ostream* os) { *os << tested.name; }
};

class PauseWithoutATerminal : public ::testing::TestWithParam<NoTerminal> {};

TEST_P(PauseWithoutATerminal, ShowsTheMessageAndReturnsAtOnce)
{
    proc::Command command;
    command.argv = {proc::pause_command};
    command.in = GetParam().in;
    command.input = GetParam().input;
    command.out = GetParam().out;
    // Turns a PAUSE that hangs into a failed row instead of a stuck test run; a row passes only
    // when the program ends by itself with status 0.
    command.timeout = 5s;
    const auto outcome = proc::run(command);

    EXPECT_THAT(outcome, Exited(0));
    // The message can be captured only from a pipe. In the rows whose output is closed, full or
    // broken, nothing arrives here, and the status must still be 0 with no complaint on the
    // standard error.
    EXPECT_EQ(outcome.out, GetParam().out == Output::pipe ? message : "");
    EXPECT_EQ(outcome.err, "");
}

// OneByte keeps its pipe open behind the x, so no end of input can come and only the byte itself
// can end the pause. In the Directory row the read fails with an error rather than reporting an
// end.
INSTANTIATE_TEST_SUITE_P(Inputs, PauseWithoutATerminal,
                         ::testing::Values(NoTerminal{"EndOfInput", Input::bytes, "", Output::pipe},
                                           NoTerminal{"OneByte", Input::bytes_held_open, "x", Output::pipe},
                                           NoTerminal{"DevNull", Input::dev_null, "", Output::pipe},
                                           NoTerminal{"Closed", Input::closed, "", Output::pipe},
                                           NoTerminal{"Directory", Input::directory, "", Output::pipe},
                                           NoTerminal{"OutputClosed", Input::dev_null, "", Output::closed},
                                           NoTerminal{"OutputFull", Input::dev_null, "", Output::dev_full},
                                           NoTerminal{"OutputBrokenPipe", Input::dev_null, "", Output::broken_pipe}),
                         proc::ByName());

TEST(PauseWithoutATerminal, WaitsForOneByteOnAnOpenPipe)
{
    proc::Command command;
    command.argv = {proc::pause_command};
    command.in = Input::bytes_held_open;
    command.timeout = 1s;
    command.scale_timeout = false; // counted from the message, whatever valgrind's start took
    command.timeout_from_first_output = true;
    const auto outcome = proc::run(command);

    // Here the timeout is the pass: the pipe is open but empty, so a PAUSE that ended by itself
    // would fail.
    EXPECT_THAT(outcome, proc::TimedOut()) << "returned without a byte to read";
    EXPECT_EQ(outcome.out, message);
}

// Arguments are ignored: --help is no exception, and pauses as well.
TEST(PauseWithoutATerminal, IgnoresItsArguments)
{
    proc::Command command;
    command.argv = {proc::pause_command, "--help", "-x"};
    command.in = Input::bytes_held_open;
    command.input = "x";
    const auto outcome = proc::run(command);
    EXPECT_THAT(outcome, Exited(0));
    EXPECT_EQ(outcome.out, message);
    EXPECT_EQ(outcome.err, "");

    // The same arguments and open pipe again, now without the byte. The run above shows that a
    // byte ends the pause, this one that nothing else does.
    command.input = "";
    command.timeout = 1s;
    command.scale_timeout = false;
    command.timeout_from_first_output = true;
    EXPECT_THAT(proc::run(command), proc::TimedOut()) << "with arguments it did not wait";
}

TEST(PauseWithoutATerminal, TakesExactlyOneByte)
{
    // What PAUSE leaves is there for the next reader of the same input.
    proc::Command command;
    // The last sh becomes $0, so the words appended below are exactly "$@". The shell runs them
    // first, then cat takes its place and copies what is left of the same input.
    command.argv = {"/bin/sh", "-c", "\"$@\"; exec cat", "sh"};
    const auto pause = proc::launch({proc::pause_command});
    command.argv.insert(command.argv.end(), pause.begin(), pause.end());
    command.input = "xyz";
    command.built_program = false;
    const auto outcome = proc::run(command);

    // Of xyz, PAUSE takes x and cat prints yz. Had PAUSE read ahead, yz would be cut short; had it
    // read nothing, xyz would follow the message. The status checked next is cat's.
    EXPECT_EQ(outcome.out, message + "yz");
    EXPECT_THAT(outcome, Exited(0));
}

} // namespace
