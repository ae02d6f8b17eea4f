// The terminal harness against real children on a real pty: what was typed
// and left unread, how the session's leader ended, whether the program
// reads key by key, what the screen shows, the hang-ups, the states of the
// session's processes, and the output pipe.
#include "support/detail/process_table.hpp"
#include "support/detail/pty.hpp"
#include "support/detail/settings_verdicts.hpp"
#include "support/detail/streams.hpp"
#include "support/machine.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/terminal.hpp"
#include "support/wait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
// stop as well. A short write counts as a failure: the keys must go in with one call.
void type(const proc::Pty& pty, const std::string& keys)
{
    ASSERT_EQ(::write(pty.master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// One row: what is typed, in which mode, and how much of it a read could take. The two differ in
// line mode, where a line not yet ended is held back: of `ls\nx` three bytes are waiting, yet
// `unread_input` must return all four.
struct Unread {
    const char* name;
    bool line_mode;
    std::string typed;
    std::size_t waiting; // what a read could take now
    friend void PrintTo(const Unread& tested, std::ostream* os) { *os << tested.name; }
};

class UnreadInput : public ::testing::TestWithParam<Unread> {};

TEST_P(UnreadInput, IsWhatWasTypedAndLeavesTheSettings)
{
    const proc::Pty pty;
    // The line mode rows keep the settings a new pty has. The others must turn lines and echo off
    // before anything is typed, so that each byte can be read at once.
    if (!GetParam().line_mode) {
        termios key_by_key = pty.settings();
        key_by_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        pty.set_settings(key_by_key);
    }
    // Taken after the switch to key by key, so the last check compares with the mode this row runs
    // in, not with that of a new pty.
    const termios before = pty.settings();
    ASSERT_NO_FATAL_FAILURE(type(pty, GetParam().typed));
    // The count comes first because `unread_input` takes the bytes out; the second count below
    // relies on just that and must be 0.
    EXPECT_EQ(pty.input_waiting(), GetParam().waiting) << "input_waiting";
    EXPECT_EQ(pty.unread_input(), GetParam().typed) << "unread_input";
    EXPECT_EQ(pty.input_waiting(), 0U) << "unread_input left bytes behind";
    EXPECT_TRUE(proc::settings_equal(pty.settings(), before)) << "unread_input did not put the settings back";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Typed, UnreadInput,
    ::testing::Values(
        Unread{"Nothing", false, "", 0},
        Unread{"OneByte", false, "x", 1},
        Unread{"Many", false, std::string(1000, 'q'), 1000},
        Unread{"NothingInLineMode", true, "", 0},
        Unread{"ALineNotEndedInLineMode", true, "echo hi", 0},
        Unread{"ALineAndMoreInLineMode", true, "ls\nx", 3},
        Unread{"ManyLinesInLineMode", true, std::string(200, '\n'), 200}),
    [](const ::testing::TestParamInfo<Unread>& tested) { return std::string(tested.param.name); });
// clang-format on

// A process's state as /proc/PID/stat has it, '-' where there is none.
char state_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    pid_t session = 0;
    proc::SessionProcess process{};
    // A process that is gone has no stat file, so `getline` fails and the answer is '-'. A line
    // that does not parse gives the same.
    return std::getline(stat, line) && proc::parse_stat_line(line, session, process) ? process.state : '-';
}

// Options for programs such as /bin/sh that are not built ones. The signals listed are ignored
// when the program starts.
proc::TerminalOptions not_built(std::vector<int> ignored = {})
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.ignored_signals = std::move(ignored);
    return options;
}

// A shell script as the session's leader.
proc::Terminal script(const std::string& text, std::vector<int> ignored = {})
{
    return proc::Terminal({"/bin/sh", "-c", text}, {"PATH=/usr/bin:/bin"}, not_built(std::move(ignored)));
}

TEST(TerminalExits, HoldsForTheExitCodeAndNoOther)
{
    // 0 and 255 are the ends of the range an exit status can have. Each check below starts a
    // script of its own, so no verdict depends on an earlier one having taken the status.
    for (const int code : {0, 3, 255}) {
        SCOPED_TRACE("exit " + std::to_string(code));
        {
            auto terminal = script("exit " + std::to_string(code));
            EXPECT_TRUE(terminal.exits(code)) << "Terminal::exits";
        }
        {
            auto terminal = script("exit " + std::to_string(code));
            // The wrong code is 0 wherever possible, and 1 for the script that does exit with 0.
            const auto other = terminal.exits(code == 0 ? 1 : 0);
            EXPECT_FALSE(other) << "Terminal::exits took another exit code";
            EXPECT_THAT(other.message(), HasSubstr("exited with code " + std::to_string(code)));
        }
        {
            auto terminal = script("exit " + std::to_string(code));
            EXPECT_FALSE(terminal.killed_by(SIGTERM)) << "Terminal::killed_by took an exit";
        }
    }
}

TEST(TerminalKilledBy, HoldsForTheSignalAndNoOther)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // `$$` is the shell itself, so the session's leader ends by the signal, not a child whose
        // death the shell would turn into an exit code.
        const std::string kill = "kill -" + std::to_string(sig) + " $$";
        SCOPED_TRACE(kill);
        {
            auto terminal = script(kill);
            EXPECT_TRUE(terminal.killed_by(sig)) << "Terminal::killed_by";
        }
        {
            auto terminal = script(kill);
            const auto other = terminal.killed_by(sig == SIGTERM ? SIGINT : SIGTERM);
            EXPECT_FALSE(other) << "Terminal::killed_by took another signal";
            EXPECT_THAT(other.message(), HasSubstr("ended by signal " + std::to_string(sig)));
        }
        {
            auto terminal = script(kill);
            EXPECT_FALSE(terminal.exits(0)) << "Terminal::exits took a signal";
        }
    }
}

TEST(TerminalExits, FailsWithinItsTimeWhileTheProgramRuns)
{
    // With `exec` the sleep takes the shell's place and is itself the session's leader, so there
    // is no second process to wait for or to end.
    auto terminal = script("exec sleep 10");
    const auto started = std::chrono::steady_clock::now();
    const auto result = terminal.exits(0, 200ms);
    EXPECT_FALSE(result) << "Terminal::exits held for a program that still runs";
    EXPECT_THAT(result.message(), HasSubstr("still running"));
    // The limit lies well above the 200 ms asked for, to allow for a slow machine, and well below
    // the 10 s of the sleep, so a wait for the program's end would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "Terminal::exits waited past its time";
    EXPECT_FALSE(terminal.killed_by(SIGTERM, 100ms)) << "Terminal::killed_by held for a program that still runs";
    EXPECT_TRUE(terminal.running());
}

// The `stty` words the program runs, what is asked about the signal keys, and the verdict
// expected. With `any`, `-isig` makes no difference; with `on`, the same words must fail.
struct Modes {
    const char* name;
    const char* stty;
    proc::SignalKeys signal_keys;
    bool key_by_key;
    friend void PrintTo(const Modes& tested, std::ostream* os) { *os << tested.name; }
};

class KeyByKeyCheck : public ::testing::TestWithParam<Modes> {};

TEST_P(KeyByKeyCheck, SeesWhatTheProgramSet)
{
    // `ready` is printed after `stty` has returned, so the settings are in place once it is seen.
    auto terminal = script(std::string("stty ") + GetParam().stty + "; echo ready; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready"));
    // The cast is needed because an AssertionResult turns into a bool only explicitly. It lets one
    // line check the rows that must hold and those that must fail.
    EXPECT_EQ(static_cast<bool>(terminal.expect_key_by_key_input(GetParam().signal_keys, 300ms)), GetParam().key_by_key)
        << "Terminal::expect_key_by_key_input after stty " << GetParam().stty;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Stty, KeyByKeyCheck,
    ::testing::Values(
        Modes{"NoLinesNoEcho", "-icanon -echo", proc::SignalKeys::any, true},
        Modes{"NoLinesAlone", "-icanon", proc::SignalKeys::any, false},
        Modes{"NoEchoAlone", "-echo", proc::SignalKeys::any, false},
        Modes{"NoSignalKeysAsked", "-icanon -echo -isig", proc::SignalKeys::any, true},
        Modes{"SignalKeysAskedAndOn", "-icanon -echo", proc::SignalKeys::on, true},
        Modes{"SignalKeysAskedAndOff", "-icanon -echo -isig", proc::SignalKeys::on, false}),
    [](const ::testing::TestParamInfo<Modes>& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(TerminalSettings, TellAChangeFromTheStart)
{
    auto changed = script("stty -echo; echo ready; exec sleep 10");
    ASSERT_TRUE(changed.expect("ready"));
    const auto result = changed.settings_as_at_start();
    EXPECT_FALSE(result) << "Terminal::settings_as_at_start missed stty -echo";
    EXPECT_THAT(result.message(), HasSubstr(" -echo"));

    auto unchanged = script("echo ready; exec sleep 10");
    ASSERT_TRUE(unchanged.expect("ready"));
    EXPECT_TRUE(unchanged.settings_as_at_start()) << "Terminal::settings_as_at_start";
}

TEST(TerminalSettings, BecomeWaitsForTheChange)
{
    // The pause puts the change after `ready`, so a single look at the settings would come too
    // early and only waiting can succeed.
    auto terminal = script("echo ready; sleep 0.2; stty -echo; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready"));
    termios wanted = terminal.settings_at_start();
    wanted.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    EXPECT_TRUE(terminal.settings_become(wanted)) << "Terminal::settings_become did not wait";
    // Echo is on in the settings at the start and off by now, and nothing turns it on again, so
    // this wait has to run out.
    EXPECT_FALSE(terminal.settings_become(terminal.settings_at_start(), 100ms))
        << "Terminal::settings_become held for settings that are not there";
}

TEST(TerminalScreen, ExpectFindsTheTextAndFailsWithinItsTime)
{
    auto terminal = script("echo hello world; exec sleep 10");
    EXPECT_TRUE(terminal.expect("world")) << "Terminal::expect";
    const auto started = std::chrono::steady_clock::now();
    const auto missing = terminal.expect("nowhere", 200ms);
    EXPECT_FALSE(missing) << "Terminal::expect found what never came";
    EXPECT_THAT(missing.message(), HasSubstr("timed out waiting for \"nowhere\""));
    EXPECT_THAT(missing.message(), HasSubstr("hello world")) << "the failure does not show the screen";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(TerminalScreen, StaysQuietSeesLateOutput)
{
    auto speaks = script("echo ready; sleep 0.1; echo late; exec sleep 10");
    // The line end is part of what is awaited: with `ready` alone, a `\r\n` that came a little
    // later could pass for the output looked for. The terminal makes `\r\n` of the `\n` that echo
    // writes.
    ASSERT_TRUE(speaks.expect("ready\r\n"));
    const auto result = speaks.stays_quiet(1s);
    EXPECT_FALSE(result) << "Terminal::stays_quiet missed the output";
    EXPECT_THAT(result.message(), HasSubstr("late"));

    auto silent = script("echo ready; exec sleep 10");
    ASSERT_TRUE(silent.expect("ready\r\n"));
    EXPECT_TRUE(silent.stays_quiet(200ms)) << "Terminal::stays_quiet";
}

// The program reads three bytes a moment after they were typed, and exits
// with the number it got; the hang-up, ignored, must come after the read.
TEST(TerminalHangUp, AfterTheReadWaitsUntilTheProgramHasRead)
{
    // Raw mode hands over the three bytes without a line end. The exit code carries the count: 3
    // if all were read, less if the hang-up cut the read short. SIGHUP has to be ignored, or it
    // could end the script before it exits.
    auto terminal = script("stty raw -echo; echo ready; sleep 0.3; n=$(head -c 3 | wc -c); exit $n", {SIGHUP});
    ASSERT_TRUE(terminal.expect("ready"));
    terminal.type("abc");
    EXPECT_TRUE(terminal.hang_up_after_read()) << "Terminal::hang_up_after_read";
    EXPECT_TRUE(terminal.exits(3)) << "the hang-up came before the program had read what was typed";
}

TEST(TerminalHangUp, AfterTheReadFailsWhileBytesStayUnread)
{
    // `bs=1 count=1` makes `dd` take exactly one byte of `abc`. The other two stay in the
    // terminal, as sleep reads nothing.
    auto terminal = script("stty raw -echo; echo ready; dd bs=1 count=1 of=/dev/null 2>/dev/null; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready"));
    terminal.type("abc");
    EXPECT_FALSE(terminal.hang_up_after_read(300ms)) << "Terminal::hang_up_after_read with two bytes unread";
}

// More than a terminal holds unread (its input and the pty's buffer,
// about 64 KiB on Linux) goes in as the program reads it, every byte.
TEST(TerminalTyping, MoreThanTheTerminalHoldsArrivesWhole)
{
    // About three times the 64 KiB named above, so the typing cannot be done before the program
    // starts to read.
    constexpr std::size_t size = 200'000;
    // `raw` also turns off the output processing; `opost` brings it back, so that lines end in
    // `\r\n` as awaited below. The sleep leaves time for the terminal to fill up before the first
    // read.
    auto terminal = script("stty raw -echo opost; echo ready; sleep 0.5; head -c " + std::to_string(size) +
                           " | cksum; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready\r\n"));
    std::string keys(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // 7 and 26 have no common factor, so all 26 letters come before the pattern repeats: a, h,
        // o, v, c and so on. Neighbours differ, so bytes that change places change the checksum.
        keys[i] = static_cast<char>('a' + ((i * 7) % 26));
    }
    terminal.type(keys);
    // The same tool gets the same bytes through its input instead of a terminal, so its line is
    // what the program must print.
    const proc::Outcome sum = proc::tool({"/bin/sh", "-c", "cksum"}, 10s, {}, keys);
    ASSERT_THAT(sum, proc::Exited(0));
    std::string expected = sum.out;
    // `cksum` ends its line with `\n`, which the terminal shows as `\r\n`.
    expected.replace(expected.find('\n'), 1, "\r\n");
    EXPECT_TRUE(terminal.expect(expected)) << "not every byte typed arrived";
}

// A program that reads nothing: typing gives up at its time limit, with a
// failure that shows the screen, rather than wait for ever.
TEST(TerminalTyping, FailsAtItsTimeLimitWhenTheProgramDoesNotRead)
{
    auto terminal = script("stty raw -echo opost; echo ready; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready\r\n"));
    ::testing::TestPartResultArray results;
    const auto started = std::chrono::steady_clock::now();
    {
        // Catches the failure that `type` is meant to report, which would otherwise fail this
        // test. The block must end before the checks below, or their own failures would be caught
        // in `results` too.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        terminal.type(std::string(200'000, 'x'), 300ms);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(results.size(), 1) << "Terminal::type passed although the program read nothing";
    EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr("did not fit into the terminal"));
    // The backslashes are doubled because the message shows the screen's control characters in
    // escaped form.
    EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr("ready\\r\\n")) << "the screen is not shown";
    EXPECT_GE(took, 300ms) << "Terminal::type gave up before its time limit";
    EXPECT_LT(took, 5s) << "Terminal::type went on long after its time limit";
}

TEST(TerminalHangUp, EndsTheProgramBySighup)
{
    // Unlike the scripts that ignore SIGHUP, this one leaves it at its default action, which ends
    // the program.
    auto terminal = script("echo ready; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready"));
    terminal.hang_up();
    EXPECT_TRUE(terminal.killed_by(SIGHUP)) << "Terminal::hang_up";
}

// What the program's standard input has of the terminal: its file status
// flags (O_NONBLOCK is 04000) and whether it is the session's terminal
// (tty_nr, the seventh field of /proc/PID/stat, is 0 for none).
const std::string tells_the_terminal = "echo $(( 0$(sed -n 's/^flags:\t//p' /proc/$$/fdinfo/0) & 04000 )); "
                                       "read -r stat </proc/$$/stat; set -- $stat; [ \"$7\" = 0 ] && echo none || echo "
                                       "controlling";

TEST(TerminalStart, IsTheSessionsControllingTerminalAndBlocking)
{
    proc::Terminal terminal({"/bin/sh", "-c", tells_the_terminal}, {"PATH=/usr/bin:/bin"}, not_built());
    // The output is compared only after the program has ended, when both lines have been written.
    ASSERT_TRUE(terminal.exits(0));
    EXPECT_EQ(terminal.written(), "0\r\ncontrolling\r\n");
}

TEST(TerminalStart, NonBlockingAsAsked)
{
    auto options = not_built();
    options.nonblocking = true;
    proc::Terminal terminal({"/bin/sh", "-c", tells_the_terminal}, {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.exits(0));
    // The shell prints in decimal: octal 04000 is 4 * 512 = 2048. The second line shows that the
    // flag does not cost the program its controlling terminal.
    EXPECT_EQ(terminal.written(), "2048\r\ncontrolling\r\n");
}

TEST(TerminalStart, NotTheControllingTerminalWhenAsked)
{
    auto options = not_built();
    options.controlling = false;
    proc::Terminal terminal({"/bin/sh", "-c", tells_the_terminal}, {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.exits(0));
    // Standard input is still the terminal here, with the flag off; only the session has none, so
    // tty_nr is 0.
    EXPECT_EQ(terminal.written(), "0\r\nnone\r\n");
}

// Sets the erase key to 0x08, which is Ctrl-H and which `stty -a` prints as `^H`.
void erase_is_backspace(termios& settings)
{
    settings.c_cc[VERASE] = 0x08;
}

TEST(TerminalStart, WithTheSettingsAdjustedBeforeTheProgram)
{
    auto options = not_built();
    options.adjust = erase_is_backspace;
    proc::Terminal terminal({"/bin/sh", "-c", "stty -a | grep -o ' erase = [^;]*'"}, {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.exits(0));
    EXPECT_EQ(terminal.written(), " erase = ^H\r\n");
    EXPECT_EQ(terminal.settings_at_start().c_cc[VERASE], 0x08) << "the settings at the start are the adjusted ones";
}

TEST(TerminalStart, WithItsOutputHeldUntilItGoesOn)
{
    auto options = not_built();
    options.output_held = true;
    proc::Terminal terminal({"/bin/sh", "-c", "echo written; exec sleep 10"}, {"PATH=/usr/bin:/bin"}, options);
    // The program runs and writes meanwhile; the text must show up only after `resume_output`
    // below.
    EXPECT_TRUE(terminal.stays_quiet(300ms)) << "written while the output was held";
    terminal.pty().resume_output();
    EXPECT_TRUE(terminal.expect("written\r\n"));
}

// The CPU time of the leader, and of what it waited for, once it has ended.
TEST(TerminalCpuTime, IsWhatTheProgramUsed)
{
    proc::Terminal waiting({"/bin/sh", "-c", "exec sleep 0.3"}, {"PATH=/usr/bin:/bin"}, not_built());
    ASSERT_TRUE(waiting.exits(0));
    // The sleep takes 300 ms by the clock, so a `cpu_time` that measured elapsed time would be far
    // over this limit.
    EXPECT_LT(waiting.cpu_time(), 50ms) << "a sleep used CPU time";
    // The loop uses only what the shell has built in, so the CPU time is spent by the leader
    // itself.
    proc::Terminal busy({"/bin/sh", "-c", "i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done"}, {"PATH=/usr/bin:/bin"},
                        not_built());
    ASSERT_TRUE(busy.exits(0));
    EXPECT_GT(busy.cpu_time(), 100ms) << "a busy loop used none";
}

// What the program leaves stopped in its own group goes with the terminal:
// nothing else would ever continue or end it.
TEST(TerminalEnd, TakesAJobLeftStoppedInTheSession)
{
    pid_t left = 0;
    {
        proc::Terminal terminal({"/bin/sh", "-c", "sleep 10 & kill -STOP $!; echo \"left $!.\"; exec sleep 10"},
                                {"PATH=/usr/bin:/bin"}, not_built());
        // The full stop comes right after the process number, so once it is seen all the digits
        // have arrived.
        ASSERT_TRUE(terminal.expect("."));
        // Skips the five characters of `left `; `stoi` then stops at the full stop, so `left 412.`
        // gives 412.
        left = std::stoi(terminal.written().substr(terminal.written().find("left ") + 5));
        // `kill` may return before the job has stopped, and the test means something only if the
        // job is stopped when the terminal goes.
        ASSERT_TRUE(
            proc::wait_until([&] { return state_of(left) == 'T'; }, 2s, [] { std::this_thread::sleep_for(10ms); }))
            << "the job did not stop";
    }
    // 'Z' counts as gone too: the job has ended, but its entry stays until its new parent has
    // waited for it.
    EXPECT_TRUE(proc::wait_until([&] { return state_of(left) == 'Z' || state_of(left) == '-'; }, 2s,
                                 [] { std::this_thread::sleep_for(10ms); }))
        << "the stopped job outlived its terminal, in state " << state_of(left);
}

// signal() reaches the leader, and feed() the input pipe that stays open.
TEST(TerminalSignal, ReachesTheLeader)
{
    proc::Terminal terminal({"/bin/sh", "-c", "echo started; exec sleep 10"}, {"PATH=/usr/bin:/bin"}, not_built());
    // Waits until the shell runs the script, so the signal meets the program and not a session
    // still being set up.
    ASSERT_TRUE(terminal.expect("started"));
    terminal.signal(SIGTERM);
    EXPECT_TRUE(terminal.killed_by(SIGTERM, 2s)) << "Terminal::signal sent nothing";
}

TEST(TerminalFeed, WritesToTheProgramsInput)
{
    auto options = not_built();
    options.input = proc::Input::bytes_held_open;
    proc::Terminal terminal({"/bin/sh", "-c", "read line; echo \"got $line\""}, {"PATH=/usr/bin:/bin"}, options);
    // The `\n` is needed, as `read` returns only at the end of a line while the pipe stays open.
    ASSERT_NO_THROW(terminal.feed("fed\n"));
    EXPECT_TRUE(terminal.expect("got fed", 2s)) << "Terminal::feed wrote nothing";
}

} // namespace
