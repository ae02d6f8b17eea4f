#include "support/keys/key_grammar.hpp"

#include <array>
#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grammar {

namespace {

using Bytes = std::bitset<256>;

Bytes range(int first, int last)
{
    Bytes bytes;
    for (int b = first; b <= last; ++b) {
        bytes.set(static_cast<std::size_t>(b));
    }
    return bytes;
}

Bytes one(int b)
{
    return range(b, b);
}

const Bytes any = range(0x00, 0xff);
const Bytes escape = one(0x1b);
const Bytes continuation = range(0x80, 0xbf);
const Bytes not_continuation = ~continuation;
const Bytes parameter = range(0x20, 0x3f) & ~one('$');
const Bytes digit = range(0x30, 0x3f);
const Bytes lead_of_two = range(0xc2, 0xdf);
const Bytes lead_of_three = range(0xe0, 0xef);
const Bytes lead_of_four = range(0xf0, 0xf4);

struct Atom {
    Bytes bytes;
    bool any_number = false; // of these bytes, as many as come; else exactly one
};
using Pattern = std::vector<Atom>;

Atom many(const Bytes& bytes)
{
    return {bytes, true};
}

// The bodies that follow no, one or two ESCs (Alt).
std::vector<Pattern> bodies(int escapes, bool utf8)
{
    std::vector<Pattern> found;
    if (escapes > 0) {
        found.push_back({{one('[')}, {one('[')}, {any}});             // the Linux console's F1 to F5
        found.push_back({{one('[')}, many(parameter), {~parameter}}); // a control sequence
        found.push_back({{one('O')}, many(digit), {~digit}});         // a single-shift key
    }
    Bytes single = any;
    if (utf8) {
        found.push_back({{lead_of_two}, {any}});
        found.push_back({{lead_of_three}, {continuation}, {any}});
        found.push_back({{lead_of_three}, {not_continuation}});
        found.push_back({{lead_of_four}, {continuation}, {continuation}, {any}});
        found.push_back({{lead_of_four}, {continuation}, {not_continuation}});
        found.push_back({{lead_of_four}, {not_continuation}});
        single &= ~(lead_of_two | lead_of_three | lead_of_four);
    }
    // After two ESCs a third is a key of its own: Alt twice with Escape.
    if (escapes < 2) {
        single &= ~escape;
    }
    if (escapes > 0) {
        single &= ~(one('[') | one('O'));
    }
    found.push_back({{single}});
    return found;
}

std::vector<Pattern> patterns(bool utf8)
{
    std::vector<Pattern> all;
    for (const int escapes : {0, 1, 2}) {
        for (Pattern body : bodies(escapes, utf8)) {
            body.insert(body.begin(), static_cast<std::size_t>(escapes), Atom{escape});
            all.push_back(body);
        }
    }
    return all;
}

const std::array<std::vector<Pattern>, 2> tables = {patterns(false), patterns(true)};

bool in(const Bytes& bytes, char c)
{
    return bytes.test(static_cast<unsigned char>(c));
}

// How far `pattern` matches the start of `bytes`: its length, the length
// of `bytes` when they end inside it, or 0 when it does not match.
std::size_t match(const Pattern& pattern, std::string_view bytes)
{
    std::size_t at = 0;
    for (const Atom& atom : pattern) {
        if (atom.any_number) {
            while (at < bytes.size() && in(atom.bytes, bytes[at])) {
                ++at;
            }
            continue;
        }
        if (at == bytes.size()) {
            return at;
        }
        if (!in(atom.bytes, bytes[at])) {
            return 0;
        }
        ++at;
    }
    return at;
}

} // namespace

std::size_t first_key(std::string_view bytes, bool utf8)
{
    for (const Pattern& pattern : tables[utf8 ? 1 : 0]) {
        if (const std::size_t length = match(pattern, bytes); length > 0) {
            return length;
        }
    }
    // A single byte always matches: the grammar lost one if this is reached.
    throw std::logic_error("the key grammar has no pattern for byte " +
                           std::to_string(static_cast<unsigned char>(bytes.front())));
}

std::vector<std::string> split(std::string_view bytes, bool utf8)
{
    std::vector<std::string> keys;
    while (!bytes.empty()) {
        const std::size_t length = first_key(bytes, utf8);
        keys.emplace_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return keys;
}

} // namespace grammar
