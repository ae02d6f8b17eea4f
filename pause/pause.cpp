// PAUSE: the console pause for systems whose shell has none.
//
// Writes its message and waits for one key press. On a terminal the key is
// taken without echo and whole, as terminals send it (key_scanner.hpp says
// how): a control sequence, an Alt combination, or one character of the
// locale's encoding; nothing typed after it is read. The terminal's settings
// are put back, and the line is ended, on every way out, signals included,
// and while a stop (Ctrl-Z) holds the pause; after it goes on, it waits key
// by key again. The settings put back are those the terminal held when the
// pause last took it in the foreground, so that what the shell gave the
// job, or what was changed during a stop, stays; and they are put back only
// while the terminal still holds the pause's own, so that settings another
// program made meanwhile stay too. Without a terminal it reads one byte, so
// a script never hangs at the end of its input.
//
// Signals are blocked except while pselect waits; their handlers only note
// them, and the wait acts on what they noted. Signals that a fault raises
// cannot wait for that: their handler puts the terminal back itself. The
// line end is a courtesy that waits only a moment for room on the output.
#include "key_scanner.hpp"
#include "settings.hpp"
#include "write_all.hpp"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char message[] = "Druecken Sie eine beliebige Taste . . .";

// How long each byte of a key may take to follow the one before.
constexpr long long key_rest_ns = 100'000'000;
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
termios ours{};                                  // `raw` as the terminal holds it, read back
bool ours_known = false;                         // `ours` has been read back once
volatile std::sig_atomic_t terminal_changed = 0; // `raw` is on the terminal, and we put it there
volatile std::sig_atomic_t ending = 0;           // the first signal that ends the pause
volatile std::sig_atomic_t stopping = 0;         // a stop signal not yet acted on
volatile std::sig_atomic_t continued = 0;

sigset_t handled;             // the signals the loop acts on, blocked outside the wait
sigset_t job_control;         // SIGTTIN and SIGTTOU where the terminal may send them
sigset_t wait_mask;           // the mask while waiting: the one we started with
int key_input = STDIN_FILENO; // where the key is read: see open_key_input
struct sigaction noting = {}; // for the handled signals: on_signal, with all of them blocked

// True unless another process group holds the terminal (one that is not
// our controlling terminal has none).
bool in_foreground()
{
    const pid_t holder = ::tcgetpgrp(STDIN_FILENO);
    return holder < 0 || holder == ::getpgrp();
}

// True while the terminal holds the key-by-key settings that we gave it.
// Async-signal-safe.
bool still_ours()
{
    termios now{};
    return ::tcgetattr(STDIN_FILENO, &now) == 0 && keypress::same_settings(now, ours);
}

// The terminal is put back only while it still holds our settings: when the
// shell has already taken it back (a job whose first process stopped before
// us), or another program has changed it since, nobody else's settings are
// overwritten. Async-signal-safe.
void put_terminal_back()
{
    if (terminal_changed != 0 && still_ours()) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    terminal_changed = 0;
}

void write_message()
{
    keypress::write_all(
        message, sizeof message - 1,
        [](const char* data, std::size_t size) { return ::write(STDOUT_FILENO, data, size); },
        [] {
            fd_set out;
            FD_ZERO(&out);
            FD_SET(STDOUT_FILENO, &out);
            ::select(STDOUT_FILENO + 1, nullptr, &out, nullptr, nullptr);
        });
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

// Takes the terminal. In the foreground the settings to put back are read
// anew each time, as the shell gave them to the job or as they were changed
// during a stop: unless they are still our own, all of them, left there by a
// stop that we could not handle (SIGSTOP), or put back by a shell that took
// its picture of the job while we were still changing it back before our
// own stop (busybox sh). From the background nothing is read: the change
// stops us there (SIGTTOU), unless that signal is ignored or blocked, and
// then the settings read at the start serve. Once changed, the settings are
// read back, as the terminal may have adjusted a field (a speed, c_cflag):
// that is what "still ours" compares with.
void enter_key_by_key_mode()
{
    termios now{};
    if (in_foreground() && ::tcgetattr(STDIN_FILENO, &now) == 0 &&
        !(ours_known && keypress::same_settings(now, ours))) {
        saved = now;
        raw = keypress::key_by_key(saved);
    }
    // Noted before the change, with what we expect to find: a fault that
    // comes while the settings change still puts them back.
    const std::sig_atomic_t before = terminal_changed;
    if (!ours_known) {
        ours = raw;
    }
    terminal_changed = 1;
    if (with_job_control([] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &raw); }) != 0) {
        terminal_changed = before;
        return;
    }
    termios held{};
    if (::tcgetattr(STDIN_FILENO, &held) == 0) {
        ours = held;
        ours_known = true;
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

// The terminal opened once more, for reading the key, non-blocking for us
// alone (the open standard input is shared with the shell). pselect may
// find the terminal readable and a signal key flush what was typed before
// the read: a blocking read would then wait, with the signal blocked, for
// a key that may never come. Without a descriptor to spare, the standard
// input serves, and a signal pending after pselect is acted on first.
void open_key_input()
{
    const int opened = ::open("/proc/self/fd/0", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened >= 0) {
        key_input = opened;
    }
}

// Reads one byte from the standard input, waiting until the monotonic
// clock reaches `deadline_ns` (-1: for ever), and acts on signals meanwhile:
// an interruption does not start the wait again. False on a time-out, the
// end of the input, or an error. Works whether or not the descriptor is
// non-blocking.
bool read_byte(unsigned char& byte, long long deadline_ns)
{
    for (;;) {
        act_on_signals();
        timespec rest{};
        if (deadline_ns >= 0) {
            const long long left = deadline_ns - monotonic_ns();
            if (left <= 0) {
                return false;
            }
            rest.tv_sec = static_cast<time_t>(left / 1'000'000'000);
            rest.tv_nsec = static_cast<long>(left % 1'000'000'000);
        }
        fd_set in;
        FD_ZERO(&in);
        FD_SET(STDIN_FILENO, &in);
        const int ready =
            ::pselect(STDIN_FILENO + 1, &in, nullptr, nullptr, deadline_ns < 0 ? nullptr : &rest, &wait_mask);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        // Readable, and perhaps a signal came with it, which is still pending.
        act_on_signals();
        const ssize_t n = with_job_control([&byte] { return ::read(key_input, &byte, 1); });
        if (n == 1) {
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        return false;
    }
}

// One key: its first byte whenever it comes, then each further byte that
// the key needs within its time of the one before.
void take_key(keypress::Encoding encoding)
{
    unsigned char byte = 0;
    if (!read_byte(byte, -1)) {
        return;
    }
    keypress::KeyScanner key(encoding);
    while (!key.take(byte) && read_byte(byte, monotonic_ns() + key_rest_ns)) {
    }
}

keypress::Encoding locale_encoding()
{
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        return std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0 ? keypress::Encoding::utf8
                                                                 : keypress::Encoding::one_byte;
    }
    // A locale that is named but not installed: go by its name.
    return keypress::encoding_by_name(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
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
    raw = keypress::key_by_key(saved);
    const keypress::Encoding encoding = locale_encoding();

    handle_signals();
    open_key_input();
    enter_key_by_key_mode();
    take_key(encoding);
    if (key_input != STDIN_FILENO) {
        ::close(key_input); // a descriptor that a sanitizer may need at exit
        key_input = STDIN_FILENO;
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
    write_message();

    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        wait_for_key();
    } else {
        unsigned char byte = 0;
        read_byte(byte, -1);
    }
    return 0;
}
