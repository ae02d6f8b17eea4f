// A stand-in PAUSE that shows when and how often the pause ran, and how it
// ended, in place of the real one.
#pragma once

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace proc {

// A script named PAUSE, first on the PATH. Each call is noted in a file and
// writes `marker` to standard output, so the captured output shows where
// the pause came, then it ends as `Ending` says.
class PauseStandIn {
public:
    enum class Ending { success, failure, killed, missing };
    static constexpr std::string_view marker = "<PAUSE>";

    explicit PauseStandIn(Ending ending = Ending::success);

    // The environment of a program that should meet this stand-in.
    std::vector<std::string> env(std::vector<std::string> extra = {}) const;
    int calls() const;

private:
    TempDir dir_;
};

// `program` (a built one unless `built` is false) with `input` on its
// standard input and `pause` first on its PATH.
Command with_stand_in(const std::string& program, const PauseStandIn& pause, std::string input = {}, bool built = true);

inline const char* name(PauseStandIn::Ending ending)
{
    const char* const names[] = {"Succeeds", "Fails", "IsKilled", "IsMissing"};
    return names[static_cast<int>(ending)];
}

inline void PrintTo(PauseStandIn::Ending ending, std::ostream* os)
{
    *os << name(ending);
}

} // namespace proc
