// The verdicts on a terminal's settings: every field that differs alone
// makes two settings differ and is shown in the difference, named as stty
// names it, and the key-by-key check looks at line mode, echo and the
// signal keys, each alone. Plain functions, tested on settings as a real
// pty has them.
#include "support/detail/pty.hpp"
#include "support/detail/settings_verdicts.hpp"
#include "support/machine.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"

#include "settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace {

using FlagField = tcflag_t termios::*;

// Each call opens a pty of its own and hands back a copy of its settings; the pty itself is a
// temporary that is gone when the statement ends. So a test may change its copy freely, and no
// change reaches another test.
termios fresh()
{
    return proc::Pty().settings();
}

TEST(SettingsEqual, HoldsForACopy)
{
    const termios settings = fresh();
    const termios copy = settings;
    // The counterpart of the tests below: a settings_equal that said no to everything would pass
    // those, and fails here.
    EXPECT_TRUE(proc::settings_equal(copy, settings)) << "settings_equal";
    EXPECT_EQ(proc::settings_difference(copy, settings), "") << "settings_difference";
}

// The pointer to member lets one test body run over the four flag words. PrintTo is found through
// its argument, so a failure shows the word's name rather than the bytes of the struct.
struct FlagWord {
    const char* name;
    FlagField field;
    friend void PrintTo(const FlagWord& tested, std::ostream* os) { *os << tested.name; }
};

class OneFlagBit : public ::testing::TestWithParam<FlagWord> {};

TEST_P(OneFlagBit, ChangedAloneMakesThemDifferAndIsShown)
{
    const termios settings = fresh();
    // The loop covers the whole width of the word, bits without a name included, so the difference
    // has to show those as well.
    for (unsigned bit = 0; bit < 8 * sizeof(tcflag_t); ++bit) {
        termios changed = settings;
        // Flipped, not set: OR would leave a bit that is already on as it was, and the two
        // settings would still be equal. The fresh copy in each round keeps it to one bit.
        changed.*GetParam().field ^= tcflag_t{1} << bit;
        EXPECT_FALSE(proc::settings_equal(changed, settings)) << "settings_equal misses bit " << bit;
        EXPECT_NE(proc::settings_difference(changed, settings), "") << "settings_difference misses bit " << bit;
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, OneFlagBit,
                         ::testing::Values(FlagWord{"iflag", &termios::c_iflag}, FlagWord{"oflag", &termios::c_oflag},
                                           FlagWord{"cflag", &termios::c_cflag}, FlagWord{"lflag", &termios::c_lflag}),
                         [](const ::testing::TestParamInfo<FlagWord>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(SettingsEqual, EachControlCharacterChangedAloneMakesThemDiffer)
{
    const termios settings = fresh();
    for (std::size_t i = 0; i < NCCS; ++i) {
        termios changed = settings;
        // XOR with a value other than zero changes whatever byte is there: 0x03 becomes 0x56, 0x7f
        // becomes 0x2a. The loop takes all NCCS slots, also those that have no name.
        changed.c_cc[i] ^= 0x55;
        EXPECT_FALSE(proc::settings_equal(changed, settings)) << "settings_equal misses c_cc[" << i << "]";
        EXPECT_NE(proc::settings_difference(changed, settings), "") << "settings_difference misses c_cc[" << i << "]";
    }
}

// Each speed set as a program sets it. (The GNU C library keeps both in
// c_cflag, others in fields of their own.)
TEST(SettingsEqual, EachSpeedChangedAloneMakesThemDiffer)
{
    termios settings = fresh();
    // Both speeds start at a known value, so that 9600 is sure to be a change and the expected
    // text does not hang on the speed a new pty has.
    ASSERT_EQ(::cfsetspeed(&settings, B38400), 0);
    termios input = settings;
    ASSERT_EQ(::cfsetispeed(&input, B9600), 0);
    EXPECT_FALSE(proc::settings_equal(input, settings)) << "settings_equal misses the input speed";
    // Searched for, not compared whole: where both speeds share a field, setting one may show in
    // more than its own entry.
    EXPECT_THAT(proc::settings_difference(input, settings), ::testing::HasSubstr(" ispeed 9600 (expected 38400)"));
    termios output = settings;
    ASSERT_EQ(::cfsetospeed(&output, B9600), 0);
    EXPECT_FALSE(proc::settings_equal(output, settings)) << "settings_equal misses the output speed";
    EXPECT_THAT(proc::settings_difference(output, settings), ::testing::HasSubstr(" ospeed 9600 (expected 38400)"));
}

#ifdef __linux__
TEST(SettingsEqual, TheLineDisciplineChangedAloneMakesThemDifferAndIsShown)
{
    const termios settings = fresh();
    termios changed = settings;
    // The sum is an int and is cast back to the field's type; even if it wraps from 255 to 0, it
    // differs from the old value. With 0 at first, the text is " line = 1 (expected 0)".
    changed.c_line = static_cast<cc_t>(settings.c_line + 1);
    EXPECT_FALSE(proc::settings_equal(changed, settings)) << "settings_equal misses the line discipline";
    EXPECT_THAT(proc::settings_difference(changed, settings),
                ::testing::HasSubstr(" line = " + std::to_string(changed.c_line) + " (expected " +
                                     std::to_string(settings.c_line) + ")"));
}
#endif

// The harness judges "as before" by the fields that PAUSE itself compares
// when it decides whether the terminal still holds its settings: each
// field changed alone, both say the same.
TEST(SettingsEqual, AgreesWithPausesOwnComparison)
{
    const termios settings = fresh();
    // One entry for each change, built on a copy of the same settings. The index in a failure
    // message follows this order: with flag words of 32 bits, change 33 is bit 1 of c_oflag.
    std::vector<termios> changes;
    for (const FlagField field : {&termios::c_iflag, &termios::c_oflag, &termios::c_cflag, &termios::c_lflag}) {
        for (unsigned bit = 0; bit < 8 * sizeof(tcflag_t); ++bit) {
            changes.push_back(settings);
            changes.back().*field ^= tcflag_t{1} << bit;
        }
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        changes.push_back(settings);
        changes.back().c_cc[i] ^= 0x55;
    }
#ifdef __linux__
    changes.push_back(settings);
    changes.back().c_line ^= 1;
#endif
    changes.push_back(settings);
    ::cfsetispeed(&changes.back(), B9600);
    changes.push_back(settings);
    ::cfsetospeed(&changes.back(), B9600);
    // The last entry is left unchanged, so both comparisons must also agree on equal settings, not
    // only on different ones.
    changes.push_back(settings);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(proc::settings_equal(changes[i], settings), keypress::same_settings(changes[i], settings))
            << "change " << i << ":" << proc::settings_difference(changes[i], settings);
    }
}

TEST(SettingsDifference, NamesEachFieldAsSttyDoes)
{
    termios expected = fresh();
    // CSIZE is a mask over several bits, so it is cleared before a size is put in. CS7 merely ORed
    // into CS8 would leave CS8.
    expected.c_cflag = (expected.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    expected.c_lflag |= ICANON | ECHO;
    expected.c_lflag &= ~static_cast<tcflag_t>(TOSTOP);
    expected.c_cc[VINTR] = 0x03;
    expected.c_cc[VERASE] = 0x7f;
    expected.c_cc[VMIN] = 1;
    termios got = expected;
    got.c_cflag = (got.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7;
    got.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    got.c_lflag |= TOSTOP;
    got.c_cc[VERASE] = 0x08;
    got.c_cc[VMIN] = 5;
    // The byte that switches a control character off, shown as <undef> and not as a character.
    got.c_cc[VINTR] = _POSIX_VDISABLE;
    // The entries come in the order of the fields, not of the assignments above: intr is changed
    // last but stands before erase. A flag shows only its new state, -icanon; a size or a
    // character also shows what was expected. VMIN is a count, so 5 is written as a number and not
    // as ^E.
    EXPECT_EQ(proc::settings_difference(got, expected),
              " cs7 (expected cs8) -icanon -echo tostop intr = <undef> (expected ^C) erase = ^H (expected ^?) min = "
              "5 (expected 1)");
}

TEST(SettingsDifference, ShowsBitsWithoutANameAsNumbers)
{
    const termios expected = fresh();
    termios got = expected;
    // Bit 20 is 0x100000. The expected 0x0 holds because a new pty has no unnamed input bits set.
    got.c_iflag |= tcflag_t{1} << 20;
    EXPECT_EQ(proc::settings_difference(got, expected), " iflag bits 0x100000 (expected 0x0)");
}

// stty is the oracle: every flag that the difference names is named so by
// `stty -a` for a terminal that has that flag as the difference shows it.
TEST(SettingsDifference, NamesWhatSttyShows)
{
    REQUIRE_INSTALLED(proc::have_program("/bin/stty"), "stty (package coreutils)");
    const proc::Pty pty;
    const termios base = pty.settings();
    std::size_t compared = 0;
    for (const FlagField field : {&termios::c_iflag, &termios::c_oflag, &termios::c_cflag, &termios::c_lflag}) {
        for (unsigned bit = 0; bit < 8 * sizeof(tcflag_t); ++bit) {
            termios changed = base;
            changed.*field ^= tcflag_t{1} << bit;
            if (::tcsetattr(pty.slave(), TCSANOW, &changed) != 0) {
                continue;
            }
            // Read back, since tcsetattr succeeds if it could make any of the changes: what counts
            // is what the terminal now holds, which is also what stty will see.
            const termios held = pty.settings();
            // The text starts with a blank, so the word begins at index 1: " cs7 (expected cs8)"
            // gives "cs7". For " -icanon" no second blank is found, and the huge count that
            // results takes the rest of the string.
            const std::string difference = proc::settings_difference(held, base);
            if (difference.empty() || difference.find(" bits ") != std::string::npos ||
                difference.find("speed") != std::string::npos) {
                continue; // the kernel kept the old value, or stty has no name for the bit
            }
            // The first word: the flag as `held` has it.
            const std::string word = difference.substr(1, difference.find(' ', 1) - 1);
            const auto shown = proc::tool({"/bin/stty", "-a", "-F", ::ttyname(pty.slave())});
            ASSERT_THAT(shown, proc::Exited(0));
            // The pattern must match the whole output, newlines included. The word needs a
            // separator on both sides, so that echo is not found within -echo or echoe; the blanks
            // added at both ends serve a word that comes first or last.
            EXPECT_THAT(" " + shown.out + " ", ::testing::MatchesRegex("(.|\n)*[ \n]" + word + "[ ;\n](.|\n)*"))
                << "the difference says \"" << difference << "\"";
            ++compared;
        }
    }
    pty.set_settings(base);
    // Many bits may be skipped above; without a minimum the test would pass having compared
    // nothing.
    EXPECT_GE(compared, 40U) << "too few flags could be set to compare with stty";
}

struct LocalModes {
    const char* name;
    tcflag_t lflag;
    bool key_by_key;       // with SignalKeys::any
    bool with_signal_keys; // with SignalKeys::on
    friend void PrintTo(const LocalModes& tested, std::ostream* os) { *os << tested.name; }
};

class KeyByKey : public ::testing::TestWithParam<LocalModes> {};

// Line mode or echo alone is enough for a no. ISIG matters only when SignalKeys::on is asked for:
// with no flags at all the answers are yes and no, with ISIG alone yes twice. The rows with ECHOE
// and the like show that the other flags do not count.
TEST_P(KeyByKey, LooksAtLineModeEchoAndSignalKeysEachAlone)
{
    termios settings = fresh();
    // The whole word is replaced, so no flag of the new pty mixes with those of the row.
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
