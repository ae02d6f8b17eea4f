/*
 * Works out terminal settings purely as values: each function takes its settings by const
 * reference and returns a new termios or a verdict. One step derives key-by-key settings from a
 * saved copy, and the check for settings already in that state reruns it and compares. The merge
 * is a three-way one, so it needs the saved, the own and the current settings together.
 */
#include "settings.hpp"

#include <cstddef>

#include <termios.h>

namespace keypress {

bool same_settings(const termios& a, const termios& b)
{
    // Compared field by field, since a memcmp would also see padding bytes.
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

termios key_by_key(const termios& saved, Reading reading)
{
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IGNCR);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // POSIX lets VMIN and VTIME share slots with VEOF and VEOL, so neither can be left as
    // inherited.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (reading == Reading::shared_input) {
        raw.c_lflag |= NOFLSH;
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
    }
    return raw;
}

bool already_key_by_key(const termios& settings)
{
    // Settings that the derivation leaves unchanged already have all it would set.
    return same_settings(key_by_key(settings, Reading::own_descriptor), settings) ||
           same_settings(key_by_key(settings, Reading::shared_input), settings);
}

termios merged(const termios& saved, const termios& ours, const termios& now)
{
    const auto field = [](tcflag_t kept, tcflag_t own, tcflag_t found) {
        // own ^ found marks the changed bits: kept 1010, own 0010 and found 0011 differ in bit
        // 0001, giving 1011.
        return (kept & ~(own ^ found)) | (found & (own ^ found));
    };
    termios result = saved;
    result.c_iflag = field(saved.c_iflag, ours.c_iflag, now.c_iflag);
    result.c_oflag = field(saved.c_oflag, ours.c_oflag, now.c_oflag);
    result.c_cflag = field(saved.c_cflag, ours.c_cflag, now.c_cflag);
    result.c_lflag = field(saved.c_lflag, ours.c_lflag, now.c_lflag);
#ifdef __linux__
    if (now.c_line != ours.c_line) {
        result.c_line = now.c_line;
    }
#endif
    for (std::size_t i = 0; i < NCCS; ++i) {
        // Control characters are taken whole, not bit by bit: with VMIN saved as 4 and still at
        // our 1, 4 comes back.
        if (now.c_cc[i] != ours.c_cc[i]) {
            result.c_cc[i] = now.c_cc[i];
        }
    }
    // Where the speeds have fields of their own (the BSDs), not bits of c_cflag.
    if (::cfgetispeed(&now) != ::cfgetispeed(&ours)) {
        ::cfsetispeed(&result, ::cfgetispeed(&now));
    }
    if (::cfgetospeed(&now) != ::cfgetospeed(&ours)) {
        ::cfsetospeed(&result, ::cfgetospeed(&now));
    }
    return result;
}

} // namespace keypress
