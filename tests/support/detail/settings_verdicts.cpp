/*
 * Compares two termios values and puts their differences into stty's words. settings_equal() gives
 * the bare verdict; settings_difference() walks the flag table, then reports the flag bits no row
 * covers, the line discipline, the control characters and the speeds, appending to one stream. The
 * tables drive the wording: a flag or character gets its name from a row, and one without a row
 * still shows up as a number. reads_key_by_key() stands apart and looks at the local flags only.
 */
#include "support/detail/settings_verdicts.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ios>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include <termios.h>
// _POSIX_VDISABLE, which glibc defines in an internal header of unistd.h.
#include <unistd.h> // NOLINT(misc-include-cleaner)

namespace proc {

namespace {

using FlagField = tcflag_t termios::*;

// A flag as stty names it: one bit, or one value of a field of several.
struct Flag {
    FlagField field;
    // For a one-bit flag the mask and the value are the same bit. For a wider field the mask
    // covers the field and the value is one setting of it, so cs5 to cs8 share the mask CSIZE and
    // differ in value.
    tcflag_t mask;
    tcflag_t value;
    const char* name;
};

// As GNU stty lists them, in its order. A table: one flag a line.
// clang-format off
const Flag flags[] = {
    {&termios::c_cflag, PARENB, PARENB, "parenb"},
    {&termios::c_cflag, PARODD, PARODD, "parodd"},
#ifdef CMSPAR
    {&termios::c_cflag, CMSPAR, CMSPAR, "cmspar"},
#endif
    {&termios::c_cflag, CSIZE, CS5, "cs5"},
    {&termios::c_cflag, CSIZE, CS6, "cs6"},
    {&termios::c_cflag, CSIZE, CS7, "cs7"},
    {&termios::c_cflag, CSIZE, CS8, "cs8"},
    {&termios::c_cflag, HUPCL, HUPCL, "hupcl"},
    {&termios::c_cflag, CSTOPB, CSTOPB, "cstopb"},
    {&termios::c_cflag, CREAD, CREAD, "cread"},
    {&termios::c_cflag, CLOCAL, CLOCAL, "clocal"},
#ifdef CRTSCTS
    {&termios::c_cflag, CRTSCTS, CRTSCTS, "crtscts"},
#endif
    {&termios::c_iflag, IGNBRK, IGNBRK, "ignbrk"},
    {&termios::c_iflag, BRKINT, BRKINT, "brkint"},
    {&termios::c_iflag, IGNPAR, IGNPAR, "ignpar"},
    {&termios::c_iflag, PARMRK, PARMRK, "parmrk"},
    {&termios::c_iflag, INPCK, INPCK, "inpck"},
    {&termios::c_iflag, ISTRIP, ISTRIP, "istrip"},
    {&termios::c_iflag, INLCR, INLCR, "inlcr"},
    {&termios::c_iflag, IGNCR, IGNCR, "igncr"},
    {&termios::c_iflag, ICRNL, ICRNL, "icrnl"},
    {&termios::c_iflag, IXON, IXON, "ixon"},
    {&termios::c_iflag, IXOFF, IXOFF, "ixoff"},
#ifdef IUCLC
    {&termios::c_iflag, IUCLC, IUCLC, "iuclc"},
#endif
    {&termios::c_iflag, IXANY, IXANY, "ixany"},
    {&termios::c_iflag, IMAXBEL, IMAXBEL, "imaxbel"},
#ifdef IUTF8
    {&termios::c_iflag, IUTF8, IUTF8, "iutf8"},
#endif
    {&termios::c_oflag, OPOST, OPOST, "opost"},
#ifdef OLCUC
    {&termios::c_oflag, OLCUC, OLCUC, "olcuc"},
#endif
    {&termios::c_oflag, OCRNL, OCRNL, "ocrnl"},
    {&termios::c_oflag, ONLCR, ONLCR, "onlcr"},
    {&termios::c_oflag, ONOCR, ONOCR, "onocr"},
    {&termios::c_oflag, ONLRET, ONLRET, "onlret"},
    {&termios::c_oflag, OFILL, OFILL, "ofill"},
    {&termios::c_oflag, OFDEL, OFDEL, "ofdel"},
    {&termios::c_oflag, NLDLY, NL0, "nl0"},
    {&termios::c_oflag, NLDLY, NL1, "nl1"},
    {&termios::c_oflag, CRDLY, CR0, "cr0"},
    {&termios::c_oflag, CRDLY, CR1, "cr1"},
    {&termios::c_oflag, CRDLY, CR2, "cr2"},
    {&termios::c_oflag, CRDLY, CR3, "cr3"},
    {&termios::c_oflag, TABDLY, TAB0, "tab0"},
    {&termios::c_oflag, TABDLY, TAB1, "tab1"},
    {&termios::c_oflag, TABDLY, TAB2, "tab2"},
    {&termios::c_oflag, TABDLY, TAB3, "tab3"},
    {&termios::c_oflag, BSDLY, BS0, "bs0"},
    {&termios::c_oflag, BSDLY, BS1, "bs1"},
    {&termios::c_oflag, VTDLY, VT0, "vt0"},
    {&termios::c_oflag, VTDLY, VT1, "vt1"},
    {&termios::c_oflag, FFDLY, FF0, "ff0"},
    {&termios::c_oflag, FFDLY, FF1, "ff1"},
    {&termios::c_lflag, ISIG, ISIG, "isig"},
    {&termios::c_lflag, ICANON, ICANON, "icanon"},
    {&termios::c_lflag, IEXTEN, IEXTEN, "iexten"},
    {&termios::c_lflag, ECHO, ECHO, "echo"},
    {&termios::c_lflag, ECHOE, ECHOE, "echoe"},
    {&termios::c_lflag, ECHOK, ECHOK, "echok"},
    {&termios::c_lflag, ECHONL, ECHONL, "echonl"},
    {&termios::c_lflag, NOFLSH, NOFLSH, "noflsh"},
#ifdef XCASE
    {&termios::c_lflag, XCASE, XCASE, "xcase"},
#endif
    {&termios::c_lflag, TOSTOP, TOSTOP, "tostop"},
    {&termios::c_lflag, ECHOPRT, ECHOPRT, "echoprt"},
    {&termios::c_lflag, ECHOCTL, ECHOCTL, "echoctl"},
    {&termios::c_lflag, ECHOKE, ECHOKE, "echoke"},
    {&termios::c_lflag, FLUSHO, FLUSHO, "flusho"},
#ifdef EXTPROC
    {&termios::c_lflag, EXTPROC, EXTPROC, "extproc"},
#endif
};

struct ControlCharacter {
    std::size_t index;
    const char* name;
};

// VMIN and VTIME have no row: they hold numbers, and settings_difference() prints them apart.
const ControlCharacter control_characters[] = {
    {VINTR, "intr"}, {VQUIT, "quit"}, {VERASE, "erase"}, {VKILL, "kill"}, {VEOF, "eof"}, {VEOL, "eol"},
#ifdef VEOL2
    {VEOL2, "eol2"},
#endif
#ifdef VSWTC
    {VSWTC, "swtch"},
#endif
    {VSTART, "start"}, {VSTOP, "stop"}, {VSUSP, "susp"},
#ifdef VREPRINT
    {VREPRINT, "rprnt"},
#endif
#ifdef VWERASE
    {VWERASE, "werase"},
#endif
#ifdef VLNEXT
    {VLNEXT, "lnext"},
#endif
#ifdef VDISCARD
    {VDISCARD, "discard"},
#endif
};
// clang-format on

// A field of several bits, named by its values (cs5 to cs8), or one bit
// named by itself (-icanon, icanon).
bool of_several(const Flag& flag)
{
    // Another row with the same flag word and mask means several values. Rows are told apart by
    // address, so `flag` must be a reference into the table; a copy would match its own row and
    // make icanon look like a wide field.
    return std::any_of(std::begin(flags), std::end(flags), [&](const Flag& other) {
        return &other != &flag && other.field == flag.field && other.mask == flag.mask;
    });
}

// A control character as stty writes it: ^C, ^?, M-x, <undef>.
std::string character(cc_t c)
{
    // Tested first, because where the disabling value is 0 it would otherwise come out as ^@.
    if (c == _POSIX_VDISABLE) {
        return "<undef>";
    }
    std::string shown;
    // The high bit becomes the prefix and the rest is written as usual: 0x88 gives M- and 0x08,
    // and 0x08 + '@' is 'H', so M-^H; 0xff gives M-^?.
    if (c >= 0x80) {
        shown = "M-";
        c = static_cast<cc_t>(c - 0x80);
    }
    if (c == 0x7f) {
        return shown + "^?";
    }
    if (c < 0x20) {
        return shown + '^' + static_cast<char>(c + '@');
    }
    return shown + static_cast<char>(c);
}

const char* speed_name(speed_t speed)
{
    // clang-format off
    switch (speed) {
    case B0: return "0";         case B50: return "50";         case B75: return "75";
    case B110: return "110";     case B134: return "134";       case B150: return "150";
    case B200: return "200";     case B300: return "300";       case B600: return "600";
    case B1200: return "1200";   case B1800: return "1800";     case B2400: return "2400";
    case B4800: return "4800";   case B9600: return "9600";     case B19200: return "19200";
    case B38400: return "38400"; case B57600: return "57600";   case B115200: return "115200";
    case B230400: return "230400";
    // A speed_t is a code and need not be the speed itself, so one outside the list has no number
    // to print.
    default: return "another";
    }
    // clang-format on
}

} // namespace

bool settings_equal(const termios& a, const termios& b)
{
#ifdef __linux__
    if (a.c_line != b.c_line) {
        return false;
    }
#endif
    // The memcmp() takes in the slots of c_cc that have no name, so two settings that act alike
    // still differ if such a slot does.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

std::string settings_difference(const termios& got, const termios& expected)
{
    std::ostringstream shown;
    // These copies lose the differing bits that a table row accounts for; what still differs in
    // them afterwards has no name and is left to rest().
    termios named_got = got;
    termios named_expected = expected;
    for (const Flag& flag : flags) {
        // Read from `got` and `expected`, not from the copies: for cs7 against cs8 the cs5 row
        // already clears CSIZE in the copies, and the cs7 row must still see the difference.
        const tcflag_t a = got.*flag.field & flag.mask;
        const tcflag_t b = expected.*flag.field & flag.mask;
        if (a == b) {
            continue;
        }
        if (!of_several(flag)) {
            // Of the rows of a wide field only the one that `got` matches prints. With cs7 against
            // cs8, the rows cs5, cs6 and cs8 stay silent, while cs7 finds the row cs8 for b and
            // prints "cs7 (expected cs8)".
            shown << " " << (a != 0 ? "" : "-") << flag.name;
        } else if (a == flag.value) {
            // A field of several bits: named by the value that `got` has, with the one expected.
            for (const Flag& other : flags) {
                if (other.field == flag.field && other.mask == flag.mask && b == other.value) {
                    shown << " " << flag.name << " (expected " << other.name << ")";
                }
            }
        }
        named_got.*flag.field &= ~flag.mask;
        named_expected.*flag.field &= ~flag.mask;
    }
    // What the names leave (the speeds, in c_cflag, come below).
    const auto rest = [&](const char* word, FlagField field, tcflag_t left_out) {
        // The exclusive or keeps just the bits that differ. Leftovers of 0x5000 and 0x1000 give
        // 0x4000, shown as "bits 0x4000 (expected 0x0)".
        const tcflag_t differ = (named_got.*field ^ named_expected.*field) & ~left_out;
        if (differ != 0) {
            // The stream is shared with the numbers printed further down, so std::dec has to undo
            // std::hex.
            shown << std::hex << " " << word << " bits 0x" << (named_got.*field & differ) << " (expected 0x"
                  << (named_expected.*field & differ) << ")" << std::dec;
        }
    };
    // The bits that cfgetispeed and cfgetospeed read, compared below.
#ifdef IBAUD0
    const tcflag_t input_speed_bits = IBAUD0;
#else
    const tcflag_t input_speed_bits = 0;
#endif
    // Left out of the cflag leftovers, or a difference in speed would be reported twice, as bits
    // and by name. Where neither macro exists the mask stays 0 and nothing is left out.
    tcflag_t speed_bits = 0;
#ifdef CBAUD
    speed_bits |= CBAUD;
#endif
#ifdef CBAUDEX
    speed_bits |= CBAUDEX;
#endif
    rest("iflag", &termios::c_iflag, input_speed_bits);
    rest("oflag", &termios::c_oflag, 0);
    rest("cflag", &termios::c_cflag, speed_bits);
    rest("lflag", &termios::c_lflag, 0);

#ifdef __linux__
    if (got.c_line != expected.c_line) {
        shown << " line = " << static_cast<int>(got.c_line) << " (expected " << static_cast<int>(expected.c_line)
              << ")";
    }
#endif
    // Marks the slots compared by name, so that the last loop over c_cc reports only the others,
    // by index.
    bool named[NCCS] = {};
    for (const ControlCharacter& cc : control_characters) {
        named[cc.index] = true;
        if (got.c_cc[cc.index] != expected.c_cc[cc.index]) {
            shown << " " << cc.name << " = " << character(got.c_cc[cc.index]) << " (expected "
                  << character(expected.c_cc[cc.index]) << ")";
        }
    }
    // These two are counts and not characters: a MIN of 5 has to read "min = 5", where character()
    // would give ^E.
    for (const auto& [index, word] : {std::pair<std::size_t, const char*>{VMIN, "min"}, {VTIME, "time"}}) {
        named[index] = true;
        if (got.c_cc[index] != expected.c_cc[index]) {
            shown << " " << word << " = " << static_cast<int>(got.c_cc[index]) << " (expected "
                  << static_cast<int>(expected.c_cc[index]) << ")";
        }
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (!named[i] && got.c_cc[i] != expected.c_cc[i]) {
            shown << " cc[" << i << "] = " << static_cast<int>(got.c_cc[i]) << " (expected "
                  << static_cast<int>(expected.c_cc[i]) << ")";
        }
    }
    if (::cfgetispeed(&got) != ::cfgetispeed(&expected)) {
        shown << " ispeed " << speed_name(::cfgetispeed(&got)) << " (expected " << speed_name(::cfgetispeed(&expected))
              << ")";
    }
    if (::cfgetospeed(&got) != ::cfgetospeed(&expected)) {
        shown << " ospeed " << speed_name(::cfgetospeed(&got)) << " (expected " << speed_name(::cfgetospeed(&expected))
              << ")";
    }
    return shown.str();
}

bool reads_key_by_key(const termios& settings, SignalKeys signal_keys)
{
    // ISIG is looked at only when it is wanted. With SignalKeys::on the masked flags must be
    // exactly ISIG, so ECHO and ISIG together fail; otherwise `wanted` is 0 and ISIG may be either
    // way.
    const tcflag_t wanted = signal_keys == SignalKeys::on ? ISIG : 0;
    const tcflag_t looked_at = ICANON | ECHO | wanted;
    return (settings.c_lflag & looked_at) == wanted;
}

} // namespace proc
