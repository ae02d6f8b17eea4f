// PAUSE as a person meets it in an interactive shell with job control:
// stopped with Ctrl-Z, brought back with fg, or started in the background.
#include "support/harness.hpp"

// Past the front door: a real shell's jobs, their processes found in the
// session and waited for (stopped, in the foreground, gone) and signalled
// there, and whether the shell's own settings read key by key.
#include "support/detail/child.hpp"
#include "support/detail/process_table.hpp"
#include "support/detail/session.hpp"
#include "support/detail/settings_verdicts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include <signal.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;

const std::string& message = expected::pause_message;

struct Shell {
    const char* name;
    std::vector<std::string> argv;
    friend void PrintTo(const Shell& tested, std::ostream* os) { *os << tested.name; }
};

struct Paused {
    const char* name;
    std::string command; // typed at the prompt, up to the pause
    std::string job;     // what the shell writes of the job's name after fg
    friend void PrintTo(const Paused& tested, std::ostream* os) { *os << tested.name; }
};

const Shell bash{"Bash", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}};
// dash keeps no terminal settings of its own for a stopped job.
const Shell dash{"Dash", {"/bin/sh", "-i"}};

const Paused pause_alone{"Pause", "PAUSE\n", "PAUSE"};
const Paused through_zylindervolumen{"Zylindervolumen", "zylindervolumen\n1 1 2 3\n", "zylindervolumen"};
const Paused through_kundendemo{"Kundendemo", "kundendemo\n", "kundendemo"};
// With no descriptor to spare beyond the standard streams and the loader's.
const Paused with_four_descriptors{"PauseWithFourDescriptors", "(ulimit -n 4; exec PAUSE)\n", "exec PAUSE"};

class InAShell : public proc::OnATerminal {
protected:
    static constexpr const char* prompt = "P> ";

    // The shell's HOME and TMPDIR, whatever it writes there goes with it.
    proc::TempDir home;
    termios at_the_prompt{};

    void SetUp() override
    {
        if (proc::emulated()) {
            GTEST_SKIP() << proc::emulated_skip_reason;
        }
    }

    void start(const Shell& shell)
    {
        proc::TerminalOptions options;
        options.built_program = false;
        console.emplace(shell.argv,
                        std::vector<std::string>{"PATH=" + std::string(proc::bin_dir) + ":/usr/bin:/bin",
                                                 std::string("PS1=") + prompt, "TERM=dumb", "HOME=" + home.path(),
                                                 "TMPDIR=" + home.path()},
                        options);
        ASSERT_TRUE(terminal().expect(prompt));
        ASSERT_TRUE(terminal().stays_quiet(100ms));
        at_the_prompt = terminal().settings();
    }

    void run_to_the_pause(const std::string& command)
    {
        terminal().type(command);
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(terminal().expect_key_by_key_input());
    }

    // The shell tells a job's state when asked, once it has changed.
    ::testing::AssertionResult job_becomes(const std::string& state)
    {
        for (int asked = 0; asked < 40; ++asked) {
            terminal().type("jobs\n");
            if (terminal().expect(state, 250ms)) {
                return terminal().expect(prompt);
            }
        }
        return terminal().failure("the job never became " + state);
    }

    // bash may still count a job that has ended as stopped (below), and
    // then asks for a second exit.
    void leave()
    {
        terminal().type("exit\n");
        if (!terminal().ends_within(1s)) {
            terminal().type("exit\n");
        }
        EXPECT_TRUE(terminal().ends_within(5s));
    }
};

using ShellAndPause = std::tuple<Shell, Paused>;

std::string name_shell_and_pause(const ::testing::TestParamInfo<ShellAndPause>& tested)
{
    return std::string(std::get<0>(tested.param).name) + std::get<1>(tested.param).name;
}

class StoppedAtThePause : public InAShell, public ::testing::WithParamInterface<ShellAndPause> {};

TEST_P(StoppedAtThePause, GivesTheShellItsSettingsAndWaitsAgainAfterFgTwice)
{
    const auto& [shell, paused] = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(shell));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause(paused.command));

    // The second stop shows that the first left PAUSE ready for another.
    for (int stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        terminal().type("\x1a");
        ASSERT_TRUE(terminal().expect("Stopped"));
        if (stop == 1 && paused.command == pause_alone.command) {
            // Not every shell starts its notice on a line of its own.
            const std::string& screen = terminal().written();
            EXPECT_EQ(screen.substr(screen.find(message) + message.size(), 2), "\r\n");
        }
        ASSERT_TRUE(terminal().expect(prompt));
        // The shell may tell of the stop when the program has stopped and
        // before the pause it started has put the terminal back.
        EXPECT_TRUE(terminal().settings_become(at_the_prompt)) << "stopped with the terminal still changed";
        // A person does not type fg before PAUSE itself has stopped.
        ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));

        terminal().type("fg\n");
        ASSERT_TRUE(terminal().expect("fg\r\n"));
        ASSERT_TRUE(terminal().expect(paused.job));
        // Going on, it says again what it waits for, on a line of its own.
        ASSERT_TRUE(terminal().expect("\r\n" + message)) << "after fg the message did not come again";
        ASSERT_TRUE(terminal().expect_key_by_key_input()) << "after fg the pause no longer reads key by key";
        ASSERT_TRUE(terminal().stays_quiet(150ms));
    }

    const std::size_t before_key = terminal().written().size();
    terminal().type("q");
    ASSERT_TRUE(terminal().expect(prompt));
    EXPECT_EQ(terminal().written().find('q', before_key), std::string::npos) << "the key was echoed";
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));
    leave();
}

INSTANTIATE_TEST_SUITE_P(RealShells, StoppedAtThePause,
                         ::testing::Combine(::testing::Values(bash, dash),
                                            ::testing::Values(pause_alone, through_zylindervolumen,
                                                              with_four_descriptors)),
                         name_shell_and_pause);

struct Ending {
    const char* name;
    const char* keys; // typed, or nullptr to send SIGTERM to PAUSE
    friend void PrintTo(const Ending& tested, std::ostream* os) { *os << tested.name; }
};

class EndedAtThePause : public InAShell, public ::testing::WithParamInterface<std::tuple<Shell, Paused, Ending>> {};

TEST_P(EndedAtThePause, LeavesTheShellALineOfItsOwn)
{
    const auto& [shell, paused, ending] = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(shell));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause(paused.command));

    if (ending.keys != nullptr) {
        terminal().type(ending.keys);
    } else {
        proc::signal_named(terminal(), "PAUSE", SIGTERM);
    }
    ASSERT_TRUE(terminal().expect(prompt));
    const std::string& screen = terminal().written();
    const auto after_message = screen.rfind(message) + message.size();
    EXPECT_EQ(screen.substr(after_message, 2), "\r\n") << "the shell's next line stands on the message's line";
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));
    leave();
}

std::string name_ended(const ::testing::TestParamInfo<std::tuple<Shell, Paused, Ending>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + std::get<1>(tested.param).name +
           std::get<2>(tested.param).name;
}

INSTANTIATE_TEST_SUITE_P(Endings, EndedAtThePause,
                         ::testing::Combine(::testing::Values(bash, dash),
                                            ::testing::Values(pause_alone, through_zylindervolumen, through_kundendemo),
                                            ::testing::Values(Ending{"CtrlC", "\x03"}, Ending{"Sigterm", nullptr})),
                         name_ended);

// A limit: started on a terminal that is not its controlling terminal (in a
// session of its own, as by setsid), PAUSE cannot see the shell take the
// terminal back. Ctrl-C ends setsid, not PAUSE, which goes on reading the
// terminal, in the shell's line mode, and may take a key typed at the
// prompt; it ends when the terminal goes.
class InASessionOfItsOwn : public InAShell {
protected:
    // How many processes named PAUSE read this terminal, in any session.
    std::size_t pauses_reading_it()
    {
        const std::string terminal_name =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(terminal().pty().slave()));
        std::size_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code failed;
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "PAUSE" &&
                std::filesystem::read_symlink(entry.path() / "fd/0", failed) == terminal_name) {
                ++found;
            }
        }
        return found;
    }
};

TEST_F(InASessionOfItsOwn, GoesOnReadingAfterCtrlCUntilTheTerminalGoes)
{
    REQUIRE_INSTALLED(proc::have_program("/usr/bin/setsid"), "setsid (package util-linux)");
    ASSERT_NO_FATAL_FAILURE(start(bash));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause("setsid -w PAUSE\n"));
    terminal().type("\x03");
    ASSERT_TRUE(terminal().expect(prompt));
    EXPECT_TRUE(terminal().settings_become(at_the_prompt));
    ASSERT_TRUE(terminal().stays_quiet(200ms));
    EXPECT_EQ(pauses_reading_it(), 1U) << "PAUSE ended with setsid, which is not this limit";
    terminal().hang_up();
    EXPECT_TRUE(proc::wait_until([&] { return pauses_reading_it() == 0; }, 5s, [] {}))
        << "PAUSE went on after the terminal had gone";
}

// Under dash, which keeps no settings of its own for its jobs, the terminal
// stays without echo, reading key by key, while the left-over PAUSE lives;
// a key typed while dash itself does not read (a command runs) is PAUSE's,
// and then it puts the terminal back.
TEST_F(InASessionOfItsOwn, UnderDashLeavesTheTerminalWithoutEchoUntilItTakesAKey)
{
    REQUIRE_INSTALLED(proc::have_program("/usr/bin/setsid"), "setsid (package util-linux)");
    ASSERT_NO_FATAL_FAILURE(start(dash));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause("setsid -w PAUSE\n"));
    terminal().type("\x03");
    ASSERT_TRUE(terminal().expect(prompt));
    ASSERT_TRUE(terminal().stays_quiet(200ms));
    EXPECT_TRUE(proc::reads_key_by_key(terminal().settings())) << "the limit is gone: say so in the docs";
    EXPECT_EQ(pauses_reading_it(), 1U);
    terminal().type("sleep 1; echo slept\n");
    std::this_thread::sleep_for(300ms);
    terminal().type("x");
    EXPECT_TRUE(proc::wait_until([&] { return pauses_reading_it() == 0; }, 5s, [] {})) << "it did not take the key";
    EXPECT_TRUE(terminal().expect("slept"));
    ASSERT_TRUE(terminal().expect(prompt));
    EXPECT_TRUE(terminal().settings_become(at_the_prompt));
    leave();
}

// Two pauses as two jobs: the first stopped, the second waiting in the
// foreground; the first, continued in the background (as kill -CONT does,
// or bg), stops at the terminal again without touching it: the second still
// reads key by key, and its key ends it.
struct FirstStop {
    const char* name;
    const char* keys; // typed to stop the first, or nullptr to send it SIGSTOP
    friend void PrintTo(const FirstStop& tested, std::ostream* os) { *os << tested.name; }
};

class TwoPausesAsJobs : public InAShell, public ::testing::WithParamInterface<std::tuple<Shell, FirstStop>> {};

TEST_P(TwoPausesAsJobs, TheFirstContinuedInTheBackgroundLeavesTheSecondAlone)
{
    const auto& [shell, first_stop] = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(shell));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause("PAUSE\n"));
    if (first_stop.keys != nullptr) {
        terminal().type(first_stop.keys);
    } else {
        proc::signal_named(terminal(), "PAUSE", SIGSTOP);
    }
    ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
    ASSERT_TRUE(terminal().expect(prompt));
    ASSERT_TRUE(terminal().stays_quiet(100ms));
    // After a SIGSTOP, a shell that keeps no settings (dash) leaves the
    // first pause's on the terminal: the second finds them so.
    const termios before_the_second = terminal().settings();
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause("PAUSE\n"));
    ASSERT_TRUE(terminal().stays_quiet(100ms));

    const auto paused = proc::processes_named(terminal().leader(), "PAUSE");
    ASSERT_EQ(paused.size(), 2U);
    const auto first = paused[0].state == 'T' ? paused[0] : paused[1];
    ASSERT_EQ(first.state, 'T') << "the first pause is not the stopped one";
    ASSERT_TRUE(proc::signal_in_session(terminal().leader(), first.pid, SIGCONT));
    const auto stopped_again = [&] {
        for (const auto& found : proc::processes_named(terminal().leader(), "PAUSE")) {
            if (found.pid == first.pid) {
                return found.state == 'T';
            }
        }
        return false;
    };
    ASSERT_TRUE(terminal().wait_for(stopped_again, "the first pause did not stop at the terminal again", 5s));
    ASSERT_TRUE(terminal().stays_quiet(100ms));
    EXPECT_TRUE(proc::reads_key_by_key(terminal().settings())) << "the first pause put its settings over the second's";

    terminal().type("q");
    ASSERT_TRUE(terminal().expect(prompt)) << "the second pause's key did not end it";
    EXPECT_TRUE(terminal().settings_are(before_the_second, "those the second pause found"));
    terminal().type("kill -9 %1\n");
    ASSERT_TRUE(proc::ended(terminal(), "PAUSE"));
    leave();
}

std::string name_two_jobs(const ::testing::TestParamInfo<std::tuple<Shell, FirstStop>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + std::get<1>(tested.param).name;
}

INSTANTIATE_TEST_SUITE_P(RealShells, TwoPausesAsJobs,
                         ::testing::Combine(::testing::Values(bash, dash),
                                            ::testing::Values(FirstStop{"StoppedByCtrlZ", "\x1a"},
                                                              FirstStop{"StoppedBySigstop", nullptr})),
                         name_two_jobs);

class InTheBackground : public InAShell, public ::testing::WithParamInterface<Shell> {};

TEST_P(InTheBackground, EndsOnKillAndLeavesTheTerminalAlone)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    terminal().type("PAUSE &\n");
    ASSERT_TRUE(terminal().expect(message));
    ASSERT_TRUE(job_becomes("Stopped"));
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));

    // The shell's kill sends SIGCONT after SIGTERM to a stopped job. When
    // the two SIGCHLDs that this brings come close together, bash now and
    // then misses the second and goes on calling the job stopped: so what
    // shows that PAUSE ended is that it has gone.
    terminal().type("kill %1\n");
    ASSERT_TRUE(proc::ended(terminal(), "PAUSE")) << "PAUSE did not end on the shell's kill";
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));
    leave();
}

TEST_P(InTheBackground, StopsAgainAfterBgAndWaitsAfterFg)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause("PAUSE\n"));
    terminal().type("\x1a");
    ASSERT_TRUE(terminal().expect(prompt));

    terminal().type("bg\n");
    ASSERT_TRUE(terminal().expect(prompt));
    ASSERT_TRUE(job_becomes("Stopped"));
    EXPECT_TRUE(terminal().settings_are(at_the_prompt)) << "changed the terminal from the background";

    terminal().type("fg\n");
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("q");
    ASSERT_TRUE(terminal().expect(prompt));
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));
    leave();
}

INSTANTIATE_TEST_SUITE_P(RealShells, InTheBackground, ::testing::Values(bash), proc::ByName());

// Each shell as a person has it: interactive, with its own line editor where
// it has one, on a terminal such as tmux gives. What a job gets from the
// shell is what `stty -g` shows when the shell runs it.
struct EditingShell {
    const char* name;
    std::vector<std::string> argv;
    friend void PrintTo(const EditingShell& tested, std::ostream* os) { *os << tested.name; }
};

const EditingShell editing_shells[] = {
    {"Bash", {"/bin/bash", "--norc", "--noprofile", "-i"}},
    {"Dash", {"/bin/dash", "-i"}},
    {"BusyboxSh", {"/bin/busybox", "sh", "-i"}},
    {"Fish", {"/usr/bin/fish", "--no-config", "-i", "--init-command", "function fish_prompt; printf 'P> '; end"}},
    {"Zsh", {"/usr/bin/zsh", "-f", "-i"}},
    {"Mksh", {"/bin/mksh", "-i"}},
    {"Ksh93", {"/bin/ksh93", "-i"}},
};

class WithItsLineEditor : public InAShell, public ::testing::WithParamInterface<EditingShell> {
protected:
    int marks = 0;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InAShell::SetUp());
        if (IsSkipped()) {
            return;
        }
        if (proc::under_memcheck()) {
            GTEST_SKIP() << "the shell starts the commands itself, not under valgrind: memcheck adds nothing";
        }
        REQUIRE_INSTALLED(proc::have_program(GetParam().argv[0]), GetParam().argv[0]);
    }

    void start_editing()
    {
        const EditingShell& shell = GetParam();
        // mksh takes no PS1 from the environment of root: it reads this.
        home.write(".mkshrc", std::string("PS1='") + prompt + "'\n");
        proc::TerminalOptions options;
        options.built_program = false;
        console.emplace(shell.argv,
                        std::vector<std::string>{"PATH=" + std::string(proc::bin_dir) + ":/usr/bin:/bin",
                                                 std::string("PS1=") + prompt, "TERM=screen", "HOME=" + home.path(),
                                                 "TMPDIR=" + home.path()},
                        options);
        ASSERT_TRUE(terminal().expect(prompt));
        ASSERT_NO_FATAL_FAILURE(wait_for_the_shell());
    }

    // Waits until the shell has done all that was typed: it echoes a mark
    // whose echo as typed differs from its output.
    void wait_for_the_shell()
    {
        const std::string mark = "mark" + std::to_string(++marks);
        terminal().type("echo mark\"\"" + std::to_string(marks) + "\r");
        ASSERT_TRUE(terminal().expect(mark + "\r\n"));
    }

    void run(const std::string& command)
    {
        terminal().type(command + "\r");
        ASSERT_NO_FATAL_FAILURE(wait_for_the_shell());
    }

    // Waits until the shell itself counts the background job as stopped, as
    // a person who has read its notice does before typing fg: a job that
    // stopped only a moment ago may still count as running, and fg then
    // gives it the terminal without continuing it. `jobs` tells.
    void until_the_shell_sees_it_stopped()
    {
        for (int asked = 0; asked < 40; ++asked) {
            const std::size_t before = terminal().written().size();
            ASSERT_NO_FATAL_FAILURE(run("jobs"));
            const std::string told = terminal().written().substr(before);
            // bash, dash and busybox: "Stopped"; fish: "stopped"; zsh: "suspended".
            if (told.find("topped") != std::string::npos || told.find("suspended") != std::string::npos) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << terminal().failure("the shell never counted the job as stopped").message();
    }

    // The settings the shell gives a job, as `stty -g` writes them.
    std::string job_settings(const std::string& name)
    {
        run("stty -g >\"$HOME/" + name + "\"");
        return home.read(name);
    }

    // kundendemo up to its pause, the pause in the foreground and reading key
    // by key, then a key, and the shell done with the job.
    void take_the_key()
    {
        // The line editor read key by key too, until the shell took the line.
        ASSERT_TRUE(proc::running_in_foreground(terminal(), "PAUSE"));
        ASSERT_TRUE(terminal().expect_key_by_key_input()) << "after fg the pause does not read key by key";
        terminal().type("q");
        ASSERT_NO_FATAL_FAILURE(wait_for_the_shell());
    }
};

TEST_P(WithItsLineEditor, BackgroundJobsLeaveTheSettingsAsAForegroundJobDoes)
{
    ASSERT_NO_FATAL_FAILURE(start_editing());
    const std::string foreground = job_settings("foreground");
    ASSERT_FALSE(foreground.empty());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        terminal().type("kundendemo &\r");
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
        ASSERT_NO_FATAL_FAILURE(until_the_shell_sees_it_stopped());
        terminal().type("fg\r");
        ASSERT_NO_FATAL_FAILURE(take_the_key());
    }
    EXPECT_EQ(job_settings("after"), foreground);
    leave();
}

TEST_P(WithItsLineEditor, StoppedJobsLeaveTheSettingsAsAForegroundJobDoes)
{
    ASSERT_NO_FATAL_FAILURE(start_editing());
    const std::string foreground = job_settings("foreground");
    ASSERT_FALSE(foreground.empty());
    terminal().type("kundendemo\r");
    ASSERT_TRUE(terminal().expect(message));
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("\x1a");
    ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
    terminal().type("fg\r");
    ASSERT_NO_FATAL_FAILURE(take_the_key());
    EXPECT_EQ(job_settings("after"), foreground);
    leave();
}

INSTANTIATE_TEST_SUITE_P(RealShells, WithItsLineEditor, ::testing::ValuesIn(editing_shells), proc::ByName());

// `stty erase '^H'` typed at the shell's prompt while PAUSE is stopped,
// then fg and a key: what `stty -a` says afterwards.
class ErasedDuringTheStop : public WithItsLineEditor {
protected:
    void change_during_the_stop_then_fg()
    {
        ASSERT_NO_FATAL_FAILURE(start_editing());
        terminal().type("PAUSE\r");
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(terminal().expect_key_by_key_input());
        terminal().type("\x1a");
        ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
        ASSERT_NO_FATAL_FAILURE(run("stty erase '^H'"));
        terminal().type("fg\r");
        ASSERT_NO_FATAL_FAILURE(take_the_key());
        run("stty -a >\"$HOME/after\"");
    }
};

// The change is still set.
class ChangedDuringTheStop : public ErasedDuringTheStop {};

TEST_P(ChangedDuringTheStop, StaysAfterFgAndAKey)
{
    ASSERT_NO_FATAL_FAILURE(change_during_the_stop_then_fg());
    EXPECT_THAT(home.read("after"), ::testing::HasSubstr("erase = ^H;"));
    leave();
}

INSTANTIATE_TEST_SUITE_P(RealShells, ChangedDuringTheStop,
                         ::testing::Values(editing_shells[0], editing_shells[1], editing_shells[2], editing_shells[4],
                                           editing_shells[5]),
                         proc::ByName());

// ksh93 gives a job that goes on after a stop the settings it had before
// the stop: a change made at its prompt meanwhile does not last, with or
// without PAUSE, and PAUSE puts back what it finds after fg.
class UndoneByTheShell : public ErasedDuringTheStop {};

TEST_P(UndoneByTheShell, AfterFgAndAKeyAsWithAnyJob)
{
    ASSERT_NO_FATAL_FAILURE(change_during_the_stop_then_fg());
    const std::string after = home.read("after");
    EXPECT_THAT(after, ::testing::HasSubstr("erase = ")) << "stty -a wrote nothing";
    EXPECT_THAT(after, ::testing::Not(::testing::HasSubstr("erase = ^H;")));
    leave();
}

INSTANTIATE_TEST_SUITE_P(RealShells, UndoneByTheShell, ::testing::Values(editing_shells[6]), proc::ByName());

// The same with a stop that PAUSE cannot see (SIGSTOP): dash and busybox sh
// leave PAUSE's settings on the terminal meanwhile, so the change is typed
// blind; after fg and a key the terminal reads lines again, with echo and
// with the change. (fish puts its own settings back after every command,
// so that stty at its prompt does not last.)
class ChangedDuringASigstop : public WithItsLineEditor {};

TEST_P(ChangedDuringASigstop, StaysAndTheTerminalReadsLinesAgain)
{
    ASSERT_NO_FATAL_FAILURE(start_editing());
    terminal().type("PAUSE\r");
    ASSERT_TRUE(terminal().expect(message));
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    proc::signal_named(terminal(), "PAUSE", SIGSTOP);
    ASSERT_TRUE(proc::stopped(terminal(), "PAUSE"));
    ASSERT_NO_FATAL_FAILURE(run("stty erase '^H'"));
    terminal().type("fg\r");
    ASSERT_NO_FATAL_FAILURE(take_the_key());
    run("stty -a >\"$HOME/after\"");
    const std::string after = home.read("after");
    EXPECT_THAT(after, ::testing::HasSubstr("erase = ^H;"));
    EXPECT_THAT(after, ::testing::HasSubstr(" icanon "));
    EXPECT_THAT(after, ::testing::ContainsRegex("[ \n]echo "));
    leave();
}

INSTANTIATE_TEST_SUITE_P(RealShells, ChangedDuringASigstop,
                         ::testing::Values(editing_shells[0], editing_shells[1], editing_shells[2], editing_shells[4]),
                         proc::ByName());

} // namespace
