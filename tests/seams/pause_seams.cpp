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
//   PAUSE_SEAM_NO_TTYNAME=1        the terminal's name cannot be found, as
//                                  with /dev/pts hidden (ttyname_r fails)
//   PAUSE_SEAM_HOLD_READ=MS:FILE   the first read of the key's input waits MS
//                                  milliseconds before it is made, so that
//                                  another reader can take the byte that the
//                                  wait found; FILE, if given, is made as the
//                                  wait begins
//   PAUSE_SEAM_SIGNAL_AT_READ=SIG  the first read of the key's input sends
//                                  PAUSE SIG just before it is made (after
//                                  the hold above): the moment between
//                                  letting the signals in and the read
//   PAUSE_SEAM_SIGNAL_AT_CLOSE=SIG closing a descriptor above the standard
//                                  streams, as PAUSE does with its own at its
//                                  very end, sends it SIG, once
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
#include <signal.h>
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
    static bool held = false;
    const char* hold = std::getenv("PAUSE_SEAM_HOLD_READ");
    // The key's input: the standard input, or a terminal of PAUSE's own.
    if (hold != nullptr && in_pause() && !held && (fd == STDIN_FILENO || ::isatty(fd) == 1)) {
        held = true;
        char* rest = nullptr;
        const long ms = std::strtol(hold, &rest, 10);
        if (*rest == ':') {
            const int told = ::open(rest + 1, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            using Close = int (*)(int);
            next<Close>("close")(told);
        }
        const timespec wait{ms / 1000, (ms % 1000) * 1'000'000};
        ::nanosleep(&wait, nullptr);
    }
    static bool signalled = false;
    const char* signal = std::getenv("PAUSE_SEAM_SIGNAL_AT_READ");
    if (signal != nullptr && in_pause() && !signalled && (fd == STDIN_FILENO || ::isatty(fd) == 1)) {
        signalled = true;
        ::kill(::getpid(), static_cast<int>(std::strtol(signal, nullptr, 10)));
    }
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
            using Close = int (*)(int);
            next<Close>("close")(log); // not the seam's own close, below
        }
        errno = saved_errno;
    }
    return n;
}

int ttyname_r(int fd, char* name, size_t size)
{
    const char* asked = std::getenv("PAUSE_SEAM_NO_TTYNAME");
    if (asked != nullptr && *asked == '1' && in_pause()) {
        return ENOTTY;
    }
    using TtynameR = int (*)(int, char*, size_t);
    return next<TtynameR>("ttyname_r")(fd, name, size);
}

int close(int fd)
{
    using Close = int (*)(int);
    const int closed = next<Close>("close")(fd);
    static bool sent = false;
    const char* asked = std::getenv("PAUSE_SEAM_SIGNAL_AT_CLOSE");
    if (asked != nullptr && fd > 2 && in_pause() && !sent) {
        sent = true;
        const int saved_errno = errno;
        ::kill(::getpid(), static_cast<int>(std::strtol(asked, nullptr, 10)));
        errno = saved_errno;
    }
    return closed;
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
