// The build as a whole, installed into a fresh prefix: the commands run from
// there with their pause, and man finds their manual pages.
#include "support/expected.hpp"
#include "support/installed.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/programs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::tool;

// Runs the installed `program` with `input`, and `env`.
proc::Outcome answer(const std::string& program, const std::string& input, std::vector<std::string> env)
{
    proc::Command command;
    command.argv = {program};
    command.env = std::move(env);
    command.input = input;
    return proc::run(command);
}

// Installs the build into a fresh prefix.
class Installed : public ::testing::Test {
protected:
    proc::TempDir prefix;

    void SetUp() override
    {
        const auto installed = tool({TEST_CMAKE, "--install", TEST_BINARY_DIR, "--prefix", prefix.path()});
        ASSERT_THAT(installed, Exited(0));
    }
};

TEST_F(Installed, ProgramsRunFromThePrefixWithTheirPause)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string bin = prefix.file("bin");
    for (const char* name : {"zylindervolumen", "kundendemo", "PAUSE"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(bin + "/" + name)) << name << " is not installed";
    }
    const std::vector<std::string> env = {"PATH=" + bin + ":/usr/bin:/bin"};

    // With its input at the end the pause returns at once, after its message.
    const auto zylinder = answer(bin + "/zylindervolumen", "1\n1\n2\n3\n", env);
    EXPECT_EQ(zylinder.out, expected::zylindervolumen + expected::pause_message);
    EXPECT_THAT(zylinder, Exited(0));

    const auto kunde = answer(bin + "/kundendemo", "", env);
    EXPECT_EQ(kunde.out, expected::kundendemo + expected::pause_message);
    EXPECT_THAT(kunde, Exited(0));
}

TEST_F(Installed, ManualPagesRenderAndManFindsThem)
{
    // Each manual page is installed, renders without a warning from the
    // formatter, and man finds it on the MANPATH.
    REQUIRE_INSTALLED(proc::have_program(TEST_MAN), "man (package man-db)");
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"zylindervolumen", expected::radius_prompt(0).substr(1)},
        {"kundendemo", "ke.zeigeKundennummer() liefert:"},
        {"PAUSE", expected::pause_message}};
    for (const auto& [name, quoted] : pages) {
        const std::string page = prefix.file("share/man/man1/" + name + ".1");
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page << " is not installed";
        const auto rendered = tool({TEST_MAN, "--warnings", "-E", "UTF-8", "-l", page}, 60s, {"MANWIDTH=80"});
        EXPECT_THAT(rendered, Exited(0)) << name;
        EXPECT_EQ(rendered.err, "") << name << ": the formatter warns";
        EXPECT_NE(rendered.out.find(quoted), std::string::npos) << name << " does not quote its text:\n"
                                                                << rendered.out;

        const auto found = tool({TEST_MAN, name}, 60s, {"MANPATH=" + prefix.file("share/man"), "MANWIDTH=80"});
        EXPECT_THAT(found, Exited(0)) << name;
        EXPECT_NE(found.out.find(name + " - "), std::string::npos) << found.out;
    }
}

} // namespace
