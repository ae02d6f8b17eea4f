// The keys that terminals send, as Debian's terminfo database lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace proc {

// A capability's value as terminfo(5) writes it (\E, ^X, \072 and the
// rest), decoded into the bytes the terminal sends.
std::string decode_terminfo(std::string_view text);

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
