// The key grammar of PAUSE written a second way, as a table of patterns,
// to check the scanner against: it shares no code with it. A pattern is a
// row of byte classes, each one byte or any number of bytes; a key is the
// first pattern that matches the start of the input, or that the input ends
// inside (the rest of the key did not come in time).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grammar {

// The length of the first key of `bytes` (not empty), in UTF-8 or one byte
// a character.
std::size_t first_key(std::string_view bytes, bool utf8);

// `bytes` split into keys by the patterns: each key ends where its pattern
// ends, the last where the bytes end.
std::vector<std::string> split(std::string_view bytes, bool utf8);

// The length of the first key of `bytes` as PAUSE's scanner, fed a byte at
// a time, takes it: all of `bytes` when they end inside the key, as at a
// time-out.
std::size_t scanned_key(std::string_view bytes, bool utf8);

// `bytes` split into keys by PAUSE's scanner, fed a byte at a time; the
// last key ends where the bytes end, as at a time-out.
std::vector<std::string> scan(std::string_view bytes, bool utf8);

// Where the scanner and the patterns split `bytes` differently, in words;
// empty when they agree.
std::string difference(std::string_view bytes, bool utf8);

// `bytes` with every byte written as \xNN, for a message.
std::string hex(std::string_view bytes);

} // namespace grammar
