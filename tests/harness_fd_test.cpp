// The descriptors the harness makes: above the standard streams and closed
// on exec, so that no child inherits one by mistake; owned, and closed once.
#include "support/fd.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool open_descriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

void expect_above_and_closed_on_exec(int fd)
{
    EXPECT_GT(fd, 2);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd << " would reach a child";
}

TEST(Fd, PipesAndFilesLieAboveTheStandardStreamsAndCloseOnExec)
{
    const proc::Pipe pipe = proc::make_pipe();
    expect_above_and_closed_on_exec(pipe.read.get());
    expect_above_and_closed_on_exec(pipe.write.get());
    const proc::Fd file = proc::open_fd("/dev/null", O_RDONLY);
    expect_above_and_closed_on_exec(file.get());
}

TEST(Fd, OpenFdThrowsForWhatCannotBeOpenedAndNamesIt)
{
    try {
        proc::open_fd("/no/such/file", O_RDONLY);
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("/no/such/file"), std::string::npos) << error.what();
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// A standard stream's number that is not open cannot be moved: that is
// an error, not a descriptor.
TEST(Fd, AboveTheStandardStreamsThrowsForALowNumberThatIsNotOpen)
{
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 3);
    ::close(STDIN_FILENO);
    bool threw = false;
    int moved = -1;
    try {
        moved = proc::above_standard_streams(STDIN_FILENO);
    } catch (const std::system_error&) {
        threw = true;
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_TRUE(threw) << "gave " << moved;
}

// A standard stream's number, as in a process started without one, is
// moved above them, and the low number is free again.
TEST(Fd, AboveTheStandardStreamsMovesALowDescriptor)
{
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 3);
    ::close(STDIN_FILENO);
    const int low = ::open("/dev/null", O_RDONLY);
    const int moved = proc::above_standard_streams(low);
    const bool low_closed = !open_descriptor(STDIN_FILENO);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(low, STDIN_FILENO);
    expect_above_and_closed_on_exec(moved);
    EXPECT_TRUE(low_closed) << "the low descriptor stayed open";
    ::close(moved);
}

// In a process started without its standard streams (the guard starts
// the suites so), what the harness opens next would take their numbers:
// pipes and files still lie above them.
TEST(Fd, PipesAndFilesLieAboveTheStandardStreamsWhenThoseAreClosed)
{
    std::array<int, 3> saved{};
    for (int fd = 0; fd < 3; ++fd) {
        saved.at(static_cast<std::size_t>(fd)) = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ASSERT_GE(saved.at(static_cast<std::size_t>(fd)), 3);
    }
    for (int fd = 0; fd < 3; ++fd) {
        ::close(fd);
    }
    std::string failed;
    int file = -1;
    proc::Pipe pipe;
    try {
        file = proc::open_fd("/dev/null", O_RDONLY).release();
        pipe = proc::make_pipe();
    } catch (const std::system_error& error) {
        failed = error.what();
    }
    const bool low_open = open_descriptor(0) || open_descriptor(1) || open_descriptor(2);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved.at(static_cast<std::size_t>(fd)), fd);
        ::close(saved.at(static_cast<std::size_t>(fd)));
    }
    ASSERT_EQ(failed, "");
    expect_above_and_closed_on_exec(file);
    expect_above_and_closed_on_exec(pipe.read.get());
    expect_above_and_closed_on_exec(pipe.write.get());
    EXPECT_FALSE(low_open) << "a standard stream's number was left open";
    ::close(file);
}

TEST(Fd, ClosesWhatItOwnsOnceAndHandsItOver)
{
    int number = -1;
    {
        proc::Fd owned = proc::open_fd("/dev/null", O_RDONLY);
        number = owned.get();
        const proc::Fd taken = std::move(owned);
        // What a moved-from Fd holds is the point here.
        EXPECT_FALSE(owned) << "a moved Fd still owns its descriptor"; // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(taken.get(), number);
        EXPECT_TRUE(open_descriptor(number));
    }
    EXPECT_FALSE(open_descriptor(number)) << "the Fd did not close its descriptor";
    proc::Fd released = proc::open_fd("/dev/null", O_RDONLY);
    const int kept = released.release();
    released.reset();
    EXPECT_TRUE(open_descriptor(kept)) << "a released descriptor was closed";
    ::close(kept);
}

TEST(Fd, NonBlockingOnAndOff)
{
    const proc::Pipe pipe = proc::make_pipe();
    proc::set_nonblocking(pipe.read);
    EXPECT_NE(::fcntl(pipe.read.get(), F_GETFL) & O_NONBLOCK, 0);
    proc::set_nonblocking(pipe.read, false);
    EXPECT_EQ(::fcntl(pipe.read.get(), F_GETFL) & O_NONBLOCK, 0);
}

} // namespace
