// The processes of a session as /proc shows them: for the waits on their
// states (session.hpp), and for a failure message that lists them.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

struct SessionProcess {
    pid_t pid;
    std::string name;
    char state;         // as /proc/PID/stat has it: T stopped, Z ended but not yet reaped
    pid_t parent;       // its parent's pid
    pid_t group;        // its process group
    bool in_foreground; // its process group is its terminal's foreground group
};

// The processes of `session` whose command is named `name`, or all of
// them when `name` is empty.
std::vector<SessionProcess> processes_named(pid_t session, const std::string& name);

// One line of /proc/PID/stat read: false when it is not one.
bool parse_stat_line(const std::string& line, pid_t& session, SessionProcess& process);

// `found`, one a line, for a failure message: each with its command, its
// state, where in the kernel it waits, and its signal masks.
std::string listed(const std::vector<SessionProcess>& found);

// The processes of `session`, listed so.
std::string session_listing(pid_t session);

} // namespace proc
