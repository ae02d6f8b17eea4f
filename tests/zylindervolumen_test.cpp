// zylindervolumen as a person or a script meets it: answers on the standard
// input, the exact bytes on the standard output, the exit status, and the
// moment the pause comes.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::PauseStandIn;
using ::testing::AnyOf;

using expected::prompts;
using expected::volumes;

proc::Outcome run(const std::string& input, const PauseStandIn& pause, std::vector<std::string> env = {})
{
    proc::Command command = proc::with_stand_in(proc::zylindervolumen, pause, input);
    command.env = pause.env(std::move(env));
    return proc::run(command);
}

// One run's input with the two volumes it must lead to. The numbers are read as radius and height
// of the first cylinder, then of the second: "1\n1\n2\n3" gives pi*1*1*1 = 3.14159 and pi*2*2*3 =
// 37.6991. PrintTo makes a failure report show the name instead of the raw fields.
struct Answers {
    const char* name;
    std::string input;
    std::string first;  // written after "kleiner ... v= "
    std::string second; // written after "grosser ... v= "
    friend void PrintTo(const Answers& tested, std::ostream* os) { *os << tested.name; }
};

class Answered : public ::testing::TestWithParam<Answers> {};

// The output is compared as one string, so a missing prompt, a changed order or a stray byte fails
// too. The volumes carry a stream's default six significant digits: 973894 still prints plain,
// while from a million on the form is 1.00531e+06. For "1\n2,5\n1\n1\n" the height read stops at
// the comma with 2, the next read fails on it, and the stream stays failed, so the volumes are
// 6.28319 and 0.
TEST_P(Answered, WritesAllPromptsAndBothVolumes)
{
    const PauseStandIn pause;
    const auto outcome = run(GetParam().input, pause);

    EXPECT_EQ(outcome.out, prompts + volumes(GetParam().first, GetParam().second) + "<PAUSE>");
    EXPECT_THAT(outcome, Exited(0));
    EXPECT_EQ(pause.calls(), 1);
}

// What a person may type at the prompts. A field whose read stores no number
// (the stream has failed or ended) computes with 0.
INSTANTIATE_TEST_SUITE_P(
    Readings, Answered,
    ::testing::Values(Answers{"TwoNumbersOnOneLine", "2 3\n1\n1\n", "37.6991", "3.14159"},
                      Answers{"EmptyLinesAreSkipped", "\n\n5\n1\n1\n1\n", "78.5398", "3.14159"},
                      Answers{"LeadingZerosAreNotOctal", "010\n1\n1\n1\n", "314.159", "3.14159"},
                      Answers{"CommaEndsTheNumberAndFailsTheNextRead", "1\n2,5\n1\n1\n", "6.28319", "0"},
                      Answers{"SecondPointStartsTheNextNumber", "1.5.3\n1\n1\n", "2.12058", "3.14159"},
                      Answers{"LowerCaseExponent", "2e1\n1\n1\n1\n", "1256.64", "3.14159"},
                      Answers{"UpperCaseExponent", "2E1\n1\n1\n1\n", "1256.64", "3.14159"},
                      Answers{"PlusSign", "+3\n1\n1\n1\n", "28.2743", "3.14159"},
                      Answers{"TabsAndSpacesAroundNumbers", " \t1\t \n  1  \n\t2\n3\t\n", "3.14159", "37.6991"},
                      Answers{"TextFailsEveryRead", "abc\n1\n1\n1\n1\n", "0", "0"},
                      Answers{"EndOfInputAtTheFirstPrompt", "", "0", "0"},
                      Answers{"NumberAtTheVeryEndCounts", "1\n6", "18.8496", "0"},
                      Answers{"LastNumberAtTheVeryEndCounts", "1\n1\n2\n3", "3.14159", "37.6991"},
                      Answers{"TrailingPointAtTheEnd", "1\n1\n2\n3.", "3.14159", "37.6991"},
                      Answers{"InputEndsInTheSecondCylinder", "1\n1\n2", "3.14159", "0"},
                      Answers{"TextAtTheLastPrompt", "1\n1\n2\nx\n", "3.14159", "0"},
                      Answers{"TextAtTheThirdPrompt", "1\n1\nabc\n4\n", "3.14159", "0"},
                      Answers{"HeightOutOfRangeIsInfinite", "1\n1e400\n", "inf", "0"},
                      Answers{"FourHundredDigitsAreOutOfRange", "1\n" + std::string(400, '9') + "\n", "inf", "0"},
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

// The failed read also stops the three after it, so the first height and both fields of the second
// cylinder keep their 0. For the first volume, the largest double times pi overflows to infinity,
// and infinity times 0 is no number; the second is plainly 0.
TEST(Zylindervolumen, RadiusOutOfRangeFailsTheRestOfTheRun)
{
    // The failed read stores the largest double; times the 0 height it is not a number.
    const PauseStandIn pause;
    const auto outcome = run("1e400\n1\n1\n1\n", pause);

    // The sign of a not-a-number result depends on the machine, and the stream prints it, so both
    // spellings pass.
    EXPECT_THAT(outcome.out,
                AnyOf(prompts + volumes("nan", "0") + "<PAUSE>", prompts + volumes("-nan", "0") + "<PAUSE>"));
    EXPECT_THAT(outcome, Exited(0));
}

// A C++ program starts in the classic locale whatever the environment says. So "1,5" is read as 1,
// the comma fails the height, and the second volume is 0; with a decimal comma it would be 1.5 and
// 1, and the volume 7.06858.
TEST(Zylindervolumen, GermanLocaleInTheEnvironmentChangesNothing)
{
    // Where the locale is missing, a program that did follow the environment could not switch to
    // it either, and the test would prove nothing.
    REQUIRE_INSTALLED(proc::have_locale("de_DE.UTF-8"), "the locale de_DE.UTF-8");

    const PauseStandIn pause;
    const auto outcome =
        run("2.5\n4\n1,5\n1\n", pause, {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LC_NUMERIC=de_DE.UTF-8"});

    EXPECT_EQ(outcome.out, prompts + volumes("78.5398", "0") + "<PAUSE>");
    EXPECT_THAT(outcome, Exited(0));
}

// On a terminal: each prompt stands on the screen before the program waits.
class ZylindervolumenOnATerminal : public ::testing::Test {
protected:
    // Must stay declared before console: members are built in this order, and console's
    // initializer already calls pause.env().
    PauseStandIn pause;
    proc::Terminal console{{proc::zylindervolumen}, pause.env()};

    // Returns void because ASSERT_TRUE leaves the function with a plain return. After a failed
    // check the keys are not typed.
    void answer(const std::string& prompt, const std::string& keys)
    {
        ASSERT_TRUE(console.expect(prompt));
        // A program that did not wait would write its next prompt within this time.
        ASSERT_TRUE(console.stays_quiet(150ms)) << "went on before the answer";
        console.type(keys);
    }
};

// The short patterns fit the radius and the height prompt alike; only the comparison with
// everything written, at the end, shows which was asked when.
TEST_F(ZylindervolumenOnATerminal, EachPromptWaitsForItsAnswer)
{
    answer("Zylinder Nr.0 ein:", "1\r");
    answer("Zylinder Nr.0 ein:", "1\r");
    answer("Zylinder Nr.1 ein:", "2\r");
    answer("Zylinder Nr.1 ein:", "3\r");

    ASSERT_TRUE(console.expect("<PAUSE>"));
    ASSERT_TRUE(console.exits(0));
    // The terminal echoes each answer and its Enter.
    EXPECT_EQ(console.written(),
              expected::on_a_terminal(expected::radius_prompt(0) + "1\n" + expected::height_prompt(0) + "1\n" +
                                      expected::radius_prompt(1) + "2\n" + expected::height_prompt(1) + "3\n" +
                                      volumes("3.14159", "37.6991")) +
                  "<PAUSE>");
}

// The first read takes the 2 and leaves the 3 in the input, so the height prompt appears but needs
// no keys: it is only expected, not answered. The volume is pi*2*2*3 = 37.6991.
TEST_F(ZylindervolumenOnATerminal, TwoAnswersOnOneLineFillBothFields)
{
    answer("Radius fuer Zylinder Nr.0 ein:", "2 3\r");
    ASSERT_TRUE(console.expect("Hoehe fuer Zylinder Nr.0 ein:"));
    answer("Radius fuer Zylinder Nr.1 ein:", "1 1\r");

    ASSERT_TRUE(console.expect(expected::on_a_terminal(volumes("37.6991", "3.14159")) + "<PAUSE>"));
    EXPECT_TRUE(console.exits(0));
}

TEST_F(ZylindervolumenOnATerminal, EndOfInputRunsThroughWithoutWaiting)
{
    // Ctrl-D on an empty line ends the input without echoing anything, so the remaining prompts
    // follow one another directly and every field stays 0.
    answer("Radius fuer Zylinder Nr.0 ein:", "\x04");

    ASSERT_TRUE(console.expect(expected::on_a_terminal(expected::height_prompt(0) + expected::radius_prompt(1) +
                                                       expected::height_prompt(1) + volumes("0", "0")) +
                               "<PAUSE>"));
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
    ASSERT_TRUE(console.expect(expected::on_a_terminal(volumes("3.14159", "37.6991")) + expected::pause_message));
    // Checked before the key is typed: in line mode a single key without Enter would never reach
    // the pause.
    ASSERT_TRUE(console.expect_key_by_key_input());
    ASSERT_TRUE(console.stays_quiet(300ms));
    // Quiet alone is not enough, as a program that has already ended is quiet too.
    ASSERT_TRUE(console.running()) << "the pause did not wait for a key";

    console.type("q");
    ASSERT_TRUE(console.expect("\r\n"));
    EXPECT_TRUE(console.exits(0));
    // Compared only after the exit, when the pause must have put the line mode back.
    EXPECT_TRUE(console.settings_as_at_start());
    // The pause must have taken the "q" itself; a key left over would go to whatever reads the
    // terminal next.
    EXPECT_EQ(console.unread_input(), "");
}

} // namespace
