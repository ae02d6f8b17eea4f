// The harness's front door: all that a suite needs to start the programs
// on a terminal of their own or to their end, and to judge what they did.
//
//   Terminal, TerminalOptions   a program on a pseudo-terminal: expect(),
//                               type(), exits(), the settings (terminal.hpp)
//   run, Command, Outcome       a program run to its end, its exact bytes
//                               and how it ended (process.hpp)
//   Exited, KilledBy, TimedOut  the matchers of an Outcome (matchers.hpp)
//   Input, Output, SignalKeys   the kinds of standard input and output, and
//                               the options a child starts with (kinds.hpp)
//   expected::                  the programs' texts (expected.hpp)
//   REQUIRE_INSTALLED, tool     a tool, shell or locale of this machine
//                               (machine.hpp)
//   wait_until, TempDir, ByName, the stand-in PAUSE, emulated(), scaled()
//
// and, in a suite declared with COMMANDS in tests/CMakeLists.txt, the built
// commands' paths (commands.hpp) and PauseStarted (pause_fixture.hpp);
// elsewhere the compiler says that those are not declared.
//
// What lies behind it (support/detail/: the child's start, the pty, the
// transcript, the process table and the session's waits, the output pipe,
// the stand-in shell, the streams) is for the harness's own tests and for
// the few suites that reach past the door on purpose, each saying why.
// The keys of terminfo and the key grammar are in support/keys/.
#pragma once

#include "support/by_name.hpp"        // IWYU pragma: export
#include "support/expected.hpp"       // IWYU pragma: export
#include "support/kinds.hpp"          // IWYU pragma: export
#include "support/launch.hpp"         // IWYU pragma: export
#include "support/machine.hpp"        // IWYU pragma: export
#include "support/matchers.hpp"       // IWYU pragma: export
#include "support/process.hpp"        // IWYU pragma: export
#include "support/stand_in_pause.hpp" // IWYU pragma: export
#include "support/temp_dir.hpp"       // IWYU pragma: export
#include "support/terminal.hpp"       // IWYU pragma: export
#include "support/wait.hpp"           // IWYU pragma: export

#ifdef TEST_PAUSE
#include "support/commands.hpp"      // IWYU pragma: export
#include "support/pause_fixture.hpp" // IWYU pragma: export
#endif
