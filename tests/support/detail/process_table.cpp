/*
 * Finds a session's processes by scanning /proc and formats them for failure messages.
 * processes_named reads one stat line per entry and lets parse_stat_line take it apart; listed
 * then goes back to /proc for the details that line lacks. Nothing holds the processes still
 * meanwhile, so a result is only a snapshot.
 */
#include "support/detail/process_table.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

bool parse_stat_line(const std::string& line, pid_t& session, SessionProcess& process)
{
    // pid (comm) state ppid pgrp session tty_nr tpgid ...; the command may
    // hold blanks and parentheses, so it ends at the last ')'.
    const auto open = line.find('(');
    // In "42 (a) b) S 1 42 42", the last ')' gives the name "a) b" and leaves " S 1 42 42" for the
    // stream below.
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    long group = 0;
    long in_session = 0;
    long tty = 0;
    long foreground_group = 0;
    // The outputs are written only once all six fields have been read, so a false return leaves
    // them untouched.
    if (!(rest >> state >> parent >> group >> in_session >> tty >> foreground_group)) {
        return false;
    }
    // stol stops at the blank after the pid, so it can take the whole line.
    process.pid = static_cast<pid_t>(std::stol(line));
    process.name = line.substr(open + 1, close - open - 1);
    process.state = state;
    process.parent = static_cast<pid_t>(parent);
    process.group = static_cast<pid_t>(group);
    // A process without a terminal has -1 as its foreground group, which equals no process group.
    process.in_foreground = group == foreground_group;
    session = static_cast<pid_t>(in_session);
    return true;
}

std::vector<SessionProcess> processes_named(pid_t session, const std::string& name)
{
    std::vector<SessionProcess> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        SessionProcess process{};
        pid_t in_session = 0;
        // Entries without a stat file, such as /proc/meminfo, and processes that have ended since
        // the listing fail at getline and are skipped.
        if (std::getline(stat_file, stat) && parse_stat_line(stat, in_session, process) && in_session == session &&
            (name.empty() || process.name == name)) {
            found.push_back(process);
        }
    }
    return found;
}

namespace {

// A file of /proc/PID, on one line.
std::string proc_file(pid_t pid, const char* file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        // Lines "a" and "b" become "a; b"; a file that cannot be opened gives an empty string.
        text += (text.empty() ? "" : "; ") + line;
    }
    return text;
}

// The signal masks of a process as /proc/PID/status shows them: pending,
// blocked, ignored and caught.
std::string signal_masks(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string masks;
    for (std::string line; std::getline(status, line);) {
        for (const char* field : {"SigPnd:", "ShdPnd:", "SigBlk:", "SigIgn:", "SigCgt:"}) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind(field, 0) == 0) {
                masks += " " + line;
            }
        }
    }
    return masks;
}

} // namespace

std::string listed(const std::vector<SessionProcess>& found)
{
    std::string shown;
    for (const SessionProcess& p : found) {
        // The state dates from the scan, but wchan, syscall and the masks are read now, so they
        // can disagree, or be empty if the process has gone.
        shown += "\n  " + std::to_string(p.pid) + " " + p.name + ", state " + p.state +
                 (p.in_foreground ? " in the foreground" : "") + ", waits in " + proc_file(p.pid, "wchan") +
                 " (system call " + proc_file(p.pid, "syscall") + ")," + signal_masks(p.pid);
    }
    return found.empty() ? " none" : shown;
}

std::string session_listing(pid_t session)
{
    return "--- the session's processes ---" + listed(processes_named(session, ""));
}

} // namespace proc
