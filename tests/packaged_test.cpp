// The packages that users install: a .tar.gz and a Debian package of the
// same files, which Debian's checker passes.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::tool;
using ::testing::Not;

// The packages that the CTest fixture package.make has made into
// TEST_PACKAGES_DIR, once for all these tests. A missing one fails the test.
class Packaged : public ::testing::Test {
protected:
    // The first file found in TEST_PACKAGES_DIR whose name ends in the given text, as a full path.
    // The directory is read in no set order, so with two packages of one kind it is open which one
    // comes back.
    static std::string find(const std::string& ending)
    {
        // Given an error_code, the iterator does not throw when the directory cannot be opened: it
        // is then at its end at once, and the loop is skipped.
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(TEST_PACKAGES_DIR, failed)) {
            const std::string name = entry.path().filename();
            // The size is compared first because the subtraction is unsigned: a name of 3
            // characters less the 4 of ".deb" would wrap round, and compare throws for a start
            // beyond the end. "konsolendemos.deb" has 17, so its comparison starts at 13.
            if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                return entry.path();
            }
        }
        // Empty stands for not found; each test asserts on it before a tool gets the path.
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
    "/share/man/de/man1/zylindervolumen.1.gz\n",
    "/share/man/de/man1/kundendemo.1.gz\n",
    "/share/man/de/man1/PAUSE.1.gz\n",
    "/share/doc/konsolendemos/copyright\n",
    "/share/doc/konsolendemos/changelog.gz\n",
};
// And the links that give PAUSE its lower-case name, as a listing shows them.
const char* const packaged_links[] = {
    "/bin/pause -> PAUSE\n",
    "/share/man/man1/pause.1.gz -> PAUSE.1.gz\n",
    "/share/man/de/man1/pause.1.gz -> PAUSE.1.gz\n",
};

TEST_F(Packaged, TarballHoldsTheCommandsAndTheirDocuments)
{
    const std::string tarball = find(".tar.gz");
    ASSERT_FALSE(tarball.empty()) << "no .tar.gz in " TEST_PACKAGES_DIR;
    const auto listed = tool({TEST_TAR, "-tzf", tarball});
    ASSERT_THAT(listed, Exited(0));
    // Each name starts with a slash and ends with the line's end, so it matches whatever directory
    // the tarball puts on top, but not a longer name: "/bin/PAUSE\n" is not found in a line that
    // goes on after PAUSE.
    for (const char* name : packaged_files) {
        EXPECT_NE(listed.out.find(name), std::string::npos) << name << "missing from\n" << listed.out;
    }
    // The plain listing gives names only; the target of a link, after the arrow, takes the verbose
    // one.
    const auto long_listed = tool({TEST_TAR, "-tvzf", tarball});
    ASSERT_THAT(long_listed, Exited(0));
    for (const char* link : packaged_links) {
        EXPECT_NE(long_listed.out.find(link), std::string::npos) << link << "missing from\n" << long_listed.out;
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
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a test for a prefix. Errors and warnings count; lines that start otherwise do not fail
        // the test.
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) {
            findings += line + "\n";
        }
    }
    EXPECT_EQ(findings, "") << checked.err;
    // A checker stopped at its 300 seconds may have printed no finding yet, and would pass the
    // comparison above.
    EXPECT_THAT(checked, Not(proc::TimedOut()));
}

TEST_F(Packaged, DebianPackageInstallsIntoUsrBinWithItsMetadata)
{
    const std::string deb = find(".deb");
    ASSERT_FALSE(deb.empty()) << "no .deb in " TEST_PACKAGES_DIR;
    // This listing is a verbose one, with the targets of links, so one call serves both loops,
    // unlike the tarball's two.
    const auto listed = tool({TEST_DPKG_DEB, "--contents", deb});
    ASSERT_THAT(listed, Exited(0));
    for (const char* name : packaged_files) {
        EXPECT_NE(listed.out.find(std::string("./usr") + name), std::string::npos) << name << "missing from\n"
                                                                                   << listed.out;
    }
    for (const char* link : packaged_links) {
        EXPECT_NE(listed.out.find(std::string("./usr") + link), std::string::npos) << link << "missing from\n"
                                                                                   << listed.out;
    }

    // Asked for several fields, dpkg-deb puts each one's name before its value; asked for a single
    // one, it prints the bare value, and the searches for "Package: " and the like would fail.
    const auto fields =
        tool({TEST_DPKG_DEB, "--field", deb, "Package", "Version", "Architecture", "Section", "Depends"});
    ASSERT_THAT(fields, Exited(0));
    EXPECT_NE(fields.out.find("Package: konsolendemos\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Version: 1.0.0\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Architecture: " TEST_DEB_ARCHITECTURE "\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Section: education\n"), std::string::npos) << fields.out;
    // Only the library's name is looked for, as a version condition may follow it in Depends.
    EXPECT_NE(fields.out.find("libc6"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libstdc++6"), std::string::npos) << fields.out;
}

// Without the tools that list the Debian package's dependencies, cpack
// makes no .deb at all, rather than one without its Depends, and says what
// to install; the .tar.gz is still made. The tools are hidden from cpack by
// a PATH of its own, a folder of links to every other program: that needs
// neither a mount namespace nor a root that is a mount point of its own,
// which a plain chroot lacks.
struct Hidden {
    const char* name;
    // Files in /usr/bin to cover, by their bare names.
    std::vector<std::string> programs;
    // What cpack must print for them, program and package together.
    std::vector<std::string> named;
    friend void PrintTo(const Hidden& tested, std::ostream* os) { *os << tested.name; }
};

// A folder of links to the programs of this machine's usual folders, less `hidden`.
void link_programs_but(const std::string& folder, const std::vector<std::string>& hidden)
{
    for (const char* from : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(from, failed)) {
            const std::string name = entry.path().filename();
            const auto link = std::filesystem::path(folder) / name;
            if (std::find(hidden.begin(), hidden.end(), name) == hidden.end() &&
                !std::filesystem::exists(std::filesystem::symlink_status(link))) {
                std::filesystem::create_symlink(entry.path(), link);
            }
        }
    }
}

class PackagedWithoutItsTools : public ::testing::TestWithParam<Hidden> {};

TEST_P(PackagedWithoutItsTools, MakesNoDebianPackageAndSaysWhatToInstall)
{
    const proc::TempDir out;
    const proc::TempDir bin;
    link_programs_but(bin.path(), GetParam().programs);
    for (const std::string& program : GetParam().programs) {
        ASSERT_FALSE(std::filesystem::exists(bin.file(program))) << program << " is not hidden";
    }
    const std::string config = TEST_BINARY_DIR "/CPackConfig.cmake";
    const auto made = tool({TEST_CPACK, "--config", config, "-B", out.path()}, 300s, {"PATH=" + bin.path()});
    EXPECT_THAT(made, Not(Exited(0)));
    for (const std::string& name : GetParam().named) {
        EXPECT_THAT(made.out + made.err, ::testing::HasSubstr(name));
    }
    EXPECT_THAT(made.out + made.err, ::testing::HasSubstr("sudo apt-get install file dpkg-dev"));
    bool deb = false;
    bool tarball = false;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        const std::string name = entry.path().filename();
        deb = deb || name.find(".deb") != std::string::npos;
        tarball = tarball || name.find(".tar.gz") != std::string::npos;
    }
    EXPECT_FALSE(deb) << "a .deb was made without its tools";
    EXPECT_TRUE(tarball) << "the .tar.gz needs neither tool";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Tools, PackagedWithoutItsTools,
    ::testing::Values(
        Hidden{"File", {"file"}, {"file (package file)"}},
        Hidden{"DpkgShlibdeps", {"dpkg-shlibdeps"}, {"dpkg-shlibdeps (package dpkg-dev)"}},
        Hidden{"Both", {"file", "dpkg-shlibdeps"}, {"file (package file)", "dpkg-shlibdeps (package dpkg-dev)"}}),
    [](const ::testing::TestParamInfo<Hidden>& tested) { return std::string(tested.param.name); });
// clang-format on

} // namespace
