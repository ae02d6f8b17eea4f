// The fixture of PAUSE's terminal tests: start() returns only once the
// program has shown the message, reads key by key, has said nothing more
// and still waits; expect_key_taken() fails each way a pause can end
// wrongly; the seams reach PAUSE; and no test uses a program not started.
#include "support/by_name.hpp"
#include "support/commands.hpp"
#include "support/expected.hpp"
#include "support/pause_fixture.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <termios.h>

namespace {

// A stand-in for PAUSE, as a shell script: `before` and `after` around
// the key it reads, one byte, in the settings `stty` is given.
std::vector<std::string> stand_in(const std::string& script)
{
    return {"/bin/sh", "-c", "message='" + expected::pause_message + "'; saved=$(stty -g); " + script};
}

const std::string key_by_key = "stty -icanon -echo min 1 time 0; ";

// The parts of a test that the fixture's checks report, caught rather than
// failing this test: how many there were, and the first one's message.
class Caught {
public:
    Caught() : reporter_(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results_) {}
    int failures() const
    {
        int count = 0;
        for (int i = 0; i < results_.size(); ++i) {
            count += results_.GetTestPartResult(i).failed() ? 1 : 0;
        }
        return count;
    }
    std::string first() const { return results_.size() > 0 ? results_.GetTestPartResult(0).message() : ""; }

private:
    ::testing::TestPartResultArray results_;
    ::testing::ScopedFakeTestPartResultReporter reporter_;
};

struct Start {
    const char* name;
    std::string script; // empty: PAUSE itself
    bool ready;         // start() passes, and the program is ready for a key when it returns
    friend void PrintTo(const Start& tested, std::ostream* os) { *os << tested.name; }
};

class PauseFixtureStart : public proc::PauseStarted, public ::testing::WithParamInterface<Start> {};

TEST_P(PauseFixtureStart, ReturnsOnlyOnceTheProgramIsReadyForAKey)
{
    proc::TerminalOptions options;
    if (!GetParam().script.empty()) {
        pause_argv = stand_in(GetParam().script);
        options.built_program = false;
    }
    int failures = 0;
    std::string first;
    {
        const Caught caught;
        start(options);
        failures = caught.failures();
        first = caught.first();
    }
    if (!GetParam().ready) {
        EXPECT_GT(failures, 0) << "start() passed a program that was not ready";
        return;
    }
    ASSERT_EQ(failures, 0) << first;
    // Checked at once, as the test that called start() would go on.
    const termios now = terminal().settings();
    EXPECT_EQ(terminal().written(), expected::pause_message) << "start() returned before the message";
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0U) << "start() returned before the program read key by key";
    EXPECT_TRUE(terminal().running());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Programs, PauseFixtureStart, ::testing::Values(
    Start{"Pause", "", true},
    Start{"KeyByKeyLate", "printf %s \"$message\"; sleep 1; " + key_by_key + "exec sleep 10", true},
    Start{"MessageLate", key_by_key + "sleep 1; printf %s \"$message\"; exec sleep 10", true},
    Start{"SaysMore", key_by_key + "printf %s \"$message\"; sleep 0.05; printf more; exec sleep 10", false},
    Start{"EndsAtOnce", key_by_key + "printf %s \"$message\"; exit 0", false}),
    proc::ByName());
// clang-format on

struct Ending {
    const char* name;
    std::string script; // empty: PAUSE itself
    bool right;         // expect_key_taken("z") passes
    friend void PrintTo(const Ending& tested, std::ostream* os) { *os << tested.name; }
};

class PauseFixtureKey : public proc::PauseStarted, public ::testing::WithParamInterface<Ending> {};

TEST_P(PauseFixtureKey, TakesOnlyAPauseThatEndedRight)
{
    proc::TerminalOptions options;
    if (!GetParam().script.empty()) {
        pause_argv = stand_in(key_by_key + "printf %s \"$message\"; " + GetParam().script);
        options.built_program = false;
    }
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type("kz");
    int failures = 0;
    std::string first;
    {
        const Caught caught;
        expect_key_taken("z");
        failures = caught.failures();
        first = caught.first();
    }
    if (GetParam().right) {
        EXPECT_EQ(failures, 0) << first;
    } else {
        EXPECT_GT(failures, 0) << "expect_key_taken() passed a pause that ended wrongly";
    }
}

const std::string takes_one = "dd bs=1 count=1 2>/dev/null >/dev/null; ";
const std::string restores = "stty \"$saved\"; printf '\\n'; ";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Endings, PauseFixtureKey, ::testing::Values(
    Ending{"Pause", "", true},
    Ending{"StandIn", takes_one + restores + "exit 0", true},
    Ending{"FailingStatus", takes_one + restores + "exit 1", false},
    Ending{"KeyEchoed", "dd bs=1 count=1 2>/dev/null; " + restores + "exit 0", false},
    Ending{"LineNotEnded", takes_one + "stty \"$saved\"; exit 0", false},
    Ending{"SettingsLeft", takes_one + "printf '\\n'; exit 0", false},
    Ending{"TwoBytesTaken", "dd bs=1 count=2 2>/dev/null >/dev/null; " + restores + "exit 0", false}),
    proc::ByName());
// clang-format on

TEST(PauseFixture, HasNoProgramBeforeOneIsStarted)
{
    class Unstarted : public proc::OnATerminal {
    public:
        void TestBody() override {}
        bool refuses()
        {
            try {
                terminal();
            } catch (const std::logic_error&) {
                return true;
            }
            return false;
        }
    };
    Unstarted unstarted;
    EXPECT_TRUE(unstarted.refuses());
}

// The seams: the library preloaded, the sanitizer told, the seam asked
// for, after what the test gave.
TEST(PauseFixture, WithSeamPreloadsTheLibraryAndAsksForTheSeam)
{
    const auto env = proc::with_seam({"LANG=C.UTF-8"}, "PAUSE_SEAM_READS=/x");
    EXPECT_EQ(env, (std::vector<std::string>{"LANG=C.UTF-8", std::string("LD_PRELOAD=") + proc::pause_seams,
                                             "ASAN_OPTIONS=verify_asan_link_order=0", "PAUSE_SEAM_READS=/x"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(proc::pause_seams)) << proc::pause_seams;
}

} // namespace
