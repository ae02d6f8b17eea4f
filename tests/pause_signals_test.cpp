// PAUSE on a terminal under signals, hang-ups and unusual descriptors: every
// way it ends puts the terminal back, and in the foreground ends the line.
#include "support/expected.hpp"
#include "support/pause_fixture.hpp"
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <signal.h>

namespace {

using namespace std::chrono_literals;
using proc::PauseOnATerminal;
using proc::PauseStarted;

const std::string& message = expected::pause_message;

struct Interruption {
    const char* name;
    const char* keys; // typed, or nullptr to send the signal with kill
    int sig;
    friend void PrintTo(const Interruption& tested, std::ostream* os) { *os << tested.name; }
};

class PauseInterrupted : public PauseOnATerminal, public ::testing::WithParamInterface<Interruption> {};

TEST_P(PauseInterrupted, EndsBySignalWithTheLineEndedAndTheTerminalRestored)
{
    if (GetParam().sig == SIGRTMAX && (proc::under_memcheck() || proc::emulated())) {
        GTEST_SKIP() << "valgrind and the emulator keep the highest real-time signal for themselves";
    }
    if (GetParam().keys != nullptr) {
        terminal().type(GetParam().keys);
    } else {
        terminal().signal(GetParam().sig);
    }

    ASSERT_TRUE(terminal().killed_by(GetParam().sig));
    std::string screen = terminal().screen();
    if (proc::emulated()) {
        // The emulator tells of a signal that dumps core on a line of its own.
        screen = screen.substr(0, screen.find("qemu: uncaught target signal"));
    }
    EXPECT_EQ(screen, message + "\r\n") << "the line was not ended before the signal took effect";
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().unread_input(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, PauseInterrupted,
    ::testing::Values(Interruption{"CtrlC", "\x03", SIGINT}, Interruption{"CtrlBackslash", "\x1c", SIGQUIT},
                      Interruption{"Sigterm", nullptr, SIGTERM}, Interruption{"Sighup", nullptr, SIGHUP},
                      Interruption{"Sigalrm", nullptr, SIGALRM}, Interruption{"Sigusr1", nullptr, SIGUSR1},
                      Interruption{"Sigusr2", nullptr, SIGUSR2}, Interruption{"Sigvtalrm", nullptr, SIGVTALRM},
                      Interruption{"Sigprof", nullptr, SIGPROF}, Interruption{"Sigxcpu", nullptr, SIGXCPU},
                      Interruption{"Sigxfsz", nullptr, SIGXFSZ}, Interruption{"Sigpwr", nullptr, SIGPWR},
                      Interruption{"Sigrtmin", nullptr, SIGRTMIN}, Interruption{"SigrtminPlus3", nullptr, SIGRTMIN + 3},
                      Interruption{"Sigrtmax", nullptr, SIGRTMAX}, Interruption{"Sigsegv", nullptr, SIGSEGV},
                      Interruption{"Sigbus", nullptr, SIGBUS}, Interruption{"Sigill", nullptr, SIGILL},
                      Interruption{"Sigfpe", nullptr, SIGFPE}, Interruption{"Sigabrt", nullptr, SIGABRT},
                      Interruption{"Sigtrap", nullptr, SIGTRAP}, Interruption{"Sigsys", nullptr, SIGSYS}),
    proc::ByName());

TEST_F(PauseStarted, KeepsASignalThatWasIgnoredAtTheStart)
{
    proc::TerminalOptions options;
    options.ignored_signals = {SIGINT};
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("\x03");
    ASSERT_TRUE(terminal().stays_quiet(300ms));
    ASSERT_TRUE(terminal().running()) << "Ctrl-C ended the pause although SIGINT was ignored";

    terminal().type("x");
    expect_key_taken("");
}

TEST_F(PauseStarted, WaitsOnANonBlockingTerminalAndKeepsItsFlags)
{
    proc::TerminalOptions options;
    options.nonblocking = true;
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_NE(terminal().status_flags() & O_NONBLOCK, 0);

    terminal().type("x");
    expect_key_taken("");
    EXPECT_NE(terminal().status_flags() & O_NONBLOCK, 0) << "the terminal's flags were changed";
}

TEST_F(PauseOnATerminal, EndsWhenTheTerminalHangsUp)
{
    terminal().hang_up();
    EXPECT_TRUE(terminal().ends_within(5s)) << "still waiting after the hang-up";
}

TEST_F(PauseStarted, WaitsKeyByKeyAgainAfterAStopWithNoDescriptorToSpare)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "valgrind and the emulator need descriptors of their own";
    }
    // Four: the three standard streams, and one for the dynamic loader.
    proc::TerminalOptions options;
    options.max_files = 4;
    ASSERT_NO_FATAL_FAILURE(start(options));

    // Stopped where it cannot put the terminal back, then the terminal is
    // put back for it, as a shell does, and it is continued.
    terminal().signal(SIGSTOP);
    ASSERT_TRUE(terminal().stopped("PAUSE"));
    terminal().set_settings(terminal().settings_at_start());
    terminal().signal(SIGCONT);
    ASSERT_TRUE(terminal().expect_key_by_key_input()) << "after the stop the pause no longer reads key by key";

    terminal().type("x");
    expect_key_taken("");
}

TEST_F(PauseStarted, TakesAKeyOnATerminalThatIsNotItsControllingTerminal)
{
    proc::TerminalOptions options;
    options.controlling = false;
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("x");
    expect_key_taken("");
}

} // namespace
