// How the programs reach their users: each source file on its own with a
// bare compiler, an installed prefix, and the packages.
#include "support/expected.hpp"
#include "support/process.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::PauseStandIn;
using proc::tool;

// Runs `program` with `input`; `built` says whether it is one of the built
// programs (run under the emulator of a cross build) or compiled here.
proc::Outcome answer(const std::string& program, const std::string& input, std::vector<std::string> env,
                     bool built = true)
{
    proc::Command command;
    command.argv = {program};
    command.env = std::move(env);
    command.input = input;
    command.built_program = built;
    return proc::run(command);
}

// One program in two forms: `file` is compiled by the test, and `built` is the finished program
// whose output it has to match.
struct Source {
    const char* name;
    const char* file;
    const char* built;
    std::vector<std::string> inputs; // each run alone must give the built program's output
    // GoogleTest finds this by argument-dependent lookup and prints the name for a parameter, not
    // the bytes of the struct.
    friend void PrintTo(const Source& tested, std::ostream* os) { *os << tested.name; }
};

// The second Zylindervolumen run gets no input at all, so both forms must also agree on what they
// print then.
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
    // An empty source makes the probe test the option alone, and -fsyntax-only leaves no output
    // file behind. The language is given with -x because /dev/null has no extension to tell it by.
    const auto probe = tool({compiler, "-std=c++23", "-fsyntax-only", "-x", "c++", "/dev/null"});
    return probe.exited(0) ? standard : "c++2b";
}

using Build = std::tuple<Source, std::string, std::string>;

class Standalone : public ::testing::TestWithParam<Build> {};

// Compiles one source file with one compiler and standard, then runs the result and the built
// program on the same inputs and compares what they print.
TEST_P(Standalone, CompilesCleanlyAloneAndBehavesAsTheBuiltProgram)
{
    const auto& [source, compiler, standard] = GetParam();
    const proc::TempDir dir;
    const auto compiled = tool({compiler, "-std=" + spelled_for(compiler, standard), "-Wall", "-Wextra", "-pedantic",
                                "-Werror", source.file, "-o", dir.file("program")});
    ASSERT_TRUE(compiled.exited(0)) << compiled.err;
    // With -Werror a warning already fails the compilation; this also catches messages that leave
    // the exit status at 0.
    EXPECT_EQ(compiled.err, "");

    for (const std::string& input : source.inputs) {
        // Made anew for each input, so that the count below covers just the two runs of this
        // round.
        const PauseStandIn pause;
        const auto alone = answer(dir.file("program"), input, pause.env(), false);
        const auto built = answer(source.built, input, pause.env());
        EXPECT_EQ(alone.out, built.out) << "input \"" << input << "\"";
        EXPECT_TRUE(alone.exited(0)) << "input \"" << input << "\"";
        // Two calls in total, one for the standalone program and one for the built one.
        EXPECT_EQ(pause.calls(), 2) << "input \"" << input << "\"";
    }
}

// GoogleTest needs test names that are unique and made of letters, digits or underscores, so the +
// signs of a standard are dropped. Kundendemo with /usr/bin/clang++ and c++17 becomes
// KundendemoClangC17.
std::string name_standalone(const ::testing::TestParamInfo<Build>& tested)
{
    const auto& [source, compiler, standard] = tested.param;
    // The directory is cut off first, so that a path with "clang" in a folder name does not label
    // another compiler as Clang.
    const std::string compiler_name = std::filesystem::path(compiler).filename();
    std::string name = std::string(source.name) + (compiler_name.find("clang") != std::string::npos ? "Clang" : "Gcc");
    for (const char c : standard) {
        // std::isalnum is undefined for negative values, which a plain char may hold, hence the
        // cast.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c == 'c' ? 'C' : c;
        }
    }
    return name;
}

// Combine pairs everything with everything: 2 sources, 2 compilers and 7 standards make 28 tests.
INSTANTIATE_TEST_SUITE_P(Files, Standalone,
                         ::testing::Combine(::testing::ValuesIn(sources), ::testing::ValuesIn(compilers),
                                            ::testing::ValuesIn(standards)),
                         name_standalone);

// Installs the build into a fresh prefix.
class Installed : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the tests share no prefix, and each
    // installs for itself.
    proc::TempDir prefix;

    void SetUp() override
    {
        // cmake --install copies what is already built and compiles nothing, so the build must be
        // complete before the tests run. A failed assertion here keeps the test body from running.
        const auto installed = tool({TEST_CMAKE, "--install", TEST_BINARY_DIR, "--prefix", prefix.path()});
        ASSERT_TRUE(installed.exited(0)) << installed.out << installed.err;
    }
};

TEST_F(Installed, ProgramsRunFromThePrefixWithTheirPause)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string bin = prefix.file("bin");
    for (const char* name : {"zylindervolumen", "kundendemo", "PAUSE"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(bin + "/" + name)) << name << " is not installed";
    }
    // The prefix comes first in the search path, so the shell that std::system starts finds the
    // installed PAUSE there.
    const std::vector<std::string> env = {"PATH=" + bin + ":/usr/bin:/bin"};

    // With its input at the end the pause returns at once, after its message.
    const auto zylinder = answer(bin + "/zylindervolumen", "1\n1\n2\n3\n", env);
    // Without a terminal PAUSE writes no line end, so the output must stop right after its
    // message.
    EXPECT_EQ(zylinder.out, expected::zylindervolumen + expected::pause_message);
    EXPECT_TRUE(zylinder.exited(0)) << ::testing::PrintToString(zylinder);

    const auto kunde = answer(bin + "/kundendemo", "", env);
    EXPECT_EQ(kunde.out, expected::kundendemo + expected::pause_message);
    EXPECT_TRUE(kunde.exited(0)) << ::testing::PrintToString(kunde);
}

TEST_F(Installed, ManualPagesRenderAndManFindsThem)
{
    // Each manual page is installed, renders without a warning from the
    // formatter, and man finds it on the MANPATH.
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"zylindervolumen", expected::radius_prompt(0).substr(1)},
        {"kundendemo", "ke.zeigeKundennummer() liefert:"},
        {"PAUSE", expected::pause_message}};
    for (const auto& [name, quoted] : pages) {
        const std::string page = prefix.file("share/man/man1/" + name + ".1");
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page << " is not installed";
        // With -l man formats the given file without searching for it, which tests the page apart
        // from the MANPATH. The fixed width keeps the line breaks the same wherever the test runs.
        const auto rendered = tool({TEST_MAN, "--warnings", "-E", "UTF-8", "-l", page}, 60s, {"MANWIDTH=80"});
        EXPECT_TRUE(rendered.exited(0)) << name << ": " << rendered.err;
        EXPECT_EQ(rendered.err, "") << name << ": the formatter warns";
        // The quoted text must come out unbroken: a line break inside it in the rendered page
        // would make the search fail.
        EXPECT_NE(rendered.out.find(quoted), std::string::npos) << name << " does not quote its text:\n"
                                                                << rendered.out;

        // Now by name, with the prefix as the MANPATH, so the page must lie where man looks for
        // section 1.
        const auto found = tool({TEST_MAN, name}, 60s, {"MANPATH=" + prefix.file("share/man"), "MANWIDTH=80"});
        EXPECT_TRUE(found.exited(0)) << name << ": " << found.err;
        EXPECT_NE(found.out.find(name + " - "), std::string::npos) << found.out;
    }
}

// The packages that the CTest fixture package.make has made into
// TEST_PACKAGES_DIR, once for all these tests. A missing one fails the test.
class Packaged : public ::testing::Test {
protected:
    // Returns the path of a file whose name ends in `ending` and is longer than it, or an empty
    // string. Directory order is unspecified, so with several matches it may be any one of them.
    static std::string find(const std::string& ending)
    {
        std::error_code failed;
        // Given an error code, the iterator does not throw when the directory cannot be opened:
        // the loop has no rounds, and the caller's assertion reports the missing package.
        for (const auto& entry : std::filesystem::directory_iterator(TEST_PACKAGES_DIR, failed)) {
            const std::string name = entry.path().filename();
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                return entry.path();
            }
        }
        return {};
    }
};

// What both packages hold, below their prefix.
const char* const packaged_files[] = {
    "/bin/zylindervolumen\n",
    "/bin/kundendemo\n",
    "/bin/PAUSE\n",
    "/share/man/man1/zylindervolumen.1.gz\n",
    "/share/man/man1/kundendemo.1.gz\n",
    "/share/man/man1/PAUSE.1.gz\n",
    "/share/doc/konsolendemos/copyright\n",
    "/share/doc/konsolendemos/changelog.gz\n",
};

TEST_F(Packaged, TarballHoldsTheCommandsAndTheirDocuments)
{
    const std::string tarball = find(".tar.gz");
    ASSERT_FALSE(tarball.empty()) << "no .tar.gz in " TEST_PACKAGES_DIR;
    const auto listed = tool({TEST_TAR, "-tzf", tarball});
    ASSERT_TRUE(listed.exited(0)) << listed.err;
    for (const char* name : packaged_files) {
        // The names start with a slash and end with the line, so whatever directory stands before
        // them is accepted, but a longer file name such as PAUSE.old is not.
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "missing from\n" << listed.out;
    }
}

TEST_F(Packaged, DebianPackageIsCleanForLintian)
{
    const std::string deb = find(".deb");
    ASSERT_FALSE(deb.empty()) << "no .deb in " TEST_PACKAGES_DIR;
    const auto checked = tool({TEST_LINTIAN, "--no-cfg", deb}, 300s);
    std::string findings;
    std::istringstream lines(checked.out);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests how the line begins. Errors and warnings count as findings;
        // lintian's milder remarks are passed over.
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) {
            findings += line + "\n";
        }
    }
    EXPECT_EQ(findings, "") << checked.err;
    // A run cut off by the time limit could show no findings merely because it did not get that
    // far.
    EXPECT_FALSE(checked.timed_out);
}

TEST_F(Packaged, DebianPackageInstallsIntoUsrBinWithItsMetadata)
{
    const std::string deb = find(".deb");
    ASSERT_FALSE(deb.empty()) << "no .deb in " TEST_PACKAGES_DIR;
    const auto listed = tool({TEST_DPKG_DEB, "--contents", deb});
    ASSERT_TRUE(listed.exited(0)) << listed.err;
    for (const char* name : packaged_files) {
        // Unlike the tarball test this pins the prefix: the entry must read ./usr/bin/PAUSE, for
        // example.
        EXPECT_NE(listed.out.find(std::string("./usr") + name), std::string::npos) << name << "missing from\n"
                                                                                   << listed.out;
    }

    // Asked for several fields, dpkg-deb prints each with its name in front, which the searches
    // below rely on.
    const auto fields =
        tool({TEST_DPKG_DEB, "--field", deb, "Package", "Version", "Architecture", "Section", "Depends"});
    ASSERT_TRUE(fields.exited(0)) << fields.err;
    EXPECT_NE(fields.out.find("Package: konsolendemos\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: 1.0.0\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Architecture: " TEST_DEB_ARCHITECTURE "\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Section: education\n"), std::string::npos) << fields.out;
    // Of the dependencies just the library names are looked for, so the versions they require may
    // change freely.
    EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libstdc++6"), std::string::npos) << fields.out;
}

} // namespace
