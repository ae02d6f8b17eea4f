#include "session.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

std::vector<SessionProcess> processes_named(pid_t session, const std::string& name)
{
    std::vector<SessionProcess> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stat_file, stat)) {
            continue;
        }
        // pid (comm) state ppid pgrp session tty_nr tpgid ...
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        long group = 0;
        long in_session = 0;
        long tty = 0;
        long foreground_group = 0;
        rest >> state >> parent >> group >> in_session >> tty >> foreground_group;
        if (in_session == session && stat.substr(open + 1, close - open - 1) == name) {
            found.push_back({static_cast<pid_t>(std::stol(stat)), state, group == foreground_group});
        }
    }
    return found;
}

} // namespace proc
