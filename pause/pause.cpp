// PAUSE: the console pause for systems whose shell has none.
//
// Writes its message and waits for one key press. On a terminal the key is
// taken without echo and whole (all bytes of an arrow or function key, or of
// one UTF-8 character), and nothing typed after it. The terminal's settings
// are put back on every way out, signals included, and for as long as a stop
// (Ctrl-Z) holds the pause; after it goes on, it waits key by key again.
// Without a terminal it reads one byte, so a script or a test never hangs at
// the end of its input.
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char message[] = "Druecken Sie eine beliebige Taste . . .";

// How long the rest of a key may take to follow its first byte.
constexpr int key_rest_ms = 100;

// Signals whose default action ends or stops the process: each puts the
// terminal back first. SIGPIPE stays ignored: a reader that has gone away
// must not cut the pause short.
constexpr int signals_to_handle[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS, SIGTSTP, SIGTTIN, SIGTTOU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
};

termios saved{};
termios raw{};
volatile std::sig_atomic_t terminal_changed = 0;
// With SIGTTOU ignored at the start, the background may change the terminal
// too; otherwise such a change would stop the process.
bool ttou_ignored = false;
// Written to by the SIGCONT handler, so that the wait puts key-by-key input back.
int wakeup[2] = {-1, -1};
struct sigaction on_signal_action {};

bool may_change_terminal()
{
    return ttou_ignored || ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// True while the terminal holds the key-by-key settings that we gave it.
bool still_ours()
{
    termios now{};
    return ::tcgetattr(STDIN_FILENO, &now) == 0 && now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag &&
           now.c_cflag == raw.c_cflag && now.c_lflag == raw.c_lflag && now.c_cc[VMIN] == raw.c_cc[VMIN] &&
           now.c_cc[VTIME] == raw.c_cc[VTIME];
}

// From the background the terminal is put back only while it still holds
// our settings: when the shell has just taken it back (a job whose first
// process stopped before us), nobody else's settings are overwritten.
void restore_terminal()
{
    if (terminal_changed != 0 && (may_change_terminal() || still_ours())) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        terminal_changed = 0;
    }
}

void on_continue(int /*sig*/)
{
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeup[1], &byte, 1);
    errno = saved_errno;
}

void on_signal(int sig)
{
    const int saved_errno = errno;
    restore_terminal();

    // Let the default action happen now: it ends the process, or stops it
    // until SIGCONT.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(sig, &default_action, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(sig);

    // Still here: the process was stopped and has been continued (or the
    // default action ignores this signal). Wait key by key again.
    ::sigaction(sig, &on_signal_action, nullptr);
    on_continue(SIGCONT);
    errno = saved_errno;
}

bool ignored_at_start(int sig)
{
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

void handle_signals()
{
    ttou_ignored = ignored_at_start(SIGTTOU);

    on_signal_action.sa_handler = on_signal;
    sigemptyset(&on_signal_action.sa_mask);
    for (const int sig : signals_to_handle) {
        sigaddset(&on_signal_action.sa_mask, sig);
    }
    for (const int sig : signals_to_handle) {
        if (!ignored_at_start(sig)) {  // ignored by whoever started us: leave it so
            ::sigaction(sig, &on_signal_action, nullptr);
        }
    }

    struct sigaction continue_action {};
    continue_action.sa_handler = on_continue;
    sigemptyset(&continue_action.sa_mask);
    ::sigaction(SIGCONT, &continue_action, nullptr);
}

void write_all(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, -1);
            continue;
        }
        if (n <= 0) {
            return;  // nobody to tell; the pause goes on regardless
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void enter_key_by_key_mode()
{
    terminal_changed = 1;
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0 && errno == EINTR) {
    }
}

// Reads one byte from the standard input, waiting at most `timeout_ms`
// (-1: for ever). False on a timeout, the end of the input, or an error.
// Works whether or not the descriptor is non-blocking.
bool read_byte(unsigned char& byte, int timeout_ms)
{
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeup[0], POLLIN, 0}};
        const int ready = ::poll(fds, wakeup[0] >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        if (fds[1].revents != 0) {
            // Continued after a stop: the shell may have changed the terminal.
            char drained[16];
            while (::read(wakeup[0], drained, sizeof drained) > 0) {
            }
            enter_key_by_key_mode();
            continue;
        }
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) {
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        return false;
    }
}

// After an escape: the rest of an arrow or function key, or the key that
// Alt was held with. Escape alone ends when nothing follows in time.
void take_escape_sequence()
{
    unsigned char byte = 0x1b;
    // A second escape: Alt with an arrow or function key.
    for (int escapes = 0; byte == 0x1b && escapes < 2; ++escapes) {
        if (!read_byte(byte, key_rest_ms)) {
            return;
        }
    }
    if (byte == '[') {
        // Parameters and intermediates up to the final byte.
        while (read_byte(byte, key_rest_ms) && byte >= 0x20 && byte <= 0x3f) {
        }
    } else if (byte == 'O') {
        read_byte(byte, key_rest_ms);
    }
}

void take_rest_of_character(unsigned char lead)
{
    int rest = 1;
    if (lead >= 0xf0) {
        rest = 3;
    } else if (lead >= 0xe0) {
        rest = 2;
    }
    unsigned char byte = 0;
    for (int i = 0; i < rest && read_byte(byte, key_rest_ms) && (byte & 0xc0) == 0x80; ++i) {
    }
}

void wait_for_key()
{
    raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IGNCR);  // Ctrl-S, Ctrl-Q and Enter are keys too
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    if (::pipe(wakeup) == 0) {
        for (const int fd : wakeup) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    } else {
        wakeup[0] = wakeup[1] = -1;
    }
    handle_signals();
    enter_key_by_key_mode();

    unsigned char key = 0;
    if (read_byte(key, -1)) {
        if (key == 0x1b) {
            take_escape_sequence();
        } else if (key >= 0xc0 && key < 0xf8) {
            take_rest_of_character(key);
        }
    }
    restore_terminal();
}

}  // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    write_all(message, sizeof message - 1);

    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        wait_for_key();
        write_all("\n", 1);
    } else {
        unsigned char byte = 0;
        read_byte(byte, -1);
    }
    return 0;
}
