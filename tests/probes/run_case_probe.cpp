// Test programs that end each in their own way, for run_case's own tests:
// one case is chosen with --gtest_filter. Not a suite: nothing runs them
// but those tests.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <signal.h>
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
