// The built commands' paths, which a suite declared with COMMANDS is
// given: each names a program that runs, PAUSE's folder is where the
// programs find it, and the seams' library is there.
#include "support/commands.hpp"
#include "support/machine.hpp"
#include "support/matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(Commands, NameTheBuiltProgramsAndPauseFolder)
{
    for (const char* command : {proc::zylindervolumen, proc::kundendemo, proc::pause_command}) {
        EXPECT_EQ(::access(command, X_OK), 0) << command;
    }
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::path(proc::pause_command).filename(), "PAUSE");
    EXPECT_EQ(fs::path(proc::pause_command).parent_path(), fs::path(proc::bin_dir));
    EXPECT_TRUE(fs::is_regular_file(proc::pause_seams)) << proc::pause_seams;
}

// A shell given env_with_real_pause() finds the built PAUSE first.
TEST(Commands, APathWithTheRealPauseFindsItFirst)
{
    const std::vector<std::string> env = proc::env_with_real_pause();
    ASSERT_EQ(env.size(), 1U);
    const auto found = proc::tool({"/bin/sh", "-c", "command -v PAUSE"}, std::chrono::seconds(10), env);
    ASSERT_THAT(found, proc::Exited(0));
    EXPECT_EQ(found.out, std::string(proc::pause_command) + "\n");
}

} // namespace
