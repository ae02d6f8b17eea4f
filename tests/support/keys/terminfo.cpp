/*
 * Collects the byte strings of terminals' keys from infocmp's listing and checks the decoding
 * against tput. For each terminal the listing is cut into names and values, the values are decoded
 * here, and the names are handed to tput to decode again. A disagreement is added to the problems
 * but the keys are still taken; only a failed infocmp skips the terminal. One set of byte strings
 * spans all terminals.
 */
#include "support/keys/terminfo.hpp"

#include "support/machine.hpp"
#include "support/process.hpp"

#include <chrono>
#include <cstddef>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace proc {

using namespace std::chrono_literals;

namespace {

// \0 stands for a NUL byte, which terminfo cannot hold: ncurses sends 0x80.
char octal_escape(std::string_view text, std::size_t& i)
{
    int value = 0;
    std::size_t digits = 0;
    // Starts one back because the loop reads the character after i: for \072 it takes 0, 7 and 2,
    // giving 58, a colon, and leaves i on the 2.
    for (--i; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++digits) {
        value = value * 8 + (text[++i] - '0');
    }
    return value == 0 ? '\x80' : static_cast<char>(value);
}

// Expects i on a backslash with a character after it, and leaves i on the last character used, so
// that the caller's ++i moves on to the next.
char backslash_escape(std::string_view text, std::size_t& i)
{
    const char next = text[++i];
    switch (next) {
    case 'E':
    case 'e':
        return '\x1b';
    case 'n':
    case 'l':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 's':
        return ' ';
    default:
        if (next >= '0' && next <= '7') {
            return octal_escape(text, i);
        }
        return next; // \^ \\ \, \:
    }
}

} // namespace

bool left_out(const std::string& capability, const std::string& bytes)
{
    // The signal keys are compared as whole values: a longer sequence that merely contains such a
    // byte stays in.
    return capability == "kmous" || capability == "kxIN" || capability == "kxOUT" || bytes == "\x03" ||
           bytes == "\x1c" || bytes == "\x1a" || bytes.empty();
}

std::vector<std::pair<std::string, std::string>> keys_of(const std::string& description)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        const auto equals = line.find('=');
        // A line with a non-blank character isn't empty, so the earlier tests make line[start] and
        // back() valid.
        if (start == std::string::npos || line[start] != 'k' || equals == std::string::npos || line.back() != ',') {
            continue;
        }
        // The 2 takes off the equals sign and the closing comma: a tab and then kf1=\EOP, has 10
        // characters with the sign at 4, so 4 are left, \EOP.
        found.emplace_back(line.substr(start, equals - start),
                           decode_terminfo(std::string_view(line).substr(equals + 1, line.size() - equals - 2)));
    }
    return found;
}

std::string decode_terminfo(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            const char next = text[++i];
            // ^C is 0x43 & 0x1f, thus 0x03; ^? needs its own case, since the mask would give 0x1f
            // and not DEL.
            bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (c == '\\' && i + 1 < text.size()) {
            bytes += backslash_escape(text, i);
        } else {
            bytes += c;
        }
    }
    return bytes;
}

std::vector<TerminfoKey> terminfo_keys(const std::vector<std::string>& terminals, const std::string& infocmp,
                                       const std::string& tput, std::string& problems)
{
    std::vector<TerminfoKey> keys;
    std::set<std::string> seen;
    for (const std::string& terminal : terminals) {
        const auto listed = tool({infocmp, "-1", "-x", terminal}, 10s);
        if (!listed.exited(0)) {
            problems += "infocmp " + terminal + ": " + listed.err;
            continue;
        }
        const auto found = keys_of(listed.out);
        // ncurses decodes the same capabilities itself: our reading must agree.
        std::string names;
        std::string decoded;
        for (const auto& [capability, bytes] : found) {
            names += capability;
            names += '\n';
            // Joined with nothing between, as tput -S writes the values one after another.
            decoded += bytes;
        }
        const auto by_ncurses = tool({tput, "-T", terminal, "-S"}, 10s, {}, names);
        // The count matters too: if no key were found, both sides could be empty and agree.
        if (found.size() < 20 || by_ncurses.out != decoded) {
            problems += terminal + ": " + std::to_string(found.size()) + " keys, decoded differently from tput\n";
        }
        for (const auto& [capability, bytes] : found) {
            // A byte string that several capabilities or terminals share is kept under the first
            // that has it.
            if (!left_out(capability, bytes) && seen.insert(bytes).second) {
                std::string where = terminal;
                where += ':';
                where += capability;
                keys.push_back({where, bytes});
            }
        }
    }
    return keys;
}

} // namespace proc
