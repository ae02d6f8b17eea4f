// PAUSE, the pause that the programs call: on a terminal it waits for one
// key and leaves the terminal as it found it; elsewhere it never hangs.
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <termios.h>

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
    command.argv = {"/bin/sh", "-c", "\"$@\"; exec cat", "sh"};
    const auto pause = proc::launch({proc::pause_command});
    command.argv.insert(command.argv.end(), pause.begin(), pause.end());
    command.input = "xyz";
    command.built_program = false;
    const auto outcome = proc::run(command);

    EXPECT_EQ(outcome.out, message + "yz");
    EXPECT_TRUE(outcome.exited(0));
}

// A program on a pseudo-terminal of its own, which the fixture's start() starts.
class OnATerminal : public ::testing::Test {
protected:
    std::optional<proc::Terminal> console;

    // The program that start() has started.
    proc::Terminal& terminal()
    {
        if (!console) {
            throw std::logic_error("no program started");
        }
        return *console;
    }
};

// PAUSE, started by start() with the given terminal options.
class PauseStarted : public OnATerminal {
protected:
    // Starts a fresh PAUSE and waits until it is ready for a key.
    void start(const proc::TerminalOptions& options = {})
    {
        console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(terminal().expect_key_by_key_input());
        ASSERT_TRUE(terminal().stays_quiet(150ms));
        ASSERT_TRUE(terminal().running()) << "the pause did not wait";
    }

    void expect_terminal_as_before()
    {
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().unread_input(), "") << "bytes left for the next reader";
    }
};

// PAUSE on a plain terminal, ready for a key when the test begins.
class PauseOnATerminal : public PauseStarted {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
};

TEST_F(PauseOnATerminal, WaitsWithoutEchoAndWithSignalKeys)
{
    const termios waiting = terminal().settings();
    EXPECT_EQ(waiting.c_lflag & ICANON, 0U);
    EXPECT_EQ(waiting.c_lflag & ECHO, 0U);
    EXPECT_NE(waiting.c_lflag & ISIG, 0U);
    EXPECT_EQ(waiting.c_iflag & IXON, 0U) << "Ctrl-S and Ctrl-Q would not reach the pause";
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
            terminal().type(burst);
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

    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().screen(), message + "\r\n") << "the key was echoed, or the line break is missing";
    expect_terminal_as_before();
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseKey,
                         ::testing::Values(Key{"Letter", {"x"}}, Key{"Enter", {"\r"}}, Key{"Space", {" "}},
                                           Key{"ArrowUp", {"\x1b[A"}}, Key{"ArrowUpInTwoParts", {"\x1b", "[A"}},
                                           Key{"F1", {"\x1bOP"}}, Key{"F5", {"\x1b[15~"}},
                                           Key{"Escape", {"\x1b"}}, Key{"Umlaut", {"\xc3\xa4"}},
                                           Key{"Euro", {"\xe2\x82\xac"}}, Key{"CtrlS", {"\x13"}},
                                           Key{"CtrlQ", {"\x11"}}, Key{"CtrlD", {"\x04"}}),
                         proc::ByName());

struct KeyAndMore {
    const char* name;
    std::string key;
    std::string more; // typed in the same write, right behind the key
    friend void PrintTo(const KeyAndMore& tested, std::ostream* os) { *os << tested.name; }
};

class PauseKeyAndMore : public PauseOnATerminal, public ::testing::WithParamInterface<KeyAndMore> {};

TEST_P(PauseKeyAndMore, TakesOneKeyAndLeavesWhatFollows)
{
    terminal().type(GetParam().key + GetParam().more);

    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().screen(), message + "\r\n");
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().unread_input(), GetParam().more) << "what follows the key belongs to the next reader";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PauseKeyAndMore,
    ::testing::Values(KeyAndMore{"LetterThenALine", "x", "echo hi\n"}, KeyAndMore{"EnterThenEnter", "\n", "\n"},
                      KeyAndMore{"ArrowUpThenALine", "\x1b[A", "ls\n"},
                      KeyAndMore{"F5ThenArrowDown", "\x1b[15~", "\x1b[B"},
                      KeyAndMore{"F1ThenALetter", "\x1bOP", "q"}, KeyAndMore{"AltXThenALetter", "\x1bx", "y"},
                      KeyAndMore{"AltArrowUpThenALetter", "\x1b\x1b[A", "y"},
                      KeyAndMore{"UmlautThenUmlaut", "\xc3\xa4", "\xc3\xb6"},
                      KeyAndMore{"EuroThenALetter", "\xe2\x82\xac", "e"},
                      KeyAndMore{"EmojiThenALetter", "\xf0\x9f\x99\x82", "e"}),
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
        terminal().type(GetParam().keys);
    } else {
        terminal().signal(GetParam().sig);
    }

    ASSERT_TRUE(terminal().killed_by(GetParam().sig));
    expect_terminal_as_before();
}

INSTANTIATE_TEST_SUITE_P(Signals, PauseInterrupted,
                         ::testing::Values(Interruption{"CtrlC", "\x03", SIGINT},
                                           Interruption{"CtrlBackslash", "\x1c", SIGQUIT},
                                           Interruption{"Sigterm", nullptr, SIGTERM},
                                           Interruption{"Sighup", nullptr, SIGHUP},
                                           Interruption{"Sigalrm", nullptr, SIGALRM},
                                           Interruption{"Sigusr1", nullptr, SIGUSR1},
                                           Interruption{"Sigusr2", nullptr, SIGUSR2},
                                           Interruption{"Sigvtalrm", nullptr, SIGVTALRM},
                                           Interruption{"Sigprof", nullptr, SIGPROF},
                                           Interruption{"Sigxcpu", nullptr, SIGXCPU},
                                           Interruption{"Sigxfsz", nullptr, SIGXFSZ}),
                         proc::ByName());

TEST_F(PauseStarted, KeepsASignalThatWasIgnoredAtTheStart)
{
    ASSERT_NO_FATAL_FAILURE(start({true, {SIGINT}, false}));
    terminal().type("\x03");
    ASSERT_TRUE(terminal().stays_quiet(300ms));
    ASSERT_TRUE(terminal().running()) << "Ctrl-C ended the pause although SIGINT was ignored";

    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    expect_terminal_as_before();
}

TEST_F(PauseStarted, WaitsOnANonBlockingTerminalAndKeepsItsFlags)
{
    ASSERT_NO_FATAL_FAILURE(start({true, {}, true}));
    ASSERT_NE(terminal().status_flags() & O_NONBLOCK, 0);

    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().screen(), message + "\r\n");
    EXPECT_NE(terminal().status_flags() & O_NONBLOCK, 0) << "the terminal's flags were changed";
    EXPECT_TRUE(terminal().settings_as_at_start());
}

TEST_F(PauseOnATerminal, EndsWhenTheTerminalHangsUp)
{
    terminal().hang_up();
    EXPECT_TRUE(terminal().ends_within(5s)) << "still waiting after the hang-up";
}


// PAUSE as a person meets it in an interactive shell with job control:
// stopped with Ctrl-Z, brought back with fg, or started in the background.
struct Shell {
    const char* name;
    std::vector<std::string> argv;
    friend void PrintTo(const Shell& tested, std::ostream* os) { *os << tested.name; }
};

struct Paused {
    const char* name;
    std::string command; // typed at the prompt, up to the pause
    std::string job;     // the name the shell gives the job
    friend void PrintTo(const Paused& tested, std::ostream* os) { *os << tested.name; }
};

const Shell bash{"Bash", {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"}};
// dash keeps no terminal settings of its own for a stopped job.
const Shell dash{"Dash", {"/bin/sh", "-i"}};

class InAShell : public OnATerminal {
protected:
    static constexpr const char* prompt = "P> ";

    termios at_the_prompt{};

    void SetUp() override
    {
        if (proc::emulated()) {
            GTEST_SKIP() << proc::emulated_skip_reason;
        }
    }

    void start(const Shell& shell)
    {
        console.emplace(shell.argv,
                        std::vector<std::string>{"PATH=" + std::string(proc::bin_dir) + ":/usr/bin:/bin",
                                                 std::string("PS1=") + prompt, "TERM=dumb", "HOME=/tmp"},
                        proc::TerminalOptions{false, {}, false});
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
        return ::testing::AssertionFailure() << "the job never became " << state << ":\n" << terminal().screen();
    }

    void leave()
    {
        terminal().type("exit\n");
        EXPECT_TRUE(terminal().ends_within(5s));
    }
};

class StoppedAtThePause : public InAShell, public ::testing::WithParamInterface<std::tuple<Shell, Paused>> {};

TEST_P(StoppedAtThePause, GivesTheShellItsSettingsAndWaitsAgainAfterFg)
{
    const auto& [shell, paused] = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(shell));
    ASSERT_NO_FATAL_FAILURE(run_to_the_pause(paused.command));

    terminal().type("\x1a");
    ASSERT_TRUE(terminal().expect("Stopped"));
    ASSERT_TRUE(terminal().expect(prompt));
    // The shell may tell of the stop when the program has stopped and
    // before the pause it started has put the terminal back.
    EXPECT_TRUE(terminal().settings_become(at_the_prompt)) << "stopped with the terminal still changed";
    // A person does not type fg before PAUSE itself has stopped.
    ASSERT_TRUE(terminal().stopped("PAUSE"));

    terminal().type("fg\n");
    ASSERT_TRUE(terminal().expect("fg\r\n" + paused.job + "\r\n"));
    ASSERT_TRUE(terminal().expect_key_by_key_input()) << "after fg the pause no longer reads key by key";
    ASSERT_TRUE(terminal().stays_quiet(150ms));

    const std::size_t before_key = terminal().screen().size();
    terminal().type("q");
    ASSERT_TRUE(terminal().expect(prompt));
    EXPECT_EQ(terminal().screen().find('q', before_key), std::string::npos) << "the key was echoed";
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));
    leave();
}

std::string name_stopped(const ::testing::TestParamInfo<std::tuple<Shell, Paused>>& tested)
{
    return std::string(std::get<0>(tested.param).name) + std::get<1>(tested.param).name;
}

INSTANTIATE_TEST_SUITE_P(JobControl, StoppedAtThePause,
                         ::testing::Combine(::testing::Values(bash, dash),
                                            ::testing::Values(Paused{"Pause", "PAUSE\n", "PAUSE"},
                                                              Paused{"Zylindervolumen", "zylindervolumen\n1 1 2 3\n",
                                                                     "zylindervolumen"})),
                         name_stopped);

class InTheBackground : public InAShell, public ::testing::WithParamInterface<Shell> {};

TEST_P(InTheBackground, EndsOnKillAndLeavesTheTerminalAlone)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    terminal().type("PAUSE &\n");
    ASSERT_TRUE(terminal().expect(message));
    ASSERT_TRUE(job_becomes("Stopped"));
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));

    // The shell's kill sends SIGCONT after SIGTERM to a stopped job.
    terminal().type("kill %1\n");
    ASSERT_TRUE(job_becomes("Terminated"));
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

INSTANTIATE_TEST_SUITE_P(JobControl, InTheBackground, ::testing::Values(bash), proc::ByName());

} // namespace
