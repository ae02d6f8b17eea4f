// The harness's verdicts on a terminal's settings: whether two are equal,
// where they differ, in the words of stty, and whether a program reads key
// by key. Plain functions of the settings, tested in-process.
#pragma once

#include "support/kinds.hpp" // IWYU pragma: export

#include <string>

#include <termios.h>

namespace proc {

// Two terminal settings are equal, field by field: the four flag words,
// the line discipline (on Linux), every control character and both
// speeds: every field that PAUSE's own comparison looks at.
bool settings_equal(const termios& a, const termios& b);

// Where `got` differs from `expected`, as `stty -a` names the fields, for a
// failure message: each flag as `got` has it ("-icanon -echo"), a field of
// several bits, a control character and a speed with the value expected
// ("cs7 (expected cs8)", "erase = ^H (expected ^?)", "min = 5 (expected 1)",
// "ispeed 9600 (expected 38400)"), and bits that stty has no name for as
// numbers. Empty when they are equal.
std::string settings_difference(const termios& got, const termios& expected);

// True when the settings read key by key without echo: neither line mode
// (ICANON) nor echo (ECHO), and with SignalKeys::on also ISIG.
bool reads_key_by_key(const termios& settings, SignalKeys signal_keys = SignalKeys::any);

} // namespace proc
