// The descriptors the harness makes: above the standard streams and closed
// on exec, so that no child inherits one by mistake; owned, and closed once.
#include "support/detail/fd.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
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
    bool threw = false;
    int moved = -1;
    {
        const proc::StreamClosed closed(STDIN_FILENO);
        try {
            moved = proc::above_standard_streams(STDIN_FILENO);
        } catch (const std::system_error&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw) << "gave " << moved;
}

// A standard stream's number, as in a process started without one, is
// moved above them, and the low number is free again.
TEST(Fd, AboveTheStandardStreamsMovesALowDescriptor)
{
    int low = -1;
    int moved = -1;
    bool low_closed = false;
    {
        const proc::StreamClosed closed(STDIN_FILENO);
        low = ::open("/dev/null", O_RDONLY);
        moved = proc::above_standard_streams(low);
        low_closed = !open_descriptor(STDIN_FILENO);
    }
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
    std::string failed;
    int file = -1;
    proc::Pipe pipe;
    bool low_open = false;
    {
        const proc::StreamClosed in(STDIN_FILENO);
        const proc::StreamClosed out(STDOUT_FILENO);
        const proc::StreamClosed err(STDERR_FILENO);
        try {
            file = proc::open_fd("/dev/null", O_RDONLY).release();
            pipe = proc::make_pipe();
        } catch (const std::system_error& error) {
            failed = error.what();
        }
        low_open = open_descriptor(0) || open_descriptor(1) || open_descriptor(2);
    }
    ASSERT_EQ(failed, "");
    expect_above_and_closed_on_exec(file);
    expect_above_and_closed_on_exec(pipe.read.get());
    expect_above_and_closed_on_exec(pipe.write.get());
    EXPECT_FALSE(low_open) << "a standard stream's number was left open";
    ::close(file);
}

// The stream closed for a while: what was open there comes back, the same
// open file; what was closed (a test started without its standard input)
// is closed again, whatever took the number meanwhile. No copy is left.
TEST(StreamClosed, PutsBackWhatWasOpenThere)
{
    const proc::Pipe stand_in = proc::make_pipe(); // a file of its own, told by its node
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_EQ(::dup2(stand_in.read.get(), STDIN_FILENO), STDIN_FILENO);
    struct stat before = {};
    ASSERT_EQ(::fstat(STDIN_FILENO, &before), 0);
    const int next_free = proc::open_fd("/dev/null", O_RDONLY).get();
    bool closed_meanwhile = false;
    {
        const proc::StreamClosed closed(STDIN_FILENO);
        closed_meanwhile = !open_descriptor(STDIN_FILENO);
    }
    struct stat after = {};
    const bool back = ::fstat(STDIN_FILENO, &after) == 0;
    const int next_free_after = proc::open_fd("/dev/null", O_RDONLY).get();
    if (saved >= 0) {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    } else {
        ::close(STDIN_FILENO);
    }
    EXPECT_TRUE(closed_meanwhile) << "the stream stayed open";
    ASSERT_TRUE(back) << "the stream did not come back";
    EXPECT_EQ(after.st_ino, before.st_ino) << "another file came back";
    EXPECT_EQ(next_free_after, next_free) << "a copy of the stream was left open";
}

TEST(StreamClosed, LeavesClosedWhatWasClosed)
{
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ::close(STDIN_FILENO);
    bool closed_meanwhile = false;
    {
        const proc::StreamClosed closed(STDIN_FILENO);
        closed_meanwhile = !open_descriptor(STDIN_FILENO);
        ::open("/dev/null", O_RDONLY); // takes the number
    }
    const bool closed_after = !open_descriptor(STDIN_FILENO);
    if (saved >= 0) {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
    EXPECT_TRUE(closed_meanwhile);
    EXPECT_TRUE(closed_after) << "what took the number was left open";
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
