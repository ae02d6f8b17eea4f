// The verdicts on a terminal's settings: whether two are the same, where
// they differ, and whether a program reads key by key. Plain functions of
// the settings, tested in-process.
#pragma once

#include <string>

#include <termios.h>

namespace proc {

// Two terminal settings are the same, field by field: the four flag words,
// every control character and both speeds.
bool same_settings(const termios& a, const termios& b);

// Where `got` differs from `expected`, field by field, for a failure
// message; empty when they are the same.
std::string settings_difference(const termios& got, const termios& expected);

// What a key-by-key check asks of the signal keys: nothing, or that Ctrl-C
// and Ctrl-Z send their signals (ISIG).
enum class SignalKeys { any, on };

// True when the settings read key by key without echo: neither line mode
// (ICANON) nor echo (ECHO), and with SignalKeys::on also ISIG.
bool reads_key_by_key(const termios& settings, SignalKeys signal_keys = SignalKeys::any);

} // namespace proc
