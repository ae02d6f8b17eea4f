// A library that the tests preload into PAUSE (LD_PRELOAD) for what they
// cannot bring about from outside at the moment it matters. PAUSE itself
// knows nothing of it, and builds without it. Each seam is asked for by an
// environment variable:
//
//   PAUSE_SEAM_NO_TERMINAL_OPEN=1  opening anything below /dev/ fails, as when
//                                  no descriptor is left to spare (EMFILE)
//   PAUSE_SEAM_HOLD_TCSETATTR=N:MS the N-th call of tcsetattr waits MS
//                                  milliseconds before it is made
//   PAUSE_SEAM_READS=FILE          each read that takes a byte notes its
//                                  descriptor in FILE, one a line
//
// The seams act in PAUSE alone: a launcher that starts it, as valgrind's
// does, is handed the library too, and reads files of its own.
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

template <class Function>
Function next(const char* name)
{
    // The same function further along the search order: the C library's.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// True in PAUSE, false in a program that starts it.
bool in_pause()
{
    return std::strcmp(program_invocation_short_name, "PAUSE") == 0;
}

bool fails_to_open(const char* path)
{
    if (!in_pause()) {
        return false;
    }
    const char* asked = std::getenv("PAUSE_SEAM_NO_TERMINAL_OPEN");
    return asked != nullptr && *asked == '1' && path != nullptr && std::strncmp(path, "/dev/", 5) == 0;
}

int opened(const char* name, const char* path, int flags, va_list rest)
{
    if (fails_to_open(path)) {
        errno = EMFILE;
        return -1;
    }
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    using Open = int (*)(const char*, int, ...);
    return next<Open>(name)(path, flags, mode);
}

} // namespace

// The C library declares these with names of its own, which are reserved.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = opened("open", path, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = opened("open64", path, flags, rest);
    va_end(rest);
    return fd;
}

ssize_t read(int fd, void* buffer, size_t size)
{
    using Read = ssize_t (*)(int, void*, size_t);
    const ssize_t n = next<Read>("read")(fd, buffer, size);
    const char* noted = std::getenv("PAUSE_SEAM_READS");
    if (n > 0 && noted != nullptr && in_pause()) {
        const int saved_errno = errno;
        const int log = ::open(noted, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (log >= 0) {
            std::array<char, 16> line{};
            const int length = std::snprintf(line.data(), line.size(), "%d\n", fd);
            [[maybe_unused]] const ssize_t ignored = ::write(log, line.data(), static_cast<size_t>(length));
            ::close(log);
        }
        errno = saved_errno;
    }
    return n;
}

int tcsetattr(int fd, int when, const struct termios* settings)
{
    static int calls = 0;
    ++calls;
    const char* asked = std::getenv("PAUSE_SEAM_HOLD_TCSETATTR");
    if (asked != nullptr && in_pause()) {
        char* rest = nullptr;
        const long call = std::strtol(asked, &rest, 10);
        const long ms = *rest == ':' ? std::strtol(rest + 1, nullptr, 10) : 0;
        if (call == calls) {
            const timespec hold{ms / 1000, (ms % 1000) * 1'000'000};
            ::nanosleep(&hold, nullptr);
        }
    }
    using TcSetAttr = int (*)(int, int, const struct termios*);
    return next<TcSetAttr>("tcsetattr")(fd, when, settings);
}

} // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
