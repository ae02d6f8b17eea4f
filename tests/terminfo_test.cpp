// The reading of terminfo's escapes that the key test relies on, against
// terminfo(5)'s own rules.
#include "support/keys/terminfo.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One case for the decoder. `name` becomes the last part of the test's name, so it must be unique
// within the list and hold only letters, digits and underscores.
struct Escape {
    const char* name;
    std::string written;
    // A hex escape in a C++ literal takes as many hex digits as follow. That is why one case
    // writes "\x1b" "1" as two literals: joined by hand, \x1b1 would be read as a single escape.
    std::string bytes;
    friend void PrintTo(const Escape& tested, std::ostream* os) { *os << tested.name; }
};

class TerminfoValue : public ::testing::TestWithParam<Escape> {};

TEST_P(TerminfoValue, DecodesToTheBytesSent)
{
    // `written` holds the backslash itself: "\\E[A" is the four characters \, E, [ and A, and must
    // decode to the three bytes 1b 5b 41.
    EXPECT_EQ(proc::decode_terminfo(GetParam().written), GetParam().bytes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Escapes, TerminfoValue,
    ::testing::Values(
        Escape{"Plain", "abc", "abc"},
        Escape{"UpperE", "\\E[A", "\x1b[A"},
        Escape{"LowerE", "\\eOP", "\x1bOP"},
        Escape{"Caret", "^A^Z", "\x01\x1a"},
        Escape{"CaretQuestionMark", "^?", "\x7f"},
        Escape{"LowerCaseCaret", "^h", "\x08"},
        Escape{"NewlineAndLinefeed", "\\n\\l", "\n\n"},
        Escape{"Return", "\\r", "\r"},
        Escape{"Tab", "\\t", "\t"},
        Escape{"Backspace", "\\b", "\b"},
        Escape{"FormFeed", "\\f", "\f"},
        Escape{"Space", "\\s", " "},
        Escape{"ThreeOctalDigits", "\\177", "\x7f"},
        Escape{"OctalColon", "\\072", ":"},
        Escape{"OctalStopsAtThreeDigits", "\\0331", "\x1b" "1"},
        Escape{"OctalStopsAtANonDigit", "\\1x", "\x01x"},
        Escape{"OctalNulIsSentAs0x80", "\\0", "\x80"},
        Escape{"EscapedCaret", "\\^", "^"},
        Escape{"EscapedBackslash", "\\\\", "\\"},
        Escape{"EscapedComma", "\\,", ","},
        Escape{"EscapedColon", "\\:", ":"},
        Escape{"TrailingBackslash", "a\\", "a\\"},
        Escape{"TrailingCaret", "a^", "a^"}),
    [](const ::testing::TestParamInfo<Escape>& tested) { return std::string(tested.param.name); });
// clang-format on

// The keys the key test leaves out: those that need a mode turned on
// first, the signal keys, and empty values; every other key stays in.
struct Kept {
    const char* name;
    std::string capability;
    std::string bytes;
    bool left_out;
    friend void PrintTo(const Kept& tested, std::ostream* os) { *os << tested.name; }
};

class TerminfoKeyLeftOut : public ::testing::TestWithParam<Kept> {};

TEST_P(TerminfoKeyLeftOut, OnlyWhereAModeOrASignalIsNeeded)
{
    // Both arguments matter. kmous is left out though its bytes are an ordinary escape sequence,
    // and kf99 because of its byte 03, while kf95 with byte 01 stays: being a control character is
    // not enough.
    EXPECT_EQ(proc::left_out(GetParam().capability, GetParam().bytes), GetParam().left_out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminfoKeyLeftOut,
    ::testing::Values(
        Kept{"MouseReport", "kmous", "\x1b[M", true},
        Kept{"FocusIn", "kxIN", "\x1b[I", true},
        Kept{"FocusOut", "kxOUT", "\x1b[O", true},
        Kept{"CtrlC", "kf99", "\x03", true},
        Kept{"CtrlBackslash", "kf98", "\x1c", true},
        Kept{"CtrlZ", "kf97", "\x1a", true},
        Kept{"Empty", "kf96", "", true},
        Kept{"Up", "kcuu1", "\x1bOA", false},
        Kept{"F1", "kf1", "\x1bOP", false},
        Kept{"Backspace", "kbs", "\x7f", false},
        Kept{"CtrlA", "kf95", "\x01", false}),
    [](const ::testing::TestParamInfo<Kept>& tested) { return std::string(tested.param.name); });
// clang-format on

// A description as infocmp -1 -x writes it: only the key capabilities
// with a value, each decoded.
TEST(TerminfoDescription, GivesEachKeyCapabilityWithItsBytes)
{
    // Each line tests one rule: `am` and `cols#80` are no string values, `bel` has a value but no
    // leading k, and `km` has the k but no value.
    const std::string description = "xterm|xterm terminal emulator (X Window System),\n"
                                    "\tam,\n"
                                    "\tcols#80,\n"
                                    "\tbel=^G,\n"
                                    "\tkbs=^?,\n"
                                    "\tkcuu1=\\EOA,\n"
                                    "\tkm,\n"
                                    "\tkmous=\\E[<,\n"
                                    "\tkf1=\\EOP\n";
    // Vectors compare in order, so the keys must come out as the description lists them. kmous is
    // expected here although left_out() rejects it: keys_of() does not apply that filter.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kbs", "\x7f"}, {"kcuu1", "\x1bOA"}, {"kmous", "\x1b[<"}};
    EXPECT_EQ(proc::keys_of(description), expected) << "kf1 lacks its comma: a line cut short";
}

} // namespace
