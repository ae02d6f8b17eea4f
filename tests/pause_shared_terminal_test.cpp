// Pauses that share one terminal: two started apart, side by side, in a
// pipe, with a key typed ahead, and with the second one's change held
// back, each leave the terminal as it was before both.
#include "support/harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string& message = expected::pause_message;

// The second pause of a script with the library of seams preloaded and its
// first change of the terminal held back 300 ms.
#define HELD_BACK "env LD_PRELOAD=\"$1\" ASAN_OPTIONS=verify_asan_link_order=0 PAUSE_SEAM_HOLD_TCSETATTR=1:300"

// Two pauses on one terminal, each given a key, one after the other: the
// terminal is left as before both, whichever ends first, also when the
// second one's change is held back until after the first has put the
// terminal back (a seam holds its first tcsetattr 300 ms). A pause that
// finds the terminal reading key by key already, as another pause left it,
// neither changes it nor puts anything back. Limits: which one takes which
// key is whichever reads first, and once one has put the terminal back, the
// other waits in line mode, so that its key needs an Enter.
struct TwoPauses {
    const char* name;
    const char* script;              // $0 is PAUSE, $1 the library of seams
    int messages;                    // on the terminal
    std::chrono::milliseconds apart; // between the first key and the second
    friend void PrintTo(const TwoPauses& tested, std::ostream* os) { *os << tested.name; }
};

class TwoPausesOnOneTerminal : public proc::OnATerminal, public ::testing::WithParamInterface<TwoPauses> {};

TEST_P(TwoPausesOnOneTerminal, LeaveItAsItWasBeforeBoth)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "the shell starts PAUSE itself, not under valgrind or the emulator";
    }
    proc::TerminalOptions options;
    options.built_program = false;
    console.emplace(
        std::vector<std::string>{"/bin/sh", "-c", GetParam().script, proc::pause_command, proc::pause_seams},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, options);
    for (int shown = 0; shown < GetParam().messages; ++shown) {
        ASSERT_TRUE(terminal().expect(message));
    }
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    ASSERT_TRUE(terminal().stays_quiet(100ms));
    terminal().type("a");
    std::this_thread::sleep_for(GetParam().apart);
    terminal().type("b\r");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Shared, TwoPausesOnOneTerminal,
    ::testing::Values(
        // Without job control, what runs in the background reads /dev/null unless told otherwise.
        TwoPauses{"StartedApart", "\"$0\" </dev/tty & sleep 0.3; \"$0\"; wait", 2, 100ms},
        // Both read the one open file of the shell's standard input.
        TwoPauses{"SharingOneDescriptor", "\"$0\" <&0 & sleep 0.3; \"$0\"; wait", 2, 100ms},
        // The first one's message goes into the pipe, which the second does not read.
        TwoPauses{"InAPipe", "\"$0\" | \"$0\" </dev/tty", 1, 100ms},
        // The second reads the first's settings, and its change would land after the first has put them back.
        TwoPauses{"TheSecondsChangeHeldBack", "\"$0\" </dev/tty & sleep 0.3; " HELD_BACK " \"$0\"; wait", 2, 500ms},
        TwoPauses{"BothStartedTheSecondsChangeHeldBack", "\"$0\" </dev/tty & " HELD_BACK " \"$0\"; wait", 2, 500ms},
        TwoPauses{"InAPipeTheSecondsChangeHeldBack", "\"$0\" | " HELD_BACK " \"$0\" </dev/tty", 1, 500ms}),
    proc::ByName());
// clang-format on

// Two pauses in a pipe with a key typed ahead, when both start: whichever
// reads first takes it, the other waits for the next; the terminal ends as
// before both, every time.
TEST(TwoPausesWithAKeyTypedAhead, LeaveTheTerminalAsItWasBeforeBoth)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "the shell starts PAUSE itself, not under valgrind or the emulator";
    }
    proc::TerminalOptions options;
    options.built_program = false;
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The shell's read takes the first line; what follows is typed ahead.
        proc::Terminal terminal({"/bin/sh", "-c", "read -r go; \"$0\" | \"$0\" </dev/tty", proc::pause_command},
                                {"PATH=/usr/bin:/bin"}, options);
        terminal.type("go\rab");
        ASSERT_TRUE(terminal.expect(message));
        std::this_thread::sleep_for(200ms);
        terminal.type("\r");
        ASSERT_TRUE(terminal.exits(0));
        EXPECT_TRUE(terminal.settings_as_at_start());
    }
}

} // namespace
