// How a built program is started: under valgrind when the suite runs
// under memcheck (TEST_MEMCHECK set), with its time limits stretched
// tenfold, and under the emulator of a cross build.
#include "support/launch.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dlfcn.h>
#include <stdlib.h>

namespace {

using namespace std::chrono_literals;

class Launch : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("TEST_MEMCHECK"); }
};

TEST_F(Launch, WithoutMemcheckRunsTheProgramItself)
{
    ::unsetenv("TEST_MEMCHECK");
    EXPECT_FALSE(proc::under_memcheck());
    EXPECT_TRUE(proc::memcheck_prefix().empty());
    EXPECT_EQ(proc::scaled(100ms), 100ms);
    const auto argv = proc::launch({"/bin/program", "argument"});
    ASSERT_GE(argv.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(argv.end() - 2, argv.end()),
              (std::vector<std::string>{"/bin/program", "argument"}));
    EXPECT_EQ(argv.size() == 2, !proc::emulated()) << "only an emulator comes before the program";
}

TEST_F(Launch, UnderMemcheckRunsItUnderValgrindWithTimeToSpare)
{
    ASSERT_EQ(::setenv("TEST_MEMCHECK", "1", 1), 0);
    EXPECT_TRUE(proc::under_memcheck());
    EXPECT_EQ(proc::scaled(100ms), 1000ms);
    const auto prefix = proc::memcheck_prefix();
    ASSERT_FALSE(prefix.empty());
    EXPECT_EQ(prefix.front(), TEST_VALGRIND);
    EXPECT_THAT(prefix, ::testing::Contains("--error-exitcode=86"));
    EXPECT_THAT(prefix, ::testing::Contains("--leak-check=full"));
    const auto argv = proc::launch({"/bin/program"});
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + static_cast<long>(prefix.size())), prefix);
    EXPECT_EQ(argv.back(), "/bin/program");
}

TEST_F(Launch, AnEmptyMemcheckVariableIsNone)
{
    ASSERT_EQ(::setenv("TEST_MEMCHECK", "", 1), 0);
    EXPECT_FALSE(proc::under_memcheck());
}

// Whether the commands are built with the sanitizers is what the build
// made: the suites are linked with the same runtime, whose entry point is
// there or not.
TEST_F(Launch, KnowsWhetherTheCommandsAreSanitized)
{
    EXPECT_EQ(proc::sanitized, ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr);
}

// The suites' own code is built at -O0 and without the sanitizers'
// instrumentation in every configuration, a multi-config generator's
// Release included: their time goes to the programs they run, and a
// sanitizer's report names the command's line, not the harness's.
TEST(SuiteBuild, IsNeitherOptimisedNorInstrumented)
{
#ifdef __OPTIMIZE__
    ADD_FAILURE() << "this suite was compiled with optimisation: the test flags did not reach it";
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    ADD_FAILURE() << "this suite was compiled with a sanitizer's instrumentation";
#endif
#ifdef __has_feature
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    ADD_FAILURE() << "this suite was compiled with a sanitizer's instrumentation";
#endif
#endif
    SUCCEED();
}

} // namespace
