// wait_until, the one wait that every verdict of the suites goes through:
// true at once, true later, and false once its time is up. Every row runs
// under a watchdog of its own, so that a wait that never gives up fails
// here within about a second, not at the runner's time limit; and the
// suite is started before the others (tests/CMakeLists.txt), which such a
// fault holds to that limit.
#include "support/launch.hpp"
#include "support/wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>
#include <thread>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

extern "C" void on_watchdog(int /*signal*/)
{
    constexpr char said[] = "wait_until did not return within a second of its time-out\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, said, sizeof said - 1);
    _exit(1);
}

// Ends the test program with a failure once a row has run for a second
// beyond the longest time-out of the rows, 100 ms.
class WaitUntil : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction action = {};
        action.sa_handler = on_watchdog;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &before_);
        const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(1s + proc::scaled(100ms));
        itimerval timer{};
        timer.it_value.tv_sec = static_cast<time_t>(limit.count() / 1'000'000);
        timer.it_value.tv_usec = static_cast<suseconds_t>(limit.count() % 1'000'000);
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
    void TearDown() override
    {
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::sigaction(SIGALRM, &before_, nullptr);
    }

private:
    struct sigaction before_ = {};
};

TEST_F(WaitUntil, ReturnsAtOnceWhenTheConditionAlreadyHolds)
{
    int idles = 0;
    EXPECT_TRUE(proc::wait_until([] { return true; }, 10s, [&] { ++idles; })) << "wait_until";
    EXPECT_EQ(idles, 0) << "wait_until idled although the condition held";
}

TEST_F(WaitUntil, WaitsTheWholeTimeForWhatNeverHappens)
{
    const auto started = Clock::now();
    int checks = 0;
    EXPECT_FALSE(proc::wait_until([&] { return ++checks < 0; }, 100ms, [] { std::this_thread::sleep_for(5ms); }));
    EXPECT_GE(Clock::now() - started, proc::scaled(100ms)) << "wait_until gave up before its time-out";
    EXPECT_GT(checks, 2) << "wait_until did not check while it waited";
}

TEST_F(WaitUntil, ReturnsAsSoonAsItHolds)
{
    int checks = 0;
    int idles = 0;
    EXPECT_TRUE(proc::wait_until([&] { return ++checks == 3; }, 10s, [&] { ++idles; })) << "wait_until";
    EXPECT_EQ(checks, 3) << "wait_until checked on after the condition held";
    EXPECT_EQ(idles, 2) << "wait_until did not idle between its checks";
}

// A condition that comes true while the last idle runs still counts.
TEST_F(WaitUntil, ChecksOnceMoreWhenItsTimeHasRunOut)
{
    int checks = 0;
    EXPECT_TRUE(proc::wait_until([&] { return ++checks == 3; }, 50ms, [] { std::this_thread::sleep_for(100ms); }))
        << "wait_until gave up without a last check";
    EXPECT_EQ(checks, 3);
}

// Runs wait_until for a condition that never holds, with a time-out of
// 100 ms, in a child process. Its exit code: 0 when it returned false after
// 100 ms at least, 1 when it returned true, 2 when it gave up too early.
// Empty when the child still ran after `limit`, by our clock.
std::optional<int> give_up_in_a_child(std::chrono::milliseconds limit)
{
    const auto child = ::fork();
    if (child == 0) {
        // Gone with the test, should the watchdog end it first.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const auto started = Clock::now();
        const bool held = proc::wait_until([] { return false; }, 100ms, [] { std::this_thread::sleep_for(5ms); });
        if (held) {
            _exit(1);
        }
        _exit(Clock::now() - started < 100ms ? 2 : 0);
    }
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (Clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(WaitUntil, GivesUpAtItsTimeOutAndSaysSo)
{
    const auto result = give_up_in_a_child(3s);
    ASSERT_TRUE(result.has_value()) << "wait_until never gave up: 3 s after its time-out of 100 ms it still waited";
    const int code = result.value_or(-1);
    EXPECT_NE(code, 1) << "wait_until said the condition held, which never did";
    EXPECT_NE(code, 2) << "wait_until gave up before its time-out of 100 ms";
    EXPECT_EQ(code, 0);
}

} // namespace
