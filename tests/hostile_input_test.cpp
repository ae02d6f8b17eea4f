// zylindervolumen under a few hundred random inputs: bytes, number-like
// tokens, long lines, NUL bytes and inputs of hundreds of kilobytes. Every run
// must end in time with status 0 and write exactly what the standard
// extraction of four doubles from the same bytes gives.
//
// The seed is fixed so that runs repeat; TEST_SEED=N replays another one.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

unsigned seed()
{
    const char* chosen = std::getenv("TEST_SEED");
    return chosen != nullptr ? static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)) : 20261221U;
}

class Inputs {
public:
    explicit Inputs(unsigned seed) : random_(seed) {}

    std::string bytes(std::size_t most)
    {
        std::string s(pick(0, most), '\0');
        for (auto& c : s) {
            c = static_cast<char>(pick(0, 255));
        }
        return s;
    }

    std::string tokens(std::size_t most)
    {
        // A table, kept in lines of about the same length.
        // clang-format off
        static const std::vector<std::string> pieces = {
            "0", "1", "2", "7", "9", "42", "007", "3.5", ".", "+", "-", "e", "E", "e+", "e-", ",", " ", "  ", "\t",
            "\n", "\r\n", "\v", "\f", "a", "x", "inf", "nan", "0x1p3", "1e400", "1e-400", "1e308", "4.9e-324",
            std::string(1, '\0'), "\xc3\xa4", "\xff"};
        // clang-format on
        std::string s;
        const std::size_t count = pick(0, most);
        while (s.size() < count) {
            s += pieces[pick(0, pieces.size() - 1)];
        }
        return s;
    }

    std::string long_line()
    {
        const std::string fill[] = {"9", "0", " ", "\n", "1.", "e"};
        std::string s;
        const std::string& piece = fill[pick(0, std::size(fill) - 1)];
        const std::size_t size = pick(4096, 100000);
        while (s.size() < size) {
            s += piece;
        }
        return tokens(8) + s + tokens(8);
    }

    std::size_t pick(std::size_t low, std::size_t high)
    {
        return std::uniform_int_distribution<std::size_t>(low, high)(random_);
    }

private:
    std::mt19937 random_;
};

// What the program must write for these bytes, worked out independently of it.
std::string expected_output(const std::string& input)
{
    std::istringstream in(input);
    double r0 = 0;
    double h0 = 0;
    double r1 = 0;
    double h1 = 0;
    in >> r0 >> h0 >> r1 >> h1;
    std::ostringstream first;
    first << r0 * 3.141592653589793 * r0 * h0;
    std::ostringstream second;
    second << r1 * 3.141592653589793 * r1 * h1;
    return expected::prompts + expected::volumes(first.str(), second.str()) + "<PAUSE>";
}

std::string shown(const std::string& bytes)
{
    std::ostringstream out;
    out << bytes.size() << " bytes:";
    for (std::size_t i = 0; i < bytes.size() && i < 80; ++i) {
        out << ' ' << static_cast<int>(static_cast<unsigned char>(bytes[i]));
    }
    return out.str();
}

TEST(HostileInput, EveryRunEndsInTimeWithTheRightOutput)
{
    const unsigned chosen = seed();
    Inputs inputs(chosen);
    const bool memcheck = proc::under_memcheck();
    const int runs = memcheck ? 12 : 300;
    const proc::PauseStandIn pause;

    for (int i = 0; i < runs; ++i) {
        std::string input;
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
            input = inputs.bytes(300);
            break;
        case 3:
            input = inputs.long_line();
            break;
        case 4:
            input = i % 50 == 4 ? inputs.tokens(400000) : inputs.tokens(2000);
            break;
        default:
            input = inputs.tokens(60);
            break;
        }

        const auto outcome = proc::run(proc::with_stand_in(proc::zylindervolumen, pause, input));

        ASSERT_THAT(outcome, proc::Exited(0)) << "seed " << chosen << ", run " << i << ", " << shown(input);
        ASSERT_EQ(outcome.out, expected_output(input)) << "seed " << chosen << ", run " << i << ", " << shown(input);
    }
    EXPECT_EQ(pause.calls(), runs);
}

} // namespace
