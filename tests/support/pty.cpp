/*
 * Opens a pseudo-terminal and reads, sets, compares and describes its settings. Pty keeps its own
 * descriptor for the program's side, and its queries go through that one, so they still work after
 * the program has closed its copies.
 */
#include "pty.hpp"

#include "fd.hpp"

#include <array>
#include <cstring>
#include <ios>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace proc {

bool same_settings(const termios& a, const termios& b)
{
    // Compared by field because a memcmp of the whole struct would also take in padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

std::string settings_difference(const termios& got, const termios& expected)
{
    std::ostringstream shown;
    shown << std::hex;
    // The stream stays in hex between calls: an iflag of 0x500 where 0x100 was expected adds "
    // iflag 0x500 (expected 0x100)". Equal fields add nothing.
    const auto field = [&](const char* name, tcflag_t a, tcflag_t b) {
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
            // Only the index is decimal. The casts print a control character as a number, not as a
            // raw byte.
            shown << " cc[" << std::dec << i << std::hex << "] 0x" << static_cast<int>(got.c_cc[i]) << " (expected 0x"
                  << static_cast<int>(expected.c_cc[i]) << ")";
        }
    }
    return shown.str();
}

Pty::Pty()
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int far_end = -1; // the test's
    int near_end = -1;
    if (::openpty(&far_end, &near_end, nullptr, nullptr, &size) != 0) {
        fail("openpty");
    }
    // Both ends get an owner before anything else can fail, so an exception closes them.
    master_ = Fd(far_end);
    slave_ = Fd(near_end);
    // The descriptor may change here, so close-on-exec is set afterwards, on the final ones.
    master_ = Fd(above_standard_streams(master_.release()));
    slave_ = Fd(above_standard_streams(slave_.release()));
    ::fcntl(master_.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_.get(), F_SETFD, FD_CLOEXEC);
}

termios Pty::settings() const
{
    termios t{};
    if (::tcgetattr(slave_.get(), &t) != 0) {
        fail("tcgetattr");
    }
    return t;
}

void Pty::set_settings(const termios& settings) const
{
    // TCSANOW keeps pending input; a flushing change would discard what unread_input() is about to
    // read.
    if (::tcsetattr(slave_.get(), TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
}

int Pty::status_flags() const
{
    // Returns -1 on failure, unlike the settings calls, which go to fail().
    return ::fcntl(slave_.get(), F_GETFL);
}

std::string Pty::unread_input() const
{
    const termios before = settings();
    termios raw = before;
    // In line mode a read would hold back an unfinished line: "ab" typed without Enter would not
    // be seen.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With VMIN and VTIME both 0, a read returns 0 at once when nothing is left, which ends the
    // loop. The bytes read are consumed, so a second call finds only newer ones.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    set_settings(raw);
    std::string unread;
    std::array<char, 256> buffer{};
    ssize_t n = 0;
    while ((n = ::read(slave_.get(), buffer.data(), buffer.size())) > 0) {
        unread.append(buffer.data(), static_cast<std::size_t>(n));
    }
    set_settings(before);
    return unread;
}

} // namespace proc
