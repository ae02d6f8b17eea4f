// The reading of terminfo's escapes that the key test relies on, against
// terminfo(5)'s own rules.
#include "support/terminfo.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One decoding case: name labels the test, written is the terminfo source and bytes is what must
// come out. Backslashes are doubled for C++, so "\\E[A" is the four characters \E[A.
struct Escape {
    const char* name;
    std::string written;
    // Built from a C string, so it would stop at a NUL; the \0 case expects 0x80 and fits.
    std::string bytes;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the
    // object's raw bytes.
    friend void PrintTo(const Escape& tested, std::ostream* os) { *os << tested.name; }
};

class TerminfoValue : public ::testing::TestWithParam<Escape> {};

TEST_P(TerminfoValue, DecodesToTheBytesSent)
{
    // Length counts as well as content, so an octal escape that took a digit too many or too few
    // fails here.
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

} // namespace
