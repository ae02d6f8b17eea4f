// The verdicts on a terminal's settings: every field that differs alone
// makes two settings differ and is named in the difference, and the
// key-by-key check looks at line mode, echo and the signal keys, each alone.
// Plain functions, tested on settings as a real pty has them.
#include "support/pty.hpp"
#include "support/settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include <termios.h>

namespace {

using FlagField = tcflag_t termios::*;

using ::testing::HasSubstr;

// The pty is a temporary that is gone once the function returns; the caller keeps a copy of its
// settings and needs no open terminal.
termios fresh()
{
    return proc::Pty().settings();
}

TEST(SameSettings, HoldsForACopy)
{
    const termios settings = fresh();
    const termios copy = settings;
    EXPECT_TRUE(proc::same_settings(copy, settings)) << "same_settings";
    EXPECT_EQ(proc::settings_difference(copy, settings), "") << "settings_difference";
}

struct FlagWord {
    const char* name;
    // A pointer to a member lets one test body serve all four flag words.
    FlagField field;
    friend void PrintTo(const FlagWord& tested, std::ostream* os) { *os << tested.name; }
};

class OneFlagBit : public ::testing::TestWithParam<FlagWord> {};

TEST_P(OneFlagBit, ChangedAloneMakesThemDifferAndIsNamed)
{
    const termios settings = fresh();
    // Goes through every bit of the type, also those without a meaning, since a program may leave
    // any of them changed.
    for (unsigned bit = 0; bit < 8 * sizeof(tcflag_t); ++bit) {
        termios changed = settings;
        // Flipping changes the bit whether it was set or clear; setting it would change nothing
        // where it was set already. The copy is made anew in each round, so exactly one bit
        // differs.
        changed.*GetParam().field ^= tcflag_t{1} << bit;
        EXPECT_FALSE(proc::same_settings(changed, settings)) << "same_settings misses bit " << bit;
        EXPECT_THAT(proc::settings_difference(changed, settings), HasSubstr(std::string(" ") + GetParam().name + " 0x"))
            << "settings_difference does not name bit " << bit;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, OneFlagBit,
                         ::testing::Values(FlagWord{"iflag", &termios::c_iflag}, FlagWord{"oflag", &termios::c_oflag},
                                           FlagWord{"cflag", &termios::c_cflag}, FlagWord{"lflag", &termios::c_lflag}),
                         [](const ::testing::TestParamInfo<FlagWord>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(SameSettings, EachControlCharacterChangedAloneMakesThemDiffer)
{
    const termios settings = fresh();
    for (std::size_t i = 0; i < NCCS; ++i) {
        termios changed = settings;
        // XOR with a value other than zero always changes the byte: 0x03 becomes 0x56. The loop
        // takes in the entries of the array that no named control character uses.
        changed.c_cc[i] ^= 0x55;
        EXPECT_FALSE(proc::same_settings(changed, settings)) << "same_settings misses c_cc[" << i << "]";
        EXPECT_THAT(proc::settings_difference(changed, settings), HasSubstr("cc[" + std::to_string(i) + "] 0x"))
            << "settings_difference does not name c_cc[" << i << "]";
    }
}

// Each speed set as a program sets it. (The GNU C library keeps both in
// c_cflag, others in fields of their own.)
TEST(SameSettings, EachSpeedChangedAloneMakesThemDiffer)
{
    termios settings = fresh();
    // Both speeds first get a known value, so that 9600 is surely a change, whatever speed a fresh
    // pty starts with.
    ASSERT_EQ(::cfsetspeed(&settings, B38400), 0);
    termios input = settings;
    ASSERT_EQ(::cfsetispeed(&input, B9600), 0);
    EXPECT_FALSE(proc::same_settings(input, settings)) << "same_settings misses the input speed";
    EXPECT_THAT(proc::settings_difference(input, settings), ::testing::MatchesRegex(".*(ispeed|cflag).*"));
    termios output = settings;
    ASSERT_EQ(::cfsetospeed(&output, B9600), 0);
    EXPECT_FALSE(proc::same_settings(output, settings)) << "same_settings misses the output speed";
    EXPECT_THAT(proc::settings_difference(output, settings), ::testing::MatchesRegex(".*(ospeed|cflag).*"));
}

TEST(SettingsDifference, ShowsTheValueFoundAndTheOneExpected)
{
    termios expected = fresh();
    expected.c_lflag = 0x8a3b;
    // Copied before expected gets its VINTR, so both sides need their own value below. The two
    // flag words differ in one bit, 0x8, yet the text must show each word whole.
    termios got = expected;
    got.c_lflag = 0x8a33;
    got.c_cc[VINTR] = 0x07;
    expected.c_cc[VINTR] = 0x03;
    // Compared as a whole string: flag words come before control characters, each entry begins
    // with a blank, the value found stands before the expected one, and fields that agree are left
    // out.
    EXPECT_EQ(proc::settings_difference(got, expected),
              " lflag 0x8a33 (expected 0x8a3b) cc[" + std::to_string(VINTR) + "] 0x7 (expected 0x3)");
}

struct LocalModes {
    const char* name;
    tcflag_t lflag;
    // True when ICANON and ECHO are both off, whatever ISIG is.
    bool key_by_key;       // with SignalKeys::any
    // Asks for ISIG on top of that, so the row with no flags at all is true in the column before
    // and false in this one.
    bool with_signal_keys; // with SignalKeys::on
    friend void PrintTo(const LocalModes& tested, std::ostream* os) { *os << tested.name; }
};

class KeyByKey : public ::testing::TestWithParam<LocalModes> {};

TEST_P(KeyByKey, LooksAtLineModeEchoAndSignalKeysEachAlone)
{
    termios settings = fresh();
    // Replaces the whole word, not single bits, so nothing the fresh pty had set can sway the
    // verdict. The rows with ECHOE and its like show that flags related to echo do not count as
    // echo.
    settings.c_lflag = GetParam().lflag;
    EXPECT_EQ(proc::reads_key_by_key(settings), GetParam().key_by_key) << "reads_key_by_key";
    EXPECT_EQ(proc::reads_key_by_key(settings, proc::SignalKeys::on), GetParam().with_signal_keys)
        << "reads_key_by_key with signal keys";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LocalModes, KeyByKey,
    ::testing::Values(
        LocalModes{"LinesEchoAndSignals", ICANON | ECHO | ISIG, false, false},
        LocalModes{"EchoAndSignals", ECHO | ISIG, false, false},
        LocalModes{"LinesAndSignals", ICANON | ISIG, false, false},
        LocalModes{"SignalsAlone", ISIG, true, true},
        LocalModes{"Nothing", 0, true, false},
        LocalModes{"SignalsAndTheRest", ISIG | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN, true, true},
        LocalModes{"NoSignalsButTheRest", ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN, true, false}),
    [](const ::testing::TestParamInfo<LocalModes>& tested) { return std::string(tested.param.name); });
// clang-format on

} // namespace
