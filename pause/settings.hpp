// The terminal settings that PAUSE compares and makes, with no I/O.
#pragma once

#include <termios.h>

namespace keypress {

// True when both settings are the same in every field that the terminal
// keeps: the flag words, the line discipline, every control character and
// both speeds. Async-signal-safe.
bool same_settings(const termios& a, const termios& b);

// How the key is read: from a descriptor of PAUSE's own, non-blocking, or
// from the standard input it shares with the shell, which blocks.
enum class Reading { own_descriptor, shared_input };

// Key by key from `saved`, as cfmakeraw makes the input: no echo, no lines,
// no extended input processing (Ctrl-V, Ctrl-O), Ctrl-S, Ctrl-Q and Enter as
// keys, and a read (or select) that waits for one byte, however long. Where
// the shared standard input is read, which another reader may empty between
// the wait and the read, a read waits a tenth of a second at most (VMIN 0,
// VTIME 1), and a signal key leaves what was typed (NOFLSH).
termios key_by_key(const termios& saved, Reading reading);

// True when `settings` already read key by key as PAUSE would make them,
// by either reading: a second pause's, or a terminal set so before. There
// is nothing of its own for PAUSE to change or put back then.
bool already_key_by_key(const termios& settings);

// The settings to put back after a stop that PAUSE could not see
// (SIGSTOP), which left its own key-by-key settings `ours` on the terminal,
// and which the terminal has come back from as `now`: `saved`, with every
// field (every flag bit, control character, speed) that differs between
// `ours` and `now` taken from `now`. A change to PAUSE's own value (stty
// -echo while PAUSE had echo off) cannot be seen, and `saved` keeps it.
termios merged(const termios& saved, const termios& ours, const termios& now);

} // namespace keypress
