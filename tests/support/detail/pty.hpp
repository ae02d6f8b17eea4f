// A pseudo-terminal: the test's end (the master) and the program's, and the
// terminal settings that the program changes and must put back.
#pragma once

#include "support/detail/fd.hpp"

#include <cstddef>
#include <string>

#include <termios.h>

namespace proc {

class Pty {
public:
    Pty();

    int master() const { return master_.get(); }
    int slave() const { return slave_.get(); }
    void close_master() { master_.reset(); }
    void close_slave() { slave_.reset(); }

    termios settings() const;
    void set_settings(const termios& settings) const;
    int status_flags() const;   // the file status flags of the open terminal (O_NONBLOCK and so on)
    void hold_output() const;   // as Ctrl-S
    void resume_output() const; // as Ctrl-Q after Ctrl-S
    // How many typed bytes a read could take now (in line mode: whole lines).
    std::size_t input_waiting() const;
    // What was typed and nobody has read, taken out; the terminal's settings
    // are left as they were.
    std::string unread_input() const;

private:
    Fd master_;
    Fd slave_;
};

} // namespace proc
