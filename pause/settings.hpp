// The terminal settings that PAUSE compares and makes, with no I/O.
#pragma once

#include <termios.h>

namespace keypress {

// True when both settings are the same in every field that the terminal
// keeps: the flag words, the line discipline, every control character and
// both speeds. Async-signal-safe.
bool same_settings(const termios& a, const termios& b);

// Key by key from `saved`: no echo, no lines, Ctrl-S, Ctrl-Q and Enter as
// keys, and a read (or select) that waits for one byte, not for several.
termios key_by_key(const termios& saved);

} // namespace keypress
