// The keys that terminals send, as Debian's terminfo database lists them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace proc {

// A capability's value as terminfo(5) writes it (\E, ^X, \072 and the
// rest), decoded into the bytes the terminal sends.
std::string decode_terminfo(std::string_view text);

// Keys that need a mode turned on first (a mouse or focus report) and the
// keys that are signals (Ctrl-C, Ctrl-\, Ctrl-Z), which the key test
// leaves out; an empty value too.
bool left_out(const std::string& capability, const std::string& bytes);

// The key capabilities (k...) of one description as `infocmp -1 -x` writes
// it, a capability a line: each name with its value decoded.
std::vector<std::pair<std::string, std::string>> keys_of(const std::string& description);

struct TerminfoKey {
    std::string where; // terminal:capability
    std::string bytes;
};

// Every key capability (k...) of `terminals`, each byte string once, less
// those that need a mode turned on first and those that are signal keys.
// Read with `infocmp`; each description is decoded by ncurses itself
// (`tput -S`) too, and where the two readings differ, or a description
// cannot be read, `problems` says so.
std::vector<TerminfoKey> terminfo_keys(const std::vector<std::string>& terminals, const std::string& infocmp,
                                       const std::string& tput, std::string& problems);

} // namespace proc
