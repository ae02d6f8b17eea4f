// The process runner itself: its deadline ends the child and never blocks,
// whichever of parent and child runs first after the fork.
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(Deadline, EndsAChildThatWaitsOnAnOpenPipe)
{
    for (const auto timeout : {0ms, 1ms, 5ms, 50ms}) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            proc::Command command;
            command.argv = {"/bin/cat"};
            command.in = proc::Input::bytes_held_open;
            command.timeout = timeout;
            command.built_program = false;
            const auto started = std::chrono::steady_clock::now();
            const auto outcome = proc::run(command);

            EXPECT_TRUE(outcome.timed_out) << "deadline " << timeout.count() << " ms, attempt " << attempt;
            EXPECT_LT(std::chrono::steady_clock::now() - started, 5s)
                << "deadline " << timeout.count() << " ms, attempt " << attempt;
        }
    }
}

} // namespace
