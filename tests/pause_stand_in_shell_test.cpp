// PAUSE as a job of a stand-in shell that takes the terminal back, stops and
// continues the job at the moments a real shell only hits by chance.
#include "support/harness.hpp"

// Past the front door: the stand-in shell that runs PAUSE as a job, and
// the settings it gives the job, compared.
#include "support/detail/settings_verdicts.hpp"
#include "support/detail/stand_in_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;
using proc::TerminalOptions;

const std::string& message = expected::pause_message;

// The settings a shell keeps for itself: not those PAUSE found, so that a
// PAUSE that puts its own back over them shows.
termios shell_settings(termios settings)
{
    settings.c_lflag ^= static_cast<tcflag_t>(ECHOCTL);
    settings.c_cc[VERASE] = 0x08;
    return settings;
}

// A program run as a job by the stand-in shell. valgrind does not carry out
// the default action of a stop signal (it spins instead), so these run the
// program without it.
class AsAJob : public proc::PauseStarted {
protected:
    void SetUp() override
    {
        if (proc::under_memcheck()) {
            GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
        }
    }

    proc::StandInShell& shell() { return terminal().shell(); }

    // The job's stop, with the screen shown when it does not come.
    ::testing::AssertionResult stopped_by(int sig)
    {
        auto stopped = shell().stopped_by(sig);
        return stopped ? stopped : terminal().failure(stopped.message());
    }

    // PAUSE as the job in front.
    void start_in_front()
    {
        TerminalOptions options;
        options.job = TerminalOptions::Job::foreground;
        start(options);
    }

    void start_in_the_background(bool ttou_blocked)
    {
        TerminalOptions options;
        options.job = TerminalOptions::Job::background;
        if (ttou_blocked) {
            options.blocked_signals = {SIGTTOU};
        }
        console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
        ASSERT_TRUE(terminal().expect(message));
    }

    // What a shell's kill does to a stopped job: SIGTERM, then SIGCONT. It
    // ends by SIGTERM with the terminal as before and nothing more written.
    void kill_the_stopped_job()
    {
        shell().signal_job(SIGTERM);
        shell().signal_job(SIGCONT);
        ASSERT_TRUE(terminal().killed_by(SIGTERM));
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().written(), message) << "a line end from the background splits the shell's line";
    }
};

TEST_F(AsAJob, LeavesTheTerminalToAShellThatTookItBackBeforeTheStop)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());

    // As when the job's first process stopped before PAUSE handled its own
    // stop: the shell has the terminal, with its settings, before PAUSE stops.
    const termios shells = shell_settings(terminal().settings_at_start());
    shell().take_terminal(shells);
    shell().signal_job(SIGTSTP);
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_are(shells, "the shell's")) << "PAUSE overwrote the shell's settings";

    terminal().set_settings(terminal().settings_at_start());
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// The same with a shell that has flow control off (stty -ixon, to free
// Ctrl-S), whose settings share more with PAUSE's own.
TEST_F(AsAJob, LeavesTheTerminalToAShellWithoutFlowControl)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());

    termios shells = shell_settings(terminal().settings_at_start());
    shells.c_iflag &= ~static_cast<tcflag_t>(IXON);
    shell().take_terminal(shells);
    shell().signal_job(SIGTSTP);
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_are(shells, "the shell's")) << "PAUSE overwrote the shell's settings";
}

// A shell that takes the foreground back and leaves the settings as they
// are, PAUSE's own, before PAUSE stops: PAUSE puts its settings back, so
// that the shell does not get a terminal without echo.
TEST_F(AsAJob, PutsTheTerminalBackWhenTheShellTookTheForegroundAlone)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());

    shell().take_terminal(std::nullopt);
    shell().signal_job(SIGTSTP);
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_as_at_start()) << "stopped with the terminal still reading key by key";
}

TEST_F(AsAJob, InTheBackgroundStopsAtTheTerminalAndEndsByAKill)
{
    ASSERT_NO_FATAL_FAILURE(start_in_the_background(false));
    ASSERT_TRUE(stopped_by(SIGTTOU));
    EXPECT_TRUE(terminal().settings_as_at_start());

    // Continued, as by bg, it stops at the terminal again rather than take it.
    shell().signal_job(SIGCONT);
    ASSERT_TRUE(stopped_by(SIGTTOU));
    kill_the_stopped_job();
}

// Started in the background with SIGTTOU ignored or blocked, so that a
// change of the terminal would not stop it: PAUSE changes nothing while
// the shell has the terminal (what is typed at the shell's prompt echoes,
// and stays for the shell), and takes it once it is in the foreground,
// found at fg's SIGCONT or by looking again a moment later.
struct HeldBack {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> blocked;
    bool with_sigcont; // fg, or the foreground alone
    friend void PrintTo(const HeldBack& tested, std::ostream* os) { *os << tested.name; }
};

class InTheBackground : public AsAJob, public ::testing::WithParamInterface<HeldBack> {};

TEST_P(InTheBackground, ChangesTheTerminalOnlyOnceInTheForeground)
{
    TerminalOptions options;
    options.job = TerminalOptions::Job::background;
    options.ignored_signals = GetParam().ignored;
    options.blocked_signals = GetParam().blocked;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().expect(message));
    for (int look = 0; look < 6; ++look) {
        ASSERT_TRUE(terminal().stays_quiet(50ms));
        ASSERT_TRUE(terminal().settings_as_at_start()) << "changed from the background";
    }
    terminal().type("ls");
    EXPECT_TRUE(terminal().expect("ls")) << "what is typed at the shell's prompt does not echo";
    EXPECT_EQ(terminal().unread_input(), "ls") << "PAUSE read from the background";
    EXPECT_FALSE(shell().stopped_by(SIGTTIN, 100ms)) << "it read the terminal from the background";

    if (GetParam().with_sigcont) {
        shell().continue_in_foreground();
    } else {
        shell().give_foreground();
    }
    ASSERT_TRUE(terminal().expect_key_by_key_input(proc::SignalKeys::any, 2s)) << "it did not take the terminal";
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().written(), message + "ls\r\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(AsAJob, InTheBackground, ::testing::Values(
    HeldBack{"SigttouBlockedThenFg", {}, {SIGTTOU}, true},
    HeldBack{"SigttouIgnoredThenFg", {SIGTTOU}, {}, true},
    HeldBack{"SigttouIgnoredThenTheForegroundAlone", {SIGTTOU}, {}, false},
    HeldBack{"SigttouAndSigttinIgnoredThenTheForegroundAlone", {SIGTTOU, SIGTTIN}, {}, false}),
    proc::ByName());
// clang-format on

// A stop that PAUSE cannot see (SIGSTOP) leaves its own settings on the
// terminal; a change made during it (stty erase '^H' at the prompt of a
// shell that keeps no settings of its own for the job: dash, busybox sh)
// goes into what PAUSE puts back, which otherwise is what it found: line
// mode and echo with the change. A change to PAUSE's own value (stty -echo)
// cannot be told from PAUSE's own: the echo it found comes back.
struct DuringASigstop {
    const char* name;
    void (*change)(termios&);   // made to what PAUSE left on the terminal
    void (*expected)(termios&); // what that makes of the settings at the start
    friend void PrintTo(const DuringASigstop& tested, std::ostream* os) { *os << tested.name; }
};

class ChangedDuringASigstop : public AsAJob, public ::testing::WithParamInterface<DuringASigstop> {};

TEST_P(ChangedDuringASigstop, EndsInLineModeWithTheChange)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    shell().signal_job(SIGSTOP);
    ASSERT_TRUE(stopped_by(SIGSTOP));
    termios changed = terminal().settings();
    GetParam().change(changed);
    terminal().set_settings(changed);
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    termios expected = terminal().settings_at_start();
    GetParam().expected(expected);
    EXPECT_TRUE(terminal().settings_are(expected, "those found, with the change"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedDuringASigstop,
    ::testing::Values(
        DuringASigstop{"EraseKey", [](termios& s) { s.c_cc[VERASE] = 0x08; }, [](termios& s) { s.c_cc[VERASE] = 0x08; }},
        DuringASigstop{"NoEchoAndEraseKey", [](termios& s) { s.c_lflag &= ~static_cast<tcflag_t>(ECHO); s.c_cc[VERASE] = 0x08; },
                       [](termios& s) { s.c_cc[VERASE] = 0x08; }},
        DuringASigstop{"OutputProcessing", [](termios& s) { s.c_oflag ^= static_cast<tcflag_t>(ONLCR); },
                       [](termios& s) { s.c_oflag ^= static_cast<tcflag_t>(ONLCR); }}),
    proc::ByName());
// clang-format on

// A shell that keeps settings for its jobs (bash, zsh) gives back at fg
// what the job had before: those it found at the start.
TEST_F(AsAJob, GivenBackItsStartSettingsAfterASigstopPutsThoseBack)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    shell().signal_job(SIGSTOP);
    ASSERT_TRUE(stopped_by(SIGSTOP));
    shell().take_terminal(shell_settings(terminal().settings_at_start()));
    shell().continue_in_foreground(terminal().settings_at_start());
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// What busybox sh's line editor holds while it reads the next command line,
// and so while a job started with & begins: no echo, no lines, no signal keys.
void line_editor_settings(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
}

// What the shell gives a job in the foreground: the terminal's usual settings.
termios job_settings(termios settings)
{
    settings.c_lflag |= static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    return settings;
}

// Started in the background while the line editor holds the terminal, as
// `kundendemo &` under busybox sh, then given the foreground as by fg.
class StartedUnderTheLineEditor : public AsAJob {
protected:
    termios job{};

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AsAJob::SetUp());
        if (IsSkipped()) {
            return;
        }
        TerminalOptions options;
        options.job = TerminalOptions::Job::background;
        options.adjust = line_editor_settings;
        console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(stopped_by(SIGTTOU));
        job = job_settings(terminal().settings_at_start());
        shell().continue_in_foreground(job);
        ASSERT_TRUE(terminal().expect_key_by_key_input(proc::SignalKeys::on));
    }
};

TEST_F(StartedUnderTheLineEditor, PutsBackTheSettingsTheShellGaveTheJob)
{
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_are(job, "those the shell gave the job"))
        << "the line editor's settings were put back";
}

TEST_F(StartedUnderTheLineEditor, StillEndsByCtrlC)
{
    terminal().type("\x03");
    ASSERT_TRUE(terminal().killed_by(SIGINT)) << "the line editor's settings, without signal keys, were kept";
    EXPECT_TRUE(terminal().settings_are(job, "those the shell gave the job"));
}

// A change made while PAUSE is stopped by Ctrl-Z, as `stty erase '^H'` at
// the prompt of a shell that keeps no settings of its own for the job
// (dash), stays; so does one to a value of PAUSE's own (stty -echo), since
// PAUSE had put the terminal back before the stop.
struct StopChange {
    const char* name;
    void (*change)(termios&);
    friend void PrintTo(const StopChange& tested, std::ostream* os) { *os << tested.name; }
};

class ChangedWhileStopped : public AsAJob, public ::testing::WithParamInterface<StopChange> {};

TEST_P(ChangedWhileStopped, KeepsTheChange)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    terminal().type("\x1a");
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_as_at_start()) << "stopped with the terminal still changed";

    termios changed = terminal().settings_at_start();
    GetParam().change(changed);
    terminal().set_settings(changed);
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_are(changed, "those changed during the stop"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWhileStopped,
    ::testing::Values(
        StopChange{"EraseKey", [](termios& s) { s.c_cc[VERASE] = 0x08; }},
        StopChange{"NoEcho", [](termios& s) { s.c_lflag &= ~static_cast<tcflag_t>(ECHO); }},
        StopChange{"NoLines", [](termios& s) { s.c_lflag &= ~static_cast<tcflag_t>(ICANON); }}),
    proc::ByName());
// clang-format on

// A shell that takes its picture of the job's settings while the job runs
// (busybox sh does, when the job's first process stops before PAUSE) gets
// PAUSE's own key-by-key settings, and gives them back at fg. They are not
// what PAUSE must put back at the end.
TEST_F(AsAJob, ContinuedWithItsOwnSettingsPutsBackThoseItFound)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    const termios picture = terminal().settings();
    shell().signal_job(SIGTSTP);
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_as_at_start());

    shell().continue_in_foreground(picture);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start()) << "its own key-by-key settings were taken for the shell's";
}

// As the leader of its own session (setsid -c PAUSE, xterm -e PAUSE) its
// process group is orphaned, and the kernel discards the stop of Ctrl-Z:
// PAUSE ends no line for it, goes on reading key by key, takes the next
// key and ends.
TEST_F(AsAJob, CtrlZInAnOrphanedGroupKeepsItWaitingKeyByKey)
{
    ASSERT_NO_FATAL_FAILURE(start());
    terminal().type("\x1a");
    ASSERT_TRUE(terminal().stays_quiet(200ms)) << "a line end for a stop that did not take place";
    ASSERT_TRUE(terminal().expect_key_by_key_input()) << "left reading lines, with echo";
    ASSERT_TRUE(terminal().running());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().written().find('x'), std::string::npos) << "the key was echoed";
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().unread_input(), "");
}

// With the output a file (zylindervolumen > ergebnis.txt), a stop puts no
// line end into it; the one at the end comes, as PAUSE is in the
// foreground of its standard input's terminal.
TEST_F(AsAJob, PutsNoLineEndForAStopIntoAFile)
{
    TerminalOptions options;
    options.job = TerminalOptions::Job::foreground;
    options.output = proc::Output::file;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("\x1a");
    ASSERT_TRUE(stopped_by(SIGTSTP));
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().output_file(), message + "\n") << "a line end for the stop went into the file";
    EXPECT_EQ(terminal().written(), "");
}

// Ctrl-Z with the output a full pipe whose reader lives: the line end that
// it would write before the stop must not hold the stop.
TEST_F(AsAJob, StopsWithinASecondOnAFullOutput)
{
    TerminalOptions options;
    options.job = TerminalOptions::Job::foreground;
    options.output = proc::Output::pipe;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    EXPECT_EQ(terminal().output().take(), message);
    terminal().output().fill();

    terminal().type("\x1a");
    ASSERT_TRUE(shell().stopped_by(SIGTSTP, 1s));
    EXPECT_TRUE(terminal().settings_as_at_start());

    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0, 1s));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// A stop in the foreground, by Ctrl-Z or sent with kill, stops PAUSE with
// the terminal put back and the line ended (some shells write their notice
// straight after the message); after fg it says again what it waits for,
// on a line of its own, and waits key by key.
struct Stop {
    const char* name;
    int sig;
    friend void PrintTo(const Stop& tested, std::ostream* os) { *os << tested.name; }
};

class StoppedByKill : public AsAJob, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedByKill, EndsTheLineAndSaysItAgainAfterFg)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    shell().signal_job(GetParam().sig);
    ASSERT_TRUE(stopped_by(GetParam().sig));
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_TRUE(terminal().expect("\r\n", 1s));
    EXPECT_TRUE(terminal().stays_quiet(150ms));
    EXPECT_EQ(terminal().written(), message + "\r\n");

    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect(message)) << "the message did not come again";
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().written(), message + "\r\n" + message + "\r\n");
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedByKill,
    ::testing::Values(
        Stop{"Sigtstp", SIGTSTP},
        Stop{"Sigttin", SIGTTIN},
        Stop{"Sigttou", SIGTTOU}),
    proc::ByName());
// clang-format on

// Not after a SIGSTOP, which PAUSE cannot see, nor after a SIGCONT alone:
// the screen stays as it was.
TEST_F(AsAJob, SaysNothingMoreAfterASigstopOrASigcontAlone)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    shell().signal_job(SIGCONT);
    shell().signal_job(SIGSTOP);
    ASSERT_TRUE(stopped_by(SIGSTOP));
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().stays_quiet(300ms));
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().written(), message + "\r\n");
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// Once for each stop: a SIGCONT alone after fg says nothing more.
TEST_F(AsAJob, SaysItAgainOnceForEachStop)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    terminal().type("\x1a");
    ASSERT_TRUE(stopped_by(SIGTSTP));
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect(message));
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    shell().signal_job(SIGCONT);
    EXPECT_TRUE(terminal().stays_quiet(300ms)) << "said again without a stop";
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
}

// Continued in the background after a stop, it says nothing there; once
// given the foreground, it does.
TEST_F(AsAJob, SaysItAgainOnlyInTheForeground)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    terminal().type("\x1a");
    ASSERT_TRUE(stopped_by(SIGTSTP));
    shell().take_terminal(std::nullopt);
    shell().signal_job(SIGCONT); // bg: it stops at the terminal
    ASSERT_TRUE(stopped_by(SIGTTOU));
    ASSERT_TRUE(terminal().expect("\r\n"));
    EXPECT_TRUE(terminal().stays_quiet(150ms)) << "written from the background";
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect(message));
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().written(), message + "\r\n" + message + "\r\n");
}

// A line editor that takes the terminal back before PAUSE stops, with
// settings that differ from PAUSE's own in one field alone: they are not
// PAUSE's, and stay.
struct OneField {
    const char* name;
    void (*change)(termios&);
    friend void PrintTo(const OneField& tested, std::ostream* os) { *os << tested.name; }
};

class TakenBackWithOneFieldChanged : public AsAJob, public ::testing::WithParamInterface<OneField> {};

TEST_P(TakenBackWithOneFieldChanged, KeepsTheLineEditorsSettings)
{
    ASSERT_NO_FATAL_FAILURE(start_in_front());
    termios editors = terminal().settings();
    GetParam().change(editors);
    shell().take_terminal(editors);
    shell().signal_job(SIGTSTP);
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_are(editors, "the line editor's")) << "PAUSE put its own back over them";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Fields, TakenBackWithOneFieldChanged,
    ::testing::Values(
        OneField{"InputFlags", [](termios& s) { s.c_iflag ^= static_cast<tcflag_t>(ICRNL); }},
        OneField{"OutputFlags", [](termios& s) { s.c_oflag ^= static_cast<tcflag_t>(ONLCR); }},
        OneField{"ControlFlags", [](termios& s) { s.c_cflag ^= static_cast<tcflag_t>(HUPCL); }},
        OneField{"LocalFlags", [](termios& s) { s.c_lflag ^= static_cast<tcflag_t>(ECHOCTL); }},
        OneField{"InterruptKey", [](termios& s) { s.c_cc[VINTR] = 0x07; }},
        OneField{"SecondEndOfLine", [](termios& s) { s.c_cc[VEOL2] = 0x07; }}),
    proc::ByName());
// clang-format on

} // namespace
