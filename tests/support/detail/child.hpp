// How every child of the tests starts, between fork and exec: its three
// standard streams, its signal dispositions and mask, its limits, and no
// other descriptor open, whatever the test process holds. proc::run and the
// terminal both start their children through exec_child.
#pragma once

#include "support/kinds.hpp" // IWYU pragma: export

#include <array>
#include <string>
#include <vector>

#include <sys/types.h>

namespace proc {

// What becomes the child's descriptors 0, 1 and 2: a descriptor above 2,
// or one of these.
inline constexpr int closed_stream = -1;  // none at all
inline constexpr int dev_tty_stream = -2; // /dev/tty, opened in the child once it has its terminal
using StandardStreams = std::array<int, 3>;

// In the forked child, with only async-signal-safe calls: every signal at
// its default but those ignored, none blocked but those asked for; the
// streams on 0, 1 and 2; every other descriptor closed; no core file, and
// the limit on descriptors if asked; then argv with exactly `env`. Exit
// status 127 when the exec fails, 126 when /dev/tty cannot be opened, 125
// when /proc cannot be hidden.
[[noreturn]] void exec_child(const std::vector<char*>& argv, const std::vector<char*>& env,
                             const StandardStreams& streams, const ChildOptions& options);

// The command line that starts `argv` as `options` say (launch() for a
// built program).
std::vector<std::string> child_argv(const std::vector<std::string>& argv, const ChildOptions& options);

// kill(2) for the harness: `target` is a child's pid, or minus its process
// group, as kill takes them. Refused (false, nothing sent) for every
// process (-1), the caller's own group (0), init and its group, and the
// test process itself and its own group: a slip that computed the target
// would otherwise signal every process the test may signal, the run that
// started it included.
bool signal_child(pid_t target, int sig);

// signal_child for a process found in /proc as one of `session`'s: sent
// only when the kernel confirms the session (getsid), so that a slip in
// reading /proc signals nothing outside it.
bool signal_in_session(pid_t session, pid_t pid, int sig);

} // namespace proc
