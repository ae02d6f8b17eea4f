// Test programs that end each in their own way, for the tests of run_case
// and of the guard: one case is chosen with --gtest_filter. Not a suite:
// nothing runs them but those tests.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Fails)
{
    FAIL() << "as it was asked to";
}

TEST(Probe, EndsHalfway)
{
    _exit(0);
}

TEST(Probe, ExitsHalfway)
{
    std::exit(0);
}

TEST(Probe, EndsHalfwayFailing)
{
    _exit(3);
}

TEST(Probe, BecomesAnotherProgram)
{
    ::execl("/bin/true", "true", static_cast<char*>(nullptr));
}

TEST(Probe, Crashes)
{
    std::raise(SIGSEGV);
}

// Ended by SIGTERM, whatever it was started with.
TEST(Probe, EndsBySigterm)
{
    std::signal(SIGTERM, SIG_DFL);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
    std::raise(SIGTERM);
}

// Passes where it was started as the guard starts a suite: the signals
// that the tests send ignored, and no standard input, or /dev/null.
TEST(Probe, StartedAsTheGuardStartsASuite)
{
    for (const int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGALRM, SIGUSR1}) {
        struct sigaction found = {};
        ::sigaction(sig, nullptr, &found);
        EXPECT_EQ(found.sa_handler, SIG_IGN) << "signal " << sig << " is not ignored";
    }
    std::array<char, 64> input{};
    const ssize_t n = ::readlink("/proc/self/fd/0", input.data(), input.size() - 1);
    EXPECT_TRUE(n < 0 || std::string(input.data()) == "/dev/null") << "standard input " << input.data();
}

// Fails where it has no standard input at all.
TEST(Probe, FailsWithoutInput)
{
    EXPECT_NE(::fcntl(0, F_GETFD), -1) << "no standard input";
}

// Names itself in the file PROBE_PID_FILE names, then waits to be killed.
TEST(Probe, WaitsForItsEnd)
{
    const char* const name = std::getenv("PROBE_PID_FILE");
    ASSERT_NE(name, nullptr);
    std::FILE* file = std::fopen(name, "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "%d\n", static_cast<int>(::getpid()));
    std::fclose(file);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}
