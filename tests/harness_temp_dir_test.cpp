// A folder of the test's own: new each time, below TMPDIR, holding what is
// written there, and gone with everything in it when it goes.
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

TEST(TempDir, IsANewFolderBelowTmpdir)
{
    // Both folders live at the same time, so the second cannot simply be given the name the first
    // has freed.
    const proc::TempDir first;
    const proc::TempDir second;
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::is_directory(first.path()));
    EXPECT_TRUE(std::filesystem::is_empty(first.path()));
    const std::string below = std::filesystem::temp_directory_path().string();
    // `rfind(below, 0)` can match at position 0 alone, which makes it a test for a prefix.
    EXPECT_EQ(first.path().rfind(below, 0), 0U) << first.path() << " is not below " << below;
    EXPECT_EQ(first.file("name"), first.path() + "/name");
}

TEST(TempDir, HoldsWhatIsWrittenByteForByte)
{
    const proc::TempDir dir;
    // The length is given because the literal holds a NUL: without it the string would end after
    // the six bytes of `line\r\n`.
    const std::string bytes("line\r\n\0\xff", 8);
    dir.write("data", bytes);
    EXPECT_EQ(dir.read("data"), bytes);
    dir.write("data", "shorter");
    EXPECT_EQ(dir.read("data"), "shorter") << "a file written again keeps its old end";
}

TEST(TempDir, MakesAScriptExecutableOnlyWhenAsked)
{
    const proc::TempDir dir;
    dir.write("plain", "x");
    dir.write("script", "#!/bin/sh\n", true);
    struct stat plain = {};
    struct stat script = {};
    ASSERT_EQ(::stat(dir.file("plain").c_str(), &plain), 0);
    ASSERT_EQ(::stat(dir.file("script").c_str(), &script), 0);
    EXPECT_EQ(plain.st_mode & 0111, 0U);
    // The whole mode is compared, so a script whose mode was cut by the umask, to 0700 under 077
    // for example, fails here.
    EXPECT_EQ(script.st_mode & 0777, 0755U);
}

TEST(TempDir, GoesWithEverythingInIt)
{
    std::string path;
    {
        const proc::TempDir dir;
        // The path is copied out because `dir` is gone by the time it is checked.
        path = dir.path();
        dir.write("file", "x");
        std::filesystem::create_directories(path + "/a/b");
        dir.write("a/b/deep", "y");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempDir, FollowsTmpdir)
{
    const proc::TempDir outer;
    const char* before = ::getenv("TMPDIR");
    // A copy, since `setenv` may overwrite or free what `getenv` pointed to. After that `before`
    // only tells whether TMPDIR was set at all: unset and empty are put back differently.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("TMPDIR", outer.path().c_str(), 1);
    std::string inner_path;
    {
        const proc::TempDir inner;
        inner_path = inner.path();
    }
    if (before != nullptr) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(inner_path.rfind(outer.path() + "/", 0), 0U) << inner_path;
}

} // namespace
