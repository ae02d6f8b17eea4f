// The processes of a terminal's session, as /proc shows them.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

struct SessionProcess {
    pid_t pid;
    char state;         // as /proc/PID/stat has it: T stopped, Z ended but not yet reaped
    bool in_foreground; // its process group is the terminal's foreground group
};

// The processes of `session` whose command is named `name`.
std::vector<SessionProcess> processes_named(pid_t session, const std::string& name);

} // namespace proc
