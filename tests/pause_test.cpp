// PAUSE, the pause that the programs call: on a terminal it waits for one
// key and leaves the terminal as it found it; elsewhere it never hangs.
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Input;
using proc::Output;

const std::string message = "Druecken Sie eine beliebige Taste . . .";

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
    command.timeout = proc::scaled(5s);
    const auto outcome = proc::run(command);

    EXPECT_FALSE(outcome.timed_out);
    EXPECT_TRUE(outcome.exited(0)) << "exit " << outcome.exit_code << ", signal " << outcome.signal;
    EXPECT_EQ(outcome.out, GetParam().out == Output::pipe ? message : "");
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PauseWithoutATerminal,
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
    command.timeout = proc::scaled(1s);
    const auto outcome = proc::run(command);

    EXPECT_TRUE(outcome.timed_out) << "returned without a byte to read";
    EXPECT_EQ(outcome.out, message);
}

TEST(PauseWithoutATerminal, TakesExactlyOneByte)
{
    // What PAUSE leaves is there for the next reader of the same input.
    proc::Command command;
    command.argv = {"/bin/sh", "-c", std::string(proc::pause_command) + "; exec cat"};
    command.input = "xyz";
    command.memcheck = false;
    const auto outcome = proc::run(command);

    EXPECT_EQ(outcome.out, message + "yz");
    EXPECT_TRUE(outcome.exited(0));
}

class PauseOnATerminal : public ::testing::Test {
protected:
    std::optional<proc::Terminal> console;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }

    // Starts a fresh PAUSE and waits until it is ready for a key.
    void start()
    {
        console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{});
        ASSERT_TRUE(console->expect(message));
        ASSERT_TRUE(console->expect_key_by_key_input());
        ASSERT_TRUE(console->stays_quiet(150ms));
        ASSERT_TRUE(console->running()) << "the pause did not wait";
    }

    void expect_terminal_as_before()
    {
        EXPECT_TRUE(console->settings_as_at_start());
        EXPECT_EQ(console->unread_input(), "") << "bytes left for the next reader";
    }
};

TEST_F(PauseOnATerminal, WaitsWithoutEchoAndWithSignalKeys)
{
    const termios waiting = console->settings();
    EXPECT_EQ(waiting.c_lflag & ICANON, 0U);
    EXPECT_EQ(waiting.c_lflag & ECHO, 0U);
    EXPECT_NE(waiting.c_lflag & ISIG, 0U);
}

struct Key {
    const char* name;
    std::vector<std::string> bursts; // typed one after another, a moment apart
    friend void PrintTo(const Key& tested, std::ostream* os) { *os << tested.name; }
};

class PauseKey : public PauseOnATerminal, public ::testing::WithParamInterface<Key> {};

TEST_P(PauseKey, TakesTheKeyWholeAndRestoresTheTerminal)
{
    // A key in several bursts is taken whole only when its bursts come
    // within 0.1 s of each other. When this process was held up between two
    // bursts for most of that time, the attempt shows nothing: start afresh.
    constexpr auto longest_gap = 60ms;
    for (int attempt = 1;; ++attempt) {
        auto gap = std::chrono::steady_clock::duration::zero();
        auto last = std::chrono::steady_clock::now();
        for (const auto& burst : GetParam().bursts) {
            console->type(burst);
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, now - last);
            last = now;
            std::this_thread::sleep_for(20ms);
        }
        if (GetParam().bursts.size() == 1 || gap < longest_gap || attempt == 10) {
            break;
        }
        ASSERT_NO_FATAL_FAILURE(start());
    }

    ASSERT_TRUE(console->exits(0));
    EXPECT_EQ(console->screen(), message + "\r\n") << "the key was echoed, or the line break is missing";
    expect_terminal_as_before();
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKey,
                         ::testing::Values(Key{"Letter", {"x"}}, Key{"Enter", {"\r"}}, Key{"Space", {" "}},
                                           Key{"ArrowUp", {"\x1b[A"}}, Key{"ArrowUpInTwoParts", {"\x1b", "[A"}},
                                           Key{"F1", {"\x1bOP"}}, Key{"F5", {"\x1b[15~"}},
                                           Key{"Escape", {"\x1b"}}, Key{"Umlaut", {"\xc3\xa4"}}),
                         proc::ByName());

struct Interruption {
    const char* name;
    const char* keys; // typed, or nullptr to send the signal with kill
    int sig;
    friend void PrintTo(const Interruption& tested, std::ostream* os) { *os << tested.name; }
};

class PauseInterrupted : public PauseOnATerminal, public ::testing::WithParamInterface<Interruption> {};

TEST_P(PauseInterrupted, EndsBySignalWithTheTerminalRestored)
{
    if (GetParam().keys != nullptr) {
        console->type(GetParam().keys);
    } else {
        console->signal(GetParam().sig);
    }

    ASSERT_TRUE(console->killed_by(GetParam().sig));
    expect_terminal_as_before();
}

INSTANTIATE_TEST_SUITE_P(Signals, PauseInterrupted,
                         ::testing::Values(Interruption{"CtrlC", "\x03", SIGINT},
                                           Interruption{"CtrlBackslash", "\x1c", SIGQUIT},
                                           Interruption{"Sigterm", nullptr, SIGTERM},
                                           Interruption{"Sighup", nullptr, SIGHUP}),
                         proc::ByName());

TEST_F(PauseOnATerminal, EndsWhenTheTerminalHangsUp)
{
    console->hang_up();
    EXPECT_TRUE(console->ends_within(5s)) << "still waiting after the hang-up";
}

} // namespace
