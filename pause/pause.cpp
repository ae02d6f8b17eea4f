// PAUSE: the console pause for systems whose shell has none.
//
// Writes its message and waits for one key press. On a terminal the key is
// taken without echo and whole, as terminals send it: a control sequence,
// an Alt combination, or one character of the locale's encoding; nothing
// typed after it is read. The terminal's settings are put back, and the line
// is ended, on every way out, signals included, and while a stop (Ctrl-Z)
// holds the pause; after it goes on, it waits key by key again. The settings
// put back are those the terminal held when the pause last took it in the
// foreground, so that what the shell gave the job, or what was changed
// during a stop, stays. Without a terminal it reads one byte, so a script
// never hangs at the end of its input.
//
// Signals are blocked except while pselect waits; their handlers only note
// them, and the wait acts on what they noted. Signals that a fault raises
// cannot wait for that: their handler puts the terminal back itself. The
// line end is a courtesy that waits only a moment for room on the output.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char message[] = "Druecken Sie eine beliebige Taste . . .";

// How long the rest of a key may take to follow its first byte.
constexpr long key_rest_ns = 100'000'000;
// How long the line end waits for room on an output that is full or held.
constexpr long line_end_wait_ns = 200'000'000;

constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// Signals whose default action ends the process, besides the faults and
// the real-time ones. SIGPIPE stays ignored: a reader that has gone away
// must not cut the pause short.
// A table: the formatter would align it around the #ifdefs.
// clang-format off
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// clang-format on

termios saved{};                                 // what is put back
termios raw{};                                   // key by key, made from `saved`
volatile std::sig_atomic_t terminal_changed = 0; // `raw` is on the terminal, and we put it there
volatile std::sig_atomic_t ending = 0;           // the first signal that ends the pause
volatile std::sig_atomic_t stopping = 0;         // a stop signal not yet acted on
volatile std::sig_atomic_t continued = 0;

sigset_t handled;             // the signals the loop acts on, blocked outside the wait
sigset_t job_control;         // SIGTTIN and SIGTTOU where the terminal may send them
sigset_t wait_mask;           // the mask while waiting: the one we started with
struct sigaction noting = {}; // for the handled signals: on_signal, with all of them blocked
bool utf8 = false;

// True unless another process group holds the terminal (one that is not
// our controlling terminal has none).
bool in_foreground()
{
    const pid_t holder = ::tcgetpgrp(STDIN_FILENO);
    return holder < 0 || holder == ::getpgrp();
}

// True when both settings are the same in every field that the terminal
// keeps. Async-signal-safe.
bool same_settings(const termios& a, const termios& b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
        return false;
    }
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return true;
}

// True while the terminal holds the key-by-key settings that we gave it.
bool still_ours()
{
    termios now{};
    return ::tcgetattr(STDIN_FILENO, &now) == 0 && same_settings(now, raw);
}

// From the background the terminal is put back only while it still holds
// our settings: when the shell has already taken it back (a job whose first
// process stopped before us), nobody else's settings are overwritten.
// Async-signal-safe.
void put_terminal_back()
{
    if (terminal_changed != 0 && (in_foreground() || still_ours())) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    terminal_changed = 0;
}

void write_all(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            fd_set out;
            FD_ZERO(&out);
            FD_SET(STDOUT_FILENO, &out);
            ::select(STDOUT_FILENO + 1, nullptr, &out, nullptr, nullptr);
            continue;
        }
        if (n <= 0) {
            return; // nobody to tell; the pause goes on regardless
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

long long monotonic_ns()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec * 1'000'000'000LL) + now.tv_nsec;
}

// The shell's prompt or notice that follows starts on a line of its own.
// Only in the foreground: from the background it would split the shell's
// line. It waits a moment for room on the output, signals let in, and is
// dropped when none comes: a full pipe or a held terminal never holds the
// pause. (No O_NONBLOCK: the open output is shared with the shell.)
void end_line()
{
    if (!in_foreground()) {
        return;
    }
    const long long deadline = monotonic_ns() + line_end_wait_ns;
    for (;;) {
        const long long left = deadline - monotonic_ns();
        if (left <= 0) {
            return;
        }
        const timespec wait{0, static_cast<long>(left)};
        fd_set out;
        FD_ZERO(&out);
        FD_SET(STDOUT_FILENO, &out);
        const int ready = ::pselect(STDOUT_FILENO + 1, nullptr, &out, nullptr, &wait, &wait_mask);
        if (ready > 0) {
            // Room for a byte: the write does not wait, and a signal would cut it short.
            sigset_t outside;
            ::sigprocmask(SIG_SETMASK, &wait_mask, &outside);
            [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1);
            ::sigprocmask(SIG_SETMASK, &outside, nullptr);
            return;
        }
        if (ready == 0 || errno != EINTR) {
            return;
        }
    }
}

void on_signal(int sig)
{
    if (sig == SIGCONT) {
        continued = 1;
    } else if (sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU) {
        stopping = sig;
    } else if (ending == 0) {
        ending = sig;
    }
}

void on_fault(int sig)
{
    put_terminal_back();
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (in_foreground() && ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1); // only where it cannot wait
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig); // delivered by the default action as this handler returns
}

// Lets the default action of `sig` happen now, with the terminal put back
// and, if asked, the line ended. Returns when the process goes on after a
// stop, or when the default does not end it here.
void take_default_action(int sig, bool end_the_line)
{
    put_terminal_back();
    if (end_the_line) {
        end_line();
    }
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig); // pending until it is unblocked just below
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::sigprocmask(SIG_BLOCK, &just_this, nullptr);

    ::sigaction(sig, &noting, nullptr);
    continued = 1; // the shell may have changed the terminal meanwhile
}

// A terminal call that the terminal may answer with SIGTTIN or SIGTTOU, as
// it does to a background process: those two are let through for the call.
template <class Call>
auto with_job_control(Call call)
{
    ::sigprocmask(SIG_UNBLOCK, &job_control, nullptr);
    const auto result = call();
    const int saved_errno = errno;
    ::sigprocmask(SIG_BLOCK, &job_control, nullptr);
    errno = saved_errno;
    return result;
}

// Key by key from `saved`: no echo, no lines, Ctrl-S, Ctrl-Q and Enter as keys.
void make_key_by_key_settings()
{
    raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IGNCR);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1; // a read, and select, wait for one byte, not for several
}

// Takes the terminal. In the foreground the settings to put back are read
// anew each time, as the shell gave them to the job or as they were changed
// during a stop: unless they are still our own, all of them, left there by a
// stop that we could not handle (SIGSTOP), or put back by a shell that took
// its picture of the job while we were still changing it back before our
// own stop (busybox sh). From the background nothing is read: the change
// stops us there (SIGTTOU), unless that signal is ignored or blocked, and
// then the settings read at the start serve.
void enter_key_by_key_mode()
{
    termios now{};
    if (in_foreground() && ::tcgetattr(STDIN_FILENO, &now) == 0 && !same_settings(now, raw)) {
        saved = now;
        make_key_by_key_settings();
    }
    // Noted before the change: a fault that comes while the settings change
    // still puts them back.
    const std::sig_atomic_t before = terminal_changed;
    terminal_changed = 1;
    if (with_job_control([] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &raw); }) != 0) {
        terminal_changed = before;
    }
}

void act_on_signals()
{
    // Acting on one signal may bring another (a stop, when the terminal is
    // changed from the background), and pselect lets pending signals in only
    // when it has to wait: so each round lets them in first.
    for (;;) {
        sigset_t outside;
        ::sigprocmask(SIG_SETMASK, &wait_mask, &outside);
        ::sigprocmask(SIG_SETMASK, &outside, nullptr);
        if (ending != 0) {
            const int sig = ending;
            ending = 0;
            take_default_action(sig, true);
        } else if (stopping != 0) {
            const int sig = stopping;
            stopping = 0;
            // Ctrl-Z: some shells write their notice straight after our message.
            take_default_action(sig, sig == SIGTSTP);
        } else if (continued != 0) {
            continued = 0;
            enter_key_by_key_mode();
        } else {
            return;
        }
    }
}

// Reads one byte from the standard input, waiting at most `timeout_ns`
// (-1: for ever), and acts on signals meanwhile. False on a timeout, the end
// of the input, or an error. Works whether or not the descriptor is
// non-blocking.
bool read_byte(unsigned char& byte, long timeout_ns)
{
    for (;;) {
        act_on_signals();
        fd_set in;
        FD_ZERO(&in);
        FD_SET(STDIN_FILENO, &in);
        const timespec rest{0, timeout_ns};
        const int ready =
            ::pselect(STDIN_FILENO + 1, &in, nullptr, nullptr, timeout_ns < 0 ? nullptr : &rest, &wait_mask);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        const ssize_t n = with_job_control([&byte] { return ::read(STDIN_FILENO, &byte, 1); });
        if (n == 1) {
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        return false;
    }
}

bool next_byte(unsigned char& byte)
{
    return read_byte(byte, key_rest_ns);
}

// The rest of a character whose first byte is `first`: in UTF-8, the
// continuation bytes that its lead byte announces; elsewhere, none.
void take_rest_of_character(unsigned char first)
{
    if (!utf8 || first < 0xc2 || first > 0xf4) {
        return;
    }
    int rest = 1;
    if (first >= 0xf0) {
        rest = 3;
    } else if (first >= 0xe0) {
        rest = 2;
    }
    unsigned char byte = 0;
    while (rest-- > 0 && next_byte(byte) && (byte & 0xc0) == 0x80) {
    }
}

// After ESC [: parameter and intermediate bytes up to the final byte. The
// Linux console sends ESC [ [ and a letter for F1 to F5, and rxvt ends its
// modified keys with $, which elsewhere would be an intermediate byte.
void take_control_sequence()
{
    unsigned char byte = 0;
    if (!next_byte(byte)) {
        return;
    }
    if (byte == '[') {
        next_byte(byte);
        return;
    }
    while (byte >= 0x20 && byte <= 0x3f && byte != '$' && next_byte(byte)) {
    }
}

// After ESC O: parameter bytes (a modifier, as in ESC O 2 P), then the final byte.
void take_single_shift()
{
    unsigned char byte = 0;
    while (next_byte(byte) && byte >= 0x30 && byte <= 0x3f) {
    }
}

// After ESC: a control sequence, a single-shift key, or the key that Alt
// was held with, which Alt sends behind an ESC, the ESC of a sequence
// included. Escape alone ends when nothing follows in time.
void take_escaped()
{
    unsigned char byte = 0;
    for (int escapes = 1; escapes <= 2; ++escapes) {
        if (!next_byte(byte)) {
            return;
        }
        if (byte != 0x1b) {
            break;
        }
    }
    if (byte == '[') {
        take_control_sequence();
    } else if (byte == 'O') {
        take_single_shift();
    } else {
        take_rest_of_character(byte);
    }
}

bool utf8_locale()
{
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    }
    // A locale that is named but not installed: go by its name.
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') {
            break;
        }
    }
    return name != nullptr && (std::strstr(name, ".UTF-8") != nullptr || std::strstr(name, ".utf8") != nullptr ||
                               std::strstr(name, ".utf-8") != nullptr || std::strstr(name, ".UTF8") != nullptr);
}

// A signal that was ignored or blocked when we started stays so.
bool left_alone(int sig, const sigset_t& blocked_at_start)
{
    struct sigaction current = {};
    ::sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_IGN || sigismember(&blocked_at_start, sig) == 1;
}

void handle_signals()
{
    const sigset_t at_start = wait_mask;

    sigemptyset(&handled);
    sigemptyset(&job_control);
    auto handle = [&](int sig) {
        if (!left_alone(sig, at_start)) {
            sigaddset(&handled, sig);
        }
    };
    for (const int sig : ending_signals) {
        handle(sig);
    }
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        handle(sig);
    }
#endif
    for (const int sig : stop_signals) {
        handle(sig);
    }
    sigaddset(&handled, SIGCONT);
    for (const int sig : {SIGTTIN, SIGTTOU}) {
        if (sigismember(&handled, sig) == 1) {
            sigaddset(&job_control, sig);
        }
    }
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);

    noting.sa_handler = on_signal;
    noting.sa_mask = handled;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&handled, sig) == 1) {
            ::sigaction(sig, &noting, nullptr);
        }
    }

    struct sigaction fault = {};
    fault.sa_handler = on_fault;
    fault.sa_mask = handled;
    for (const int sig : fault_signals) {
        if (!left_alone(sig, at_start)) {
            ::sigaction(sig, &fault, nullptr);
        }
    }
}

void wait_for_key()
{
    make_key_by_key_settings();
    utf8 = utf8_locale();

    handle_signals();
    enter_key_by_key_mode();

    unsigned char key = 0;
    if (read_byte(key, -1)) {
        if (key == 0x1b) {
            take_escaped();
        } else {
            take_rest_of_character(key);
        }
    }
    put_terminal_back();
    end_line();
    // A signal that ends the pause and came during the line end still does.
    if (ending != 0) {
        take_default_action(ending, false);
    }
}

} // namespace

int main()
{
    ::signal(SIGPIPE, SIG_IGN);
    ::sigprocmask(SIG_SETMASK, nullptr, &wait_mask);
    write_all(message, sizeof message - 1);

    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        wait_for_key();
    } else {
        unsigned char byte = 0;
        read_byte(byte, -1);
    }
    return 0;
}
