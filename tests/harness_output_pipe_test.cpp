// The output pipe that a test holds: what the program wrote, taken out
// once; and full, so that the program's own write, on its blocking end,
// waits.
#include "support/detail/output_pipe.hpp"
#include "support/detail/streams.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Whether not one more byte goes into the pipe: written through a second
// opening, non-blocking, so that the check itself never waits.
::testing::AssertionResult full(const proc::OutputPipe& output)
{
    const std::string path = "/proc/self/fd/" + std::to_string(output.program_end());
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) {
        return ::testing::AssertionFailure() << "cannot open " << path;
    }
    errno = 0;
    const ssize_t written = ::write(writer, "x", 1);
    const int error = errno;
    ::close(writer);
    if (written != -1 || error != EAGAIN) {
        return ::testing::AssertionFailure() << "OutputPipe::fill left room: a byte more went in";
    }
    return ::testing::AssertionSuccess();
}

TEST(OutputPipe, GivesWhatWasWrittenAndFillsUp)
{
    const proc::OutputPipe output;
    ASSERT_EQ(::write(output.program_end(), "written", 7), 7);
    EXPECT_EQ(output.take(), "written") << "OutputPipe::take";
    EXPECT_EQ(output.take(), "") << "OutputPipe::take gave the same bytes twice";
    ASSERT_EQ(::write(output.program_end(), "1", 1), 1);
    EXPECT_EQ(output.take(), "1") << "OutputPipe::take of a single byte";
    // Bytes not yet read leave a room smaller than a block.
    ASSERT_EQ(::write(output.program_end(), "unread", 6), 6);
    output.fill();
    EXPECT_TRUE(full(output));
}

// A program that has all but filled the pipe itself leaves its last page
// part full: the filling takes the rest of that page too, byte by byte.
TEST(OutputPipe, FillsWhatAProgramsOwnWritesLeft)
{
    const proc::OutputPipe output;
    // An odd count, so that the room left in the last page is odd too.
    const std::string almost(65001, 'p');
    ASSERT_EQ(::write(output.program_end(), almost.data(), almost.size()), 65001);
    output.fill();
    EXPECT_TRUE(full(output));
}

TEST(OutputPipe, FullHoldsTheProgramsWriteOnItsBlockingEnd)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.output = proc::Output::pipe;
    proc::Terminal terminal({"/bin/sh", "-c", "read x; printf written; echo after >&2; exec sleep 10"},
                            {"PATH=/usr/bin:/bin"}, options);
    EXPECT_EQ(::fcntl(terminal.output().program_end(), F_GETFL) & O_NONBLOCK, 0) << "the program's end is non-blocking";
    terminal.output().fill();
    EXPECT_EQ(::fcntl(terminal.output().program_end(), F_GETFL) & O_NONBLOCK, 0)
        << "filling made the program's end non-blocking";
    terminal.type("\n");
    ASSERT_TRUE(terminal.expect("\r\n")) << "the terminal's echo";
    EXPECT_TRUE(terminal.stays_quiet(300ms)) << "the program's write did not wait";
    // Taken out, the filling makes room, and the write goes on after it.
    std::string taken = terminal.output().take();
    EXPECT_TRUE(terminal.expect("after")) << "once there was room, the write did not go on";
    taken += terminal.output().take();
    EXPECT_EQ(taken.find_first_not_of('f'), taken.size() - 7);
    EXPECT_EQ(taken.substr(taken.find_first_not_of('f')), "written");
}

} // namespace
