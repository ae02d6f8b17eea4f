/*
 * Opens a pseudo-terminal pair and keeps both ends in descriptors moved by
 * above_standard_streams(). The settings, flags, flow control and input count are asked for
 * through the slave, so those calls need it open. unread_input() builds on settings() and
 * set_settings(): it changes the mode, drains the input and puts the mode back.
 */
#include "support/detail/pty.hpp"

#include "support/detail/fd.hpp"

#include <array>
#include <cstddef>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace proc {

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
    master_ = Fd(far_end);
    slave_ = Fd(near_end);
    // The close-on-exec flag belongs to a descriptor number and not to the open terminal, so it is
    // set below, once both ends have their final numbers.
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
    // TCSANOW leaves unread input in place, on which unread_input() relies; TCSAFLUSH would throw
    // it away.
    if (::tcsetattr(slave_.get(), TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
}

int Pty::status_flags() const
{
    return ::fcntl(slave_.get(), F_GETFL);
}

void Pty::hold_output() const
{
    ::tcflow(slave_.get(), TCOOFF);
}

void Pty::resume_output() const
{
    ::tcflow(slave_.get(), TCOON);
}

std::size_t Pty::input_waiting() const
{
    // What was typed reaches the terminal's input a moment after the write
    // to the far end; a poll that finds nothing waits for it to get there.
    pollfd readable{slave_.get(), POLLIN, 0};
    ::poll(&readable, 1, 0);
    int waiting = 0;
    if (::ioctl(slave_.get(), FIONREAD, &waiting) != 0) {
        fail("FIONREAD");
    }
    return static_cast<std::size_t>(waiting);
}

std::string Pty::unread_input() const
{
    const termios before = settings();
    termios raw = before;
    // Without ICANON a half-typed line can be read as well, and with VMIN and VTIME at 0 a read
    // with nothing left returns 0 at once, which ends the loop below.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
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
