// What PAUSE decides without a system call, tested in-process: which bytes
// make one key, whether the terminal still holds its settings, the
// key-by-key settings it makes, the encoding from a locale's name, and the
// message written whole however the output takes it.
#include "key_scanner.hpp"
#include "settings.hpp"
#include "support/harness.hpp"

// The keys: the scanner driven against the key grammar, and terminfo's keys.
#include "support/keys/scanner_check.hpp"
#include "support/keys/terminfo.hpp"
#include "write_all.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace keypress {

// In Reading's own namespace, where GoogleTest finds it by the argument.
static void PrintTo(Reading reading, std::ostream* os) // NOLINT(misc-use-anonymous-namespace)
{
    *os << (reading == Reading::own_descriptor ? "OwnDescriptor" : "SharedInput");
}

} // namespace keypress

namespace {

using FlagField = tcflag_t termios::*;

using keypress::Encoding;

// Bursts of bytes, each followed by a pause longer than the rest of a key
// may take, split into keys by the scanner.
std::vector<std::string> keys_of(const std::vector<std::string>& bursts, Encoding encoding)
{
    // Each burst goes through a scan of its own, so a key still unfinished at the end of one burst
    // is closed there and takes nothing from the next. The bursts "\x1b" and "x" therefore give
    // two keys, while the single burst "\x1bx" gives one, Alt and X.
    std::vector<std::string> keys;
    for (const std::string& burst : bursts) {
        const auto scanned = grammar::scan(burst, encoding == Encoding::utf8);
        keys.insert(keys.end(), scanned.begin(), scanned.end());
    }
    return keys;
}

// Only the first key of what is typed ends the pause; the rest stays.
std::size_t first_key_length(const std::string& bytes, Encoding encoding)
{
    // The result is a length in bytes, not in characters: "\xc3\xa4" followed by more gives 2 in
    // UTF-8 and 1 in a one-byte encoding. Callers append bytes after the key, so a scanner that
    // reads on too far returns a number that is too large.
    return grammar::scanned_key(bytes, encoding == Encoding::utf8);
}

// One row of the table: what is typed, in which encoding, and the keys expected from it. In every
// row the keys joined together give the bursts joined together, so no byte may be dropped, not
// even one that breaks a sequence off. "\x1b[1\x1b[A" shows the cost of that: the second ESC ends
// the first sequence and belongs to it, so "[" and "A" come out as keys of their own.
struct Split {
    const char* name;
    Encoding encoding;
    // A boundary between two elements stands for the time-out. Bytes that should count as typed
    // together must be in the same string.
    std::vector<std::string> bursts;
    std::vector<std::string> keys;
    // GoogleTest finds this friend through the argument's type and prints the row's name in a
    // failure, in place of a dump of the struct.
    friend void PrintTo(const Split& tested, std::ostream* os) { *os << tested.name; }
};

class KeyScanner : public ::testing::TestWithParam<Split> {};

// The vectors are compared whole, so a wrong split, a missing key and an extra key all fail, and
// the failure shows both lists.
TEST_P(KeyScanner, SplitsWhatIsTypedIntoKeys)
{
    EXPECT_EQ(keys_of(GetParam().bursts, GetParam().encoding), GetParam().keys);
}

// Short names for the tables and loops below. As constants of the namespace they can also be used
// in lambdas without a capture.
constexpr Encoding one_byte = Encoding::one_byte;
constexpr Encoding utf8 = Encoding::utf8;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyScanner,
    ::testing::Values(
        Split{"Letters", one_byte, {"xy"}, {"x", "y"}},
        Split{"ControlCharacters", one_byte, {"\r\x13\x11\x04\x7f"}, {"\r", "\x13", "\x11", "\x04", "\x7f"}},
        Split{"ArrowUp", one_byte, {"\x1b[Ax"}, {"\x1b[A", "x"}},
        Split{"F5", one_byte, {"\x1b[15~\x1b[B"}, {"\x1b[15~", "\x1b[B"}},
        Split{"F1", one_byte, {"\x1bOPq"}, {"\x1bOP", "q"}},
        Split{"ShiftF1WithSingleShift", one_byte, {"\x1bO2Px"}, {"\x1bO2P", "x"}},
        Split{"SingleShiftDigitsUpTo0x3f", one_byte, {"\x1bO0?9Px"}, {"\x1bO0?9P", "x"}},
        Split{"SingleShiftEndsAtASlash", one_byte, {"\x1bO/x"}, {"\x1bO/", "x"}},
        Split{"SingleShiftEndsAtAnAt", one_byte, {"\x1bO@x"}, {"\x1bO@", "x"}},
        Split{"LinuxConsoleF1", one_byte, {"\x1b[[Ax"}, {"\x1b[[A", "x"}},
        Split{"LinuxConsoleTakesAnyByteAfterTwoBrackets", one_byte, {"\x1b[[1x"}, {"\x1b[[1", "x"}},
        Split{"RxvtShiftDelete", one_byte, {"\x1b[3$x"}, {"\x1b[3$", "x"}},
        Split{"RxvtCtrlDelete", one_byte, {"\x1b[3^x"}, {"\x1b[3^", "x"}},
        Split{"RxvtCtrlShiftDelete", one_byte, {"\x1b[3@x"}, {"\x1b[3@", "x"}},
        Split{"UrxvtMeta8AltUpEndsAbove0x7f", one_byte, {"\x1b[\xc1x"}, {"\x1b[\xc1", "x"}},
        Split{"UrxvtMeta8InUtf8", utf8, {"\x1b[\xc1x"}, {"\x1b[\xc1", "x"}},
        Split{"ParameterBytesFrom0x20", one_byte, {"\x1b[ 1;2?Ax"}, {"\x1b[ 1;2?A", "x"}},
        Split{"A0x1fEndsTheSequence", one_byte, {"\x1b[\x1f" "Ax"}, {"\x1b[\x1f", "A", "x"}},
        Split{"PrivateParameters", one_byte, {"\x1b[?25hx"}, {"\x1b[?25h", "x"}},
        Split{"IntermediateByte", one_byte, {"\x1b[2 qx"}, {"\x1b[2 q", "x"}},
        Split{"SgrMouseReportIsOneKey", one_byte, {"\x1b[<0;10;5M\x1b[<0;10;5m"}, {"\x1b[<0;10;5M", "\x1b[<0;10;5m"}},
        Split{"OldMouseReportLeavesItsBytes", one_byte, {"\x1b[M !!"}, {"\x1b[M", " ", "!", "!"}},
        Split{"FocusReports", one_byte, {"\x1b[I\x1b[O"}, {"\x1b[I", "\x1b[O"}},
        Split{"BracketedPasteOpening", one_byte, {"\x1b[200~ls"}, {"\x1b[200~", "l", "s"}},
        Split{"AltX", one_byte, {"\x1bxy"}, {"\x1bx", "y"}},
        Split{"AltArrowUp", one_byte, {"\x1b\x1b[Ay"}, {"\x1b\x1b[A", "y"}},
        Split{"AltF1", one_byte, {"\x1b\x1bOPy"}, {"\x1b\x1bOP", "y"}},
        Split{"AltBracketIsASequence", one_byte, {"\x1b[", "x"}, {"\x1b[", "x"}},
        Split{"ThreeEscapesAreOneKey", one_byte, {"\x1b\x1b\x1bx"}, {"\x1b\x1b\x1b", "x"}},
        Split{"FourEscapes", one_byte, {"\x1b\x1b\x1b\x1b"}, {"\x1b\x1b\x1b", "\x1b"}},
        Split{"EscapeAloneEndsAtTheTimeOut", one_byte, {"\x1b", "x"}, {"\x1b", "x"}},
        Split{"AltEscapeEndsAtTheTimeOut", one_byte, {"\x1b\x1b", "x"}, {"\x1b\x1b", "x"}},
        Split{"SequenceCutOffInItsParameter", one_byte, {"\x1b[1", "x"}, {"\x1b[1", "x"}},
        Split{"SingleShiftCutOff", one_byte, {"\x1bO", "P"}, {"\x1bO", "P"}},
        Split{"SequenceEndsAtAControlByte", one_byte, {"\x1b[1\rx"}, {"\x1b[1\r", "x"}},
        Split{"SequenceEndsAtAnEscape", one_byte, {"\x1b[1\x1b[A"}, {"\x1b[1\x1b", "[", "A"}},
        Split{"Umlaut", utf8, {"\xc3\xa4\xc3\xb6"}, {"\xc3\xa4", "\xc3\xb6"}},
        Split{"Euro", utf8, {"\xe2\x82\xac" "e"}, {"\xe2\x82\xac", "e"}},
        Split{"Emoji", utf8, {"\xf0\x9f\x99\x82" "e"}, {"\xf0\x9f\x99\x82", "e"}},
        Split{"UmlautInTwoBursts", utf8, {"\xc3", "\xa4"}, {"\xc3", "\xa4"}},
        Split{"AltUmlaut", utf8, {"\x1b\xc3\xa4x"}, {"\x1b\xc3\xa4", "x"}},
        Split{"AltAltUmlaut", utf8, {"\x1b\x1b\xc3\xa4x"}, {"\x1b\x1b\xc3\xa4", "x"}},
        Split{"UmlautInOneByteEncoding", one_byte, {"\xc3\xa4"}, {"\xc3", "\xa4"}},
        Split{"OverlongLeadBytesAreKeysOfTheirOwn", utf8, {"\xc0\x80\xc1\x80"}, {"\xc0", "\x80", "\xc1", "\x80"}},
        Split{"ByteAfterTheLastLeadByte", utf8, {"\xf5\x80"}, {"\xf5", "\x80"}},
        Split{"ContinuationByteAlone", utf8, {"\x80x"}, {"\x80", "x"}},
        Split{"ALeadByteTakesTheByteThatCannotContinueIt", utf8, {"\xe4xy"}, {"\xe4x", "y"}},
        Split{"AThreeByteLeadTakesOneThatCannotContinue", utf8, {"\xe2\x82xy"}, {"\xe2\x82x", "y"}},
        Split{"AFourByteLeadAfterTwoContinuations", utf8, {"\xf0\x9f\x99xy"}, {"\xf0\x9f\x99x", "y"}},
        Split{"FirstAndLastOfEachLength", utf8,
              {"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
              {"\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}}),
    proc::ByName());
// clang-format on

// What may follow a byte: `more` when the key goes on with it.
struct After {
    const char* name;
    // Each of these bytes must leave the key unfinished, because the test asserts it before it
    // tries the byte in question. An empty string tests the very first byte of a key.
    std::string before;
    // A plain function pointer, so the rows can give only lambdas without a capture. The byte
    // comes as an int from 0 to 255; as a signed char, 0x80 and above would be negative and fail
    // the range comparisons.
    bool (*more)(int byte, Encoding encoding);
    friend void PrintTo(const After& tested, std::ostream* os) { *os << tested.name; }
};

// 0xc0 and 0xc1 are left out because they could only begin overlong forms, and 0xf5 and above
// because they would lie beyond U+10FFFF. In a one-byte encoding no byte leads another, so the
// answer is false for all 256.
bool is_lead(int b, Encoding encoding)
{
    return encoding == Encoding::utf8 && b >= 0xc2 && b <= 0xf4;
}

class EveryByte : public ::testing::TestWithParam<After> {};

// Tries all 256 bytes after the prefix in both encodings, so that the edges of each range are
// covered as well as its middle. After "\x1b", for instance, "[" must leave the key open, while
// "x" must complete it.
TEST_P(EveryByte, GoesOnOrEndsTheKeyAsTheGrammarSays)
{
    for (const Encoding encoding : {one_byte, utf8}) {
        for (int b = 0; b < 256; ++b) {
            // A scanner remembers what it has taken, so every byte tried gets a new one that has
            // seen the prefix and nothing else.
            keypress::KeyScanner key(encoding);
            for (const char c : GetParam().before) {
                // If the prefix already completed a key, the byte tried next would no longer be
                // tested in the state the row names, so the test stops here. The cast keeps bytes
                // from 0x80 up positive where char is signed.
                ASSERT_FALSE(key.take(static_cast<unsigned char>(c)));
            }
            const bool complete = key.take(static_cast<unsigned char>(b));
            // take() returns true when the byte completes the key, while `more` says that the key
            // goes on, hence the negation.
            EXPECT_EQ(complete, !GetParam().more(b, encoding))
                << "byte 0x" << std::hex << b << (encoding == utf8 ? " in UTF-8" : " one byte a character");
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Prefixes, EveryByte,
    ::testing::Values(
        After{"AfterEscape", "\x1b",
              [](int b, Encoding e) { return b == 0x1b || b == '[' || b == 'O' || is_lead(b, e); }},
        After{"AfterTwoEscapes", "\x1b\x1b",
              [](int b, Encoding e) { return b == '[' || b == 'O' || is_lead(b, e); }},
        After{"AfterControlSequenceIntroducer", "\x1b[",
              [](int b, Encoding) { return b == '[' || (b >= 0x20 && b <= 0x3f && b != '$'); }},
        After{"AfterAParameter", "\x1b[1",
              [](int b, Encoding) { return b >= 0x20 && b <= 0x3f && b != '$'; }},
        After{"AfterTheLinuxConsolesBrackets", "\x1b[[",
              [](int, Encoding) { return false; }},
        After{"AfterSingleShift", "\x1bO",
              [](int b, Encoding) { return b >= 0x30 && b <= 0x3f; }},
        After{"AfterASingleShiftDigit", "\x1bO5",
              [](int b, Encoding) { return b >= 0x30 && b <= 0x3f; }},
        After{"AtTheStart", "",
              [](int b, Encoding e) { return b == 0x1b || is_lead(b, e); }}),
    proc::ByName());
// clang-format on

// Every byte from 0x80 as the first of a key, followed by continuation bytes.
TEST(KeyScannerLeadBytes, TakeTheContinuationBytesTheyAnnounce)
{
    // Four continuation bytes follow, one more than the longest character needs, so a scanner that
    // takes too many shows up as clearly as one that takes too few.
    for (int b = 0x80; b <= 0xff; ++b) {
        const std::string typed = std::string(1, static_cast<char>(b)) + "\x80\x80\x80\x80";
        // The length 1 stays for 0x80 to 0xc1 and for 0xf5 to 0xff, which announce nothing and are
        // keys by themselves.
        std::size_t expected = 1;
        if (b >= 0xc2 && b <= 0xdf) {
            expected = 2;
        } else if (b >= 0xe0 && b <= 0xef) {
            // Only the number of bytes counts, not whether they form a valid character: 0xe0 0x80
            // 0x80 is an overlong form and is still expected to be one key of three bytes.
            expected = 3;
        } else if (b >= 0xf0 && b <= 0xf4) {
            expected = 4;
        }
        EXPECT_EQ(first_key_length(typed, utf8), expected) << "lead byte 0x" << std::hex << b << " in UTF-8";
        EXPECT_EQ(first_key_length(typed, one_byte), 1U) << "byte 0x" << std::hex << b << " one byte a character";
    }
}

// The keys that Debian's terminfo describes for a spread of terminals, as
// the key test types them on a terminal, here each one and each pair.
class TerminfoKeys : public ::testing::Test {
protected:
    // Asks for the keys of nine terminal types, by way of the infocmp and tput that the build
    // names. Both tests below use this same list.
    static std::vector<proc::TerminfoKey> keys()
    {
        std::string problems;
        return proc::terminfo_keys({"xterm", "linux", "rxvt", "screen", "tmux", "konsole", "putty", "st", "vte"},
                                   TEST_INFOCMP, TEST_TPUT, problems);
    }
};

TEST_F(TerminfoKeys, EachIsOneKey)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_INFOCMP) && proc::have_program(TEST_TPUT), "infocmp and tput");
    const auto found = keys();
    // Without this check an empty or very short list would let the loop below pass with hardly
    // anything tested.
    ASSERT_GT(found.size(), 200U);
    for (const auto& key : found) {
        for (const Encoding encoding : {one_byte, utf8}) {
            // The "z" is there to be left alone. A scanner that still waited for more after the
            // last byte of the key would take it and return a length one too large; one that
            // stopped early would return one too small.
            EXPECT_EQ(first_key_length(key.bytes + "z", encoding), key.bytes.size()) << key.where;
        }
    }
}

// Two keys typed together split where the first ends, in either encoding:
// the grammar joins no pair of them (none is Escape alone, which would take
// the next key's ESC as Alt).
TEST_F(TerminfoKeys, EveryPairSplitsBetweenItsKeys)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_INFOCMP) && proc::have_program(TEST_TPUT), "infocmp and tput");
    const auto found = keys();
    ASSERT_GT(found.size(), 200U);
    // Every key is paired with every key, itself included, and in both orders. With more than 200
    // keys that makes over 40,000 pairs, each scanned in two encodings, so the time grows with the
    // square of the list.
    for (const auto& first : found) {
        for (const auto& second : found) {
            for (const Encoding encoding : {one_byte, utf8}) {
                // For "\x1b[A" followed by "\x1bOP" the length must be 3: the ESC of the second
                // key begins a new key and is not drawn into the first.
                EXPECT_EQ(first_key_length(first.bytes + second.bytes, encoding), first.bytes.size())
                    << first.where << " then " << second.where;
            }
        }
    }
}

// The seeds of the fuzz target, kept in the repository, and random byte
// streams: the scanner splits each as the grammar's table of patterns does.
TEST(KeyScannerAgainstTheGrammar, SplitsEverySeedAsThePatternsDo)
{
    // Counted so that an empty folder fails at the end of the test. A folder that cannot be opened
    // makes the iterator throw, which fails it too.
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TEST_SOURCE_DIR "/tests/fuzz/seeds")) {
        // Opened as binary and read through stream buffer iterators, which skip no white space, so
        // spaces and line ends in a seed reach the scanner as they are.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ++seeds;
        // The same bytes are split in both encodings, since a byte such as 0xc3 is a whole key in
        // one and begins a longer key in the other.
        for (const bool in_utf8 : {false, true}) {
            EXPECT_EQ(grammar::difference(bytes, in_utf8), "") << entry.path();
        }
    }
    EXPECT_GT(seeds, 5U);
}

TEST(KeyScannerAgainstTheGrammar, SplitsRandomBytesAsThePatternsDo)
{
    // The standard fixes the numbers this engine yields but not how uniform_int_distribution uses
    // them, so a failing round comes again with the same standard library and may be a different
    // one with another.
    std::mt19937 random(20261225U); // NOLINT(cert-msc51-cpp): a fixed seed, so that a failure repeats
    // Bytes that matter to the grammar, more often than the rest.
    const std::string common = "\x1b\x1b\x1b[[O$ 019;?@~AZ\x7f\x80\xbf\xc2\xe0\xf0\xf4\xf5";
    for (int round = 0; round < 20000; ++round) {
        // From 1 to 24 bytes, so the input is never empty and is long enough for several keys in a
        // row.
        std::string bytes(std::uniform_int_distribution<std::size_t>(1, 24)(random), '\0');
        for (char& c : bytes) {
            // Half the bytes come from `common`, the other half from all 256 values. ESC is 3 of
            // the 25 bytes in `common`, so about one byte in 16 is an ESC (0.5 * 3/25 + 0.5 *
            // 1/256), against one in 256 if all were equally likely.
            c = random() % 2 == 0 ? common[random() % common.size()] : static_cast<char>(random() % 256);
        }
        for (const bool in_utf8 : {false, true}) {
            const std::string differs = grammar::difference(bytes, in_utf8);
            // An assertion rather than an expectation: the first difference ends the test, and up
            // to 40,000 comparisons cannot flood the output.
            ASSERT_EQ(differs, "") << "round " << round;
        }
    }
}

// The settings of an ordinary terminal that reads in lines and echoes, which the tests below start
// from. Every flag that key_by_key() must clear is on here except IGNCR, which the test that needs
// it adds.
termios some_settings()
{
    termios settings{};
    settings.c_iflag = ICRNL | IXON | IUTF8;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD | B38400;
    settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    for (std::size_t i = 0; i < NCCS; ++i) {
        // Each slot gets a value of its own, so a control character that is lost or copied into
        // the wrong slot is noticed. VMIN and VTIME are then set to real values: a read waits for
        // one byte, without a timer.
        settings.c_cc[i] = static_cast<cc_t>(i + 1);
    }
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetspeed(&settings, B38400);
    return settings;
}

TEST(SameSettings, HoldsForTheSameSettings)
{
    const termios settings = some_settings();
    const termios copy = settings;
    EXPECT_TRUE(keypress::same_settings(settings, copy));
}

// Flips each bit of the four flag words by itself, including bits without a name, so the
// comparison may not leave any of them out. Both orders of the arguments are tried, because the
// answer must not depend on which settings come first.
TEST(SameSettings, EveryFlagBitChangedAloneMakesThemDiffer)
{
    const termios settings = some_settings();
    for (const FlagField field : {&termios::c_iflag, &termios::c_oflag, &termios::c_cflag, &termios::c_lflag}) {
        for (unsigned bit = 0; bit < 8 * sizeof(tcflag_t); ++bit) {
            termios changed = settings;
            // The one that is shifted is unsigned like the field, so the shift into the topmost
            // bit is well defined. XOR changes the bit whichever way it stood.
            changed.*field ^= tcflag_t{1} << bit;
            EXPECT_FALSE(keypress::same_settings(changed, settings)) << "bit " << bit;
            EXPECT_FALSE(keypress::same_settings(settings, changed)) << "bit " << bit;
        }
    }
}

TEST(SameSettings, EveryControlCharacterChangedAloneMakesThemDiffer)
{
    const termios settings = some_settings();
    for (std::size_t i = 0; i < NCCS; ++i) {
        termios changed = settings;
        // Adding 0x40 gives a different value in every slot, also in VTIME, which is 0 to begin
        // with and becomes 0x40.
        changed.c_cc[i] = static_cast<cc_t>(changed.c_cc[i] + 0x40);
        EXPECT_FALSE(keypress::same_settings(changed, settings)) << "c_cc[" << i << "]";
    }
}

TEST(SameSettings, TheLineDisciplineAndTheSpeedsCount)
{
    const termios settings = some_settings();
    termios discipline = settings;
    // Discipline, input speed and output speed are changed in three separate copies, so that one
    // difference cannot hide that another is overlooked.
    discipline.c_line = static_cast<cc_t>(settings.c_line + 1);
    EXPECT_FALSE(keypress::same_settings(discipline, settings));
    termios input = settings;
    ::cfsetispeed(&input, B9600);
    EXPECT_FALSE(keypress::same_settings(input, settings));
    termios output = settings;
    ::cfsetospeed(&output, B9600);
    EXPECT_FALSE(keypress::same_settings(output, settings));
}

// As cfmakeraw makes the input: no lines, no echo, no extended input
// processing, Ctrl-S, Ctrl-Q and Enter as keys, one byte whenever it comes;
// reading the shared input, a read waits a tenth of a second at most and
// signal keys leave what was typed. Nothing else: the output, the signal
// keys and every other control character stay.
class KeyByKeySettings : public ::testing::TestWithParam<keypress::Reading> {};

TEST_P(KeyByKeySettings, ChangeWhatAKeyNeedsAndNothingElse)
{
    termios saved = some_settings();
    // IGNCR would make the terminal drop the carriage return that Enter sends. It is missing from
    // the starting settings and is set here so that there is something to clear.
    saved.c_iflag |= IGNCR | IXON;
    saved.c_lflag |= ICANON | ECHO | IEXTEN | ISIG;
    // NOFLSH starts cleared, so if it is set afterwards, key_by_key() has set it. It must do so
    // for the shared input only.
    saved.c_lflag &= ~static_cast<tcflag_t>(NOFLSH);
    // 5 and 3 match neither of the expected pairs, 0 and 1 or 1 and 0, so values that were merely
    // left in place would fail.
    saved.c_cc[VMIN] = 5;
    saved.c_cc[VTIME] = 3;
    const bool shared = GetParam() == keypress::Reading::shared_input;
    const termios raw = keypress::key_by_key(saved, GetParam());
    const tcflag_t kept_typed = shared ? NOFLSH : 0;
    // The expected flags are worked out from `saved`, not written out, so this one comparison
    // covers both the bits that must change and all those that must not.
    EXPECT_EQ(raw.c_lflag, (saved.c_lflag & ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN)) | kept_typed)
        << "no lines, no echo, no Ctrl-V or Ctrl-O";
    EXPECT_EQ(raw.c_iflag, saved.c_iflag & ~static_cast<tcflag_t>(IXON | IGNCR)) << "Ctrl-S, Ctrl-Q and Enter as keys";
    EXPECT_EQ(raw.c_oflag, saved.c_oflag);
    EXPECT_EQ(raw.c_cflag, saved.c_cflag);
    EXPECT_EQ(raw.c_line, saved.c_line);
    if (shared) {
        EXPECT_EQ(raw.c_cc[VMIN], 0) << "a read of the shared input waits for nothing";
        // VTIME counts tenths of a second. With VMIN at 0 the read returns as soon as a byte
        // arrives, or with nothing when the tenth is over.
        EXPECT_EQ(raw.c_cc[VTIME], 1) << "but a tenth of a second";
    } else {
        EXPECT_EQ(raw.c_cc[VMIN], 1) << "a read waits for one byte";
        EXPECT_EQ(raw.c_cc[VTIME], 0) << "however long it takes";
    }
    // These two slots have been checked above and are the only control characters that may differ;
    // all the others must come through unchanged.
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (i != VMIN && i != VTIME) {
            EXPECT_EQ(raw.c_cc[i], saved.c_cc[i]) << "c_cc[" << i << "]";
        }
    }
    EXPECT_NE(raw.c_lflag & ISIG, 0U) << "Ctrl-C and Ctrl-Z must still send their signals";
    EXPECT_EQ(::cfgetispeed(&raw), ::cfgetispeed(&saved));
    EXPECT_EQ(::cfgetospeed(&raw), ::cfgetospeed(&saved));
}

TEST_P(KeyByKeySettings, AreAlreadyKeyByKeyForEitherReading)
{
    const termios saved = some_settings();
    const termios raw = keypress::key_by_key(saved, GetParam());
    // already_key_by_key() is not told which reading is meant, so it has to accept both pairs of
    // VMIN and VTIME: 1 and 0 for an own descriptor, 0 and 1 for the shared input.
    EXPECT_TRUE(keypress::already_key_by_key(raw));
    EXPECT_TRUE(keypress::same_settings(keypress::key_by_key(raw, GetParam()), raw)) << "made twice, they change";
}

INSTANTIATE_TEST_SUITE_P(Readings, KeyByKeySettings,
                         ::testing::Values(keypress::Reading::own_descriptor, keypress::Reading::shared_input),
                         [](const ::testing::TestParamInfo<keypress::Reading>& tested) {
                             // These names become part of the test names, where GoogleTest allows
                             // only letters, digits and underscores.
                             return std::string(tested.param == keypress::Reading::own_descriptor ? "OwnDescriptor"
                                                                                                  : "SharedInput");
                         });

// Settings that differ from key by key in any one thing a key needs are
// not key by key yet: those PAUSE must change, and put back.
TEST(AlreadyKeyByKey, NotWhenAnyOneThingAKeyNeedsIsMissing)
{
    const termios raw = keypress::key_by_key(some_settings(), keypress::Reading::own_descriptor);
    // Each call changes a fresh copy and leaves `raw` as it was, so every line below tests one
    // change by itself and their order does not matter.
    const auto with = [&](void (*change)(termios&)) {
        termios changed = raw;
        change(changed);
        return changed;
    };
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_lflag |= ICANON; })));
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_lflag |= ECHO; })));
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_lflag |= IEXTEN; })));
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_iflag |= IXON; })));
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_iflag |= IGNCR; })));
    // This gives VMIN 0 with VTIME 0, where a read returns at once even if nothing was typed. The
    // next line gives 1 with 1. Each number occurs in one of the accepted pairs, but neither
    // combination does, so the two must be judged together.
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_cc[VMIN] = 0; })));
    EXPECT_FALSE(keypress::already_key_by_key(with([](termios& t) { t.c_cc[VTIME] = 1; })));
    // NOFLSH belongs to the shared reading, but having it on does not spoil settings made for an
    // own descriptor.
    EXPECT_TRUE(keypress::already_key_by_key(with([](termios& t) { t.c_lflag |= NOFLSH; })));
    EXPECT_TRUE(keypress::already_key_by_key(with([](termios& t) { t.c_cc[VERASE] = 0x08; })))
        << "what a key does not need is left as it is";
    EXPECT_FALSE(keypress::already_key_by_key(some_settings()));
}

// After a stop that PAUSE could not see, the terminal comes back as its own
// settings with a change: the change goes into what is put back.
struct Merge {
    const char* name;
    void (*change)(termios&);   // made during the stop, to `ours`
    // Starts from `saved`, not from `ours`, so an empty function here means that the merge must
    // give back exactly what was found at first.
    void (*expected)(termios&); // what that makes of `saved`
    friend void PrintTo(const Merge& tested, std::ostream* os) { *os << tested.name; }
};

class MergedSettings : public ::testing::TestWithParam<Merge> {};

// A merge of three settings: where `now` differs from `ours`, somebody changed it and `now`
// counts; everywhere else `saved` does. For flags this goes bit by bit. With ECHO turned on during
// the stop, ICANON and IEXTEN are still off in `now`, as in `ours`, and must nevertheless come
// back on from `saved`. VMIN shows it for a control character: 1 in `saved` and `ours` and 4 in
// `now` makes 4.
TEST_P(MergedSettings, KeepWhatWasFoundAndTheChange)
{
    termios saved = some_settings();
    // The flags that key_by_key() clears must be on here. Only then do `saved` and `ours` differ,
    // and only then can the test tell from which of them the merge took a flag.
    saved.c_lflag |= ICANON | ECHO | IEXTEN;
    saved.c_iflag |= IXON;
    saved.c_cc[VMIN] = 1;
    const termios ours = keypress::key_by_key(saved, keypress::Reading::own_descriptor);
    // Begins as an exact copy of `ours`, so the row's change is the only difference the merge can
    // find.
    termios now = ours;
    GetParam().change(now);
    termios expected = saved;
    GetParam().expected(expected);
    EXPECT_TRUE(keypress::same_settings(keypress::merged(saved, ours, now), expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Changes, MergedSettings,
    ::testing::Values(
        Merge{"None", [](termios&) {}, [](termios&) {}},
        Merge{"EraseKey", [](termios& s) { s.c_cc[VERASE] = 0x08; }, [](termios& s) { s.c_cc[VERASE] = 0x08; }},
        Merge{"AFlagPauseLeftAlone", [](termios& s) { s.c_oflag ^= static_cast<tcflag_t>(ONLCR); },
              [](termios& s) { s.c_oflag ^= static_cast<tcflag_t>(ONLCR); }},
        Merge{"SignalKeysOff", [](termios& s) { s.c_lflag &= ~static_cast<tcflag_t>(ISIG); },
              [](termios& s) { s.c_lflag &= ~static_cast<tcflag_t>(ISIG); }},
        // stty echo: echo was off for PAUSE and now is on, and stays on.
        Merge{"EchoOnAgain", [](termios& s) { s.c_lflag |= ECHO; }, [](termios&) {}},
        // stty -echo sets PAUSE's own value: it cannot be told from PAUSE's, and the echo comes back.
        Merge{"NoEchoCannotBeSeen", [](termios& s) { s.c_lflag &= ~static_cast<tcflag_t>(ECHO); }, [](termios&) {}},
        Merge{"LinesAgainWithTheirMinimum", [](termios& s) { s.c_lflag |= ICANON; s.c_cc[VMIN] = 4; },
              [](termios& s) { s.c_cc[VMIN] = 4; }},
        Merge{"Speed", [](termios& s) { ::cfsetspeed(&s, B9600); }, [](termios& s) { ::cfsetspeed(&s, B9600); }},
        Merge{"LineDiscipline", [](termios& s) { s.c_line = static_cast<cc_t>(s.c_line + 1); },
              [](termios& s) { s.c_line = static_cast<cc_t>(s.c_line + 1); }},
        Merge{"AnInputFlag", [](termios& s) { s.c_iflag ^= static_cast<tcflag_t>(ICRNL); },
              [](termios& s) { s.c_iflag ^= static_cast<tcflag_t>(ICRNL); }},
        Merge{"AControlFlag", [](termios& s) { s.c_cflag ^= static_cast<tcflag_t>(CSTOPB); },
              [](termios& s) { s.c_cflag ^= static_cast<tcflag_t>(CSTOPB); }},
        Merge{"TheInterruptKey", [](termios& s) { s.c_cc[VINTR] = 0x0b; }, [](termios& s) { s.c_cc[VINTR] = 0x0b; }}),
    proc::ByName());
// clang-format on

struct LocaleNames {
    const char* name;
    // The three values stand in the order in which they are asked. nullptr means that the variable
    // is not set, "" that it is set but empty; both are passed over.
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Encoding encoding;
    friend void PrintTo(const LocaleNames& tested, std::ostream* os) { *os << tested.name; }
};

class EncodingByName : public ::testing::TestWithParam<LocaleNames> {};

// The first name that is not empty decides alone, even when it does not name UTF-8: an LC_ALL with
// ISO-8859-1 gives one byte a character although LC_CTYPE and LANG both say UTF-8. The character
// set counts in upper or lower case, with or without its hyphen, and a modifier after "@" does not
// disturb it.
TEST_P(EncodingByName, FollowsTheFirstVariableThatIsSet)
{
    const LocaleNames& names = GetParam();
    EXPECT_EQ(keypress::encoding_by_name(names.lc_all, names.lc_ctype, names.lang), names.encoding);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, EncodingByName,
    ::testing::Values(
        LocaleNames{"NoneSet", nullptr, nullptr, nullptr, one_byte},
        LocaleNames{"LangUtf8", nullptr, nullptr, "xx_XX.UTF-8", utf8},
        LocaleNames{"LangUtf8LowerCase", nullptr, nullptr, "xx_XX.utf8", utf8},
        LocaleNames{"LangUtf8WithHyphenLowerCase", nullptr, nullptr, "xx_XX.utf-8", utf8},
        LocaleNames{"LangUtf8UpperCase", nullptr, nullptr, "xx_XX.UTF8", utf8},
        LocaleNames{"LangWithAModifier", nullptr, nullptr, "xx_XX.UTF-8@euro", utf8},
        LocaleNames{"LangLatin1", nullptr, nullptr, "xx_XX.ISO-8859-1", one_byte},
        LocaleNames{"LangWithoutACharacterSet", nullptr, nullptr, "de_DE", one_byte},
        LocaleNames{"LcAllBeforeLcCtype", "xx_XX.ISO-8859-1", "xx_XX.UTF-8", "xx_XX.UTF-8", one_byte},
        LocaleNames{"LcAllUtf8", "xx_XX.UTF-8", "xx_XX.ISO-8859-1", nullptr, utf8},
        LocaleNames{"LcCtypeBeforeLang", nullptr, "xx_XX.UTF-8", "xx_XX.ISO-8859-1", utf8},
        LocaleNames{"LcCtypeBeforeLangNotUtf8", nullptr, "xx_XX.ISO-8859-1", "xx_XX.UTF-8", one_byte},
        LocaleNames{"EmptyLcAllIsSkipped", "", "xx_XX.UTF-8", nullptr, utf8},
        LocaleNames{"EmptyLcAllAndLcCtypeAreSkipped", "", "", "xx_XX.UTF-8", utf8},
        LocaleNames{"AllEmpty", "", "", "", one_byte}),
    proc::ByName());
// clang-format on

// A write(2) that takes at most `most` bytes a time, and, when `fails` is
// set, fails once with that errno before it takes any.
struct Output {
    explicit Output(std::size_t most_, int fails_ = 0) : most(most_), fails(fails_) {}

    // With 0 every call returns 0, a write that takes nothing without being an error.
    std::size_t most;
    int fails;
    std::string written;
    // Counts how often write_all() called its second function, the one for waiting until the
    // output can go on.
    int waits = 0;
    int calls = 0;

    void write(const std::string& text)
    {
        keypress::write_all(
            text.data(), text.size(),
            [this](const char* data, std::size_t size) -> ssize_t {
                // Counted before the failure is looked at, so a call that fails counts as well.
                // The tests for giving up rely on that.
                ++calls;
                if (fails != 0) {
                    // The exchange hands over the error and clears it in one step, so the next
                    // call succeeds. errno is set before the return because that is where the
                    // caller of a write(2) looks for the reason for -1.
                    errno = std::exchange(fails, 0);
                    return -1;
                }
                const std::size_t n = std::min(size, most);
                // Takes only the part it reports. If write_all() did not move on by exactly that
                // much, bytes would be repeated or missing in `written`.
                written.append(data, n);
                return static_cast<ssize_t>(n);
            },
            [this] { ++waits; });
    }
};

const std::string& message = expected::pause_message;

TEST(WriteAll, WritesTheWholeMessageAFewBytesAtATime)
{
    for (const std::size_t most : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{38}, std::size_t{100}}) {
        Output output(most);
        output.write(message);
        EXPECT_EQ(output.written, message) << most << " bytes a write";
        // A short write is no sign of a full output, so the rest must follow at once without a
        // wait.
        EXPECT_EQ(output.waits, 0) << most << " bytes a write";
    }
}

TEST(WriteAll, WaitsForRoomAndGoesOnAfterAnInterruptionOrAFullOutput)
{
    // The first call fails and takes nothing, then one wait follows, then the message goes out
    // three bytes at a time. An interruption is handled like a full output here, with exactly one
    // wait for either.
    for (const int error : {EINTR, EAGAIN}) {
        Output output(3, error);
        output.write(message);
        EXPECT_EQ(output.written, message) << "errno " << error;
        EXPECT_EQ(output.waits, 1) << "errno " << error;
    }
}

TEST(WriteAll, GivesUpOnAnErrorOrAWriteThatTakesNothing)
{
    // EBADF does not go away by waiting, so one call, no wait and no output are expected, although
    // this Output would accept bytes from the second call on.
    Output failing(5, EBADF);
    failing.write(message);
    EXPECT_EQ(failing.written, "");
    EXPECT_EQ(failing.calls, 1) << "it tried again after an error";
    EXPECT_EQ(failing.waits, 0);

    // This Output never takes a byte, so a loop that kept trying would not end. A single call must
    // be enough to give up.
    Output taking_nothing(0);
    taking_nothing.write(message);
    EXPECT_EQ(taking_nothing.calls, 1) << "it tried again after a write that took nothing";
}

} // namespace
