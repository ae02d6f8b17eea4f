/*
 * Compares two terminal settings field by field, and derives those for reading single keys from a
 * saved copy, which stays unchanged.
 */
#include "settings.hpp"

#include <cstddef>

#include <termios.h>

namespace keypress {

bool same_settings(const termios& a, const termios& b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
        return false;
    }
#ifdef __linux__
    if (a.c_line != b.c_line) {
        return false;
    }
#endif
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

termios key_by_key(const termios& saved)
{
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IGNCR);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // Some systems keep VMIN in the slot of VEOF, where a leftover Ctrl-D (4) would make a read
    // wait for four bytes.
    raw.c_cc[VMIN] = 1;
    return raw;
}

} // namespace keypress
