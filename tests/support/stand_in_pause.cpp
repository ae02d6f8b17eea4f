/*
 * Puts a shell script named PAUSE in a folder of its own and that folder first in PATH, so a
 * program that looks PAUSE up there runs the script. Each run leaves a line in "calls", which
 * calls() counts.
 */
#include "support/stand_in_pause.hpp"

#include "support/process.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace proc {

PauseStandIn::PauseStandIn(Ending ending)
{
    // Created empty, so that calls() has a file to read and gives 0 when nothing ran.
    dir_.write("calls", "");
    if (ending == Ending::missing) {
        return;
    }
    // The call is noted before anything else, so it counts even when the script then kills itself.
    std::string script =
        "#!/bin/sh\necho called >> '" + dir_.file("calls") + "'\nprintf '%s' '" + std::string(marker) + "'\n";
    switch (ending) {
    case Ending::success:
        script += "exit 0\n";
        break;
    case Ending::failure:
        script += "exit 3\n";
        break;
    case Ending::killed:
        script += "kill -KILL $$\n";
        break;
    case Ending::missing:
        break;
    }
    dir_.write("PAUSE", script, true);
}

std::vector<std::string> PauseStandIn::env(std::vector<std::string> extra) const
{
    // With Ending::missing the folder holds no PAUSE, and the lookup goes on to the system
    // folders.
    extra.insert(extra.begin(), "PATH=" + dir_.path() + ":/usr/bin:/bin");
    return extra;
}

int PauseStandIn::calls() const
{
    const std::string noted = dir_.read("calls");
    return static_cast<int>(std::count(noted.begin(), noted.end(), '\n'));
}

Command with_stand_in(const std::string& program, const PauseStandIn& pause, std::string input, bool built)
{
    Command command;
    command.argv = {program};
    command.env = pause.env();
    command.input = std::move(input);
    command.built_program = built;
    return command;
}

} // namespace proc
