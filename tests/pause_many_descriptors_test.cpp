// PAUSE among more descriptors than select can watch.
#include "support/harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include <sys/resource.h>

namespace {

// A program that leaves more than a thousand descriptors open when it
// calls system("PAUSE"): PAUSE's own descriptor would lie above FD_SETSIZE
// (1024), where select's sets end. Built as a hardened build builds it,
// whose FD_SET checks its bounds, PAUSE takes its key and ends with 0:
// where it waits by ppoll it watches its own descriptor all the same;
// where it waits by pselect it reads the standard input instead.
struct Build {
    const char* name;
    const char* program;
    bool own_descriptor; // at 1103, the first number free
};

void PrintTo(const Build& build, std::ostream* os)
{
    *os << build.name;
}

class PauseAmongManyDescriptors : public ::testing::TestWithParam<Build> {};

TEST_P(PauseAmongManyDescriptors, TakesTheKeyAboveFdSetsize)
{
    if (proc::under_memcheck()) {
        GTEST_SKIP() << "valgrind needs descriptors of its own";
    }
    REQUIRE_INSTALLED(proc::have_program("/bin/bash"), "bash");
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2048) {
        GTEST_SKIP() << "needs a hard limit on open files of 2048 at least, and this one is " << limit.rlim_max;
    }
    const Build& build = GetParam();
    proc::TerminalOptions options;
    options.built_program = false;
    proc::Terminal terminal({"/bin/bash", "-c",
                             "ulimit -n 2048 && for ((fd = 3; fd < 1103; ++fd)); do eval \"exec $fd</dev/null\"; "
                             "done && exec \"$0\"",
                             build.program},
                            {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.expect(expected::pause_message));
    ASSERT_TRUE(terminal.expect_key_by_key_input());
    ASSERT_TRUE(terminal.stays_quiet(std::chrono::milliseconds(200)));
    ASSERT_TRUE(terminal.running());
    std::error_code no_link;
    const auto own = std::filesystem::read_symlink("/proc/" + std::to_string(terminal.leader()) + "/fd/1103", no_link);
    EXPECT_EQ(own.string().rfind("/dev/pts/", 0) == 0, build.own_descriptor) << "at 1103: " << own.string();
    terminal.type("x");
    EXPECT_TRUE(terminal.exits(0));
    EXPECT_TRUE(terminal.settings_as_at_start());
}

INSTANTIATE_TEST_SUITE_P(Builds, PauseAmongManyDescriptors,
                         ::testing::Values(Build{"Ppoll", TEST_PAUSE_FORTIFIED, true},
                                           Build{"Pselect", TEST_PAUSE_PSELECT_FORTIFIED, false}),
                         proc::ByName());

} // namespace
