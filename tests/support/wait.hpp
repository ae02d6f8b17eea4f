// The one way the tests wait for something to happen: check, then do
// `idle` (read a screen, sleep) until the condition holds or the time runs
// out. Time limits are stretched under valgrind (see scaled()).
#pragma once

#include "support/launch.hpp"

#include <chrono>

namespace proc {

// True when `done()` held before the (scaled) timeout; it is checked at
// least once, and once more after the time has run out.
template <class Done, class Idle>
bool wait_until(Done done, std::chrono::milliseconds timeout, Idle idle)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        idle();
    }
    return true;
}

} // namespace proc
