// The build as a whole, installed into a fresh prefix: the commands run from
// there with their pause, and man finds their manual pages.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::tool;
using ::testing::AnyOf;
using ::testing::HasSubstr;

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

// The manual pages of the three commands, English and German, with a text
// that each quotes.
const std::vector<std::pair<std::string, std::string>> pages = {
    {"zylindervolumen", expected::radius_prompt(0).substr(1)},
    {"kundendemo", texts::heading},
    {"PAUSE", expected::pause_message}};

TEST_F(Installed, ManualPagesRenderAndManFindsThem)
{
    // Each manual page is installed, in English and in German, renders
    // without a warning from the formatter, and man finds it on the MANPATH.
    REQUIRE_INSTALLED(proc::have_program(TEST_MAN), "man (package man-db)");
    for (const auto& [name, quoted] : pages) {
        for (const auto& [folder, description] : {std::pair{"man1", "DESCRIPTION"}, {"de/man1", "BESCHREIBUNG"}}) {
            const std::string page = prefix.file("share/man/" + std::string(folder) + "/" + name + ".1");
            ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page << " is not installed";
            const auto rendered = tool({TEST_MAN, "--warnings", "-E", "UTF-8", "-l", page}, 60s, {"MANWIDTH=80"});
            EXPECT_THAT(rendered, Exited(0)) << page;
            EXPECT_EQ(rendered.err, "") << page << ": the formatter warns";
            EXPECT_THAT(rendered.out, HasSubstr(quoted)) << page << " does not quote its text";
            EXPECT_THAT(rendered.out, HasSubstr(description)) << page;
        }
        const auto found = tool({TEST_MAN, name}, 60s, {"MANPATH=" + prefix.file("share/man"), "MANWIDTH=80"});
        EXPECT_THAT(found, Exited(0)) << name;
        EXPECT_THAT(found.out, AnyOf(HasSubstr(name + " - "), HasSubstr(name + ", "))) << name;
    }
    // The lower-case name finds PAUSE's page.
    const auto pause = tool({TEST_MAN, "pause"}, 60s, {"MANPATH=" + prefix.file("share/man"), "MANWIDTH=80"});
    EXPECT_THAT(pause, Exited(0));
    EXPECT_THAT(pause.out, HasSubstr("PAUSE, pause - wait for a key press"));
}

TEST_F(Installed, ManShowsTheGermanPagesInAGermanLocale)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_MAN), "man (package man-db)");
    REQUIRE_INSTALLED(proc::have_locale("de_DE.UTF-8"), "the locale de_DE.UTF-8");
    for (const auto& [name, description] : {std::pair{"zylindervolumen", "fragt nach zwei Zylindern"},
                                            {"kundendemo", "zeigt Kundennummern"},
                                            {"PAUSE", "wartet auf einen Tastendruck"},
                                            {"pause", "wartet auf einen Tastendruck"}}) {
        const auto found =
            tool({TEST_MAN, name}, 60s,
                 {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "MANPATH=" + prefix.file("share/man"), "MANWIDTH=80"});
        EXPECT_THAT(found, Exited(0)) << name;
        EXPECT_THAT(found.out, HasSubstr("BEZEICHNUNG")) << name;
        EXPECT_THAT(found.out, HasSubstr(description)) << name;
    }
}

// English hyphenation patterns split German words wrongly ("ignori-ert"):
// the German pages are not hyphenated at all, even when narrow.
TEST(ManualPages, GermanPagesAreNotHyphenated)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_MAN), "man (package man-db)");
    for (const auto& [name, quoted] : pages) {
        const std::string page = TEST_SOURCE_DIR "/man/de/" + name + ".1";
        const auto rendered = tool({TEST_MAN, "-E", "UTF-8", "-l", page}, 60s, {"MANWIDTH=40"});
        EXPECT_THAT(rendered, Exited(0)) << page;
        EXPECT_THAT(rendered.out, ::testing::Not(HasSubstr("\xe2\x80\x90"))) << page << " is hyphenated";
    }
}

// A learner's own program that ends in system("pause"), compiled alone:
// with the prefix's bin/ on the PATH it pauses as system("PAUSE") does.
TEST_F(Installed, APauseCalledInLowerCaseWaitsForAKey)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "g++");
    EXPECT_TRUE(std::filesystem::is_symlink(prefix.file("bin/pause")));
    const proc::TempDir dir;
    dir.write("own.cpp", "#include <cstdlib>\nint main()\n{\n    return std::system(\"pause\") == 0 ? 0 : 1;\n}\n");
    const auto compiled = tool({TEST_GXX, dir.file("own.cpp"), "-o", dir.file("own")});
    ASSERT_THAT(compiled, Exited(0));

    proc::TerminalOptions options;
    options.built_program = false;
    proc::Terminal console({dir.file("own")}, {"PATH=" + prefix.file("bin") + ":/usr/bin:/bin"}, options);
    ASSERT_TRUE(console.expect(expected::pause_message));
    ASSERT_TRUE(console.expect_key_by_key_input());
    ASSERT_TRUE(console.stays_quiet(150ms));
    ASSERT_TRUE(console.running()) << "the pause did not wait for a key";
    console.type("x");
    EXPECT_TRUE(console.exits(0));
    EXPECT_TRUE(console.settings_as_at_start());
}

// The lines of `file` that begin with `request`, with the request cut off.
std::vector<std::string> requests(const std::string& file, const std::string& request)
{
    std::vector<std::string> found;
    std::ifstream page(file);
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(request, 0) == 0) {
            found.push_back(line.substr(request.size()));
        }
    }
    return found;
}

// The English and the German page of each command have the same sections,
// in the same order, the same entries in them, and name the same pages.
TEST(ManualPages, GermanAndEnglishAreInStep)
{
    const std::vector<std::pair<std::string, std::string>> sections = {{"NAME", "BEZEICHNUNG"},
                                                                       {"SYNOPSIS", "\xc3\x9c"
                                                                                    "BERSICHT"},
                                                                       {"DESCRIPTION", "BESCHREIBUNG"},
                                                                       {"SIGNALS", "SIGNALE"},
                                                                       {"LIMITS", "GRENZEN"},
                                                                       {"ENVIRONMENT", "UMGEBUNGSVARIABLEN"},
                                                                       {"\"EXIT STATUS\"", "R\xc3\x9c"
                                                                                           "CKGABEWERT"},
                                                                       {"\"SEE ALSO\"", "\"SIEHE AUCH\""}};
    for (const auto& [name, quoted] : pages) {
        SCOPED_TRACE(name);
        const std::string english = TEST_SOURCE_DIR "/man/" + name + ".1";
        const std::string german = TEST_SOURCE_DIR "/man/de/" + name + ".1";
        std::vector<std::string> translated;
        for (const std::string& section : requests(english, ".SH ")) {
            const auto mapped =
                std::find_if(sections.begin(), sections.end(), [&](const auto& pair) { return pair.first == section; });
            ASSERT_NE(mapped, sections.end()) << "no German name for the section " << section;
            translated.push_back(mapped->second);
        }
        EXPECT_EQ(requests(german, ".SH "), translated);
        // The same commands and pages in bold, and the same entries of a list.
        EXPECT_EQ(requests(german, ".BR "), requests(english, ".BR "));
        EXPECT_EQ(requests(german, ".B "), requests(english, ".B "));
        EXPECT_EQ(requests(german, ".TP").size(), requests(english, ".TP").size());
        EXPECT_EQ(requests(german, ".TH ").size(), 1U);
    }
}

} // namespace
