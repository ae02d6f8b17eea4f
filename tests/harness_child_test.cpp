// How a child starts, by proc::run and on a terminal: each kind of standard
// input and output is what the child finds, and the child has exactly its
// environment, the signal dispositions and mask that it asks for, its
// limits, and no descriptor beyond its three, whatever the test process
// itself has open, ignored or blocked.
#include "support/by_name.hpp"
#include "support/detail/child.hpp"
#include "support/detail/fd.hpp"
#include "support/detail/process_table.hpp"
#include "support/detail/pty.hpp"
#include "support/detail/streams.hpp"
#include "support/launch.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/terminal.hpp"
#include "support/wait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::Input;
using proc::Output;

proc::Command probe(const std::string& script)
{
    proc::Command command;
    command.argv = {"/bin/sh", "-c", script};
    command.env = {"PATH=/usr/bin:/bin"};
    command.built_program = false;
    command.timeout = 5s;
    return command;
}

// The access mode of the child's descriptor 0 (0 read, 1 write, 2 both),
// as its fdinfo says.
const std::string access_mode = "echo $(( 0$(sed -n 's/^flags:\t//p' /proc/$$/fdinfo/0) & 3 ))";

struct InputKind {
    const char* name;
    Input in;
    std::string script; // what the child runs
    std::string out;    // and writes
    friend void PrintTo(const InputKind& tested, std::ostream* os) { *os << tested.name; }
};

class ChildInput : public ::testing::TestWithParam<InputKind> {};

TEST_P(ChildInput, IsWhatTheChildFinds)
{
    auto command = probe(GetParam().script);
    command.in = GetParam().in;
    command.input = "abc";
    const auto outcome = proc::run(command);
    EXPECT_EQ(outcome.out, GetParam().out) << "stderr: " << outcome.err;
    EXPECT_THAT(outcome, Exited(0));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChildInput,
    ::testing::Values(
        InputKind{"Bytes", Input::bytes, "[ -p /dev/stdin ] && cat", "abc"},
        InputKind{"BytesHeldOpen", Input::bytes_held_open, "[ -p /dev/stdin ] && head -c 3", "abc"},
        InputKind{"Closed", Input::closed, "[ -e /proc/$$/fd/0 ] || echo closed", "closed\n"},
        InputKind{"DevNull", Input::dev_null, "readlink /proc/$$/fd/0 && cat", "/dev/null\n"},
        InputKind{"Directory", Input::directory, "[ -d /dev/stdin ] && echo directory", "directory\n"},
        InputKind{"File", Input::file, "[ -f /dev/stdin ] && cat", "abc"},
        InputKind{"PipeWriteEnd", Input::pipe_write_end, "[ -p /dev/stdin ] && " + access_mode, "1\n"},
        InputKind{"Socket", Input::socket, "[ -S /dev/stdin ] && cat", "abc"},
        InputKind{"PtyMaster", Input::pty_master, "[ -t 0 ] && head -c 3", "abc"},
        InputKind{"PtyMasterHungUp", Input::pty_master_hung_up,
                  "[ -t 0 ] && { head -c 1 2>/dev/null; echo \"read $?\"; }", "read 1\n"},
        InputKind{"OtherSessionTty", Input::other_session_tty,
                  "[ -t 0 ] && readlink /proc/$$/fd/0 && " + access_mode, "/dev/tty\n2\n"},
        InputKind{"WriteOnlyTerminal", Input::write_only_terminal, "[ -t 0 ] && " + access_mode, "1\n"}),
    proc::ByName());
// clang-format on

// Another session's /dev/tty is that session's terminal: what the child
// writes there arrives on that terminal, and not on the child's own.
TEST(ChildInputOnATerminal, AnotherSessionsTtyIsThatSessionsTerminal)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.input = Input::other_session_tty;
    proc::Terminal terminal({"/bin/sh", "-c", "printf there >&0; echo here"}, {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.exits(0));
    EXPECT_EQ(terminal.written(), "here\r\n");
    std::string arrived(16, '\0');
    const ssize_t n = ::read(terminal.second_terminal().master(), arrived.data(), arrived.size());
    ASSERT_GT(n, 0);
    arrived.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(arrived, "there");
}

// This process's children that lead a session of their own.
std::vector<pid_t> children_leading_a_session()
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        proc::SessionProcess process{};
        pid_t session = 0;
        if (std::getline(stat, line) && proc::parse_stat_line(line, session, process) && process.parent == ::getpid() &&
            session == process.pid) {
            found.push_back(process.pid);
        }
    }
    return found;
}

// The process that leads the other session keeps only what it needs open
// beyond its standard streams: the link it hands /dev/tty over, the
// terminal and /dev/tty. A pty master of the test's held there would keep
// that terminal from hanging up when the test closes it.
TEST(ChildInputOnATerminal, AnotherSessionsLeaderKeepsOnlyWhatItNeeds)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.input = Input::other_session_tty;
    proc::Terminal terminal({"/bin/sh", "-c", "echo started && exec sleep 30"}, {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.expect("started"));
    std::error_code no_such;
    std::vector<pid_t> leaders = children_leading_a_session();
    leaders.erase(std::remove(leaders.begin(), leaders.end(), terminal.leader()), leaders.end());
    ASSERT_EQ(leaders.size(), 1U) << "no process, or more than one, leads the other session";
    // What it holds besides the standard streams it has from this process
    // (a closed one's number may be taken by its /dev/tty).
    const auto target_of = [](const std::filesystem::path& link) {
        std::error_code gone;
        const std::string target = std::filesystem::read_symlink(link, gone).string();
        return target.rfind("socket:", 0) == 0 ? std::string("socket") : target;
    };
    std::vector<std::string> kept;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(leaders[0]) + "/fd")) {
        const std::string number = fd.path().filename().string();
        const bool inherited =
            std::stoi(number) <= STDERR_FILENO && std::filesystem::read_symlink(fd.path()) ==
                                                      std::filesystem::read_symlink("/proc/self/fd/" + number, no_such);
        if (!inherited) {
            kept.push_back(target_of(fd.path()));
        }
    }
    std::sort(kept.begin(), kept.end());
    const std::string second =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(terminal.second_terminal().slave())).string();
    EXPECT_EQ(kept, (std::vector<std::string>{second, "/dev/tty", "socket"}));
}

// In a test process started without a standard input, as the guard starts
// the suites, the child's /dev/tty opens onto number 0: the child still
// starts, with its terminal as its input.
TEST(ChildInputOnATerminal, DevTtyOpensWhenTheTestHasNoStandardInput)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.input = Input::terminal_as_dev_tty;
    std::optional<proc::Terminal> terminal;
    std::string failed;
    {
        const proc::StreamClosed closed(STDIN_FILENO);
        try {
            terminal.emplace(std::vector<std::string>{"/bin/sh", "-c", "tty"},
                             std::vector<std::string>{"PATH=/usr/bin:/bin"}, options);
        } catch (const std::exception& error) {
            failed = error.what();
        }
    }
    ASSERT_EQ(failed, "");
    ASSERT_TRUE(terminal->exits(0)) << terminal->written();
    EXPECT_EQ(terminal->written(), "/dev/tty\r\n") << "tty names the terminal that its input is";
}

// On a terminal of its own, the terminal itself, also as /dev/tty, and
// any other kind in place of it.
struct OnATerminal {
    const char* name;
    Input in;
    std::string script;
    std::string screen;
    friend void PrintTo(const OnATerminal& tested, std::ostream* os) { *os << tested.name; }
};

class ChildInputOnATerminal : public ::testing::TestWithParam<OnATerminal> {};

TEST_P(ChildInputOnATerminal, IsWhatTheChildFinds)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.input = GetParam().in;
    options.input_bytes = "abc";
    proc::Terminal terminal({"/bin/sh", "-c", GetParam().script}, {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.exits(0));
    EXPECT_EQ(terminal.written(), GetParam().screen);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChildInputOnATerminal,
    ::testing::Values(
        OnATerminal{"Terminal", Input::terminal,
                    "[ -t 0 ] && [ \"$(readlink /proc/$$/fd/0)\" = \"$(readlink /proc/$$/fd/1)\" ] && echo same", "same\r\n"},
        OnATerminal{"TerminalAsDevTty", Input::terminal_as_dev_tty, "[ -t 0 ] && readlink /proc/$$/fd/0", "/dev/tty\r\n"},
        OnATerminal{"File", Input::file, "[ -f /dev/stdin ] && cat; echo", "abc\r\n"},
        OnATerminal{"Bytes", Input::bytes, "[ -p /dev/stdin ] && cat; echo", "abc\r\n"},
        OnATerminal{"Socket", Input::socket, "[ -S /dev/stdin ] && cat; echo", "abc\r\n"},
        OnATerminal{"PtyMaster", Input::pty_master, "[ -t 0 ] && head -c 3; echo", "abc\r\n"},
        OnATerminal{"WriteOnlyTerminal", Input::write_only_terminal,
                    "[ \"$(readlink /proc/$$/fd/0)\" = \"$(readlink /proc/$$/fd/1)\" ] && " + access_mode, "1\r\n"}),
    proc::ByName());
// clang-format on

struct OutputKind {
    const char* name;
    Output out;
    std::string script;
    std::string out_text;
    std::string err_text;
    friend void PrintTo(const OutputKind& tested, std::ostream* os) { *os << tested.name; }
};

class ChildOutput : public ::testing::TestWithParam<OutputKind> {};

TEST_P(ChildOutput, IsWhereTheChildWrites)
{
    auto command = probe(GetParam().script);
    command.in = Input::dev_null;
    command.out = GetParam().out;
    const auto outcome = proc::run(command);
    EXPECT_EQ(outcome.out, GetParam().out_text);
    EXPECT_EQ(outcome.err, GetParam().err_text);
    EXPECT_THAT(outcome, Exited(0));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChildOutput,
    ::testing::Values(
        OutputKind{"Pipe", Output::pipe, "[ -p /dev/stdout ] && echo written", "written\n", ""},
        OutputKind{"Closed", Output::closed, "[ -e /proc/$$/fd/1 ] || echo closed >&2", "", "closed\n"},
        OutputKind{"DevFull", Output::dev_full,
                   "to=$(readlink /proc/$$/fd/1); echo \"$to\" >&2; printf x 2>/dev/null || echo failed >&2", "",
                   "/dev/full\nfailed\n"},
        OutputKind{"File", Output::file, "[ -f /dev/stdout ] && echo written", "written\n", ""}),
    proc::ByName());
// clang-format on

TEST(ChildOutput, ABrokenPipeEndsAWriterBySigpipe)
{
    auto command = probe("exec /usr/bin/printf x");
    command.in = Input::dev_null;
    command.out = Output::broken_pipe;
    EXPECT_THAT(proc::run(command), proc::KilledBy(SIGPIPE));
}

TEST(ChildOutput, AFullPipeHoldsTheWriter)
{
    auto command = probe("echo started >&2; printf x; echo wrote >&2");
    command.in = Input::dev_null;
    command.out = Output::full_pipe;
    command.timeout = 300ms;
    const auto outcome = proc::run(command);
    EXPECT_THAT(outcome, proc::TimedOut());
    EXPECT_EQ(outcome.err, "started\n") << "the write did not wait";
}

TEST(ChildOutputOnATerminal, APipeIsReadWhenTheTestAsks)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.output = Output::pipe;
    proc::Terminal terminal({"/bin/sh", "-c", "[ -p /dev/stdout ] && echo piped; echo shown >&2"},
                            {"PATH=/usr/bin:/bin"}, options);
    ASSERT_TRUE(terminal.exits(0));
    EXPECT_EQ(terminal.output().take(), "piped\n");
    EXPECT_EQ(terminal.written(), "shown\r\n") << "the standard error stays the terminal";
}

// What the test process has open, ignored or blocked does not reach the
// child: a stray descriptor without close-on-exec, SIGHUP ignored, SIGTERM
// blocked, as under nohup or a test runner.
class ChildStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No O_CLOEXEC, and above the standard streams, which the test
        // itself may have been started without.
        const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        stray = ::fcntl(opened, F_DUPFD, STDERR_FILENO + 1);
        ::close(opened);
        ASSERT_GE(stray, 3);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGHUP, &ignore, &hup_before);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, &mask_before);
    }
    void TearDown() override
    {
        ::close(stray);
        ::sigaction(SIGHUP, &hup_before, nullptr);
        ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
    }

    int stray = -1;
    struct sigaction hup_before = {};
    sigset_t mask_before{};
};

// /proc's signal masks, as hex: one bit for each signal.
std::string mask_of(int sig)
{
    std::array<char, 17> shown{};
    std::snprintf(shown.data(), shown.size(), "%016llx", 1ULL << (sig - 1));
    return shown.data();
}

// What a child has, each told by a program started directly (a shell
// clears its signal mask, and keeps descriptors of its own), with what it
// must tell.
struct Probe {
    std::vector<std::string> argv;
    std::string told;
};

std::vector<Probe> probes()
{
    return {
        // ls's own descriptor on the folder it lists is 3.
        {{"/bin/ls", "/proc/self/fd"}, "0\n1\n2\n3\n"},
        {{"/bin/grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status"},
         "SigBlk:\t" + mask_of(SIGUSR2) + "\nSigIgn:\t" + mask_of(SIGUSR1) + "\n"},
        {{"/bin/sh", "-c", "ulimit -n; ulimit -c"}, "17\n0\n"},
        {{"/usr/bin/env"}, "PATH=/usr/bin:/bin\nWORD=two words\n"},
    };
}

TEST_F(ChildStart, ByRunHasOnlyWhatItAsksFor)
{
    for (const Probe& asked : probes()) {
        proc::Command command;
        command.argv = asked.argv;
        command.env = {"PATH=/usr/bin:/bin", "WORD=two words"};
        command.built_program = false;
        command.ignored_signals = {SIGUSR1};
        command.blocked_signals = {SIGUSR2};
        command.max_files = 17;
        const auto outcome = proc::run(command);
        EXPECT_EQ(outcome.out, asked.told) << asked.argv[0] << ": " << outcome.err;
    }
}

TEST_F(ChildStart, OnATerminalHasOnlyWhatItAsksFor)
{
    for (const Probe& asked : probes()) {
        proc::TerminalOptions options;
        options.built_program = false;
        options.ignored_signals = {SIGUSR1};
        options.blocked_signals = {SIGUSR2};
        options.max_files = 17;
        options.output = Output::pipe;
        proc::Terminal terminal(asked.argv, {"PATH=/usr/bin:/bin", "WORD=two words"}, options);
        ASSERT_TRUE(terminal.exits(0));
        EXPECT_EQ(terminal.output().take(), asked.told) << asked.argv[0] << ": " << terminal.written();
    }
}

// /proc hidden from the child alone: it sees an empty folder, and the test
// its own /proc, before and after.
TEST(ChildWithoutProc, SeesAnEmptyProcWhileTheTestKeepsItsOwn)
{
    std::string why_not;
    if (!proc::can_hide_proc(why_not)) {
        GTEST_SKIP() << why_not;
    }
    auto command = probe("ls -A /proc | wc -l; [ -e /proc/self ] || echo hidden; echo $(( $$ > 0 ))");
    command.hide_proc = true;
    const auto outcome = proc::run(command);
    EXPECT_EQ(outcome.out, "0\nhidden\n1\n") << outcome.err;
    EXPECT_THAT(outcome, Exited(0));
    EXPECT_EQ(::access("/proc/self/stat", F_OK), 0) << "the test's own /proc went too";
}

TEST(ChildWithoutProc, OnATerminalStillHasItsTerminal)
{
    std::string why_not;
    if (!proc::can_hide_proc(why_not)) {
        GTEST_SKIP() << why_not;
    }
    proc::TerminalOptions options;
    options.built_program = false;
    options.hide_proc = true;
    proc::Terminal terminal({"/bin/sh", "-c", "[ -e /proc/self ] || echo hidden; tty"}, {"PATH=/usr/bin:/bin"},
                            options);
    ASSERT_TRUE(terminal.exits(0));
    EXPECT_EQ(terminal.written(), "hidden\r\n" + std::string(::ttyname(terminal.pty().slave())) + "\r\n");
}

// The exit status of `body`, run in a child of its own as the test's own
// user or as nobody (65534).
int status_as(bool nobody, const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A change of user leaves the process undumpable, and its /proc/self
        // root's, as no process that a user starts is: made dumpable again.
        if (nobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                       ::setresuid(65534, 65534, 65534) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0)) {
            _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether /proc can be hidden is what util-linux's unshare finds of the
// same steps: a mount namespace, a user namespace where the user is not
// root, /proc's mounts made private (not the root's: in a chroot the root
// is no mount point), a tmpfs over /proc. As the test's own user and,
// where that is root, as one who is not, whose way goes through the user
// namespace.
class HidingProc : public ::testing::TestWithParam<bool> {};

TEST_P(HidingProc, IsPossibleWhereUnshareFindsItSo)
{
    const bool nobody = GetParam();
    if (nobody && ::geteuid() != 0) {
        GTEST_SKIP() << "the test does not run as root, so its own user is already one who is not";
    }
    const int found = status_as(nobody, [] {
        std::string why_not;
        return proc::can_hide_proc(why_not) ? 0 : 1;
    });
    ASSERT_NE(found, 99) << "could not become nobody";
    const int oracle = status_as(nobody, [] {
        const bool root = ::geteuid() == 0;
        std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--propagation", "unchanged"};
        if (!root) {
            argv.emplace_back("--map-root-user");
        }
        argv.insert(argv.end(), {"/bin/sh", "-c",
                                 "mount --make-rprivate /proc && mount -t tmpfs -o size=16k none /proc && "
                                 "! test -e /proc/self"});
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        const std::vector<char*> c_argv = proc::c_strings(argv);
        const std::vector<char*> c_env = proc::c_strings(env);
        ::execve(c_argv[0], c_argv.data(), c_env.data());
        return 127;
    });
    ASSERT_NE(oracle, 127) << "unshare did not run";
    EXPECT_EQ(found == 0, oracle == 0) << "can_hide_proc says " << (found == 0) << ", unshare ended with " << oracle;
}

INSTANTIATE_TEST_SUITE_P(Users, HidingProc, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "AsNobody" : "AsItsOwnUser"; });

// A child is one of the built programs unless the test says otherwise,
// and so runs under valgrind under memcheck.
TEST(ChildOptions, TakeTheProgramForABuiltOneUnlessTold)
{
    ASSERT_EQ(::setenv("TEST_MEMCHECK", "1", 1), 0);
    const auto built = proc::child_argv({"/bin/program"}, proc::ChildOptions{});
    proc::ChildOptions not_built;
    not_built.built_program = false;
    const auto plain = proc::child_argv({"/bin/program"}, not_built);
    const auto launched = proc::launch({"/bin/program"});
    ::unsetenv("TEST_MEMCHECK");
    EXPECT_EQ(built, launched);
    EXPECT_EQ(plain, std::vector<std::string>{"/bin/program"});
    EXPECT_NE(built, plain);
}

// A child that cannot become its program tells how: 127 when the program
// cannot run, 126 when /dev/tty, asked for, cannot be opened.
TEST(ChildThatCannotStart, EndsWith127WhenTheProgramCannotRun)
{
    proc::Command command;
    command.argv = {"/no/such/program"};
    command.built_program = false;
    EXPECT_THAT(proc::run(command), Exited(127));
}

TEST(ChildThatCannotStart, EndsWith126WithoutATerminalToOpenAsDevTty)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.controlling = false;
    options.input = Input::terminal_as_dev_tty;
    proc::Terminal terminal({"/bin/true"}, {}, options);
    EXPECT_TRUE(terminal.exits(126));
}

// The harness's kill refuses every target that a slip could compute and
// that is no child of the test: every process, the test's own group, init,
// the test itself. Signal 0 shows it: kill would accept each of them.
struct Refused {
    const char* name;
    pid_t (*target)();
    friend void PrintTo(const Refused& tested, std::ostream* os) { *os << tested.name; }
};

class SignalChild : public ::testing::TestWithParam<Refused> {};

TEST_P(SignalChild, RefusesWhatIsNoChildOfTheTest)
{
    const pid_t target = GetParam().target();
    if (::kill(target, 0) != 0) {
        GTEST_SKIP() << "this user may not signal " << GetParam().name << " at all";
    }
    EXPECT_FALSE(proc::signal_child(target, 0)) << "signal_child accepted " << target;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Targets, SignalChild,
    ::testing::Values(
        Refused{"EveryProcess", [] { return pid_t{-1}; }},
        Refused{"TheCallersGroup", [] { return pid_t{0}; }},
        Refused{"Init", [] { return pid_t{1}; }},
        Refused{"TheTestItself", [] { return ::getpid(); }},
        Refused{"TheTestsGroup", [] { return -::getpgrp(); }}),
    proc::ByName());
// clang-format on

// A child and its group are signalled; a process is signalled as one of a
// session's only when the kernel puts it in that session.
TEST(SignalChild, ReachesAChildItsGroupAndOnlyItsSession)
{
    const auto sleeper = [](bool own_session) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (own_session) {
                ::setsid();
            } else {
                ::setpgid(0, 0);
            }
            ::pause();
            _exit(0);
        }
        return pid;
    };
    const pid_t leader = sleeper(true);
    const pid_t other = sleeper(false);
    ASSERT_GT(leader, 0);
    ASSERT_GT(other, 0);
    // The leader's setsid may not have happened yet.
    const auto a_moment = [] { std::this_thread::sleep_for(1ms); };
    ASSERT_TRUE(proc::wait_until([&] { return ::getsid(leader) == leader; }, 500ms, a_moment));
    EXPECT_TRUE(proc::signal_in_session(leader, leader, 0));
    EXPECT_FALSE(proc::signal_in_session(leader, other, 0)) << "a process of another session was signalled";
    EXPECT_FALSE(proc::signal_in_session(leader, ::getpid(), 0)) << "the test was signalled";
    EXPECT_TRUE(proc::signal_child(leader, SIGKILL));
    ASSERT_TRUE(proc::wait_until([&] { return ::getpgid(other) == other; }, 500ms, a_moment));
    EXPECT_TRUE(proc::signal_child(-other, SIGKILL));
    int status = 0;
    ASSERT_EQ(::waitpid(leader, &status, 0), leader);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

} // namespace
