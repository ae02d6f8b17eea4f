// The texts that the suites wait for: taken by tests/texts.cmake from the
// programs' sources, the literals in the order they stand there, comments
// left out and escapes kept; a source with other literals stops the build
// and says what it found. Put together as the programs put them together.
// (texts_test checks the whole output against the built programs.)
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

using ::testing::HasSubstr;

// Sources of the three programs, in a folder of their own, for the script.
struct FakeSources {
    proc::TempDir dir;
    proc::TempDir out;

    FakeSources(const std::string& zylinder, const std::string& kunden, const std::string& pause)
    {
        for (const char* folder : {"zylindervolumen", "kundendemo", "pause"}) {
            std::filesystem::create_directories(dir.file(folder));
        }
        dir.write("zylindervolumen/konstruktor2.cpp", zylinder);
        dir.write("kundendemo/main.cpp", kunden);
        dir.write("pause/pause.cpp", pause);
    }

    proc::Outcome take() const
    {
        return proc::tool({TEST_CMAKE, "-DSOURCE_DIR=" + dir.path(), "-DOUTPUT_DIR=" + out.path(), "-P",
                           std::string(TEST_SOURCE_DIR) + "/tests/texts.cmake"});
    }
};

const std::string zylinder = "// \"a comment\" is no literal\n"
                             "int main() { out << \"\\nRadius \\\"0\\\" \" << nr << \" ein:\"; // \"not this\"\n"
                             "out << \"\\nHoehe\" << \"!\" << \"\\nklein\" << \"\\ngross\"; system(\"PAUSE\"); }\n";
const std::string kunden = "out << \"k=\" << 1 << \"k=\" << \"ke:\"; system(\"PAUSE\");\n";
const std::string pause = "constexpr char message[] = \"Taste . . .\";\n";

TEST(ProgramTexts, AreTheLiteralsOfTheSourcesInTheirOrderEscapesKept)
{
    const FakeSources sources(zylinder, kunden, pause);
    ASSERT_THAT(sources.take(), proc::Exited(0));
    const std::string header = sources.out.read("program_texts.hpp");
    EXPECT_THAT(header, HasSubstr("radius_before = \"\\nRadius \\\"0\\\" \";"));
    EXPECT_THAT(header, HasSubstr("radius_after = \" ein:\";"));
    EXPECT_THAT(header, HasSubstr("height_before = \"\\nHoehe\";"));
    EXPECT_THAT(header, HasSubstr("height_after = \"!\";"));
    EXPECT_THAT(header, HasSubstr("smaller = \"\\nklein\";"));
    EXPECT_THAT(header, HasSubstr("larger = \"\\ngross\";"));
    EXPECT_THAT(header, HasSubstr("number_label = \"k=\";"));
    EXPECT_THAT(header, HasSubstr("heading = \"ke:\";"));
    EXPECT_THAT(header, HasSubstr("pause_message = \"Taste . . .\";"));
    EXPECT_THAT(header, ::testing::Not(HasSubstr("comment")));
    EXPECT_THAT(header, ::testing::Not(HasSubstr("not this")));
    // The shell's form, read back by bash as the text itself.
    const proc::Outcome shell = proc::tool({"/bin/bash", "-c",
                                            "source \"$0\"; printf '%s|%s' \"$text_radius_before\" "
                                            "\"$text_pause_message\"",
                                            sources.out.file("program_texts.sh")});
    EXPECT_THAT(shell, proc::Exited(0));
    EXPECT_EQ(shell.out, "\nRadius \"0\" |Taste . . .");
}

TEST(ProgramTexts, StopTheBuildWhereASourceHasOtherLiterals)
{
    // CMake folds its messages' lines.
    const auto said = [](const proc::Outcome& outcome) {
        return std::regex_replace(outcome.err, std::regex("\\s+"), " ");
    };
    const FakeSources sources("out << \"\\nRadius\" << nr;\n", kunden, pause);
    const proc::Outcome outcome = sources.take();
    EXPECT_THAT(outcome, ::testing::Not(proc::Exited(0)));
    EXPECT_THAT(said(outcome),
                HasSubstr("zylindervolumen/konstruktor2.cpp has 1 string literals, and the tests read 7"));
    EXPECT_THAT(said(outcome), HasSubstr("\\nRadius"));

    const FakeSources no_message(zylinder, kunden, "const char* text = \"Taste\";\n");
    EXPECT_THAT(said(no_message.take()), HasSubstr("pause/pause.cpp holds its message no longer"));
}

// The build's own texts, put together as the programs put them together.
TEST(ExpectedTexts, AreTheTextsPutTogetherAsTheProgramsDo)
{
    EXPECT_EQ(expected::radius_prompt(12), texts::radius_before + std::string("12") + texts::radius_after);
    EXPECT_EQ(expected::height_prompt(5), texts::height_before + std::string("5") + texts::height_after);
    EXPECT_EQ(expected::volumes("a", "b"), texts::smaller + std::string("a") + texts::larger + "b\n");
    EXPECT_EQ(expected::kundendemo,
              texts::number_label + std::string("4711\n") + texts::number_label + "815\n" + texts::heading + "\n815\n");
}

TEST(ExpectedTexts, OnATerminalEachLineBreakIsCrLf)
{
    EXPECT_EQ(expected::on_a_terminal("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(expected::on_a_terminal("no break"), "no break");
}

} // namespace
