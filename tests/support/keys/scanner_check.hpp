// PAUSE's key scanner driven over whole byte strings, and compared with the
// key grammar's patterns (key_grammar.hpp), which were written apart from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace grammar {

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

// The first key where two splits of `bytes` differ, in words (`utf8` names
// the encoding); empty when they are the same.
std::string first_difference(std::string_view bytes, bool utf8, const std::vector<std::string>& by_patterns,
                             const std::vector<std::string>& by_scanner);

// `bytes` with every byte written as \xNN, for a message.
std::string hex(std::string_view bytes);

} // namespace grammar
