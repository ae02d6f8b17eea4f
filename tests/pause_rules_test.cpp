// PAUSE's rules, each a plain function of what it found (machine.hpp):
// which input it reads and from where, what each signal means and which
// it handles, how it takes the terminal, how it reads, and where it ends
// the line or says its message again. Tables, in-process; what a signal
// means is held to the kernel's own default actions.
#include "support/harness.hpp"

#include "machine.hpp"
#include "settings.hpp"
#include "support/detail/child.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <ostream>
#include <string>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using keypress::HoldCase;
using keypress::Input;
using keypress::Reading;
using keypress::ReadMode;
using keypress::SignalKind;

struct InputRow {
    const char* name;
    keypress::InputFacts facts;
    Input expected;
    friend void PrintTo(const InputRow& tested, std::ostream* os) { *os << tested.name; }
};

class InputKind : public ::testing::TestWithParam<InputRow> {};

TEST_P(InputKind, IsWhatTheStandardInputCanGive)
{
    EXPECT_EQ(keypress::input_kind(GetParam().facts), GetParam().expected);
}

// open, write-only, a terminal, a master, settings read
// clang-format off
INSTANTIATE_TEST_SUITE_P(Inputs, InputKind, ::testing::Values(
    InputRow{"Closed", {false, false, false, false, false}, Input::none},
    InputRow{"WriteOnly", {true, true, false, false, false}, Input::none},
    InputRow{"WriteOnlyTerminal", {true, true, true, false, true}, Input::none},
    InputRow{"Terminal", {true, false, true, false, true}, Input::terminal},
    InputRow{"TerminalWhoseSettingsCannotBeRead", {true, false, true, false, false}, Input::bytes},
    InputRow{"PseudoTerminalsMaster", {true, false, true, true, true}, Input::bytes},
    InputRow{"PipeOrFile", {true, false, false, false, false}, Input::bytes}),
    proc::ByName());
// clang-format on

struct KeyInputRow {
    const char* name;
    keypress::KeyInputFacts facts;
    Reading expected;
    friend void PrintTo(const KeyInputRow& tested, std::ostream* os) { *os << tested.name; }
};

class KeyReading : public ::testing::TestWithParam<KeyInputRow> {};

TEST_P(KeyReading, IsItsOwnDescriptorOnlyWhereTheWaitCanWatchIt)
{
    EXPECT_EQ(keypress::key_reading(GetParam().facts), GetParam().expected);
}

// opened, the same terminal, its number, ppoll, FD_SETSIZE
// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, KeyReading, ::testing::Values(
    KeyInputRow{"OpenedTheSameTerminal", {true, true, 3, true, 1024}, Reading::own_descriptor},
    KeyInputRow{"NotOpened", {false, false, -1, true, 1024}, Reading::shared_input},
    KeyInputRow{"AnotherTerminal", {true, false, 3, true, 1024}, Reading::shared_input},
    KeyInputRow{"AboveFdSetsizeWithPpoll", {true, true, 1100, true, 1024}, Reading::own_descriptor},
    KeyInputRow{"AboveFdSetsizeWithoutPpoll", {true, true, 1100, false, 1024}, Reading::shared_input},
    KeyInputRow{"AtFdSetsizeWithoutPpoll", {true, true, 1024, false, 1024}, Reading::shared_input},
    KeyInputRow{"BelowFdSetsizeWithoutPpoll", {true, true, 1023, false, 1024}, Reading::own_descriptor}),
    proc::ByName());
// clang-format on

// What the kernel does with `sig` by its default action, in a child of a
// process group of its own (so that a stop is not dropped).
enum class Default { ends, stops, nothing };

Default default_action(int sig)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::raise(sig);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        proc::signal_child(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return Default::stops;
    }
    return WIFSIGNALED(status) ? Default::ends : Default::nothing;
}

// Every signal PAUSE calls ending or a fault ends a process by default,
// every stop stops it, and SIGCONT does neither; and every signal that can
// be handled and ends or stops a process is one of those, but SIGPIPE,
// which PAUSE ignores, and those the C library keeps for itself.
TEST(SignalKinds, AreTheKernelsDefaultActions)
{
    if (proc::emulated()) {
        // qemu-user keeps real-time signals for itself, which ones depends on
        // its version (Debian 12's the highest two, Debian 13's the highest
        // four): the native run checks those.
        std::cout << "the real-time signals are left out under the emulator, which keeps some for itself\n";
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) {
            continue;
        }
#ifdef SIGRTMIN
        if (proc::emulated() && sig >= SIGRTMIN) {
            continue;
        }
        const bool the_librarys = sig > SIGSYS && sig < SIGRTMIN && keypress::kind_of(sig) == SignalKind::other;
#else
        const bool the_librarys = false;
#endif
        SCOPED_TRACE("signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")");
        const Default action = default_action(sig);
        switch (keypress::kind_of(sig)) {
        case SignalKind::ending:
        case SignalKind::fault:
            EXPECT_EQ(action, Default::ends);
            break;
        case SignalKind::stop:
            EXPECT_EQ(action, Default::stops);
            break;
        case SignalKind::cont:
            EXPECT_EQ(action, Default::nothing);
            break;
        case SignalKind::other:
            if (sig != SIGPIPE && !the_librarys) {
                EXPECT_EQ(action, Default::nothing) << "a signal that ends or stops PAUSE, which it leaves alone";
            }
            break;
        }
    }
}

TEST(SignalKinds, FaultsAreThoseAFaultRaises)
{
    for (const int sig : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS}) {
        EXPECT_EQ(keypress::kind_of(sig), SignalKind::fault) << sig;
    }
    for (const int sig : {SIGQUIT, SIGXCPU, SIGXFSZ}) {
        EXPECT_EQ(keypress::kind_of(sig), SignalKind::ending) << sig << " dumps core, but no fault raises it";
    }
}

// A signal ignored or blocked when PAUSE starts stays so (nohup, the
// background of a script); SIGCONT is always handled; what PAUSE leaves
// alone, it never handles.
TEST(HandledSignals, AreThoseThatReachPauseAndSigcont)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGTTOU, SIGSEGV}) {
        SCOPED_TRACE(sig);
        EXPECT_TRUE(keypress::handles(sig, false, false));
        EXPECT_FALSE(keypress::handles(sig, true, false)) << "ignored";
        EXPECT_FALSE(keypress::handles(sig, false, true)) << "blocked";
    }
    EXPECT_TRUE(keypress::handles(SIGCONT, true, true));
    for (const int sig : {SIGPIPE, SIGCHLD, SIGWINCH, SIGKILL, SIGSTOP}) {
        EXPECT_FALSE(keypress::handles(sig, false, false)) << sig;
    }
#ifdef SIGRTMIN
    EXPECT_TRUE(keypress::handles(SIGRTMIN, false, false));
    EXPECT_TRUE(keypress::handles(SIGRTMAX, false, false));
#endif
}

// At the very end an ending signal, noted or pending, still ends the
// pause; a stop would stop a pause that is over, and does not.
TEST(TheVeryEnd, IsEndedByAnEndingSignalNotByAStop)
{
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM}) {
        EXPECT_TRUE(keypress::ends_at_the_very_end(sig)) << sig;
    }
#ifdef SIGRTMIN
    EXPECT_TRUE(keypress::ends_at_the_very_end(SIGRTMIN));
#endif
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD}) {
        EXPECT_FALSE(keypress::ends_at_the_very_end(sig)) << sig;
    }
}

TEST(LineEnds, AtTheEndWhereverInTheForegroundOfTheScreen)
{
    EXPECT_TRUE(keypress::line_end_at_the_end(true, true));
    EXPECT_FALSE(keypress::line_end_at_the_end(true, false)) << "from the background it splits the shell's line";
    EXPECT_FALSE(keypress::line_end_at_the_end(false, true)) << "a script's output gets the message alone";
}

// output a terminal, in its foreground, the session leader's group
TEST(LineEnds, BeforeAStopOnlyOnTheOutputsTerminalAndWhereTheStopTakesPlace)
{
    EXPECT_TRUE(keypress::line_end_before_a_stop(true, true, false));
    EXPECT_FALSE(keypress::line_end_before_a_stop(false, true, false)) << "into a file, for a stop";
    EXPECT_FALSE(keypress::line_end_before_a_stop(true, false, false)) << "from the background";
    EXPECT_FALSE(keypress::line_end_before_a_stop(true, true, true)) << "for a stop the kernel drops";
}

TEST(TheMessageAgain, AfterItsOwnStopInTheForegroundOfItsOutputsTerminal)
{
    EXPECT_TRUE(keypress::message_again(true, true, true));
    EXPECT_FALSE(keypress::message_again(false, true, true)) << "no stop of its own";
    EXPECT_FALSE(keypress::message_again(true, false, true)) << "the output is no terminal";
    EXPECT_FALSE(keypress::message_again(true, true, false)) << "from the background";
}

termios with_min_and_time(cc_t vmin, cc_t vtime)
{
    termios t{};
    t.c_cc[VMIN] = vmin;
    t.c_cc[VTIME] = vtime;
    return t;
}

TEST(ReadModes, WaitAtMostVtimeOrLetTheEndingSignalsIn)
{
    const termios bounded = with_min_and_time(0, 1);
    const termios waits = with_min_and_time(1, 0);
    EXPECT_EQ(keypress::read_mode(Input::terminal, Reading::own_descriptor, false, waits), ReadMode::nonblocking);
    EXPECT_EQ(keypress::read_mode(Input::terminal, Reading::shared_input, true, bounded), ReadMode::bounded);
    EXPECT_EQ(keypress::read_mode(Input::terminal, Reading::shared_input, true, waits), ReadMode::with_signals_let_in)
        << "another pause's settings, or another program's";
    EXPECT_EQ(keypress::read_mode(Input::terminal, Reading::shared_input, true, with_min_and_time(0, 0)),
              ReadMode::with_signals_let_in);
    EXPECT_EQ(keypress::read_mode(Input::terminal, Reading::shared_input, false, bounded),
              ReadMode::with_signals_let_in)
        << "settings that could not be read";
    EXPECT_EQ(keypress::read_mode(Input::bytes, Reading::shared_input, true, bounded), ReadMode::with_signals_let_in);
}

TEST(NothingRead, EndsThePauseUnlessABoundedReadRanItsTimeOut)
{
    const long long tenth = keypress::key_rest_ns;
    EXPECT_TRUE(keypress::nothing_read_ends(ReadMode::nonblocking, false, 0));
    EXPECT_TRUE(keypress::nothing_read_ends(ReadMode::with_signals_let_in, false, tenth));
    EXPECT_FALSE(keypress::nothing_read_ends(ReadMode::bounded, false, tenth)) << "another reader took the byte";
    EXPECT_TRUE(keypress::nothing_read_ends(ReadMode::bounded, true, tenth)) << "a hang-up the wait reported";
    EXPECT_TRUE(keypress::nothing_read_ends(ReadMode::bounded, false, (tenth / 2) - 1)) << "a hang-up: at once";
    EXPECT_FALSE(keypress::nothing_read_ends(ReadMode::bounded, false, tenth / 2));
}

// The terminal's settings: the shell's line settings, PAUSE's own made
// from them, and a change of either.
termios line_settings()
{
    termios t{};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | ECHO | IEXTEN | ECHOCTL;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VERASE] = 0x7f;
    t.c_cc[VMIN] = 1;
    return t;
}

termios erase_changed(termios t)
{
    t.c_cc[VERASE] = 0x08;
    return t;
}

struct TakeRow {
    const char* name;
    bool ours_known;
    bool on_terminal;
    bool in_foreground;
    bool sigttou_handled;
    bool read;
    int found; // 0: line settings, 1: PAUSE's own, 2: its own changed, 3: another pause's, 4: the shell's changed
    HoldCase which;
    bool change;
    int saved; // 0: the line settings, 1: the shell's changed, 2: merged with the change
    bool on_terminal_after;
    friend void PrintTo(const TakeRow& tested, std::ostream* os) { *os << tested.name; }
};

class TakeTerminal : public ::testing::TestWithParam<TakeRow> {};

TEST_P(TakeTerminal, FindsItAsOneOfTheRulesSays)
{
    const TakeRow& row = GetParam();
    const termios line = line_settings();
    const termios ours = keypress::key_by_key(line, Reading::own_descriptor);
    const termios found[] = {line, ours, erase_changed(ours), keypress::key_by_key(line, Reading::shared_input),
                             erase_changed(line)};
    const termios saved[] = {line, erase_changed(line), keypress::merged(line, ours, erase_changed(ours))};
    keypress::Hold hold;
    hold.restore = {line, ours};
    hold.ours_known = row.ours_known;
    hold.on_terminal = row.on_terminal;
    const keypress::Take take = keypress::take_terminal(hold, row.in_foreground, row.sigttou_handled, row.read,
                                                        found[row.found], Reading::own_descriptor);
    EXPECT_EQ(take.which, row.which);
    EXPECT_EQ(take.change, row.change);
    EXPECT_TRUE(keypress::same_settings(take.hold.restore.saved, saved[row.saved])) << "what it will put back";
    EXPECT_EQ(take.hold.on_terminal, row.on_terminal_after);
    if (take.change) {
        EXPECT_TRUE(
            keypress::same_settings(take.settings, keypress::key_by_key(saved[row.saved], Reading::own_descriptor)))
            << "what it sets is made from what it will put back";
    }
}

// known, on, front, SIGTTOU, read, found -> case, change, saved, on after
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TakeTerminal, ::testing::Values(
    TakeRow{"AtTheStart", false, false, true, true, true, 0, HoldCase::taken_anew, true, 0, false},
    TakeRow{"AfterItsOwnStopWithAChange", true, false, true, true, true, 4, HoldCase::taken_anew, true, 1, false},
    TakeRow{"AfterASigstop", true, true, true, true, true, 1, HoldCase::still_ours, true, 0, true},
    TakeRow{"AfterASigstopWithAChange", true, true, true, true, true, 2, HoldCase::ours_changed, true, 2, true},
    // A limit: the same events as a SIGSTOP with a change, so the same case.
    TakeRow{"AfterAnotherProgramsChangeAndASigcontAlone", true, true, true, true, true, 2, HoldCase::ours_changed, true,
            2, true},
    TakeRow{"ItsOwnPutThereAgainByTheShell", true, false, true, true, true, 1, HoldCase::still_ours, true, 0, false},
    TakeRow{"AnotherPausesAtTheStart", false, false, true, true, true, 3, HoldCase::another_pauses, false, 0, false},
    TakeRow{"AnotherPausesAfterAStop", true, false, true, true, true, 3, HoldCase::another_pauses, false, 0, false},
    TakeRow{"Unreadable", true, true, true, true, false, 0, HoldCase::unreadable, true, 0, true},
    TakeRow{"InTheBackground", true, true, false, true, true, 0, HoldCase::background_stops_it, true, 0, false},
    TakeRow{"InTheBackgroundSigttouIgnored", true, true, false, false, true, 0, HoldCase::background_waits, false, 0,
            false}),
    proc::ByName());
// clang-format on

// The rules as README.md and PAUSE(1) list them: each case once, in the
// order they are tried.
TEST(HoldRules, NameEachCaseOnceInTheOrderTheyAreTried)
{
    int count = 0;
    const keypress::HoldRule* rules = keypress::hold_rules(count);
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(static_cast<int>(rules[i].which), i);
        EXPECT_NE(std::string(rules[i].found), "");
        EXPECT_NE(std::string(rules[i].put_back), "");
    }
}

} // namespace
