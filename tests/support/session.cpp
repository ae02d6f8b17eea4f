/*
 * Reads /proc to tell which processes of a terminal's session bear a name and what state they are
 * in, and builds signals, waits and failure listings on that. These all start from
 * processes_named(), which takes a new snapshot on each call, so a wait simply asks again until
 * its condition holds. The session is given by its leader's pid, which after setsid() is the
 * session's number too. A process can change or end right after the snapshot, so a result tells
 * only how things stood a moment ago.
 */
#include "session.hpp"

#include "terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace proc {

// The command must match exactly. The kernel keeps at most 15 characters of it, so a longer `name`
// finds nothing.
std::vector<SessionProcess> processes_named(pid_t session, const std::string& name)
{
    std::vector<SessionProcess> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        // Entries of /proc that are no process have no such file to read, and a process may end
        // between the listing and the read; both are passed over.
        if (!std::getline(stat_file, stat)) {
            continue;
        }
        // pid (comm) state ppid pgrp session tty_nr tpgid ...
        const auto open = stat.find('(');
        // The command may itself hold spaces and parentheses, so it ends at the last ')': in "42
        // (a) b) S 1 42 42" the name is "a) b" and the fields begin at S.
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
        const std::string command = stat.substr(open + 1, close - open - 1);
        if (in_session == session && (name.empty() || command == name)) {
            // stol() takes the pid at the start of the line and stops at the space after it.
            // Without a controlling terminal the foreground group is -1, which equals no process
            // group.
            found.push_back({static_cast<pid_t>(std::stol(stat)), command, state, group == foreground_group});
        }
    }
    return found;
}

namespace {

// A file of /proc/PID, on one line.
std::string proc_file(pid_t pid, const char* file)
{
    // A file that cannot be opened, as when the process has just ended, gives an empty text. The
    // lines "a" and "b" give "a; b".
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string text;
    for (std::string line; std::getline(in, line);) {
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
            // With position 0 rfind() looks only at the start of the line, which makes this a
            // prefix test.
            if (line.rfind(field, 0) == 0) {
                masks += " " + line;
            }
        }
    }
    return masks;
}

// The wait channel, system call and masks are read here, after the snapshot, so they can be newer
// than the state shown beside them.
std::string listed(const std::vector<SessionProcess>& found)
{
    std::string shown;
    for (const SessionProcess& p : found) {
        shown += "\n  " + std::to_string(p.pid) + " " + p.name + ", state " + p.state +
                 (p.in_foreground ? " in the foreground" : "") + ", waits in " + proc_file(p.pid, "wchan") +
                 " (system call " + proc_file(p.pid, "syscall") + ")," + signal_masks(p.pid);
    }
    return found.empty() ? " none" : shown;
}

// The processes named `name`, for a failure message.
std::string states(const Terminal& terminal, const std::string& name)
{
    return "; the processes named " + name + ":" + listed(processes_named(terminal.leader(), name));
}

// A wait for the processes named `name`, whose failure shows their states.
template <class Condition>
::testing::AssertionResult wait_for_processes(Terminal& terminal, Condition done, const std::string& name,
                                              const std::string& what, std::chrono::milliseconds timeout)
{
    // The screen is read while waiting, so that a process blocked on a full terminal can go on.
    // The states are collected only after the wait has failed.
    if (terminal.wait_for(done, what, timeout)) {
        return ::testing::AssertionSuccess();
    }
    return terminal.failure(what + states(terminal, name));
}

} // namespace

std::string session_listing(pid_t session)
{
    return "--- the session's processes ---" + listed(processes_named(session, ""));
}

void signal_named(const Terminal& terminal, const std::string& name, int sig)
{
    // A process that ends before its kill() makes that one call fail and leaves the others
    // unaffected.
    for (const SessionProcess& found : processes_named(terminal.leader(), name)) {
        ::kill(found.pid, sig);
    }
}

::testing::AssertionResult stopped(Terminal& terminal, const std::string& name, std::chrono::milliseconds timeout)
{
    const auto all_stopped = [&] {
        auto found = processes_named(terminal.leader(), name);
        // One that has ended only waits for its parent to notice.
        found.erase(std::remove_if(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'Z'; }),
                    found.end());
        // all_of() also holds for an empty list, hence the first test: the states T and Z pass,
        // while Z alone, or T and S, do not.
        return !found.empty() &&
               std::all_of(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'T'; });
    };
    return wait_for_processes(terminal, all_stopped, name, name + " did not stop", timeout);
}

::testing::AssertionResult running_in_foreground(Terminal& terminal, const std::string& name,
                                                 std::chrono::milliseconds timeout)
{
    const auto in_the_foreground = [&] {
        const auto found = processes_named(terminal.leader(), name);
        // One such process is enough. A sleeping one (S) counts as running, since a program that
        // waits for a key sleeps.
        return std::any_of(found.begin(), found.end(),
                           [](const SessionProcess& p) { return p.in_foreground && p.state != 'T' && p.state != 'Z'; });
    };
    return wait_for_processes(terminal, in_the_foreground, name, name + " does not run in the foreground", timeout);
}

::testing::AssertionResult ended(Terminal& terminal, const std::string& name, std::chrono::milliseconds timeout)
{
    const auto none_left = [&] {
        const auto found = processes_named(terminal.leader(), name);
        // This holds at once when no process has the name, even if none ever had it, so the caller
        // must know that the process had started.
        return std::all_of(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'Z'; });
    };
    return wait_for_processes(terminal, none_left, name, name + " is still there", timeout);
}

} // namespace proc
