// PAUSE on every kind of standard input and output it can be started with,
// from a terminal, in the foreground or the background: whether it waits
// for a key, for one byte, or not at all, how it ends, that it never spins
// while it waits, that every terminal it touched ends as it found it, and
// that its line is ended exactly where it is in the foreground of the
// terminal it writes to. One row for each combination that behaves
// differently.
#include "support/harness.hpp"

// Past the front door: the second terminal's settings, judged as the
// Terminal judges its own.
#include "support/detail/pty.hpp"
#include "support/detail/settings_verdicts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using proc::Input;
using proc::Output;
using Job = proc::TerminalOptions::Job;

const std::string& message = expected::pause_message;

// What PAUSE waits for.
enum class Waits {
    not_at_all,      // it ends at once
    for_a_key,       // typed on the terminal it reads, key by key
    for_a_byte,      // written on the other side of what it reads
    on_its_output,   // its message cannot be written yet: a signal ends it
    at_the_terminal, // started in the background, it stops there
};

// Where the key or the byte comes from.
enum class From { its_terminal, second_terminal, its_input };

struct Row {
    const char* name;
    Input in;
    Output out;
    Job job;
    Waits waits;
    From from;
    bool own_descriptor; // while it waits for a key, a descriptor of its own for it
    bool controlling;    // the terminal is the session's controlling terminal (false: as under setsid)
    std::string screen;  // the session's terminal at the end
    std::string output;  // the pipe's or the file's, where the output is one
    friend void PrintTo(const Row& tested, std::ostream* os) { *os << tested.name; }
};

// True when a process has a descriptor open beside its standard streams
// (valgrind keeps its own above 1000).
bool has_a_descriptor_of_its_own(pid_t pid)
{
    const std::filesystem::directory_iterator descriptors("/proc/" + std::to_string(pid) + "/fd");
    return std::any_of(begin(descriptors), end(descriptors), [](const std::filesystem::directory_entry& entry) {
        const int fd = std::stoi(entry.path().filename());
        return fd > 2 && fd < 1000;
    });
}

void write_to(int fd, const std::string& bytes)
{
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class PauseOnEveryDescriptor : public proc::OnATerminal, public ::testing::WithParamInterface<Row> {
protected:
    // The time it waits before the key or the byte, in which it must not spin.
    static constexpr auto waiting = 2s;

    void give(From from)
    {
        switch (from) {
        case From::its_terminal:
            terminal().type("x");
            break;
        case From::second_terminal:
            // Typed on that terminal (its master), or written by its program (its slave) for a master to read.
            write_to(GetParam().in == Input::pty_master ? terminal().second_terminal().slave()
                                                        : terminal().second_terminal().master(),
                     "x");
            break;
        case From::its_input:
            terminal().feed("x");
            break;
        }
    }
};

// Under valgrind, one row of each way through PAUSE: a key from a
// descriptor of its own and from the standard input, the line end into a
// pipe, an output held from the start, one byte of what is not a terminal,
// the end of the input, nothing to read, and a script's output.
const char* const under_valgrind[] = {
    "TerminalToTerminal", "OtherSessionTtyToTerminal", "TerminalToPipe", "TerminalToFullPipe", "PtyMasterToTerminal",
    "FileToTerminal",     "PipeWriteEndToTerminal",    "DevNullToPipe"};

TEST_P(PauseOnEveryDescriptor, WaitsAsItsInputAllowsAndEndsAsItFoundIt)
{
    const Row& row = GetParam();
    if (proc::under_memcheck() && std::find(std::begin(under_valgrind), std::end(under_valgrind),
                                            std::string(row.name)) == std::end(under_valgrind)) {
        GTEST_SKIP() << "under valgrind one row of each way through PAUSE runs; this one takes the same way as another";
    }
    if (row.job != Job::none && proc::under_memcheck()) {
        GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
    }
    proc::TerminalOptions options;
    options.input = row.in;
    options.output = row.out;
    options.job = row.job;
    options.controlling = row.controlling;
    console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);

    if (row.screen.rfind(message, 0) == 0 && row.waits != Waits::not_at_all) {
        ASSERT_TRUE(terminal().expect(message));
    }
    switch (row.waits) {
    case Waits::not_at_all:
        ASSERT_TRUE(terminal().exits(0, 2s)) << "it waited";
        break;
    case Waits::for_a_key:
    case Waits::for_a_byte:
        if (row.waits == Waits::for_a_key) {
            const proc::Pty& reads =
                row.from == From::second_terminal ? terminal().second_terminal() : terminal().pty();
            ASSERT_TRUE(terminal().wait_for([&] { return proc::reads_key_by_key(reads.settings()); },
                                            "the terminal it reads does not read key by key", 10s));
            if (!proc::emulated()) {
                EXPECT_EQ(has_a_descriptor_of_its_own(terminal().leader()), row.own_descriptor)
                    << "a descriptor of its own for the key where it reads the terminal of its standard input, "
                       "and only there";
            }
        }
        ASSERT_TRUE(terminal().stays_quiet(waiting));
        ASSERT_TRUE(terminal().running()) << "it did not wait";
        if (row.waits == Waits::for_a_byte) {
            // What is not a terminal is read as it is: no terminal is touched.
            EXPECT_TRUE(terminal().settings_as_at_start());
            if (row.in == Input::pty_master) {
                EXPECT_TRUE(proc::settings_equal(terminal().second_terminal().settings(),
                                                 terminal().second_terminal_at_start()))
                    << "the master's terminal was changed";
            }
        }
        give(row.from);
        ASSERT_TRUE(terminal().exits(0));
        break;
    case Waits::on_its_output:
        ASSERT_TRUE(terminal().stays_quiet(waiting));
        ASSERT_TRUE(terminal().running()) << "it did not wait";
        // Its message not yet written, it does not wait for a key either:
        // the terminal, still as it was, echoes one, and it goes on waiting.
        give(row.from);
        ASSERT_TRUE(terminal().expect("x")) << "the key was not echoed: it read the terminal";
        EXPECT_FALSE(terminal().ends_within(300ms)) << "a key ended it before its message was written";
        terminal().signal(SIGTERM);
        ASSERT_TRUE(terminal().killed_by(SIGTERM));
        break;
    case Waits::at_the_terminal:
        ASSERT_TRUE(terminal().shell().stopped_by(SIGTTOU));
        terminal().shell().signal_job(SIGTERM);
        terminal().shell().signal_job(SIGCONT);
        ASSERT_TRUE(terminal().killed_by(SIGTERM));
        break;
    }
    if (!proc::under_memcheck() && !proc::emulated() && row.job == Job::none) {
        EXPECT_LT(terminal().cpu_time(), 50ms) << "it spun";
    }
    EXPECT_EQ(terminal().written(), row.screen);
    if (row.out == Output::pipe) {
        EXPECT_EQ(terminal().output().take(), row.output);
    } else if (row.out == Output::file) {
        EXPECT_EQ(terminal().output_file(), row.output);
    }
    EXPECT_TRUE(terminal().settings_as_at_start());
    if (row.in == Input::other_session_tty || row.in == Input::pty_master) {
        EXPECT_TRUE(
            proc::settings_equal(terminal().second_terminal().settings(), terminal().second_terminal_at_start()))
            << "the second terminal was left changed:"
            << proc::settings_difference(terminal().second_terminal().settings(),
                                         terminal().second_terminal_at_start());
    }
}

const std::string ended = message + "\r\n";

// A table: one row a line.
// clang-format off
const Row rows[] = {
    // A terminal: a key, with a descriptor of its own for it.
    {"TerminalToTerminal", Input::terminal, Output::terminal, Job::none, Waits::for_a_key, From::its_terminal, true, true, ended, ""},
    {"TerminalAsDevTtyToTerminal", Input::terminal_as_dev_tty, Output::terminal, Job::none, Waits::for_a_key, From::its_terminal, true, true, ended, ""},
    {"NotItsControllingTerminal", Input::terminal, Output::terminal, Job::none, Waits::for_a_key, From::its_terminal, true, false, ended, ""},
    // Another session's terminal: a key from there, read from the standard input.
    {"OtherSessionTtyToTerminal", Input::other_session_tty, Output::terminal, Job::none, Waits::for_a_key, From::second_terminal, false, true, ended, ""},
    // Its output elsewhere: the line end follows the terminal it reads.
    {"TerminalToPipe", Input::terminal, Output::pipe, Job::none, Waits::for_a_key, From::its_terminal, true, true, "", message + "\n"},
    {"TerminalToFile", Input::terminal, Output::file, Job::none, Waits::for_a_key, From::its_terminal, true, true, "", message + "\n"},
    {"TerminalToDevFull", Input::terminal, Output::dev_full, Job::none, Waits::for_a_key, From::its_terminal, true, true, "", ""},
    {"TerminalToClosed", Input::terminal, Output::closed, Job::none, Waits::for_a_key, From::its_terminal, true, true, "", ""},
    {"TerminalToFullPipe", Input::terminal, Output::full_pipe, Job::none, Waits::on_its_output, From::its_terminal, false, true, "x", ""},
    {"TerminalInTheBackground", Input::terminal, Output::terminal, Job::background, Waits::at_the_terminal, From::its_terminal, false, true, message, ""},
    // One byte of what is not a terminal, or nothing where none can come.
    {"PtyMasterToTerminal", Input::pty_master, Output::terminal, Job::none, Waits::for_a_byte, From::second_terminal, false, true, ended, ""},
    {"PtyMasterHungUpToTerminal", Input::pty_master_hung_up, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"PipeToTerminal", Input::bytes_held_open, Output::terminal, Job::none, Waits::for_a_byte, From::its_input, false, true, ended, ""},
    {"PipeAtItsEndToTerminal", Input::bytes, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"FileToTerminal", Input::file, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"FileToTerminalInTheBackground", Input::file, Output::terminal, Job::background, Waits::not_at_all, From::its_terminal, false, true, message, ""},
    {"SocketToTerminal", Input::socket, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"DevNullToTerminal", Input::dev_null, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"ClosedToTerminal", Input::closed, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"DirectoryToTerminal", Input::directory, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"PipeWriteEndToTerminal", Input::pipe_write_end, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    {"WriteOnlyTerminalToTerminal", Input::write_only_terminal, Output::terminal, Job::none, Waits::not_at_all, From::its_terminal, false, true, ended, ""},
    // Neither a terminal: as in a script, the message alone.
    {"DevNullToPipe", Input::dev_null, Output::pipe, Job::none, Waits::not_at_all, From::its_terminal, false, true, "", message},
    {"DevNullToFullPipe", Input::dev_null, Output::full_pipe, Job::none, Waits::on_its_output, From::its_terminal, false, true, "x", ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Kinds, PauseOnEveryDescriptor, ::testing::ValuesIn(rows), proc::ByName());

// Another reader of the same pipe takes the byte that PAUSE's wait found
// (a seam holds PAUSE's read back meanwhile, and the other reader starts
// only then): PAUSE's read then waits, as a pipe's does, but with the
// ending signals let in.
class PauseSharingAPipe : public proc::OnATerminal {
protected:
    proc::TempDir held;

    // PAUSE started so, its output `output`; the script goes on with
    // `then` once the other reader has started, PAUSE's pid in $p.
    void start(const std::string& then, const std::vector<std::string>& seams = {},
               const std::string& output = "/dev/stdout")
    {
        std::vector<std::string> env =
            proc::with_seam({"PATH=/usr/bin:/bin"}, "PAUSE_SEAM_HOLD_READ=1000:" + held.file("held"));
        env.insert(env.end(), seams.begin(), seams.end());
        proc::TerminalOptions options;
        options.built_program = false;
        options.input = proc::Input::bytes_held_open;
        // A script's asynchronous commands read /dev/null unless told otherwise.
        const std::string script = "exec 3<&0; \"$0\" <&3 3<&- >\"$2\" & p=$!; echo ready; "
                                   "until [ -e \"$1\" ]; do sleep 0.01; done; cat <&3 >/dev/null 3<&- & " +
                                   then;
        console.emplace(
            std::vector<std::string>{"/bin/sh", "-c", script, proc::pause_command, held.file("held"), output}, env,
            options);
        ASSERT_TRUE(terminal().expect("ready"));
        terminal().feed("x");
    }

    void SetUp() override
    {
        if (proc::under_memcheck() || proc::emulated()) {
            GTEST_SKIP() << "the seams are preloaded into PAUSE, which runs under valgrind or the emulator here";
        }
    }
};

// SIGTERM ends the read that waits.
TEST_F(PauseSharingAPipe, EndsByASignalWhileItsReadWaits)
{
    ASSERT_NO_FATAL_FAILURE(start("sleep 1.3; kill -TERM $p; wait $p; echo \"status $?\""));
    EXPECT_TRUE(terminal().expect("status " + std::to_string(128 + SIGTERM), 5s)) << "SIGTERM did not end the read";
}

// A stop signal cuts the read short rather than an ending one: PAUSE acts
// on the stop (here in the session leader's group, whose stops the kernel
// drops) and waits on; it is still there, and SIGTERM ends it.
TEST_F(PauseSharingAPipe, GoesOnWaitingAfterAStopCutItsReadShort)
{
    ASSERT_NO_FATAL_FAILURE(start("sleep 1.3; kill -TSTP $p; sleep 0.3; kill -0 $p 2>/dev/null && echo still there; "
                                  "kill -TERM $p; wait $p; echo \"status $?\""));
    EXPECT_TRUE(terminal().expect("status " + std::to_string(128 + SIGTERM), 5s));
    EXPECT_THAT(terminal().written(), ::testing::HasSubstr("still there")) << "the stop ended PAUSE";
}

// SIGTERM sent at the moment the signals are let in but the read has not
// begun (a second seam): its handler ends PAUSE then, for the read would
// wait with nothing to cut it short. Its output is a file, in which that
// end puts no line end.
TEST_F(PauseSharingAPipe, EndsByASignalThatComesJustBeforeItsRead)
{
    ASSERT_NO_FATAL_FAILURE(start("wait $p; echo \"status $?\"",
                                  {"PAUSE_SEAM_SIGNAL_AT_READ=" + std::to_string(SIGTERM)}, held.file("out")));
    EXPECT_TRUE(terminal().expect("status " + std::to_string(128 + SIGTERM), 5s)) << "SIGTERM was lost before the read";
    EXPECT_EQ(held.read("out"), message);
}

} // namespace
