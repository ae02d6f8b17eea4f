/*
 * Compares two sets of terminal settings, puts their differences into words, and tests the local
 * flags for key-by-key input. Nothing here touches a terminal or keeps any state.
 */
#include "settings.hpp"

#include <cstddef>
#include <cstring>
#include <ios>
#include <sstream>
#include <string>

#include <termios.h>

namespace proc {

bool same_settings(const termios& a, const termios& b)
{
    // Comparing the members one by one keeps padding and the line discipline out of the verdict,
    // which a memcmp() of the whole structure would not.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

std::string settings_difference(const termios& got, const termios& expected)
{
    std::ostringstream shown;
    shown << std::hex;
    const auto field = [&](const char* name, unsigned long a, unsigned long b) {
        if (a != b) {
            shown << " " << name << " 0x" << a << " (expected 0x" << b << ")";
        }
    };
    field("iflag", got.c_iflag, expected.c_iflag);
    field("oflag", got.c_oflag, expected.c_oflag);
    field("cflag", got.c_cflag, expected.c_cflag);
    field("lflag", got.c_lflag, expected.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (got.c_cc[i] != expected.c_cc[i]) {
            // The index is decimal and the values are hexadecimal. The cast makes a control
            // character print as a number: " cc[10] 0x1a (expected 0x0)".
            shown << " cc[" << std::dec << i << std::hex << "] 0x" << static_cast<int>(got.c_cc[i]) << " (expected 0x"
                  << static_cast<int>(expected.c_cc[i]) << ")";
        }
    }
    field("ispeed", ::cfgetispeed(&got), ::cfgetispeed(&expected));
    field("ospeed", ::cfgetospeed(&got), ::cfgetospeed(&expected));
    return shown.str();
}

bool reads_key_by_key(const termios& settings, SignalKeys signal_keys)
{
    const tcflag_t wanted = signal_keys == SignalKeys::on ? ISIG : 0;
    const tcflag_t looked_at = ICANON | ECHO | wanted;
    // With SignalKeys::on, ISIG|ECHO fails because ECHO is left over; with any, ISIG is masked out
    // and either value passes.
    return (settings.c_lflag & looked_at) == wanted;
}

} // namespace proc
