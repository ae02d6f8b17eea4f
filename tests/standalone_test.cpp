// Each program's source file on its own, as a learner compiles it: with a
// bare compiler under every standard, without a warning, and behaving
// exactly as the built program.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using proc::Exited;
using proc::PauseStandIn;
using proc::tool;

struct Source {
    const char* name;
    const char* file;
    const char* built;
    std::vector<std::string> inputs; // each run alone must give the built program's output
    friend void PrintTo(const Source& tested, std::ostream* os) { *os << tested.name; }
};

const Source sources[] = {
    {"Zylindervolumen",
     TEST_SOURCE_DIR "/zylindervolumen/konstruktor2.cpp",
     proc::zylindervolumen,
     {"1\n1\n2\n3\n", ""}},
    {"Kundendemo", TEST_SOURCE_DIR "/kundendemo/main.cpp", proc::kundendemo, {""}},
};
const std::string compilers[] = {TEST_GXX, TEST_CLANGXX};
// Every standard a learner's compiler may default to or be set to.
const std::string standards[] = {"c++98", "c++03", "c++11", "c++14", "c++17", "c++20", "c++23"};

// The spelling of `standard` that `compiler` takes: compilers that predate
// the name C++23 call it c++2b.
std::string spelled_for(const std::string& compiler, const std::string& standard)
{
    if (standard != "c++23") {
        return standard;
    }
    const auto probe = tool({compiler, "-std=c++23", "-fsyntax-only", "-x", "c++", "/dev/null"});
    return probe.exited(0) ? standard : "c++2b";
}

using Build = std::tuple<Source, std::string, std::string>;

class Standalone : public ::testing::TestWithParam<Build> {};

TEST_P(Standalone, CompilesCleanlyAloneAndBehavesAsTheBuiltProgram)
{
    const auto& [source, compiler, standard] = GetParam();
    REQUIRE_INSTALLED(proc::have_program(compiler), "the compiler " + compiler);
    const proc::TempDir dir;
    const auto compiled = tool({compiler, "-std=" + spelled_for(compiler, standard), "-Wall", "-Wextra", "-pedantic",
                                "-Werror", source.file, "-o", dir.file("program")});
    ASSERT_THAT(compiled, Exited(0));
    EXPECT_EQ(compiled.err, "");

    for (const std::string& input : source.inputs) {
        const PauseStandIn pause;
        const auto alone = proc::run(proc::with_stand_in(dir.file("program"), pause, input, false));
        const auto built = proc::run(proc::with_stand_in(source.built, pause, input));
        EXPECT_EQ(alone.out, built.out) << "input \"" << input << "\"";
        EXPECT_THAT(alone, Exited(0)) << "input \"" << input << "\"";
        EXPECT_EQ(pause.calls(), 2) << "input \"" << input << "\"";
    }
}

std::string name_standalone(const ::testing::TestParamInfo<Build>& tested)
{
    const auto& [source, compiler, standard] = tested.param;
    const std::string compiler_name = std::filesystem::path(compiler).filename();
    std::string name = std::string(source.name) + (compiler_name.find("clang") != std::string::npos ? "Clang" : "Gcc");
    for (const char c : standard) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c == 'c' ? 'C' : c;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Standalone,
                         ::testing::Combine(::testing::ValuesIn(sources), ::testing::ValuesIn(compilers),
                                            ::testing::ValuesIn(standards)),
                         name_standalone);

} // namespace
