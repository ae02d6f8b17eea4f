// Matchers for how a child ended. On a mismatch GoogleTest prints the whole
// outcome: status, signal, time, and what the child wrote.
#pragma once

#include "support/process.hpp"

#include <gmock/gmock.h>

#include <string>

namespace proc {

MATCHER_P(Exited, code, "exited with status " + std::to_string(code))
{
    return arg.exited(code);
}

MATCHER_P(KilledBy, sig, "ended by signal " + std::to_string(sig))
{
    return !arg.timed_out && arg.signal == sig;
}

MATCHER(TimedOut, "still ran at its time limit")
{
    return arg.timed_out;
}

} // namespace proc
