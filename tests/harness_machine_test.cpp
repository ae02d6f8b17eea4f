// What the tests find of this machine: a program that may run, a locale
// that the C library has (each against what the machine itself lists), and
// a tool run with a plain environment and a home of its own.
#include "support/machine.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

using namespace std::chrono_literals;
using proc::Exited;

TEST(HaveProgram, IsTrueOnlyForWhatMayRun)
{
    EXPECT_TRUE(proc::have_program("/bin/sh"));
    EXPECT_FALSE(proc::have_program(""));
    EXPECT_FALSE(proc::have_program("/no/such/program"));
    const proc::TempDir dir;
    dir.write("plain", "#!/bin/sh\n");
    dir.write("script", "#!/bin/sh\n", true);
    EXPECT_FALSE(proc::have_program(dir.file("plain"))) << "a file that may not run";
    EXPECT_TRUE(proc::have_program(dir.file("script")));
}

// `locale -a` is the oracle: every locale it lists is had, by its own name
// and by the name the tests use (UTF-8 spelled out), and none that it does
// not list. A fault here would make every locale test skip.
TEST(HaveLocale, IsWhatLocaleDashALists)
{
    const auto listed = proc::tool({"/usr/bin/locale", "-a"});
    ASSERT_THAT(listed, Exited(0));
    std::istringstream lines(listed.out);
    std::size_t checked = 0;
    for (std::string name; std::getline(lines, name);) {
        EXPECT_TRUE(proc::have_locale(name)) << name;
        const auto utf8 = name.find(".utf8");
        if (utf8 != std::string::npos) {
            EXPECT_TRUE(proc::have_locale(name.substr(0, utf8) + ".UTF-8")) << name;
        }
        ++checked;
    }
    EXPECT_GE(checked, 2U) << listed.out;
    EXPECT_TRUE(proc::have_locale("C.UTF-8")) << "Debian always has C.UTF-8";
    EXPECT_FALSE(proc::have_locale("xx_YY.UTF-8"));
    const bool german = listed.out.find("de_DE.utf8\n") != std::string::npos;
    EXPECT_EQ(proc::have_locale("de_DE.UTF-8"), german);
}

TEST(Tool, RunsWithAPlainEnvironmentAndAHomeOfItsOwn)
{
    const auto shown = proc::tool({"/usr/bin/env"});
    ASSERT_THAT(shown, Exited(0));
    std::istringstream lines(shown.out);
    std::vector<std::string> names;
    std::string home;
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line.substr(0, line.find('=')));
        if (line.rfind("HOME=", 0) == 0) {
            home = line.substr(5);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PATH", "HOME", "TMPDIR", "LC_ALL"})) << shown.out;
    EXPECT_THAT(shown.out, ::testing::HasSubstr("PATH=/usr/bin:/bin\n"));
    EXPECT_THAT(shown.out, ::testing::HasSubstr("TMPDIR=" + home + "\n"));
    EXPECT_THAT(shown.out, ::testing::HasSubstr("LC_ALL=C.UTF-8\n"));
    EXPECT_FALSE(home.empty());
    EXPECT_FALSE(std::filesystem::exists(home)) << "the tool's home is left behind";
}

TEST(Tool, TakesItsHomeWhileItRuns)
{
    const auto made = proc::tool({"/bin/sh", "-c", "[ -d \"$HOME\" ] && touch \"$HOME/made\" && ls \"$HOME\""});
    EXPECT_THAT(made, Exited(0));
    EXPECT_EQ(made.out, "made\n");
}

// A variable of `extra_env` takes the place of the plain one of its name,
// which is not there beside it, and a new one comes after the plain ones.
TEST(Tool, TakesAVariableInPlaceOfThePlainOneAndItsInput)
{
    const auto shown = proc::tool({"/usr/bin/env"}, 10s, {"LC_ALL=de_DE.UTF-8", "EXTRA=x"});
    ASSERT_THAT(shown, Exited(0));
    std::istringstream lines(shown.out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line.substr(0, line.find('=')));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PATH", "HOME", "TMPDIR", "LC_ALL", "EXTRA"})) << shown.out;
    EXPECT_THAT(shown.out, ::testing::HasSubstr("\nLC_ALL=de_DE.UTF-8\nEXTRA=x\n"));
    const auto typed = proc::tool({"/bin/cat"}, 10s, {}, "typed");
    ASSERT_THAT(typed, Exited(0));
    EXPECT_EQ(typed.out, "typed");
}

// REQUIRE_INSTALLED lets a test go on where what it needs is there, and
// ends it where it is not: a skip in the daily loop, a failure in the
// full run, naming what is missing either way.
TEST(RequireInstalled, GoesOnWhereItIsThereAndEndsTheTestWhereItIsNot)
{
    bool went_on = false;
    const auto needs = [&went_on](bool there) {
        went_on = false;
        REQUIRE_INSTALLED(there, "a tool");
        went_on = true;
    };
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        needs(true);
        EXPECT_TRUE(went_on) << "what is there ended the test";
        needs(false);
        EXPECT_FALSE(went_on) << "what is missing let the test go on";
    }
    ASSERT_EQ(results.size(), 1);
    const ::testing::TestPartResult& ended = results.GetTestPartResult(0);
    EXPECT_EQ(ended.type(),
              proc::missing_fails ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip);
    EXPECT_THAT(ended.message(), ::testing::HasSubstr("needs a tool, which is missing here"));
}

// Whether a missing tool fails the test is what the build was configured
// with: TEST_MISSING_FAILS in its cache, which the full run's presets set.
TEST(MissingFails, IsWhatTheBuildWasConfiguredWith)
{
    std::ifstream cache(std::string(TEST_BINARY_DIR) + "/CMakeCache.txt");
    ASSERT_TRUE(cache) << "no CMakeCache.txt in " << TEST_BINARY_DIR;
    const std::string entry = "TEST_MISSING_FAILS:BOOL=";
    std::string value;
    for (std::string line; std::getline(cache, line);) {
        if (line.rfind(entry, 0) == 0) {
            value = line.substr(entry.size());
        }
    }
    ASSERT_FALSE(value.empty()) << "the cache has no " << entry;
    const bool on = value == "ON" || value == "TRUE" || value == "1" || value == "YES";
    EXPECT_EQ(proc::missing_fails, on) << entry << value;
}

// A tool never runs under valgrind: its time limit is its own.
TEST(Tool, KeepsItsTimeLimitUnderMemcheck)
{
    ASSERT_EQ(::setenv("TEST_MEMCHECK", "1", 1), 0);
    const auto outcome = proc::tool({"/bin/sleep", "2"}, 100ms);
    ::unsetenv("TEST_MEMCHECK");
    EXPECT_THAT(outcome, proc::TimedOut());
    EXPECT_LT(outcome.took, 1s);
}

} // namespace
