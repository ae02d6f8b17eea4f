// A library that the tests preload into PAUSE (LD_PRELOAD) for what they
// cannot bring about from outside at the moment it matters. PAUSE itself
// knows nothing of it, and builds without it. Each seam is asked for by an
// environment variable:
//
//   PAUSE_SEAM_NO_TERMINAL_OPEN=1  opening anything below /dev/ fails, as when
//                                  no descriptor is left to spare (EMFILE)
//   PAUSE_SEAM_HOLD_TCSETATTR=N:MS the N-th call of tcsetattr waits MS
//                                  milliseconds before it is made
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <time.h>

namespace {

template <class Function>
Function next(const char* name)
{
    // The same function further along the search order: the C library's.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool fails_to_open(const char* path)
{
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

int tcsetattr(int fd, int when, const struct termios* settings)
{
    static int calls = 0;
    ++calls;
    const char* asked = std::getenv("PAUSE_SEAM_HOLD_TCSETATTR");
    if (asked != nullptr) {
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
