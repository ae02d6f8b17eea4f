/*
 * Waits for the processes of one name in a terminal's session to reach a wanted state, and sends
 * them signals. The three waits each build a condition that takes a fresh list whenever it is
 * called, and hand it to wait_for_processes(), which turns a timeout into a failure showing the
 * processes' states. These waits treat a zombie, state 'Z', as ended.
 */
#include "support/detail/session.hpp"

#include "support/detail/child.hpp"
#include "support/detail/process_table.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace proc {

namespace {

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
    if (terminal.wait_for(done, what, timeout)) {
        return ::testing::AssertionSuccess();
    }
    // The states are listed anew after the timeout, so they can be newer than those the last check
    // saw.
    return terminal.failure(what + states(terminal, name));
}

} // namespace

void signal_named(const Terminal& terminal, const std::string& name, int sig)
{
    // The list is a snapshot: a process that starts during the loop gets no signal, and with no
    // match nothing is sent.
    for (const SessionProcess& found : processes_named(terminal.leader(), name)) {
        signal_in_session(terminal.leader(), found.pid, sig);
    }
}

::testing::AssertionResult stopped(Terminal& terminal, const std::string& name, std::chrono::milliseconds timeout)
{
    const auto all_stopped = [&] {
        auto found = processes_named(terminal.leader(), name);
        // One that has ended only waits for its parent to notice.
        found.erase(std::remove_if(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'Z'; }),
                    found.end());
        // all_of() is true of an empty list, hence the separate test: states T and Z pass, T and S
        // wait on, and Z alone leaves nothing and waits on too.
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
        // One match is enough here, whereas stopped() needs them all.
        return std::any_of(found.begin(), found.end(),
                           [](const SessionProcess& p) { return p.in_foreground && p.state != 'T' && p.state != 'Z'; });
    };
    return wait_for_processes(terminal, in_the_foreground, name, name + " does not run in the foreground", timeout);
}

::testing::AssertionResult ended(Terminal& terminal, const std::string& name, std::chrono::milliseconds timeout)
{
    const auto none_left = [&] {
        const auto found = processes_named(terminal.leader(), name);
        // An empty list passes as well, so a name that never ran counts as ended at once.
        return std::all_of(found.begin(), found.end(), [](const SessionProcess& p) { return p.state == 'Z'; });
    };
    return wait_for_processes(terminal, none_left, name, name + " is still there", timeout);
}

} // namespace proc
