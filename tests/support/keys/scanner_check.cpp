/*
 * Splits a byte string into keys with the scanner and sets the result against the split made by
 * the patterns. Each key is cut off the front and the rest scanned anew, until nothing is left.
 * The two lists are then walked side by side, and the first unequal pair becomes the message.
 */
#include "support/keys/scanner_check.hpp"

#include "key_scanner.hpp"
#include "support/keys/key_grammar.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace grammar {

std::size_t scanned_key(std::string_view bytes, bool utf8)
{
    // A new scanner for every key, so no state is carried over from the key before.
    keypress::KeyScanner scanner(utf8 ? keypress::Encoding::utf8 : keypress::Encoding::one_byte);
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
        if (scanner.take(static_cast<unsigned char>(bytes[length - 1]))) {
            return length;
        }
    }
    // For input that isn't empty the length is at least 1, which is what lets the loop in scan()
    // end.
    return bytes.size();
}

std::vector<std::string> scan(std::string_view bytes, bool utf8)
{
    std::vector<std::string> keys;
    while (!bytes.empty()) {
        const std::size_t length = scanned_key(bytes, utf8);
        keys.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return keys;
}

std::string hex(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        std::array<char, 5> byte{};
        std::snprintf(byte.data(), byte.size(), "\\x%02x", static_cast<unsigned char>(c));
        shown += byte.data();
    }
    return shown;
}

std::string difference(std::string_view bytes, bool utf8)
{
    return first_difference(bytes, utf8, split(bytes, utf8), scan(bytes, utf8));
}

std::string first_difference(std::string_view bytes, bool utf8, const std::vector<std::string>& by_patterns,
                             const std::vector<std::string>& by_scanner)
{
    if (by_patterns == by_scanner) {
        return {};
    }
    std::string said = std::string(utf8 ? "in UTF-8" : "one byte a character") + ", " + hex(bytes) + ":";
    // A key that one of the splits lacks is said as "(none)", not in hex.
    const auto key = [](const std::vector<std::string>& keys, std::size_t i) {
        return i < keys.size() ? hex(keys[i]) : std::string("(none)");
    };
    // Runs to the end of the longer list: with patterns a, b and scanner ab, key 1 is \x61\x62
    // where the grammar says \x61.
    for (std::size_t i = 0; i < by_patterns.size() || i < by_scanner.size(); ++i) {
        const std::string expected = key(by_patterns, i);
        const std::string scanned = key(by_scanner, i);
        if (expected != scanned) {
            std::string found = said;
            found += " key " + std::to_string(i + 1) + " is ";
            found += scanned;
            found += ", the grammar says ";
            found += expected;
            return found;
        }
    }
    // Unequal lists differ at some index, as hex() spells different keys differently and never
    // gives "(none)", so the loop has returned by then.
    return said;
}

} // namespace grammar
