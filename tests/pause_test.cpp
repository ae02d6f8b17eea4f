// PAUSE, the pause that the programs call: on a terminal it waits for one
// key and leaves the terminal as it found it; elsewhere it never hangs.
#include "support/expected.hpp"
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;
using proc::Input;
using proc::Output;

const std::string& message = expected::pause_message;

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
    EXPECT_TRUE(outcome.exited(0)) << ::testing::PrintToString(outcome);
    EXPECT_EQ(outcome.out, GetParam().out == Output::pipe ? message : "");
    EXPECT_EQ(outcome.err, "");
}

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

const std::vector<std::string> utf8 = {"LANG=C.UTF-8"};
const std::vector<std::string> latin1 = {"LANG=de_DE.ISO-8859-1"};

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

// PAUSE, started by start() with the given environment and terminal options.
class PauseStarted : public OnATerminal {
protected:
    // Starts a fresh PAUSE and waits until it is ready for a key.
    void start(const proc::TerminalOptions& options = {}, const std::vector<std::string>& env = {})
    {
        console.emplace(std::vector<std::string>{proc::pause_command}, env, options);
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(terminal().expect_key_by_key_input());
        ASSERT_TRUE(terminal().stays_quiet(150ms));
        ASSERT_TRUE(terminal().running()) << "the pause did not wait";
    }

    // The key ended the pause, unechoed, with the line ended and the
    // terminal as before, and left `unread` for the next reader.
    void expect_key_taken(const std::string& unread)
    {
        ASSERT_TRUE(terminal().exits(0));
        EXPECT_EQ(terminal().screen(), message + "\r\n") << "the key was echoed, or the line was not ended";
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().unread_input(), unread) << "what follows the key belongs to the next reader";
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
    std::vector<std::string> env;
    std::vector<std::string> bursts; // typed one after another, a moment apart
    std::string more;                // typed in the same write as the last burst, right behind the key
    friend void PrintTo(const Key& tested, std::ostream* os) { *os << tested.name; }
};

class PauseKey : public PauseStarted, public ::testing::WithParamInterface<Key> {};

TEST_P(PauseKey, TakesTheKeyWholeAndLeavesWhatFollows)
{
    // A key in several bursts is taken whole only when its bursts come
    // within 0.1 s of each other. When this process was held up between two
    // bursts for most of that time, the attempt shows nothing: start afresh.
    constexpr auto longest_gap = 60ms;
    const auto& bursts = GetParam().bursts;
    for (int attempt = 1;; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(start({}, GetParam().env));
        auto gap = std::chrono::steady_clock::duration::zero();
        auto last = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            terminal().type(i + 1 < bursts.size() ? bursts[i] : bursts[i] + GetParam().more);
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, now - last);
            last = now;
            std::this_thread::sleep_for(20ms);
        }
        if (bursts.size() == 1 || gap < longest_gap || attempt == 10) {
            break;
        }
    }
    expect_key_taken(GetParam().more);
}

// Each row is a key that a looser or a stricter reading would get wrong:
// the byte behind it must stay unread, and nothing of the key may.
INSTANTIATE_TEST_SUITE_P(
    Keys, PauseKey,
    ::testing::Values(Key{"Letter", {}, {"x"}, "echo hi\n"}, Key{"Enter", {}, {"\r"}, "x"},
                      Key{"Space", {}, {" "}, "x"}, Key{"CtrlS", {}, {"\x13"}, "x"}, Key{"CtrlQ", {}, {"\x11"}, "x"},
                      Key{"CtrlD", {}, {"\x04"}, "x"}, Key{"CtrlV", {}, {"\x16"}, "x"},
                      Key{"ArrowUp", {}, {"\x1b[A"}, "ls\n"}, Key{"ArrowUpInTwoParts", {}, {"\x1b", "[A"}, "x"},
                      Key{"F1", {}, {"\x1bOP"}, "q"}, Key{"F5", {}, {"\x1b[15~"}, "\x1b[B"},
                      Key{"ShiftF1WithSingleShift", {}, {"\x1bO2P"}, "x"}, Key{"LinuxConsoleF1", {}, {"\x1b[[A"}, "x"},
                      Key{"RxvtShiftDelete", {}, {"\x1b[3$"}, "x"}, Key{"RxvtCtrlDelete", {}, {"\x1b[3^"}, "x"},
                      Key{"RxvtCtrlShiftDelete", {}, {"\x1b[3@"}, "x"}, Key{"Escape", {}, {"\x1b"}, ""},
                      Key{"AltX", {}, {"\x1bx"}, "y"}, Key{"AltArrowUp", {}, {"\x1b\x1b[A"}, "y"},
                      Key{"AltEscape", {}, {"\x1b\x1b"}, ""}, Key{"Umlaut", utf8, {"\xc3\xa4"}, "\xc3\xb6"},
                      Key{"Euro", utf8, {"\xe2\x82\xac"}, "e"}, Key{"Emoji", utf8, {"\xf0\x9f\x99\x82"}, "e"},
                      Key{"UmlautInTwoParts", utf8, {"\xc3", "\xa4"}, "x"},
                      Key{"AltUmlaut", utf8, {"\x1b\xc3\xa4"}, "x"}, Key{"LeadByteAloneIsOneKey", utf8, {"\xc3"}, ""},
                      Key{"OverlongLeadByteIsOneKey", utf8, {"\xc0"}, "\x80"},
                      Key{"UmlautInLatin1", latin1, {"\xe4"}, "x"}, Key{"UmlautInTheCLocale", {}, {"\xc3"}, "\xa4"},
                      Key{"UmlautInALocaleThatIsNotInstalled", {"LANG=xx_XX.UTF-8"}, {"\xc3\xa4"}, "x"}),
    proc::ByName());

TEST(PauseLocales, TheLatin1LocaleIsInstalled)
{
    // Without it the Latin-1 row above would run in the C locale and still pass.
    locale_t latin = ::newlocale(LC_CTYPE_MASK, "de_DE.ISO-8859-1", nullptr);
    ASSERT_NE(latin, nullptr) << "the locale de_DE.ISO-8859-1 is missing; tests/check generates it";
    ::freelocale(latin);
}

// Every key that Debian's terminfo database lists for a spread of terminals.
struct TerminfoKey {
    std::string where; // terminal:capability
    std::string bytes;
};

// The capability's value as terminfo(5) writes it, decoded.
std::string decode_terminfo(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const char next = text[++i];
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
            case 'E':
            case 'e':
                bytes += '\x1b';
                break;
            case 'n':
            case 'l':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case 's':
                bytes += ' ';
                break;
            default:
                if (next >= '0' && next <= '7') {
                    int value = 0;
                    std::size_t digits = 0;
                    for (--i; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++digits) {
                        value = value * 8 + (text[++i] - '0');
                    }
                    bytes += value == 0 ? '\x80' : static_cast<char>(value);
                } else {
                    bytes += next; // \^ \\ \, \:
                }
            }
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// Keys that need a mode turned on first, and the keys that are signals.
bool left_out(const std::string& capability, const std::string& bytes)
{
    return capability == "kmous" || capability == "kxIN" || capability == "kxOUT" || bytes == "\x03" ||
           bytes == "\x1c" || bytes == "\x1a" || bytes.empty();
}

std::vector<TerminfoKey> terminfo_keys(std::string& problems)
{
    std::vector<TerminfoKey> keys;
    std::set<std::string> seen;
    for (const std::string terminal : {"xterm", "linux", "rxvt", "screen", "tmux", "konsole", "putty", "st", "vte"}) {
        const auto listed = proc::tool({TEST_INFOCMP, "-1", "-x", terminal}, 10s);
        if (!listed.exited(0)) {
            problems += "infocmp " + terminal + ": " + listed.err;
            continue;
        }
        std::vector<std::pair<std::string, std::string>> found; // capability, decoded value
        std::istringstream lines(listed.out);
        for (std::string line; std::getline(lines, line);) {
            const auto start = line.find_first_not_of(" \t");
            const auto equals = line.find('=');
            if (start == std::string::npos || line[start] != 'k' || equals == std::string::npos || line.back() != ',') {
                continue;
            }
            found.emplace_back(line.substr(start, equals - start),
                               decode_terminfo(std::string_view(line).substr(equals + 1, line.size() - equals - 2)));
        }
        // ncurses decodes the same capabilities itself: our reading must agree.
        std::string names;
        std::string decoded;
        for (const auto& [capability, bytes] : found) {
            names += capability;
            names += '\n';
            decoded += bytes;
        }
        const auto by_ncurses = proc::tool({TEST_TPUT, "-T", terminal, "-S"}, 10s, {}, names);
        if (found.size() < 20 || by_ncurses.out != decoded) {
            problems += terminal + ": " + std::to_string(found.size()) + " keys, decoded differently from tput\n";
        }
        for (const auto& [capability, bytes] : found) {
            if (!left_out(capability, bytes) && seen.insert(bytes).second) {
                std::string where = terminal;
                where += ':';
                where += capability;
                keys.push_back({where, bytes});
            }
        }
    }
    return keys;
}

TEST(PauseTerminfoKeys, EveryKeyIsTakenWholeAndTheNextByteIsLeft)
{
    std::string problems;
    std::vector<TerminfoKey> keys = terminfo_keys(problems);
    ASSERT_EQ(problems, "");
    ASSERT_GT(keys.size(), 200U);
    if (!proc::memcheck_prefix().empty()) {
        // Under valgrind each start takes long: a sample shows the same faults.
        std::vector<TerminfoKey> sample;
        for (std::size_t i = 0; i < keys.size(); i += 25) {
            sample.push_back(keys[i]);
        }
        keys = sample;
    }

    // Each key needs a fresh PAUSE; a batch of them wait side by side.
    constexpr std::size_t side_by_side = 16;
    for (std::size_t first = 0; first < keys.size(); first += side_by_side) {
        const std::size_t end = std::min(keys.size(), first + side_by_side);
        std::vector<std::unique_ptr<proc::Terminal>> pauses;
        for (std::size_t i = first; i < end; ++i) {
            pauses.push_back(std::make_unique<proc::Terminal>(std::vector<std::string>{proc::pause_command}, utf8));
        }
        for (std::size_t i = first; i < end; ++i) {
            proc::Terminal& pause = *pauses[i - first];
            ASSERT_TRUE(pause.expect(message)) << keys[i].where;
            ASSERT_TRUE(pause.expect_key_by_key_input()) << keys[i].where;
            pause.type(keys[i].bytes + "z");
        }
        for (std::size_t i = first; i < end; ++i) {
            proc::Terminal& pause = *pauses[i - first];
            EXPECT_TRUE(pause.exits(0)) << keys[i].where;
            EXPECT_EQ(pause.unread_input(), "z") << keys[i].where << " was not taken whole, or more was taken";
            EXPECT_EQ(pause.screen(), message + "\r\n") << keys[i].where;
            EXPECT_TRUE(pause.settings_as_at_start()) << keys[i].where;
        }
    }
}

// A terminal that starts in uncommon settings: PAUSE still takes one key and
// puts every setting back.
struct Settings {
    const char* name;
    void (*adjust)(termios&);
    std::string key;
    std::string more;
    friend void PrintTo(const Settings& tested, std::ostream* os) { *os << tested.name; }
};

class PauseOnAnUncommonTerminal : public PauseStarted, public ::testing::WithParamInterface<Settings> {};

TEST_P(PauseOnAnUncommonTerminal, TakesOneKeyAndPutsTheSettingsBack)
{
    proc::TerminalOptions options;
    options.adjust = GetParam().adjust;
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type(GetParam().key + GetParam().more);
    expect_key_taken(GetParam().more);
}

void ignore_carriage_returns(termios& s)
{
    s.c_iflag |= IGNCR;
}

void keep_carriage_returns(termios& s)
{
    s.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
}

void no_signal_keys(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ISIG);
}

// A read that returns at once, with or without a byte.
void reads_return_at_once(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    s.c_cc[VMIN] = 0;
    s.c_cc[VTIME] = 0;
}

// A read that waits for five bytes.
void reads_wait_for_five_bytes(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    s.c_cc[VMIN] = 5;
    s.c_cc[VTIME] = 0;
}

INSTANTIATE_TEST_SUITE_P(Settings, PauseOnAnUncommonTerminal,
                         ::testing::Values(Settings{"IgnoresCarriageReturns", ignore_carriage_returns, "\r", "x"},
                                           Settings{"KeepsCarriageReturns", keep_carriage_returns, "\r", "x"},
                                           Settings{"NoSignalKeys", no_signal_keys, "\x03", "x"},
                                           Settings{"ReadsReturnAtOnce", reads_return_at_once, "x", "y"},
                                           Settings{"ReadsWaitForFiveBytes", reads_wait_for_five_bytes, "x", "y"}),
                         proc::ByName());

struct Interruption {
    const char* name;
    const char* keys; // typed, or nullptr to send the signal with kill
    int sig;
    friend void PrintTo(const Interruption& tested, std::ostream* os) { *os << tested.name; }
};

class PauseInterrupted : public PauseOnATerminal, public ::testing::WithParamInterface<Interruption> {};

TEST_P(PauseInterrupted, EndsBySignalWithTheLineEndedAndTheTerminalRestored)
{
    if (GetParam().sig == SIGRTMAX && (!proc::memcheck_prefix().empty() || proc::emulated())) {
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
    if (!proc::memcheck_prefix().empty() || proc::emulated()) {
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
class AsAJob : public PauseStarted {
protected:
    void SetUp() override
    {
        if (!proc::memcheck_prefix().empty()) {
            GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
        }
    }

    void start_in_the_background(bool ttou_blocked)
    {
        proc::TerminalOptions options;
        options.as_job = true;
        options.background = true;
        options.ttou_blocked = ttou_blocked;
        console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
        ASSERT_TRUE(terminal().expect(message));
    }

    // What a shell's kill does to a stopped job: SIGTERM, then SIGCONT. It
    // ends by SIGTERM with the terminal as before and nothing more written.
    void kill_the_stopped_job()
    {
        terminal().job_signal(SIGTERM);
        terminal().job_signal(SIGCONT);
        ASSERT_TRUE(terminal().killed_by(SIGTERM));
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().screen(), message) << "a line end from the background splits the shell's line";
    }
};

TEST_F(AsAJob, LeavesTheTerminalToAShellThatTookItBackBeforeTheStop)
{
    proc::TerminalOptions options;
    options.as_job = true;
    ASSERT_NO_FATAL_FAILURE(start(options));

    // As when the job's first process stopped before PAUSE handled its own
    // stop: the shell has the terminal, with its settings, before PAUSE stops.
    const termios shells = shell_settings(terminal().settings_at_start());
    terminal().job_shell_takes_terminal(shells);
    terminal().job_signal(SIGTSTP);
    ASSERT_TRUE(terminal().job_stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_are(shells, "the shell's")) << "PAUSE overwrote the shell's settings";

    terminal().set_settings(terminal().settings_at_start());
    terminal().job_to_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

TEST_F(AsAJob, InTheBackgroundWithSigttouBlockedChangesTheTerminalAsIfItWereIgnored)
{
    ASSERT_NO_FATAL_FAILURE(start_in_the_background(true));

    // It changes the terminal rather than stop at it, then waits for a key;
    // reading one from the background stops it.
    ASSERT_TRUE(terminal().expect_key_by_key_input()) << "stopped at the terminal although SIGTTOU was blocked";
    terminal().type("x");
    ASSERT_TRUE(terminal().job_stopped_by(SIGTTIN));
    EXPECT_TRUE(terminal().settings_as_at_start()) << "the terminal was not put back for the stop";
    kill_the_stopped_job();
}

TEST_F(AsAJob, InTheBackgroundStopsAtTheTerminalAndEndsByAKill)
{
    ASSERT_NO_FATAL_FAILURE(start_in_the_background(false));
    ASSERT_TRUE(terminal().job_stopped_by(SIGTTOU));
    EXPECT_TRUE(terminal().settings_as_at_start());

    // Continued, as by bg, it stops at the terminal again rather than take it.
    terminal().job_signal(SIGCONT);
    ASSERT_TRUE(terminal().job_stopped_by(SIGTTOU));
    kill_the_stopped_job();
}

TEST_F(PauseStarted, TakesAKeyOnATerminalThatIsNotItsControllingTerminal)
{
    proc::TerminalOptions options;
    options.controlling = false;
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("x");
    expect_key_taken("");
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
        proc::TerminalOptions options;
        options.built_program = false;
        console.emplace(shell.argv,
                        std::vector<std::string>{"PATH=" + std::string(proc::bin_dir) + ":/usr/bin:/bin",
                                                 std::string("PS1=") + prompt, "TERM=dumb", "HOME=/tmp"},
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
        return ::testing::AssertionFailure() << "the job never became " << state << ":\n" << terminal().screen();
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
            const std::string& screen = terminal().screen();
            EXPECT_EQ(screen.substr(screen.find(message) + message.size(), 2), "\r\n");
        }
        ASSERT_TRUE(terminal().expect(prompt));
        // The shell may tell of the stop when the program has stopped and
        // before the pause it started has put the terminal back.
        EXPECT_TRUE(terminal().settings_become(at_the_prompt)) << "stopped with the terminal still changed";
        // A person does not type fg before PAUSE itself has stopped.
        ASSERT_TRUE(terminal().stopped("PAUSE"));

        terminal().type("fg\n");
        ASSERT_TRUE(terminal().expect("fg\r\n"));
        ASSERT_TRUE(terminal().expect(paused.job));
        ASSERT_TRUE(terminal().expect("\r\n"));
        ASSERT_TRUE(terminal().expect_key_by_key_input()) << "after fg the pause no longer reads key by key";
        ASSERT_TRUE(terminal().stays_quiet(150ms));
    }

    const std::size_t before_key = terminal().screen().size();
    terminal().type("q");
    ASSERT_TRUE(terminal().expect(prompt));
    EXPECT_EQ(terminal().screen().find('q', before_key), std::string::npos) << "the key was echoed";
    EXPECT_TRUE(terminal().settings_are(at_the_prompt));
    leave();
}

INSTANTIATE_TEST_SUITE_P(JobControl, StoppedAtThePause,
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
        terminal().signal_named("PAUSE", SIGTERM);
    }
    ASSERT_TRUE(terminal().expect(prompt));
    const std::string& screen = terminal().screen();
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
    ASSERT_TRUE(terminal().ended("PAUSE")) << "PAUSE did not end on the shell's kill";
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
