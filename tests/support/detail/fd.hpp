// An owned file descriptor, closed when it goes, and the pipes made of them.
#pragma once

#include <utility>

namespace proc {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Both ends close on exec and lie above the standard streams, so that a
// child's dup2 onto 0, 1 or 2 never overwrites one of them.
struct Pipe {
    Fd read;
    Fd write;
};
Pipe make_pipe();

// Opens `path` close-on-exec, above the standard streams; throws on failure.
Fd open_fd(const char* path, int flags);

// `fd` itself when it is above 2, else a close-on-exec copy above 2 (and `fd`
// is closed), so that it can never be a standard stream that a child's
// dup2 onto 0, 1 or 2 overwrites or leaves close-on-exec.
int above_standard_streams(int fd);

void set_nonblocking(const Fd& fd, bool on = true);

// Standard stream `fd` closed for as long as this lives, as in a process
// started without it; then what was there comes back, or, where the
// stream was closed already (the test itself started so), it is closed
// again, whatever took its number meanwhile.
class StreamClosed {
public:
    explicit StreamClosed(int fd);
    ~StreamClosed();
    StreamClosed(const StreamClosed&) = delete;
    StreamClosed& operator=(const StreamClosed&) = delete;

private:
    int fd_;
    int saved_ = -1; // a copy of what was open there; -1 for nothing
};

// Throws the errno of the call named `what`.
[[noreturn]] void fail(const char* what);

} // namespace proc
