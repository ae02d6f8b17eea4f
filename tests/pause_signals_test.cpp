// PAUSE on a terminal under signals, hang-ups and unusual descriptors: every
// way it ends puts the terminal back, and in the foreground ends the line.
#include "support/harness.hpp"

// Past the front door: the wait for PAUSE stopped as a job.
#include "support/detail/session.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>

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
    std::string screen = terminal().written();
    if (proc::emulated()) {
        // The emulator tells of a signal that dumps core on a line of its own.
        screen = screen.substr(0, screen.find("qemu: uncaught target signal"));
    }
    EXPECT_EQ(screen, message + "\r\n") << "the line was not ended before the signal took effect";
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().unread_input(), "");
}

// Every signal that PAUSE handles and that ends it: from the terminal, or by kill.
// clang-format off
const Interruption interruptions[] = {
    Interruption{"CtrlC", "\x03", SIGINT},
    Interruption{"CtrlBackslash", "\x1c", SIGQUIT},
    Interruption{"Sigterm", nullptr, SIGTERM},
    Interruption{"Sighup", nullptr, SIGHUP},
    Interruption{"Sigalrm", nullptr, SIGALRM},
    Interruption{"Sigusr1", nullptr, SIGUSR1},
    Interruption{"Sigusr2", nullptr, SIGUSR2},
    Interruption{"Sigvtalrm", nullptr, SIGVTALRM},
    Interruption{"Sigprof", nullptr, SIGPROF},
    Interruption{"Sigxcpu", nullptr, SIGXCPU},
    Interruption{"Sigxfsz", nullptr, SIGXFSZ},
    Interruption{"Sigpwr", nullptr, SIGPWR},
    Interruption{"Sigrtmin", nullptr, SIGRTMIN},
    Interruption{"SigrtminPlus3", nullptr, SIGRTMIN + 3},
    Interruption{"Sigrtmax", nullptr, SIGRTMAX},
    Interruption{"Sigsegv", nullptr, SIGSEGV},
    Interruption{"Sigbus", nullptr, SIGBUS},
    Interruption{"Sigill", nullptr, SIGILL},
    Interruption{"Sigfpe", nullptr, SIGFPE},
    Interruption{"Sigabrt", nullptr, SIGABRT},
    Interruption{"Sigtrap", nullptr, SIGTRAP},
    Interruption{"Sigsys", nullptr, SIGSYS},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Signals, PauseInterrupted, ::testing::ValuesIn(interruptions), proc::ByName());

// Its output a full pipe whose reader lives, as in
// `{ head -c 65497 /dev/zero; exec PAUSE; } | sleep 1000`: the line end
// cannot be written, and must hold up neither the signal nor the pause.
enum class Moment { during_the_wait, after_the_key };

void PrintTo(Moment moment, std::ostream* os)
{
    *os << (moment == Moment::during_the_wait ? "DuringTheWait" : "AfterTheKey");
}

class PauseOnAFullOutput : public proc::OnATerminal,
                           public ::testing::WithParamInterface<std::tuple<Interruption, Moment>> {};

TEST_P(PauseOnAFullOutput, EndsWithinASecondWithTheTerminalPutBack)
{
    const auto& [interruption, moment] = GetParam();
    if (interruption.sig == SIGRTMAX && (proc::under_memcheck() || proc::emulated())) {
        GTEST_SKIP() << "valgrind and the emulator keep the highest real-time signal for themselves";
    }
    if (proc::under_memcheck() && interruption.sig != SIGTERM && interruption.sig != SIGRTMIN &&
        interruption.sig != SIGSEGV) {
        GTEST_SKIP() << "under valgrind one signal of each way runs (noted: SIGTERM, real-time: SIGRTMIN, fault: "
                        "SIGSEGV); the others take the same path";
    }
    proc::TerminalOptions options;
    options.output = proc::Output::pipe;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    EXPECT_EQ(terminal().output().take(), message);
    terminal().output().fill();

    // The signal comes while PAUSE waits, for the key or for room for the
    // line end. (valgrind 3.19 itself fails an assertion when a fault's
    // signal is sent while the program runs rather than waits.)
    if (moment == Moment::after_the_key) {
        terminal().type("x");
        ASSERT_TRUE(terminal().settings_become(terminal().settings_at_start()));
        ASSERT_TRUE(terminal().stays_quiet(20ms));
    } else {
        ASSERT_TRUE(terminal().stays_quiet(150ms));
    }
    if (interruption.keys != nullptr) {
        terminal().type(interruption.keys);
    } else {
        terminal().signal(interruption.sig);
    }
    if (moment == Moment::during_the_wait) {
        EXPECT_TRUE(terminal().killed_by(interruption.sig, 1s));
    } else {
        // The key has ended it already, or the signal does.
        EXPECT_TRUE(terminal().ends_within(1s)) << terminal().failure("still running").message();
    }
    EXPECT_TRUE(terminal().settings_as_at_start());
}

std::string name_on_a_full_output(const ::testing::TestParamInfo<std::tuple<Interruption, Moment>>& tested)
{
    const auto& [interruption, moment] = tested.param;
    return std::string(interruption.name) + (moment == Moment::during_the_wait ? "DuringTheWait" : "AfterTheKey");
}

INSTANTIATE_TEST_SUITE_P(FullOutput, PauseOnAFullOutput,
                         ::testing::Combine(::testing::ValuesIn(interruptions),
                                            ::testing::Values(Moment::during_the_wait, Moment::after_the_key)),
                         name_on_a_full_output);

// The GNU C library keeps signals 32 and 33 for its threads and lets no
// program handle them; PAUSE does not go round that with raw system calls.
// Such a signal ends it at once, by the default action, with the terminal
// still reading key by key: a limit that its manual page names.
class PauseGlibcReservedSignal : public PauseOnATerminal, public ::testing::WithParamInterface<int> {};

TEST_P(PauseGlibcReservedSignal, EndsItWithTheTerminalLeftKeyByKey)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "not the GNU C library, which keeps other signals";
#endif
    const termios waiting = terminal().settings();
    terminal().signal(GetParam());
    ASSERT_TRUE(terminal().killed_by(GetParam()));
    EXPECT_EQ(terminal().written(), message) << "no line end: nothing of PAUSE runs";
    EXPECT_TRUE(terminal().settings_are(waiting, "the key-by-key settings"));
}

// Named for what they run on: the signals that glibc on Linux keeps.
INSTANTIATE_TEST_SUITE_P(GlibcOnLinux, PauseGlibcReservedSignal, ::testing::Values(32, 33),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return "Signal" + std::to_string(tested.param);
                         });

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
    ASSERT_NE(terminal().pty().status_flags() & O_NONBLOCK, 0);

    terminal().type("x");
    expect_key_taken("");
    EXPECT_NE(terminal().pty().status_flags() & O_NONBLOCK, 0) << "the terminal's flags were changed";
}

// A non-blocking terminal whose output is held (Ctrl-S) when PAUSE starts:
// PAUSE waits for the output without spinning, then writes its whole
// message, and takes the key.
TEST_F(PauseStarted, WritesItsMessageWhenAHeldNonBlockingOutputGoesOn)
{
    proc::TerminalOptions options;
    options.nonblocking = true;
    options.output_held = true;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().stays_quiet(1s)) << "written while the output was held";
    ASSERT_TRUE(terminal().running());
    terminal().pty().resume_output();
    ASSERT_TRUE(terminal().expect(message)) << "the message did not come whole";
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    expect_key_taken("");
    if (!proc::under_memcheck() && !proc::emulated()) {
        EXPECT_LT(terminal().cpu_time(), 100ms) << "it spun while the output was held";
    }
}

// A hang-up in the middle of a key, with SIGHUP ignored as under nohup:
// the rest of the key never comes, and PAUSE ends at once, without spinning.
TEST_F(PauseStarted, EndsAtOnceWhenTheTerminalHangsUpInTheMiddleOfAKey)
{
    proc::TerminalOptions options;
    options.ignored_signals = {SIGHUP};
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("\x1b[1");
    terminal().hang_up();
    EXPECT_TRUE(terminal().exits(0, 500ms)) << "still waiting after the hang-up";
    if (!proc::under_memcheck() && !proc::emulated()) {
        EXPECT_LT(terminal().cpu_time(), 100ms) << "it spun after the hang-up";
    }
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
    ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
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

// The line end waits up to 0.2 s for room on an output that is held (Ctrl-S).
// What comes during that wait: a signal that ends the pause still ends it,
// by that signal and with one line end; a SIGCONT does not cost the line
// end, nor do SIGCONTs in a row stretch the wait.
class PauseOnAHeldOutput : public PauseOnATerminal {
protected:
    // The key is taken, the terminal put back, and the line end waits.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PauseOnATerminal::SetUp());
        terminal().pty().hold_output();
        terminal().type("x");
        ASSERT_TRUE(terminal().settings_become(terminal().settings_at_start()));
        typed = std::chrono::steady_clock::now();
    }

    std::chrono::steady_clock::time_point typed;
};

class PauseEndedOnAHeldOutput : public PauseOnAHeldOutput, public ::testing::WithParamInterface<int> {};

TEST_P(PauseEndedOnAHeldOutput, EndsByTheSignalWithOneLineEnd)
{
    terminal().signal(GetParam());
    std::this_thread::sleep_for(50ms);
    terminal().pty().resume_output();
    ASSERT_TRUE(terminal().killed_by(GetParam())) << "the signal did not end the pause";
    if (!proc::under_memcheck()) {
        // Resumed well within the 0.2 s, the line end comes, once.
        EXPECT_EQ(terminal().written(), message + "\r\n");
    }
    EXPECT_THAT(terminal().written(), ::testing::Not(::testing::HasSubstr("\r\n\r\n"))) << "two line ends";
    EXPECT_TRUE(terminal().settings_as_at_start());
}

INSTANTIATE_TEST_SUITE_P(Signals, PauseEndedOnAHeldOutput, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return std::string(tested.param == SIGTERM  ? "Sigterm"
                                                : tested.param == SIGHUP ? "Sighup"
                                                                         : "Sigint");
                         });

TEST_F(PauseOnAHeldOutput, KeepsTheLineEndThroughASigcont)
{
    terminal().signal(SIGCONT);
    std::this_thread::sleep_for(50ms);
    terminal().pty().resume_output();
    ASSERT_TRUE(terminal().exits(0));
    if (!proc::under_memcheck()) {
        EXPECT_EQ(terminal().written(), message + "\r\n") << "the SIGCONT cost the line end";
    }
}

TEST_F(PauseOnAHeldOutput, GivesUpTheLineEndInTimeThoughSigcontsKeepComing)
{
    for (int sent = 0; sent < 20 && terminal().running(); ++sent) {
        terminal().signal(SIGCONT);
        std::this_thread::sleep_for(50ms);
    }
    const auto waited = std::chrono::steady_clock::now() - typed;
    ASSERT_TRUE(terminal().exits(0, 0ms)) << "the SIGCONTs kept the line end waiting";
    EXPECT_LT(waited, proc::scaled(700ms)) << "the line end waited longer than 0.2 s";
    terminal().pty().resume_output();
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// With no standard output at all the line end has nothing to wait for.
TEST_F(PauseStarted, WithItsOutputClosedEndsAtOnceAfterTheKey)
{
    proc::TerminalOptions options;
    options.output = proc::Output::closed;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0, 1s));
    EXPECT_TRUE(terminal().settings_as_at_start());
    if (!proc::under_memcheck() && !proc::emulated()) {
        EXPECT_LT(terminal().cpu_time(), 100ms) << "it waited on the closed output in a busy loop";
    }
}

// Two signals that end the pause, pending together: the kernel delivers the
// lower-numbered first, and that one ends it.
TEST_F(PauseOnATerminal, OfTwoSignalsPendingTogetherTheFirstDeliveredEndsIt)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "valgrind and the emulator deliver the signals of a stopped program in an order of their own";
    }
    terminal().signal(SIGSTOP);
    ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
    terminal().signal(SIGTERM);
    terminal().signal(SIGINT);
    terminal().signal(SIGCONT);
    ASSERT_TRUE(terminal().killed_by(SIGINT)) << "SIGINT comes first, and must end it";
    EXPECT_EQ(terminal().written(), message + "\r\n");
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// The same hang-up as above, once PAUSE has read the bytes it has: it waits
// in the middle of the key for the rest, which never comes.
TEST_F(PauseStarted, EndsAtOnceWhenTheTerminalHangsUpAfterItReadHalfAKey)
{
    proc::TerminalOptions options;
    options.ignored_signals = {SIGHUP};
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("\x1b[1");
    ASSERT_TRUE(terminal().hang_up_after_read());
    EXPECT_TRUE(terminal().exits(0, 500ms)) << "still waiting after the hang-up";
    if (!proc::under_memcheck() && !proc::emulated()) {
        EXPECT_LT(terminal().cpu_time(), 100ms) << "it spun after the hang-up";
    }
}

// Each byte of a key may follow the one before within 0.1 s, counted from
// the byte, whatever signals come meanwhile: Escape alone under SIGCONT 20
// times a second, as a CPU limiter's stops and continues bring, ends 0.1 s
// after it, and a key typed later is the shell's.
TEST_F(PauseOnATerminal, EndsTheRestOfAKeyInTimeThoughSigcontsKeepComing)
{
    if (proc::emulated()) {
        GTEST_SKIP() << "under qemu the rest of a key has taken up to 0.8 s with a SIGCONT every 50 ms: the "
                        "emulator's pace; the native builds hold PAUSE to 0.1 s";
    }
    const auto typed = std::chrono::steady_clock::now();
    terminal().type("\x1b");
    // The line end shows that the key has ended; the exit itself may come
    // later under an emulator.
    for (int sent = 0; sent < 20 && terminal().written().find("\r\n") == std::string::npos; ++sent) {
        static_cast<void>(terminal().stays_quiet(50ms)); // reads what comes meanwhile
        terminal().signal(SIGCONT);
    }
    const auto waited = std::chrono::steady_clock::now() - typed;
    ASSERT_NE(terminal().written().find("\r\n"), std::string::npos)
        << "the SIGCONTs kept it waiting for the rest of the key";
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_LT(waited, proc::scaled(300ms)) << "the rest of the key had longer than 0.1 s";
    terminal().type("x");
    EXPECT_EQ(terminal().unread_input(), "x");
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// At its end PAUSE puts its saved settings back only while the terminal
// still holds its own: what another program set meanwhile stays.
TEST_F(PauseOnATerminal, LeavesSettingsThatAnotherProgramMadeMeanwhile)
{
    termios others = terminal().settings();
    others.c_cc[VERASE] = 0x08;
    terminal().set_settings(others);
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_are(others, "those the other program made"));
}

// A limit: an output held before the message is written holds PAUSE as it
// holds any program's output, and a signal still ends it.
TEST_F(PauseStarted, WaitsOnAnOutputHeldBeforeItsMessageAndStillEndsBySignal)
{
    proc::TerminalOptions options;
    options.output_held = true;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().stays_quiet(300ms)) << "written while the output was held";
    ASSERT_TRUE(terminal().running());
    terminal().signal(SIGTERM);
    ASSERT_TRUE(terminal().killed_by(SIGTERM, 1s));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// A signal that ends the pause and comes at the very end, while PAUSE
// puts the terminal back (the seam holds that change), still ends it, by
// that signal, after the terminal is put back and the line ended: also
// where no line end lets it in (no standard output).
class PauseEndedAtTheVeryEnd : public PauseStarted, public ::testing::WithParamInterface<proc::Output> {};

TEST_P(PauseEndedAtTheVeryEnd, EndsByTheSignal)
{
    if (proc::emulated()) {
        GTEST_SKIP() << "the seam is preloaded into PAUSE, which runs under the emulator";
    }
    proc::TerminalOptions options;
    options.output = GetParam();
    console.emplace(std::vector<std::string>{proc::pause_command},
                    proc::with_seam({}, "PAUSE_SEAM_HOLD_TCSETATTR=2:300"), options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    std::this_thread::sleep_for(100ms);
    terminal().signal(SIGTERM);
    ASSERT_TRUE(terminal().killed_by(SIGTERM)) << "the signal was lost at the end";
    if (GetParam() == proc::Output::terminal) {
        EXPECT_EQ(terminal().written(), message + "\r\n");
    }
    EXPECT_TRUE(terminal().settings_as_at_start());
}

INSTANTIATE_TEST_SUITE_P(Outputs, PauseEndedAtTheVeryEnd,
                         ::testing::Values(proc::Output::terminal, proc::Output::closed),
                         [](const ::testing::TestParamInfo<proc::Output>& tested) { return proc::name(tested.param); });

// A fault while PAUSE changes the terminal (the seam holds the change):
// the handler finds the settings it expects not yet there, and leaves the
// terminal as it is.
TEST_F(PauseStarted, AFaultWhileTheTerminalChangesLeavesItAsItWas)
{
    if (proc::emulated() || proc::under_memcheck()) {
        GTEST_SKIP() << "the seam is preloaded into PAUSE, which runs under the emulator or valgrind";
    }
    console.emplace(std::vector<std::string>{proc::pause_command},
                    proc::with_seam({}, "PAUSE_SEAM_HOLD_TCSETATTR=1:300"), proc::TerminalOptions{});
    ASSERT_TRUE(terminal().expect(message));
    std::this_thread::sleep_for(100ms);
    terminal().signal(SIGSEGV);
    ASSERT_TRUE(terminal().killed_by(SIGSEGV));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// On a terminal that no session controls, as the leader of a session of
// its own (setsid), PAUSE does not make the terminal its own when it opens
// it for the key: Ctrl-C signals nobody, and the next key ends the pause.
TEST_F(PauseStarted, DoesNotTakeATerminalThatNoSessionControls)
{
    proc::TerminalOptions options;
    options.controlling = false;
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("\x03");
    ASSERT_TRUE(terminal().stays_quiet(200ms));
    ASSERT_TRUE(terminal().running()) << "Ctrl-C reached PAUSE: it made the terminal its controlling one";
    terminal().type("x");
    expect_key_taken("");
}

} // namespace
