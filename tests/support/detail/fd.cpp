/*
 * Keeps descriptors owned and clear of 0, 1 and 2. New pipes and opened files go through
 * above_standard_streams before the caller gets them, and calls that fail there end in fail(),
 * which turns errno into an exception.
 */
#include "support/detail/fd.hpp"

#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace proc {

void Fd::reset(int fd)
{
    // In a move assignment onto itself, release() has already left -1 here, so nothing is closed
    // and the number survives.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

int above_standard_streams(int fd)
{
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // close may change errno, which fail() reads.
    const int saved_errno = errno;
    ::close(fd);
    if (moved < 0) {
        errno = saved_errno;
        fail("fcntl F_DUPFD_CLOEXEC");
    }
    return moved;
}

Pipe make_pipe()
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    // Both ends are owned before either is moved, so a throw below still closes the other one.
    Pipe pipe{Fd(fds[0]), Fd(fds[1])};
    pipe.read = Fd(above_standard_streams(pipe.read.release()));
    pipe.write = Fd(above_standard_streams(pipe.write.release()));
    return pipe;
}

Fd open_fd(const char* path, int flags)
{
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0) {
        fail(path);
    }
    return Fd(above_standard_streams(fd));
}

void set_nonblocking(const Fd& fd, bool on)
{
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

StreamClosed::StreamClosed(int fd) : fd_(fd)
{
    if (::fcntl(fd_, F_GETFD) != -1) {
        saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (saved_ < 0) {
            fail("fcntl F_DUPFD_CLOEXEC");
        }
    }
    ::close(fd_);
}

StreamClosed::~StreamClosed()
{
    // dup2 does not copy the close-on-exec flag, so the restored stream stays open across an exec
    // although saved_ would not.
    if (saved_ >= 0) {
        ::dup2(saved_, fd_);
        ::close(saved_);
    } else {
        ::close(fd_);
    }
}

} // namespace proc
