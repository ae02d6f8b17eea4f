// zylindervolumen as a person or a script meets it: answers on the standard
// input, the exact bytes on the standard output, the exit status, and the
// moment the pause comes.
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>

namespace {

using namespace std::chrono_literals;
using proc::Input;
using proc::PauseStandIn;

const std::string prompts = "\nGeben Sie den Radius fuer Zylinder Nr.0 ein:"
                            "\nGeben Sie die Hoehe fuer Zylinder Nr.0 ein:"
                            "\nGeben Sie den Radius fuer Zylinder Nr.1 ein:"
                            "\nGeben Sie die Hoehe fuer Zylinder Nr.1 ein:";

std::string results(const std::string& first, const std::string& second)
{
    return "\nVolumen kleiner Zylinder v= " + first + "\nVolumen grosser Zylinder v= " + second + "\n";
}

proc::Outcome run(const std::string& input, const PauseStandIn& pause, Input in = Input::bytes,
                  std::vector<std::string> env = {})
{
    proc::Command command;
    command.argv = {proc::zylindervolumen};
    command.env = pause.env(std::move(env));
    command.input = input;
    command.in = in;
    command.timeout = proc::scaled(10s);
    return proc::run(command);
}

TEST(Zylindervolumen, WholeRunWritesTheSixPiecesThenPausesOnce)
{
    const PauseStandIn pause;
    const auto outcome = run("1\n1\n2\n3\n", pause);

    EXPECT_EQ(outcome.out, "\nGeben Sie den Radius fuer Zylinder Nr.0 ein:"
                           "\nGeben Sie die Hoehe fuer Zylinder Nr.0 ein:"
                           "\nGeben Sie den Radius fuer Zylinder Nr.1 ein:"
                           "\nGeben Sie die Hoehe fuer Zylinder Nr.1 ein:"
                           "\nVolumen kleiner Zylinder v= 3.14159"
                           "\nVolumen grosser Zylinder v= 37.6991\n"
                           "<PAUSE>");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.exited(0)) << "exit " << outcome.exit_code << ", signal " << outcome.signal;
    EXPECT_EQ(pause.calls(), 1);
}

struct Answers {
    const char* name;
    std::string input;
    std::string first;  // written after "kleiner ... v= "
    std::string second; // written after "grosser ... v= "
    friend void PrintTo(const Answers& tested, std::ostream* os) { *os << tested.name; }
};

class Answered : public ::testing::TestWithParam<Answers> {};

TEST_P(Answered, WritesAllPromptsAndBothVolumes)
{
    const PauseStandIn pause;
    const auto outcome = run(GetParam().input, pause);

    EXPECT_EQ(outcome.out, prompts + results(GetParam().first, GetParam().second) + "<PAUSE>");
    EXPECT_TRUE(outcome.exited(0)) << "exit " << outcome.exit_code << ", signal " << outcome.signal;
    EXPECT_EQ(pause.calls(), 1);
}

// What a person may type at the prompts. A field whose read stores no number
// (the stream has failed or ended) computes with 0.
INSTANTIATE_TEST_SUITE_P(
    Readings, Answered,
    ::testing::Values(Answers{"TwoNumbersOnOneLine", "2 3\n1\n1\n", "37.6991", "3.14159"},
                      Answers{"EmptyLinesAreSkipped", "\n\n5\n1\n1\n1\n", "78.5398", "3.14159"},
                      Answers{"LeadingZerosAreNotOctal", "007\n1\n1\n1\n", "153.938", "3.14159"},
                      Answers{"CommaEndsTheNumberAndFailsTheNextRead", "2,5\n1\n1\n1\n", "0", "0"},
                      Answers{"SecondPointStartsTheNextNumber", "1.5.3\n1\n1\n", "2.12058", "3.14159"},
                      Answers{"LowerCaseExponent", "2e1\n1\n1\n1\n", "1256.64", "3.14159"},
                      Answers{"UpperCaseExponent", "2E1\n1\n1\n1\n", "1256.64", "3.14159"},
                      Answers{"PlusSign", "+3\n1\n1\n1\n", "28.2743", "3.14159"},
                      Answers{"TabsAndSpacesAroundNumbers", " \t1\t \n  1  \n\t2\n3\t\n", "3.14159", "37.6991"},
                      Answers{"TextFailsEveryRead", "abc\n1\n1\n1\n1\n", "0", "0"},
                      Answers{"EndOfInputAtTheFirstPrompt", "", "0", "0"},
                      Answers{"NumberAtTheVeryEndCounts", "6", "0", "0"},
                      Answers{"LastNumberAtTheVeryEndCounts", "1\n1\n2\n3", "3.14159", "37.6991"},
                      Answers{"TrailingPointAtTheEnd", "1\n1\n2\n3.", "3.14159", "37.6991"},
                      Answers{"InputEndsInTheSecondCylinder", "1\n1\n2", "3.14159", "0"},
                      Answers{"TextAtTheLastPrompt", "1\n1\n2\nx\n", "3.14159", "0"},
                      Answers{"TextAtTheThirdPrompt", "1\n1\nabc\n4\n", "3.14159", "0"},
                      Answers{"HeightOutOfRangeIsInfinite", "1\n1e400\n", "inf", "0"},
                      Answers{"NegativeRadiusAsPositive", "-2\n3\n2\n3\n", "37.6991", "37.6991"},
                      Answers{"NegativeHeight", "1\n-1\n1\n1\n", "-3.14159", "3.14159"},
                      Answers{"ZeroRadius", "0\n5\n1\n1\n", "0", "3.14159"},
                      Answers{"LabelsGoByOrderNotSize", "3\n3\n1\n1\n", "84.823", "3.14159"},
                      Answers{"SameDimensionsSameVolume", "2\n2\n2\n2\n", "25.1327", "25.1327"},
                      Answers{"Format2_5By4", "2.5\n4\n10\n10\n", "78.5398", "3141.59"},
                      Answers{"FormatMillionIsScientific", "100\n100\n0.01\n0.01\n", "3.14159e+06", "3.14159e-06"},
                      Answers{"FormatJustBelowAMillion", "100\n31\n100\n32\n", "973894", "1.00531e+06"},
                      Answers{"FormatTenThousandthIsPlain", "0.01\n1\n0.005\n1\n", "0.000314159", "7.85398e-05"},
                      Answers{"FormatBigExponent", "1\n1e300\n1e200\n-1\n", "3.14159e+300", "-inf"}),
    proc::ByName());

TEST(Zylindervolumen, RadiusOutOfRangeFailsTheRestOfTheRun)
{
    // The failed read stores the largest double; times the 0 height it is not a number.
    const PauseStandIn pause;
    const auto outcome = run("1e400\n1\n1\n1\n", pause);

    const std::string before = prompts + "\nVolumen kleiner Zylinder v= ";
    const std::string after = "\nVolumen grosser Zylinder v= 0\n<PAUSE>";
    EXPECT_TRUE(outcome.out == before + "nan" + after || outcome.out == before + "-nan" + after) << outcome.out;
    EXPECT_TRUE(outcome.exited(0));
}

struct BrokenInput {
    const char* name;
    Input in;
    std::string input;
    std::string first;
    std::string second;
    friend void PrintTo(const BrokenInput& tested, std::ostream* os) { *os << tested.name; }
};

class BrokenStdin : public ::testing::TestWithParam<BrokenInput> {};

// A held-open pipe never ends: the run finishes only if no read waits once
// the stream has failed.
TEST_P(BrokenStdin, RunsToThePauseWithoutWaiting)
{
    const PauseStandIn pause;
    const auto outcome = run(GetParam().input, pause, GetParam().in);

    EXPECT_FALSE(outcome.timed_out) << "a read waited; output so far: " << outcome.out;
    EXPECT_EQ(outcome.out, prompts + results(GetParam().first, GetParam().second) + "<PAUSE>");
    EXPECT_TRUE(outcome.exited(0));
    EXPECT_EQ(pause.calls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BrokenStdin,
                         ::testing::Values(BrokenInput{"Closed", Input::closed, "", "0", "0"},
                                           BrokenInput{"DevNull", Input::dev_null, "", "0", "0"},
                                           BrokenInput{"Directory", Input::directory, "", "0", "0"},
                                           BrokenInput{"TextOnAnOpenPipe", Input::bytes_held_open, "abc\n", "0", "0"},
                                           BrokenInput{"CommaOnAnOpenPipe", Input::bytes_held_open, "2,5\n", "0", "0"},
                                           BrokenInput{"TextAfterTwoAnswersOnAnOpenPipe", Input::bytes_held_open,
                                                       "1 1 x\n", "3.14159", "0"}),
                         proc::ByName());

TEST(Zylindervolumen, GermanLocaleInTheEnvironmentChangesNothing)
{
    locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(german, nullptr) << "the locale de_DE.UTF-8 is missing; generate it (locale-gen) to run this test";
    ::freelocale(german);

    const PauseStandIn pause;
    const auto outcome = run("2.5\n4\n1,5\n1\n", pause, Input::bytes,
                             {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8"});

    EXPECT_EQ(outcome.out, prompts + results("78.5398", "0") + "<PAUSE>");
    EXPECT_TRUE(outcome.exited(0));
}

// On a terminal: each prompt stands on the screen before the program waits.
class OnATerminal : public ::testing::Test {
protected:
    PauseStandIn pause;
    proc::Terminal console{{proc::zylindervolumen}, pause.env()};

    void answer(const std::string& prompt, const std::string& keys)
    {
        ASSERT_TRUE(console.expect(prompt));
        ASSERT_TRUE(console.stays_quiet(150ms)) << "went on before the answer";
        console.type(keys);
    }
};

TEST_F(OnATerminal, EachPromptWaitsForItsAnswer)
{
    answer("Zylinder Nr.0 ein:", "1\r");
    answer("Zylinder Nr.0 ein:", "1\r");
    answer("Zylinder Nr.1 ein:", "2\r");
    answer("Zylinder Nr.1 ein:", "3\r");

    ASSERT_TRUE(console.expect("<PAUSE>"));
    ASSERT_TRUE(console.exits(0));
    EXPECT_EQ(console.screen(), "\r\nGeben Sie den Radius fuer Zylinder Nr.0 ein:1\r\n"
                                "\r\nGeben Sie die Hoehe fuer Zylinder Nr.0 ein:1\r\n"
                                "\r\nGeben Sie den Radius fuer Zylinder Nr.1 ein:2\r\n"
                                "\r\nGeben Sie die Hoehe fuer Zylinder Nr.1 ein:3\r\n"
                                "\r\nVolumen kleiner Zylinder v= 3.14159"
                                "\r\nVolumen grosser Zylinder v= 37.6991\r\n"
                                "<PAUSE>");
}

TEST_F(OnATerminal, TwoAnswersOnOneLineFillBothFields)
{
    answer("Radius fuer Zylinder Nr.0 ein:", "2 3\r");
    ASSERT_TRUE(console.expect("Hoehe fuer Zylinder Nr.0 ein:"));
    answer("Radius fuer Zylinder Nr.1 ein:", "1 1\r");

    ASSERT_TRUE(
        console.expect("Volumen kleiner Zylinder v= 37.6991\r\nVolumen grosser Zylinder v= 3.14159\r\n<PAUSE>"));
    EXPECT_TRUE(console.exits(0));
}

TEST_F(OnATerminal, EndOfInputRunsThroughWithoutWaiting)
{
    answer("Radius fuer Zylinder Nr.0 ein:", "\x04");

    ASSERT_TRUE(console.expect("\r\nGeben Sie die Hoehe fuer Zylinder Nr.0 ein:"
                               "\r\nGeben Sie den Radius fuer Zylinder Nr.1 ein:"
                               "\r\nGeben Sie die Hoehe fuer Zylinder Nr.1 ein:"
                               "\r\nVolumen kleiner Zylinder v= 0"
                               "\r\nVolumen grosser Zylinder v= 0\r\n<PAUSE>"));
    EXPECT_TRUE(console.exits(0));
}

TEST(ZylindervolumenWithItsPause, WaitsForAKeyAndLeavesTheTerminalAsItWas)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    proc::Terminal console({proc::zylindervolumen}, proc::env_with_real_pause());
    for (const char* answer : {"1\r", "1\r", "2\r", "3\r"}) {
        ASSERT_TRUE(console.expect(" ein:"));
        console.type(answer);
    }
    ASSERT_TRUE(console.expect("\r\nVolumen kleiner Zylinder v= 3.14159"
                               "\r\nVolumen grosser Zylinder v= 37.6991\r\n"
                               "Druecken Sie eine beliebige Taste . . ."));
    ASSERT_TRUE(console.expect_key_by_key_input());
    ASSERT_TRUE(console.stays_quiet(300ms));
    ASSERT_TRUE(console.running()) << "the pause did not wait for a key";

    console.type("q");
    ASSERT_TRUE(console.expect("\r\n"));
    EXPECT_TRUE(console.exits(0));
    EXPECT_TRUE(console.settings_as_at_start());
    EXPECT_EQ(console.unread_input(), "");
}

} // namespace
