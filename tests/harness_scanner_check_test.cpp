// The code that drives PAUSE's scanner over whole byte strings, for the
// comparison with the key grammar: each key where the scanner ends it, the
// last where the bytes end, and the difference said in bytes.
#include "support/keys/key_grammar.hpp"
#include "support/keys/scanner_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;

TEST(ScannerCheck, ScansKeyByKeyAndEndsTheLastWhereTheBytesEnd)
{
    EXPECT_EQ(grammar::scan("xy", false), (Keys{"x", "y"}));
    EXPECT_EQ(grammar::scan("\x1b[Ax\x1b[1", false), (Keys{"\x1b[A", "x", "\x1b[1"}));
    EXPECT_EQ(grammar::scan("\xc3\xa4\xc3", true), (Keys{"\xc3\xa4", "\xc3"}));
    EXPECT_EQ(grammar::scan("", false), Keys{});
    EXPECT_EQ(grammar::scanned_key("\x1b[1", false), 3U) << "a key cut off ends where the bytes end";
    EXPECT_EQ(grammar::scanned_key("\x1bOPq", false), 3U);
}

TEST(ScannerCheck, AgreesWithTheGrammarAndSaysNothing)
{
    for (const char* bytes : {"x", "\x1b[15~", "\x1b\x1b[A", "\x1bOP"}) {
        EXPECT_EQ(grammar::split(bytes, false), grammar::scan(bytes, false)) << grammar::hex(bytes);
        EXPECT_EQ(grammar::difference(bytes, false), "") << grammar::hex(bytes);
    }
}

// The grammar's own patterns, a row for each kind of key: the oracle that
// the scanner is checked against is checked here by itself.
TEST(KeyGrammar, SplitsEachKindOfKeyAsItsPatternsSay)
{
    struct Row {
        const char* bytes;
        bool utf8;
        Keys keys;
    };
    const std::vector<Row> rows = {
        {"\x1b[1;5Ax", false, {"\x1b[1;5A", "x"}},       // a control sequence, its parameters
        {"\x1bO0Px", false, {"\x1bO0P", "x"}},           // a single-shift key with a digit 0
        {"\x1b[[Ax", false, {"\x1b[[A", "x"}},           // the Linux console's F1
        {"\x1b\x1b\x1bx", false, {"\x1b\x1b\x1b", "x"}}, // Alt twice with Escape
        {"\xc3\xa4x", false, {"\xc3", "\xa4", "x"}},     // one byte a character
        {"\xc3\xa4x", true, {"\xc3\xa4", "x"}},          // the same bytes in UTF-8
        {"\xdf\xbfx", true, {"\xdf\xbf", "x"}},          // the last lead of two bytes
        {"\xe0\xa0\x80x", true, {"\xe0\xa0\x80", "x"}},  // the first lead of three
        {"\xf0\x9f\x99\x82x", true, {"\xf0\x9f\x99\x82", "x"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(grammar::split(row.bytes, row.utf8), row.keys)
            << grammar::hex(row.bytes) << (row.utf8 ? " in UTF-8" : "");
    }
}

// A difference names the first key that differs, by its number and in
// bytes, the scanner's and the grammar's; a key that one of them lacks is
// "(none)".
TEST(ScannerCheck, SaysTheFirstKeyThatDiffers)
{
    EXPECT_EQ(grammar::first_difference("xyz", false, {"x", "y", "z"}, {"x", "y", "z"}), "");
    EXPECT_EQ(grammar::first_difference("xyz", false, {"x", "y", "z"}, {"x", "yz"}),
              "one byte a character, \\x78\\x79\\x7a: key 2 is \\x79\\x7a, the grammar says \\x79");
    EXPECT_EQ(grammar::first_difference("\xc3\xa4", true, {"\xc3\xa4"}, {"\xc3", "\xa4"}),
              "in UTF-8, \\xc3\\xa4: key 1 is \\xc3, the grammar says \\xc3\\xa4");
    EXPECT_EQ(grammar::first_difference("xy", false, {"x", "y"}, {"x"}),
              "one byte a character, \\x78\\x79: key 2 is (none), the grammar says \\x79");
    EXPECT_EQ(grammar::first_difference("xy", false, {"x"}, {"x", "y"}),
              "one byte a character, \\x78\\x79: key 2 is \\x79, the grammar says (none)");
}

TEST(ScannerCheck, WritesEveryByteInHex)
{
    EXPECT_EQ(grammar::hex(std::string("a\x1b\xff\0", 4)), "\\x61\\x1b\\xff\\x00");
}

} // namespace
