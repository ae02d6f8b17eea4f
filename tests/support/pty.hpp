// A pseudo-terminal: the test's end (the master) and the program's, and the
// terminal settings that the program changes and must put back.
#pragma once

#include "fd.hpp"

#include <string>

#include <termios.h>

namespace proc {

// The pty's two ends: the test's (the master) and the program's.
class Pty {
public:
    Pty();

    int master() const { return master_.get(); }
    int slave() const { return slave_.get(); }
    void close_master() { master_.reset(); }

    termios settings() const;
    void set_settings(const termios& settings) const;
    int status_flags() const; // the file status flags of the open terminal (O_NONBLOCK and so on)
    // What was typed and nobody has read; the terminal is left as it was.
    std::string unread_input() const;

private:
    Fd master_;
    Fd slave_;
};

// Two terminal settings are the same, field by field, speeds included.
bool same_settings(const termios& a, const termios& b);
// Where `got` differs from `expected`, field by field, for a failure message.
std::string settings_difference(const termios& got, const termios& expected);

} // namespace proc
