// PAUSE's key, signal and job-control rows whichever way it reads the key:
// from a descriptor of its own (the usual way), from the standard input it
// shares with the shell (where it can open none: a seam makes the opening
// fail), and with /proc hidden from it (it finds the terminal's name
// without). Each way takes the key whole, leaves what follows, ends the
// pause in time, ends by the signal keys, and goes on after a stop.
#include "support/harness.hpp"

// Past the front door: printable(), to show a seam's notes in a failure;
// the terminal's unread input, and whether it reads key by key.
#include "support/detail/settings_verdicts.hpp"
#include "support/detail/transcript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;
using Job = proc::TerminalOptions::Job;

const std::string& message = expected::pause_message;

// How PAUSE comes to read the key: from its own descriptor; from the
// standard input, where it can open no descriptor (a seam makes the
// opening fail) or find no terminal's name (/dev/pts hidden: a seam makes
// ttyname_r fail); or from its own, found without /proc.
enum class Way { own_descriptor, shared_input, no_terminal_name, without_proc };

bool on_the_shared_input(Way way)
{
    return way == Way::shared_input || way == Way::no_terminal_name;
}

// The seam that makes PAUSE read the shared input this way, if any.
std::vector<std::string> way_of_reading(Way way, std::vector<std::string> env = {})
{
    if (way == Way::shared_input) {
        return proc::with_seam(env, "PAUSE_SEAM_NO_TERMINAL_OPEN=1");
    }
    if (way == Way::no_terminal_name) {
        return proc::with_seam(env, "PAUSE_SEAM_NO_TTYNAME=1");
    }
    return env;
}

struct KeyInput {
    const char* name;
    Way way;
    friend void PrintTo(const KeyInput& tested, std::ostream* os) { *os << tested.name; }
};

// True when a process has a descriptor open beside its standard streams
// (valgrind keeps its own above 1000).
bool has_a_descriptor_of_its_own(pid_t pid)
{
    const std::filesystem::directory_iterator descriptors("/proc/" + std::to_string(pid) + "/fd");
    return std::any_of(begin(descriptors), end(descriptors), [](const std::filesystem::directory_entry& entry) {
        const int fd = std::stoi(entry.path().filename());
        return fd > 2 && fd < 1000;
    });
}

class OnItsOwnTerminal : public proc::OnATerminal {};

class PauseReadingTheKey : public proc::OnATerminal, public ::testing::WithParamInterface<KeyInput> {
protected:
    void SetUp() override
    {
        const Way way = GetParam().way;
        if (on_the_shared_input(way) && proc::emulated()) {
            GTEST_SKIP() << "the seam is preloaded into PAUSE, which runs under the emulator";
        }
        if (way == Way::without_proc) {
            if (proc::under_memcheck()) {
                GTEST_SKIP() << "valgrind needs /proc";
            }
            if (proc::sanitized) {
                GTEST_SKIP() << "AddressSanitizer needs /proc at the end of a program";
            }
            std::string why_not;
            if (!proc::can_hide_proc(why_not)) {
                GTEST_SKIP() << why_not;
            }
        }
    }

    // PAUSE started the way this row reads the key, and ready for it; where
    // the seam can be preloaded, it notes each descriptor that gives a byte.
    void start(Job job = Job::none, const std::vector<std::string>& more_seams = {})
    {
        proc::TerminalOptions options;
        options.job = job;
        options.hide_proc = GetParam().way == Way::without_proc;
        std::vector<std::string> env = {"LANG=C.UTF-8"};
        env.insert(env.end(), more_seams.begin(), more_seams.end());
        if (!proc::emulated()) {
            reads.write("reads", "");
            env = proc::with_seam(env, "PAUSE_SEAM_READS=" + reads.file("reads"));
        }
        if (GetParam().way == Way::shared_input) {
            env.push_back("PAUSE_SEAM_NO_TERMINAL_OPEN=1");
        } else if (GetParam().way == Way::no_terminal_name) {
            env.push_back("PAUSE_SEAM_NO_TTYNAME=1");
        }
        console.emplace(std::vector<std::string>{proc::pause_command}, env, options);
        ASSERT_TRUE(terminal().expect(message));
        ASSERT_TRUE(terminal().expect_key_by_key_input());
        ASSERT_TRUE(terminal().stays_quiet(100ms));
        if (!proc::emulated() && job == Job::none) {
            EXPECT_EQ(has_a_descriptor_of_its_own(terminal().leader()), !on_the_shared_input(GetParam().way))
                << "the seam did not take its descriptor, or it took none";
        }
    }

    void expect_ended_with(const std::string& unread)
    {
        EXPECT_EQ(terminal().written(), message + "\r\n");
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().unread_input(), unread);
    }

    // Every byte of the key came from the descriptor of this way: its own
    // (above the standard streams), or the standard input.
    void expect_read_from_its_descriptor()
    {
        if (proc::emulated()) {
            return;
        }
        std::istringstream lines(reads.read("reads"));
        std::size_t bytes = 0;
        for (std::string fd; std::getline(lines, fd); ++bytes) {
            if (on_the_shared_input(GetParam().way)) {
                EXPECT_EQ(fd, "0") << "a byte read from another descriptor than the standard input";
            } else {
                EXPECT_GT(std::stoi(fd), 2) << "a byte read from a standard stream, not from its own descriptor";
            }
        }
        EXPECT_GT(bytes, 0U) << "no byte was noted";
    }

    proc::TempDir reads;
};

// The settings a key needs, made from those the terminal had at the start:
// no lines, no echo, no Ctrl-V, Ctrl-S and Enter as keys. From its own
// descriptor a read waits for a byte and a signal key flushes what was
// typed, as it does for any program; reading the standard input it shares
// with the shell, a read waits a tenth of a second at most and a signal
// key leaves what was typed.
termios key_by_key_from(termios settings, Way way)
{
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IGNCR);
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (on_the_shared_input(way)) {
        settings.c_lflag |= NOFLSH;
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 1;
    }
    return settings;
}

TEST_P(PauseReadingTheKey, WaitsWithTheSettingsAKeyNeeds)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Under an emulator without TIOCGDEV, PAUSE reads its standard input.
    const Way way = proc::emulated() ? Way::shared_input : GetParam().way;
    EXPECT_TRUE(terminal().settings_are(key_by_key_from(terminal().settings_at_start(), way), "those a key needs"));
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    expect_ended_with("");
}

TEST_P(PauseReadingTheKey, TakesTheKeyWholeAndLeavesWhatFollows)
{
    ASSERT_NO_FATAL_FAILURE(start());
    terminal().type("\x1b[1;5Aq");
    ASSERT_TRUE(terminal().exits(0));
    expect_ended_with("q");
    expect_read_from_its_descriptor();
}

TEST_P(PauseReadingTheKey, TakesACharacterOfSeveralBytesWhole)
{
    ASSERT_NO_FATAL_FAILURE(start());
    terminal().type("\xc3\xa4q");
    ASSERT_TRUE(terminal().exits(0));
    expect_ended_with("q");
}

// Escape alone, and a sequence cut off: the rest does not come, and the
// pause ends a tenth of a second after the last byte; a later key stays.
TEST_P(PauseReadingTheKey, EndsAfterEscapeAloneAndLeavesALaterKey)
{
    for (const char* cut_off : {"\x1b", "\x1b[1"}) {
        SCOPED_TRACE(proc::printable(cut_off));
        ASSERT_NO_FATAL_FAILURE(start());
        const auto typed = std::chrono::steady_clock::now();
        terminal().type(cut_off);
        ASSERT_TRUE(terminal().exits(0, 500ms)) << "still waiting for the rest of the key";
        std::this_thread::sleep_until(typed + 600ms);
        terminal().type("x");
        expect_ended_with("x");
    }
}

TEST_P(PauseReadingTheKey, EndsByCtrlCAndByATerm)
{
    ASSERT_NO_FATAL_FAILURE(start());
    terminal().type("\x03");
    ASSERT_TRUE(terminal().killed_by(SIGINT));
    expect_ended_with("");

    ASSERT_NO_FATAL_FAILURE(start());
    terminal().signal(SIGTERM);
    ASSERT_TRUE(terminal().killed_by(SIGTERM));
    expect_ended_with("");
}

// Stopped by Ctrl-Z with the terminal put back and the line ended; after
// fg it says again what it waits for, and waits key by key.
TEST_P(PauseReadingTheKey, GoesOnAfterCtrlZAndFg)
{
    if (proc::under_memcheck()) {
        GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
    }
    ASSERT_NO_FATAL_FAILURE(start(Job::foreground));
    terminal().type("\x1a");
    ASSERT_TRUE(terminal().shell().stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_TRUE(terminal().expect("\r\n"));
    terminal().shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect(message)) << "after fg the message did not come again";
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_EQ(terminal().written(), message + "\r\n" + message + "\r\n");
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// A key and Ctrl-Z that come in one read (a paste, a slow link): the stop
// comes first, and while PAUSE is stopped the shell takes what was typed.
// After fg PAUSE waits anew: Ctrl-C ends it, as it ends any wait.
TEST_P(PauseReadingTheKey, EndsByCtrlCAfterAKeyWithCtrlZAndFg)
{
    if (proc::under_memcheck()) {
        GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
    }
    ASSERT_NO_FATAL_FAILURE(start(Job::foreground));
    terminal().type("x\x1a");
    ASSERT_TRUE(terminal().shell().stopped_by(SIGTSTP));
    terminal().unread_input(); // the shell reads its command line meanwhile
    terminal().shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect(message)) << "after fg the message did not come again";
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("\x03");
    EXPECT_TRUE(terminal().killed_by(SIGINT, 2s)) << "Ctrl-C did not end it after fg";
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// Escape, and Ctrl-Z within the tenth of a second that the rest of a key
// may take: the key begun before the stop is dropped, and after fg PAUSE
// says its message again and waits for a whole new key. The stop must
// come within that tenth once PAUSE has read the Escape; where the machine
// is too slow for that, the Escape alone ends the pause, and the row tries
// again.
TEST_P(PauseReadingTheKey, WaitsForAWholeKeyAfterEscapeCtrlZAndFg)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "the seam that tells when PAUSE read the Escape is preloaded into PAUSE, which runs under "
                        "valgrind or the emulator here";
    }
    bool stopped = false;
    for (int attempt = 0; attempt < 10 && !stopped; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(start(Job::foreground));
        terminal().type("\x1b");
        ASSERT_TRUE(proc::wait_until([&] { return !reads.read("reads").empty(); }, 2s,
                                     [] { std::this_thread::sleep_for(1ms); }))
            << "PAUSE did not read the Escape";
        terminal().shell().signal_job(SIGTSTP);
        stopped = terminal().shell().stopped_by(SIGTSTP, 2s);
    }
    ASSERT_TRUE(stopped) << "in ten tries the stop never came within the Escape's tenth of a second";
    terminal().shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect(message)) << "after fg the message did not come again";
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    ASSERT_TRUE(terminal().stays_quiet(300ms));
    ASSERT_TRUE(terminal().running()) << "the Escape from before the stop ended the pause";
    // After that Escape, [ would begin a longer key; after the stop it is a
    // key of its own, and the A stays unread.
    terminal().type("[A");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().unread_input(), "A") << "the key went on from the Escape before the stop";
}

// Another reader takes the byte that PAUSE's wait found, before PAUSE
// reads it (a seam holds the read back): its read finds nothing, from its
// own descriptor at once and from the shared input within a tenth of a
// second, and it waits anew for the next key.
TEST_P(PauseReadingTheKey, WaitsAgainWhenAnotherReaderTookTheByte)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "the seam that holds the read back is preloaded into PAUSE, which runs under valgrind or the "
                        "emulator here";
    }
    ASSERT_NO_FATAL_FAILURE(start(Job::none, {"PAUSE_SEAM_HOLD_READ=400:" + reads.file("held")}));
    terminal().type("x");
    ASSERT_TRUE(proc::wait_until([&] { return std::filesystem::exists(reads.file("held")); }, 2s,
                                 [] { std::this_thread::sleep_for(1ms); }))
        << "PAUSE's wait did not find the byte";
    EXPECT_EQ(terminal().unread_input(), "x") << "PAUSE read the byte before the other reader";
    ASSERT_TRUE(terminal().stays_quiet(700ms));
    ASSERT_TRUE(terminal().running()) << "a read that found nothing ended the pause";
    EXPECT_TRUE(proc::reads_key_by_key(terminal().settings()));
    terminal().type("y");
    ASSERT_TRUE(terminal().exits(0));
    expect_ended_with("");
}

// Started in the background it stops at the terminal, and after fg takes a key.
TEST_P(PauseReadingTheKey, StopsInTheBackgroundAndTakesAKeyAfterFg)
{
    if (proc::under_memcheck()) {
        GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
    }
    proc::TerminalOptions options;
    options.job = Job::background;
    options.hide_proc = GetParam().way == Way::without_proc;
    const std::vector<std::string> env = way_of_reading(GetParam().way);
    console.emplace(std::vector<std::string>{proc::pause_command}, env, options);
    ASSERT_TRUE(terminal().shell().stopped_by(SIGTTOU));
    EXPECT_TRUE(terminal().settings_as_at_start());
    terminal().shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// A key, and a signal key a few microseconds after it, which may flush the
// key that the wait has just found: PAUSE must not then wait in the read
// for a key that never comes, with the signal held back. Each of a batch of
// pauses gets the two a little further apart, over the span in which the
// flush can land between the wait and the read.
TEST_P(PauseReadingTheKey, EndsWhateverASignalKeyRightAfterTheKeyFlushed)
{
    const std::size_t pauses = proc::under_memcheck() ? 8 : 64;
    constexpr std::size_t side_by_side = 16;
    const std::vector<std::string> env = way_of_reading(GetParam().way);
    proc::TerminalOptions options;
    options.hide_proc = GetParam().way == Way::without_proc;
    for (std::size_t first = 0; first < pauses; first += side_by_side) {
        std::vector<std::unique_ptr<proc::Terminal>> batch;
        batch.reserve(side_by_side);
        for (std::size_t i = 0; i < side_by_side; ++i) {
            batch.push_back(
                std::make_unique<proc::Terminal>(std::vector<std::string>{proc::pause_command}, env, options));
        }
        for (auto& pause : batch) {
            ASSERT_TRUE(pause->expect(message));
            ASSERT_TRUE(pause->expect_key_by_key_input());
        }
        for (std::size_t i = 0; i < side_by_side; ++i) {
            const auto apart = std::chrono::microseconds(((first + i) * 157) % 160);
            batch[i]->type("x");
            const auto typed = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - typed < apart) {
            }
            batch[i]->type("\x03");
        }
        for (auto& pause : batch) {
            EXPECT_TRUE(pause->ends_within(1s)) << pause->failure("still waiting after the key and Ctrl-C").message();
            EXPECT_TRUE(pause->settings_as_at_start());
        }
    }
}

// With its standard output closed, the terminal it opens for the key
// takes the output's number, and is moved above the standard streams: it
// is still its own descriptor, read as such.
TEST_F(OnItsOwnTerminal, WithItsOutputClosedReadsTheKeyFromItsOwnDescriptor)
{
    proc::TerminalOptions options;
    options.output = proc::Output::closed;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    const Way way = proc::emulated() ? Way::shared_input : Way::own_descriptor;
    EXPECT_TRUE(terminal().settings_are(key_by_key_from(terminal().settings_at_start(), way), "those a key needs"));
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

// A signal that comes at the very end, once the key is taken and the
// terminal put back (a seam sends it as PAUSE closes its own descriptor,
// its last step): an ending one still ends PAUSE by itself; a stop does
// not stop a pause that is over.
TEST_F(OnItsOwnTerminal, EndsByAnEndingSignalThatComesAtTheVeryEnd)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "the seam is preloaded into PAUSE, which runs under valgrind or the emulator here";
    }
    for (const int sig : {SIGHUP, SIGTERM}) {
        const auto env = proc::with_seam({}, "PAUSE_SEAM_SIGNAL_AT_CLOSE=" + std::to_string(sig));
        console.emplace(std::vector<std::string>{proc::pause_command}, env);
        ASSERT_TRUE(terminal().expect_key_by_key_input());
        terminal().type("x");
        EXPECT_TRUE(terminal().killed_by(sig)) << "signal " << sig;
        EXPECT_TRUE(terminal().settings_as_at_start());
    }
}

TEST_F(OnItsOwnTerminal, ExitsThoughAStopComesAtTheVeryEnd)
{
    if (proc::under_memcheck() || proc::emulated()) {
        GTEST_SKIP() << "the seam is preloaded into PAUSE, which runs under valgrind or the emulator here";
    }
    proc::TerminalOptions options;
    options.job = Job::foreground;
    const auto env = proc::with_seam({}, "PAUSE_SEAM_SIGNAL_AT_CLOSE=" + std::to_string(SIGTSTP));
    console.emplace(std::vector<std::string>{proc::pause_command}, env, options);
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    EXPECT_TRUE(terminal().exits(0)) << "a stop at the very end stopped a pause that was over";
    EXPECT_TRUE(terminal().settings_as_at_start());
}

INSTANTIATE_TEST_SUITE_P(Ways, PauseReadingTheKey,
                         ::testing::Values(KeyInput{"OwnDescriptor", Way::own_descriptor},
                                           KeyInput{"SharedInput", Way::shared_input},
                                           KeyInput{"NoTerminalName", Way::no_terminal_name},
                                           KeyInput{"WithoutProc", Way::without_proc}),
                         proc::ByName());

} // namespace
