// The key grammar of PAUSE written a second way, as a table of patterns,
// to check the scanner against: it shares no code with it, and includes
// nothing of it (scanner_check.hpp compares the two). A pattern is a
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

} // namespace grammar
