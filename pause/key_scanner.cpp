/*
 * Finds the end of one key press with a state machine whose whole memory is the state and a count
 * of continuation bytes still due. take moves it on and hands the first byte of a plain character
 * to character, which ends the key or starts the wait for the rest. encoding_by_name holds no
 * state; it judges a locale by its name, and the result can choose the scanner's encoding.
 */
#include "key_scanner.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace keypress {

namespace {

constexpr unsigned char esc = 0x1b;

bool is_parameter(unsigned char byte)
{
    // rxvt ends its modified keys with $, which elsewhere would be an
    // intermediate byte.
    return byte >= 0x20 && byte <= 0x3f && byte != '$';
}

bool is_digit(unsigned char byte)
{
    // Wider than 0 to 9: the semicolon between two numbers (0x3b) passes too, so ESC O 1 ; 5 P
    // ends at P.
    return byte >= 0x30 && byte <= 0x3f;
}

bool is_continuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

// How many continuation bytes a UTF-8 lead byte announces; 0 for a byte
// that begins no longer character (ASCII, a continuation byte, 0xc0, 0xc1
// and 0xf5 to 0xff, which no UTF-8 text holds).
int continuations_of(unsigned char byte)
{
    if (byte >= 0xc2 && byte <= 0xdf) {
        return 1;
    }
    if (byte >= 0xe0 && byte <= 0xef) {
        return 2;
    }
    if (byte >= 0xf0 && byte <= 0xf4) {
        return 3;
    }
    return 0;
}

bool names_utf8(const char* name)
{
    const char* const spellings[] = {".UTF-8", ".utf8", ".utf-8", ".UTF8"};
    return std::any_of(std::begin(spellings), std::end(spellings),
                       [name](const char* spelling) { return std::strstr(name, spelling) != nullptr; });
}

} // namespace

Encoding encoding_by_name(const char* lc_all, const char* lc_ctype, const char* lang)
{
    const char* const names[] = {lc_all, lc_ctype, lang};
    // The first name set decides, even against a later one: LC_ALL=C with LANG=de_DE.UTF-8 gives
    // one_byte.
    const auto* const set = std::find_if(std::begin(names), std::end(names),
                                         [](const char* name) { return name != nullptr && *name != '\0'; });
    // The test for the end must come first, as there is nothing to dereference when no name is
    // set.
    return set != std::end(names) && names_utf8(*set) ? Encoding::utf8 : Encoding::one_byte;
}

bool KeyScanner::character(unsigned char byte)
{
    continuations_ = utf8_ ? continuations_of(byte) : 0;
    if (continuations_ == 0) {
        return true;
    }
    state_ = State::character_rest;
    return false;
}

bool KeyScanner::take(unsigned char byte)
{
    switch (state_) {
    case State::start:
        if (byte == esc) {
            state_ = State::escape;
            return false;
        }
        return character(byte);
    case State::escape:
    case State::escape_escape:
        if (byte == esc) {
            // A third ESC is Alt twice with Escape.
            if (state_ == State::escape_escape) {
                return true;
            }
            state_ = State::escape_escape;
            return false;
        }
        if (byte == '[') {
            state_ = State::control;
            return false;
        }
        if (byte == 'O') {
            state_ = State::single_shift;
            return false;
        }
        // Alt with a character: after ESC, a lead byte such as 0xc3 still waits for its
        // continuation byte.
        return character(byte);
    case State::control:
        if (byte == '[') {
            state_ = State::linux_console;
            return false;
        }
        if (is_parameter(byte)) {
            state_ = State::parameters;
            return false;
        }
        return true;
    case State::linux_console:
        return true;
    case State::parameters:
        return !is_parameter(byte);
    case State::single_shift:
        return !is_digit(byte);
    case State::character_rest:
        // For 0xe2 0x82 0xac the count goes from 2 to 1 to 0, and the third byte completes the
        // key. A byte that is no continuation ends it without being counted.
        return !is_continuation(byte) || --continuations_ == 0;
    }
    return true;
}

} // namespace keypress
