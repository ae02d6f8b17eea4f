// The texts that the suites wait for, against their sources: PAUSE's
// message as pause.cpp writes it and both PAUSE(1) pages quote it, and the
// prompts as the lesson builds them. (texts_test checks the programs'
// whole output against what the built programs write.)
#include "support/expected.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ios>
#include <iterator>
#include <regex>
#include <string>

namespace {

using ::testing::HasSubstr;

std::string read(const std::string& name)
{
    std::ifstream file(TEST_SOURCE_DIR "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ExpectedTexts, PauseMessageIsTheOnePauseWrites)
{
    const std::string source = read("pause/pause.cpp");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(source, found, std::regex("constexpr char message\\[\\] = \"([^\"]*)\";")))
        << "pause/pause.cpp no longer holds its message as the tests look for it";
    EXPECT_EQ(found[1].str(), expected::pause_message);
    for (const char* page : {"man/PAUSE.1", "man/de/PAUSE.1"}) {
        EXPECT_THAT(read(page), HasSubstr("\n" + expected::pause_message + "\n")) << page;
    }
}

// The prompts for any cylinder, built as the lesson builds them: a text,
// the counter, a text. (Those for cylinders 0 and 1, and the results, are
// checked against the program by texts_test.)
TEST(ExpectedTexts, PromptsHoldTheCylindersNumber)
{
    const std::string source = read("zylindervolumen/konstruktor2.cpp");
    EXPECT_THAT(source, HasSubstr("\"\\nGeben Sie den Radius fuer Zylinder Nr.\" << nr << \" ein:\""));
    EXPECT_EQ(expected::radius_prompt(5), "\nGeben Sie den Radius fuer Zylinder Nr.5 ein:");
    EXPECT_THAT(source, HasSubstr("\"\\nGeben Sie die Hoehe fuer Zylinder Nr.\" << nr << \" ein:\""));
    EXPECT_EQ(expected::height_prompt(12), "\nGeben Sie die Hoehe fuer Zylinder Nr.12 ein:");
    EXPECT_EQ(expected::volumes("a", "b"), "\nVolumen kleiner Zylinder v= a\nVolumen grosser Zylinder v= b\n");
}

TEST(ExpectedTexts, OnATerminalEachLineBreakIsCrLf)
{
    EXPECT_EQ(expected::on_a_terminal("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(expected::on_a_terminal("no break"), "no break");
}

} // namespace
