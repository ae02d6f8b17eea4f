// PAUSE on a terminal takes exactly one key, whole, as terminals send it,
// and leaves what follows: the key table, every key of Debian's terminfo
// descriptions, and terminals that start in uncommon settings.
#include "support/harness.hpp"

// The keys of terminfo's descriptions.
#include "support/keys/terminfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;
using proc::latin1_locale;
using proc::PauseOnATerminal;
using proc::PauseStarted;
using proc::utf8_locale;

const std::string& message = expected::pause_message;

TEST_F(PauseOnATerminal, WaitsWithoutEchoAndWithSignalKeys)
{
    const termios waiting = terminal().settings();
    EXPECT_EQ(waiting.c_lflag & ICANON, 0U);
    EXPECT_EQ(waiting.c_lflag & ECHO, 0U);
    EXPECT_NE(waiting.c_lflag & ISIG, 0U);
    EXPECT_EQ(waiting.c_iflag & IXON, 0U) << "Ctrl-S and Ctrl-Q would not reach the pause";
    // A read waits for one byte on a descriptor of its own; on the shared
    // input, which PAUSE reads where it has none (so under Debian 13's
    // qemu), for a tenth of a second.
    const bool own = waiting.c_cc[VMIN] == 1 && waiting.c_cc[VTIME] == 0;
    const bool shared = waiting.c_cc[VMIN] == 0 && waiting.c_cc[VTIME] == 1;
    EXPECT_TRUE(own || shared) << "a read would wait for neither a byte nor a tenth of a second: VMIN "
                               << int{waiting.c_cc[VMIN]} << ", VTIME " << int{waiting.c_cc[VTIME]};
}

struct Key {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> bursts; // typed one after another, a moment apart
    std::string more;                // typed in the same write as the last burst, right behind the key
    friend void PrintTo(const Key& tested, std::ostream* os) { *os << tested.name; }
};

class PauseKey : public PauseStarted, public ::testing::WithParamInterface<Key> {};

// Under valgrind, one key of each way through the scanner: a byte, a
// control sequence whole and in parts, a single shift, the Linux console's
// keys, Escape alone, Alt with a key and with a sequence, characters of two,
// three and four bytes, one in two parts, a lead byte alone, and a
// character in Latin-1 and in a locale that is not installed.
const char* const under_valgrind[] = {"Letter",
                                      "ArrowUp",
                                      "ArrowUpInTwoParts",
                                      "F1",
                                      "LinuxConsoleF1",
                                      "Escape",
                                      "AltX",
                                      "AltArrowUp",
                                      "Umlaut",
                                      "Euro",
                                      "Emoji",
                                      "UmlautInTwoParts",
                                      "LeadByteAloneIsOneKey",
                                      "UmlautInLatin1",
                                      "UmlautInALocaleThatIsNotInstalled"};

TEST_P(PauseKey, TakesTheKeyWholeAndLeavesWhatFollows)
{
    if (proc::under_memcheck() && std::find(std::begin(under_valgrind), std::end(under_valgrind),
                                            std::string(GetParam().name)) == std::end(under_valgrind)) {
        GTEST_SKIP() << "under valgrind one key of each way through the scanner runs; this one takes the same way as "
                        "another";
    }
    if (GetParam().env == latin1_locale) {
        // Without it the Latin-1 rows would run in the C locale and still pass.
        REQUIRE_INSTALLED(proc::have_locale("de_DE.ISO-8859-1"), "the locale de_DE.ISO-8859-1");
    }
    // A key in several bursts is taken whole only when its bursts come
    // within 0.1 s of each other. When this process was held up between two
    // bursts for most of that time, the attempt shows nothing: start afresh.
    constexpr auto longest_gap = 60ms;
    const auto& bursts = GetParam().bursts;
    for (int attempt = 1;; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(start({}, GetParam().env));
        auto gap = std::chrono::steady_clock::duration::zero();
        auto last = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            terminal().type(i + 1 < bursts.size() ? bursts[i] : bursts[i] + GetParam().more);
            const auto now = std::chrono::steady_clock::now();
            gap = std::max(gap, now - last);
            last = now;
            std::this_thread::sleep_for(20ms);
        }
        if (bursts.size() == 1 || gap < longest_gap || attempt == 10) {
            break;
        }
    }
    expect_key_taken(GetParam().more);
}

// Each row is a key that a looser or a stricter reading would get wrong:
// the byte behind it must stay unread, and nothing of the key may.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, PauseKey,
    ::testing::Values(
        Key{"Letter", {}, {"x"}, "echo hi\n"},
        Key{"Enter", {}, {"\r"}, "x"},
        Key{"Space", {}, {" "}, "x"},
        Key{"CtrlS", {}, {"\x13"}, "x"},
        Key{"CtrlQ", {}, {"\x11"}, "x"},
        Key{"CtrlD", {}, {"\x04"}, "x"},
        Key{"CtrlV", {}, {"\x16"}, "x"},
        Key{"CtrlO", {}, {"\x0f"}, "x"},
        Key{"ArrowUp", {}, {"\x1b[A"}, "ls\n"},
        Key{"ArrowUpInTwoParts", {}, {"\x1b", "[A"}, "x"},
        Key{"F1", {}, {"\x1bOP"}, "q"},
        Key{"F5", {}, {"\x1b[15~"}, "\x1b[B"},
        Key{"ShiftF1WithSingleShift", {}, {"\x1bO2P"}, "x"},
        Key{"LinuxConsoleF1", {}, {"\x1b[[A"}, "x"},
        Key{"RxvtShiftDelete", {}, {"\x1b[3$"}, "x"},
        Key{"RxvtCtrlDelete", {}, {"\x1b[3^"}, "x"},
        Key{"RxvtCtrlShiftDelete", {}, {"\x1b[3@"}, "x"},
        Key{"Escape", {}, {"\x1b"}, ""},
        Key{"AltX", {}, {"\x1bx"}, "y"},
        Key{"AltArrowUp", {}, {"\x1b\x1b[A"}, "y"},
        Key{"AltEscape", {}, {"\x1b\x1b"}, ""},
        Key{"Umlaut", utf8_locale, {"\xc3\xa4"}, "\xc3\xb6"},
        Key{"Euro", utf8_locale, {"\xe2\x82\xac"}, "e"},
        Key{"Emoji", utf8_locale, {"\xf0\x9f\x99\x82"}, "e"},
        Key{"UmlautInTwoParts", utf8_locale, {"\xc3", "\xa4"}, "x"},
        Key{"AltUmlaut", utf8_locale, {"\x1b\xc3\xa4"}, "x"},
        Key{"LeadByteAloneIsOneKey", utf8_locale, {"\xc3"}, ""},
        Key{"OverlongLeadByteIsOneKey", utf8_locale, {"\xc0"}, "\x80"},
        Key{"UmlautInLatin1", latin1_locale, {"\xe4"}, "x"},
        Key{"UmlautInTheCLocale", {}, {"\xc3"}, "\xa4"},
        Key{"UmlautInALocaleThatIsNotInstalled", {"LANG=xx_XX.UTF-8"}, {"\xc3\xa4"}, "x"},
        // The limits that the manual page states. A Latin-1 terminal under a
        // UTF-8 locale sends a lead byte; the byte after it cannot be given
        // back, and goes with the key.
        Key{"Latin1UmlautUnderUtf8TakesTheNextByteToo", utf8_locale, {"\xe4" "x"}, "y"},
        // A key of several characters is taken by its first: an emoji with
        // a skin tone, a flag, a letter and a combining accent.
        Key{"EmojiWithASkinTone", utf8_locale, {"\xf0\x9f\x91\x8d"}, "\xf0\x9f\x8f\xbd"},
        Key{"Flag", utf8_locale, {"\xf0\x9f\x87\xa9"}, "\xf0\x9f\x87\xaa"},
        Key{"CombiningAccent", utf8_locale, {"e"}, "\xcc\x81"},
        // Reports that a crashed program left switched on arrive as keys: a
        // mouse report in the old encoding leaves its three bytes, one in the
        // SGR encoding is one key, a paste leaves all but its opening, and a
        // focus report is one key.
        Key{"MouseReportLeavesItsThreeBytes", {}, {"\x1b[M"}, " !!"},
        Key{"SgrMouseReportIsOneKey", {}, {"\x1b[<0;10;5M"}, "\x1b[<0;10;5m"},
        Key{"BracketedPasteLeavesWhatWasPasted", {}, {"\x1b[200~"}, "ls\x1b[201~"},
        Key{"FocusInReportIsOneKey", {}, {"\x1b[I"}, "x"},
        Key{"FocusOutReportIsOneKey", {}, {"\x1b[O"}, "x"},
        // UTF-8 characters of each length at both ends of their range, and
        // between: the German keyboard's two-byte keys, Devanagari, Thai,
        // full-width forms.
        Key{"FirstTwoByteCharacter", utf8_locale, {"\xc2\x80"}, "x"},
        Key{"SectionSign", utf8_locale, {"\xc2\xa7"}, "x"},
        Key{"DegreeSign", utf8_locale, {"\xc2\xb0"}, "x"},
        Key{"SuperscriptTwo", utf8_locale, {"\xc2\xb2"}, "x"},
        Key{"MicroSign", utf8_locale, {"\xc2\xb5"}, "x"},
        Key{"LastTwoByteCharacter", utf8_locale, {"\xdf\xbf"}, "x"},
        Key{"FirstThreeByteCharacter", utf8_locale, {"\xe0\xa0\x80"}, "x"},
        Key{"DevanagariKa", utf8_locale, {"\xe0\xa4\x95"}, "x"},
        Key{"ThaiKoKai", utf8_locale, {"\xe0\xb8\x81"}, "x"},
        Key{"FullWidthA", utf8_locale, {"\xef\xbc\xa1"}, "x"},
        Key{"LastThreeByteCharacter", utf8_locale, {"\xef\xbf\xbf"}, "x"},
        Key{"FirstFourByteCharacter", utf8_locale, {"\xf0\x90\x80\x80"}, "x"},
        Key{"LastFourByteCharacter", utf8_locale, {"\xf4\x8f\xbf\xbf"}, "x"},
        Key{"ContinuationByteAloneIsOneKey", utf8_locale, {"\x80"}, "x"},
        Key{"ByteAfterTheLastLeadByteIsOneKey", utf8_locale, {"\xf5"}, "\x80"},
        // The encoding from the locale's name, where that locale is not
        // installed: LC_ALL before LC_CTYPE before LANG, an empty one skipped,
        // each way of writing UTF-8, and a name that is not UTF-8.
        Key{"LocaleNamedUtf8LowerCase", {"LANG=xx_XX.utf8"}, {"\xc3\xa4"}, "x"},
        Key{"LocaleNamedUtf8WithHyphenLowerCase", {"LANG=xx_XX.utf-8"}, {"\xc3\xa4"}, "x"},
        Key{"LocaleNamedUtf8UpperCase", {"LANG=xx_XX.UTF8"}, {"\xc3\xa4"}, "x"},
        Key{"LocaleNamedLatin1", {"LANG=xx_XX.ISO-8859-1"}, {"\xc3"}, "\xa4"},
        Key{"LcAllBeforeLcCtype", {"LC_ALL=xx_XX.ISO-8859-1", "LC_CTYPE=xx_XX.UTF-8", "LANG=xx_XX.UTF-8"}, {"\xc3"}, "\xa4"},
        Key{"LcCtypeBeforeLang", {"LC_CTYPE=xx_XX.UTF-8", "LANG=xx_XX.ISO-8859-1"}, {"\xc3\xa4"}, "x"},
        Key{"LcCtypeBeforeLangNotUtf8", {"LC_CTYPE=xx_XX.ISO-8859-1", "LANG=xx_XX.UTF-8"}, {"\xc3"}, "\xa4"},
        Key{"EmptyLcAllIsSkipped", {"LC_ALL=", "LC_CTYPE=xx_XX.UTF-8"}, {"\xc3\xa4"}, "x"},
        Key{"EmptyLcAllAndLcCtypeAreSkipped", {"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.UTF-8"}, {"\xc3\xa4"}, "x"},
        // Byte strings that no terminal sends, taken as their structure says.
        Key{"ThreeEscapesAreOneKey", {}, {"\x1b\x1b\x1b"}, "x"},
        Key{"PrivateParameterSequenceIsOneKey", {}, {"\x1b[?25h"}, "x"},
        Key{"IntermediateByteSequenceIsOneKey", {}, {"\x1b[2 q"}, "x"}),
    proc::ByName());
// clang-format on

// Escape alone, and a control sequence cut off after a byte of its
// parameter, end the pause after the short wait for the rest of a key, also
// when a signal (SIGCONT, as fg sends it) interrupts that wait. A key typed
// half a second later is the shell's. Bounds with room for a loaded machine.
struct CutOff {
    const char* name;
    std::string keys;
    bool continued; // a SIGCONT comes during the wait for the rest
    friend void PrintTo(const CutOff& tested, std::ostream* os) { *os << tested.name; }
};

class PauseCutOffKey : public PauseOnATerminal, public ::testing::WithParamInterface<CutOff> {};

TEST_P(PauseCutOffKey, EndsAfterTheShortWaitAndLeavesALaterKey)
{
    const auto typed = std::chrono::steady_clock::now();
    terminal().type(GetParam().keys);
    if (GetParam().continued) {
        std::this_thread::sleep_for(30ms);
        terminal().signal(SIGCONT);
    }
    ASSERT_TRUE(terminal().exits(0, 500ms)) << "still waiting for the rest of the key";
    std::this_thread::sleep_until(typed + 600ms);
    terminal().type("x");
    EXPECT_EQ(terminal().written(), message + "\r\n");
    EXPECT_TRUE(terminal().settings_as_at_start());
    EXPECT_EQ(terminal().unread_input(), "x");
}

INSTANTIATE_TEST_SUITE_P(CutOff, PauseCutOffKey,
                         ::testing::Values(CutOff{"EscapeAlone", "\x1b", false},
                                           CutOff{"EscapeAloneContinued", "\x1b", true},
                                           CutOff{"SequenceCutOffInItsParameter", "\x1b[1", false},
                                           CutOff{"SequenceCutOffContinued", "\x1b[1", true}),
                         proc::ByName());

TEST(PauseLocales, TheLatin1LocaleIsInstalled)
{
    // Without it the Latin-1 row above would run in the C locale and still pass.
    REQUIRE_INSTALLED(proc::have_locale("de_DE.ISO-8859-1"), "the locale de_DE.ISO-8859-1");
}

// Every key that Debian's terminfo database lists for a spread of terminals.
TEST(PauseTerminfoKeys, EveryKeyIsTakenWholeAndTheNextByteIsLeft)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_INFOCMP) && proc::have_program(TEST_TPUT), "infocmp and tput");
    const std::vector<std::string> terminals = {"xterm",   "linux", "rxvt", "screen", "tmux",
                                                "konsole", "putty", "st",   "vte"};
    std::string problems;
    std::vector<proc::TerminfoKey> keys = proc::terminfo_keys(terminals, TEST_INFOCMP, TEST_TPUT, problems);
    REQUIRE_INSTALLED(problems.find("infocmp") == std::string::npos,
                      "the terminfo descriptions of ncurses-term (" + problems + ")");
    ASSERT_EQ(problems, "");
    ASSERT_GT(keys.size(), 200U);
    std::cout << "typing " << keys.size() << " different keys\n";
    if (proc::under_memcheck()) {
        // Under valgrind each start takes long: a sample shows the same faults.
        std::vector<proc::TerminfoKey> sample;
        for (std::size_t i = 0; i < keys.size(); i += 25) {
            sample.push_back(keys[i]);
        }
        keys = sample;
    }

    // Each key needs a fresh PAUSE; a batch of them wait side by side.
    constexpr std::size_t side_by_side = 16;
    for (std::size_t first = 0; first < keys.size(); first += side_by_side) {
        const std::size_t end = std::min(keys.size(), first + side_by_side);
        std::vector<std::unique_ptr<proc::Terminal>> pauses;
        for (std::size_t i = first; i < end; ++i) {
            pauses.push_back(
                std::make_unique<proc::Terminal>(std::vector<std::string>{proc::pause_command}, utf8_locale));
        }
        for (std::size_t i = first; i < end; ++i) {
            proc::Terminal& pause = *pauses[i - first];
            ASSERT_TRUE(pause.expect(message)) << keys[i].where;
            ASSERT_TRUE(pause.expect_key_by_key_input()) << keys[i].where;
            pause.type(keys[i].bytes + "z");
        }
        for (std::size_t i = first; i < end; ++i) {
            proc::Terminal& pause = *pauses[i - first];
            EXPECT_TRUE(pause.exits(0)) << keys[i].where;
            EXPECT_EQ(pause.unread_input(), "z") << keys[i].where << " was not taken whole, or more was taken";
            EXPECT_EQ(pause.written(), message + "\r\n") << keys[i].where;
            EXPECT_TRUE(pause.settings_as_at_start()) << keys[i].where;
        }
    }
}

// A terminal that starts in uncommon settings: PAUSE still takes one key and
// puts every setting back.
struct Settings {
    const char* name;
    void (*adjust)(termios&);
    std::string key;
    std::string more;
    friend void PrintTo(const Settings& tested, std::ostream* os) { *os << tested.name; }
};

class PauseOnAnUncommonTerminal : public PauseStarted, public ::testing::WithParamInterface<Settings> {};

TEST_P(PauseOnAnUncommonTerminal, TakesOneKeyAndPutsTheSettingsBack)
{
    proc::TerminalOptions options;
    options.adjust = GetParam().adjust;
    ASSERT_NO_FATAL_FAILURE(start(options));
    terminal().type(GetParam().key + GetParam().more);
    expect_key_taken(GetParam().more);
}

void ignore_carriage_returns(termios& s)
{
    s.c_iflag |= IGNCR;
}

void keep_carriage_returns(termios& s)
{
    s.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
}

void no_signal_keys(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ISIG);
}

// A read that returns at once, with or without a byte.
void reads_return_at_once(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    s.c_cc[VMIN] = 0;
    s.c_cc[VTIME] = 0;
}

// A read that waits for five bytes.
void reads_wait_for_five_bytes(termios& s)
{
    s.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    s.c_cc[VMIN] = 5;
    s.c_cc[VTIME] = 0;
}

INSTANTIATE_TEST_SUITE_P(Settings, PauseOnAnUncommonTerminal,
                         ::testing::Values(Settings{"IgnoresCarriageReturns", ignore_carriage_returns, "\r", "x"},
                                           Settings{"KeepsCarriageReturns", keep_carriage_returns, "\r", "x"},
                                           Settings{"NoSignalKeys", no_signal_keys, "\x03", "x"},
                                           Settings{"ReadsReturnAtOnce", reads_return_at_once, "x", "y"},
                                           Settings{"ReadsWaitForFiveBytes", reads_wait_for_five_bytes, "x", "y"}),
                         proc::ByName());

} // namespace
