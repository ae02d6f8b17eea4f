// PAUSE: the console pause for systems whose shell has none.
//
// Writes its message and waits for one key press. On a terminal the key is
// taken without echo and whole, as terminals send it (key_scanner.hpp says
// how): a control sequence, an Alt combination, or one character of the
// locale's encoding; nothing typed after it is read. The terminal's settings
// are put back on every way out, signals included, and while a stop
// (Ctrl-Z) holds the pause; after it goes on, it waits key by key again,
// and says so again. The settings put back are those the terminal held
// when the pause last took it in the foreground, so that what the shell
// gave the job, or what was changed during a stop, stays; and they are put
// back only while the terminal still holds the pause's own, so that
// settings another program made meanwhile stay too. Settings that already
// read key by key (a second pause's) are not the pause's to change or put
// back. Any other standard input is read for one byte, so that a script
// never hangs at the end of its input, and one that can give none (closed,
// or open only for writing) is not waited for at all. The line is ended
// wherever the pause is in the foreground of the terminal it writes to.
//
// Arguments are ignored. Signals are blocked except while pselect waits;
// their handlers only note them, and the wait acts on what they noted.
// Signals that a fault raises cannot wait for that: their handler puts the
// terminal back itself, from settings published for it. The line end and
// the message after a stop are a courtesy that waits only a moment for
// room on the output.
#include "key_scanner.hpp"
#include "settings.hpp"
#include "write_all.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#ifndef TIOCGDEV
#include <sys/stat.h> // the terminals compared by their device nodes
#endif

namespace {

constexpr char message[] = "Druecken Sie eine beliebige Taste . . .";

// How long each byte of a key may take to follow the one before.
constexpr long long key_rest_ns = 100'000'000;
// How long the line end, or the message after a stop, waits for room on
// an output that is full or held.
constexpr long long courtesy_wait_ns = 200'000'000;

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

// What the standard input gives.
enum class Input : std::uint8_t {
    none,     // no byte can come: closed, or open for writing only
    terminal, // a terminal (not a pseudo-terminal's master): one key
    bytes,    // anything else: one byte
};

// The settings to put back, and our own as the terminal holds them, read
// back: in two slots, so that the fault handler, which may run at any
// moment, always reads a whole pair. The main flow fills the slot not in
// use and then publishes it.
struct Restore {
    termios saved;
    termios ours;
};
std::array<Restore, 2> slots{};
volatile std::sig_atomic_t published = 0;
volatile std::sig_atomic_t terminal_changed = 0; // our settings are on the terminal, and we put them there
volatile std::sig_atomic_t ending = 0;           // the first signal that ends the pause
volatile std::sig_atomic_t stopping = 0;         // a stop signal not yet acted on
volatile std::sig_atomic_t continued = 0;

bool ours_known = false;     // our settings have been read back once
bool stopped_itself = false; // stopped by a stop signal it acted on, and not yet said so in the foreground
Input input = Input::none;
keypress::Reading reading = keypress::Reading::shared_input;
int key_input = STDIN_FILENO; // where the key is read: see open_key_input
int screen = -1;              // the terminal that the line end is for: see find_screen

sigset_t handled;             // the signals the loop acts on, blocked outside the wait
sigset_t job_control;         // SIGTTIN and SIGTTOU where the terminal may send them
sigset_t wait_mask;           // the mask while waiting: the one we started with
struct sigaction noting = {}; // for the handled signals: on_signal, with all of them blocked

const Restore& current()
{
    return slots[static_cast<std::size_t>(published)];
}

void publish(const Restore& next)
{
    const std::sig_atomic_t free_slot = 1 - published;
    slots[static_cast<std::size_t>(free_slot)] = next;
    std::atomic_signal_fence(std::memory_order_release);
    published = free_slot;
}

void set_action(int sig, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

// True unless another process group holds the terminal `fd` (one that is
// not our controlling terminal has none). Async-signal-safe.
bool in_foreground_of(int fd)
{
    const pid_t holder = ::tcgetpgrp(fd);
    return holder < 0 || holder == ::getpgrp();
}

bool in_foreground()
{
    return in_foreground_of(STDIN_FILENO);
}

// The terminal that the line end and the message after a stop are for:
// the standard output's, else the standard input's; -1 for none, as in a
// script, whose output gets the message alone.
int find_screen()
{
    if (::isatty(STDOUT_FILENO) == 1) {
        return STDOUT_FILENO;
    }
    return input == Input::terminal ? STDIN_FILENO : -1;
}

// True where a line end or the message may be written: we are in the
// foreground of the screen. Async-signal-safe.
bool may_write_to_screen()
{
    return screen >= 0 && in_foreground_of(screen);
}

// True while the terminal holds the key-by-key settings that we gave it.
// Async-signal-safe.
bool still_ours(const Restore& restore)
{
    termios now{};
    return ::tcgetattr(STDIN_FILENO, &now) == 0 && keypress::same_settings(now, restore.ours);
}

// The terminal is put back only while it still holds our settings: when the
// shell has already taken it back (a job whose first process stopped before
// us), or another program has changed it since, nobody else's settings are
// overwritten. Async-signal-safe.
void put_terminal_back()
{
    const std::sig_atomic_t slot = published;
    std::atomic_signal_fence(std::memory_order_acquire);
    const Restore& restore = slots[static_cast<std::size_t>(slot)];
    if (terminal_changed != 0 && still_ours(restore)) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.saved);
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

// Writes `text` as far as the output takes it within a moment, signals let
// in meanwhile, and drops the rest: a full pipe or a held terminal never
// holds the pause. (No O_NONBLOCK: the open output is shared with the shell.)
void write_courteously(const char* text, std::size_t size)
{
    const long long deadline = monotonic_ns() + courtesy_wait_ns;
    while (size > 0) {
        const long long left = deadline - monotonic_ns();
        if (left <= 0) {
            return;
        }
        const timespec wait{0, static_cast<long>(left)};
        fd_set out;
        FD_ZERO(&out);
        FD_SET(STDOUT_FILENO, &out);
        const int ready = ::pselect(STDOUT_FILENO + 1, nullptr, &out, nullptr, &wait, &wait_mask);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        // There is room: the write does not wait, and a signal would cut it short.
        sigset_t outside;
        ::sigprocmask(SIG_SETMASK, &wait_mask, &outside);
        const ssize_t written = ::write(STDOUT_FILENO, text, size);
        const bool interrupted = written < 0 && errno == EINTR;
        ::sigprocmask(SIG_SETMASK, &outside, nullptr);
        if (written > 0) {
            text += written;
            size -= static_cast<std::size_t>(written);
        } else if (!interrupted) {
            return;
        }
    }
}

// The shell's prompt or notice that follows starts on a line of its own.
// Only in the foreground: from the background it would split the shell's line.
void end_line()
{
    if (may_write_to_screen()) {
        write_courteously("\n", 1);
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
    if (may_write_to_screen() && ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1); // only where it cannot wait
    }
    set_action(sig, SIG_DFL);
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
    set_action(sig, SIG_DFL);
    ::kill(::getpid(), sig); // pending until it is unblocked just below
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::sigprocmask(SIG_BLOCK, &just_this, nullptr);

    ::sigaction(sig, &noting, nullptr);
    // A stop took place when a SIGCONT ended it: in an orphaned process
    // group the kernel drops the stop signal instead.
    sigset_t pending;
    const bool a_stop = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
    if (a_stop && ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1) {
        stopped_itself = true;
    }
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
// own stop (busybox sh); or our own changed during such a stop, where the
// change is kept; or they read key by key already, another pause's, which
// are not ours to change or put back. From the background nothing is read,
// and nothing on the terminal is ours any more: the shell has it. The change
// stops us there (SIGTTOU), unless that signal is ignored or blocked, and
// then the settings read before serve. Once changed, the settings are read
// back, as the terminal may have adjusted a field (a speed, c_cflag): that
// is what "still ours" compares with.
void enter_key_by_key_mode()
{
    Restore next = current();
    termios now{};
    if (!in_foreground()) {
        terminal_changed = 0;
    } else if (::tcgetattr(STDIN_FILENO, &now) == 0) {
        if (ours_known && keypress::same_settings(now, next.ours)) {
            // Still ours: a stop we could not see, or a SIGCONT alone.
        } else if (ours_known && terminal_changed != 0) {
            next.saved = keypress::merged(next.saved, next.ours, now);
        } else if (keypress::already_key_by_key(now)) {
            terminal_changed = 0;
            return;
        } else {
            next.saved = now;
        }
    }
    const termios raw = keypress::key_by_key(next.saved, reading);
    // Published before the change, with what we expect to find: a fault that
    // comes while the settings change still puts them back.
    if (!ours_known) {
        next.ours = raw;
    }
    publish(next);
    const std::sig_atomic_t before = terminal_changed;
    terminal_changed = 1;
    if (with_job_control([&raw] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &raw); }) != 0) {
        terminal_changed = before;
        return;
    }
    termios held{};
    if (::tcgetattr(STDIN_FILENO, &held) == 0) {
        next.ours = held;
        publish(next);
        ours_known = true;
    }
}

// Going on in the foreground after a stop that it took itself, the pause
// says again what it waits for: the shell's lines stand above.
// Only on a terminal on the standard output, and not after a SIGSTOP,
// which it cannot see.
void say_it_again()
{
    if (!stopped_itself || !in_foreground_of(screen >= 0 ? screen : STDIN_FILENO)) {
        return;
    }
    stopped_itself = false;
    if (screen == STDOUT_FILENO) {
        write_courteously(message, sizeof message - 1);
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
            // Some shells write their notice straight after our message,
            // and the message comes again after fg. (From the background
            // there is no line end: it would split the shell's line.)
            take_default_action(sig, true);
        } else if (continued != 0) {
            continued = 0;
            if (input == Input::terminal) {
                enter_key_by_key_mode();
            }
            say_it_again();
        } else {
            return;
        }
    }
}

// Where the key is read: the terminal opened once more by its name,
// non-blocking for us alone (the open standard input is shared with the
// shell). pselect may find the terminal readable and a signal key flush
// what was typed before the read: a blocking read would then wait, with the
// signal blocked, for a key that may never come. Only where it is the very
// terminal of descriptor 0, judged by the terminal's device and not by the
// file's node (/dev/tty and /dev/pts/N are one terminal; another session's
// /dev/tty is another); otherwise, and without a descriptor to spare, the
// standard input serves, with signal keys that leave what was typed.
bool same_terminal(int a, int b)
{
#ifdef TIOCGDEV
    unsigned int first = 0;
    unsigned int second = 0;
    return ::ioctl(a, TIOCGDEV, &first) == 0 && ::ioctl(b, TIOCGDEV, &second) == 0 && first == second;
#else
    struct stat first = {};
    struct stat second = {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
           first.st_rdev == second.st_rdev;
#endif
}

void open_key_input()
{
    std::array<char, 256> name{};
    if (::ttyname_r(STDIN_FILENO, name.data(), name.size()) != 0) {
        return;
    }
    int opened = ::open(name.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened >= 0 && opened <= STDERR_FILENO) {
        // The number of a standard stream that was closed: the line end
        // would go to the key's terminal.
        const int moved = ::fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(opened);
        opened = moved;
    }
    if (opened < 0) {
        return;
    }
    if (!same_terminal(opened, STDIN_FILENO)) {
        ::close(opened);
        return;
    }
    key_input = opened;
    reading = keypress::Reading::own_descriptor;
}

// Reads one byte from the key's descriptor, waiting on that descriptor
// until the monotonic clock reaches `deadline_ns` (-1: for ever), and acts
// on signals meanwhile: an interruption does not start the wait again.
// False on a time-out, the end of the input, or an error. Works whether or
// not the descriptor is non-blocking.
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
        FD_SET(key_input, &in);
        const int ready =
            ::pselect(key_input + 1, &in, nullptr, nullptr, deadline_ns < 0 ? nullptr : &rest, &wait_mask);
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
    struct sigaction found = {};
    ::sigaction(sig, nullptr, &found);
    return found.sa_handler == SIG_IGN || sigismember(&blocked_at_start, sig) == 1;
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

    // The faults are not blocked meanwhile: one that the handler itself
    // raised would kill at once, with the terminal left as it is.
    struct sigaction fault = {};
    fault.sa_handler = on_fault;
    fault.sa_mask = handled;
    for (const int sig : fault_signals) {
        if (!left_alone(sig, at_start)) {
            ::sigaction(sig, &fault, nullptr);
        }
    }
}

// A signal that ends the pause and came at the very end still ends it, by
// its default action: one noted during the line end, and one still pending.
void end_by_a_late_signal()
{
    if (ending != 0) {
        take_default_action(ending, false);
    }
    sigset_t endings = handled;
    for (const int sig : {SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        sigdelset(&endings, sig);
    }
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&endings, sig) == 1) {
            set_action(sig, SIG_DFL);
        }
    }
    ::sigprocmask(SIG_UNBLOCK, &endings, nullptr);
}

Input find_input(termios& found)
{
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) {
        return Input::none;
    }
    // A pseudo-terminal's master is a terminal to isatty, but what it reads
    // is another program's output: one byte of it.
    if (::isatty(STDIN_FILENO) == 1 && ::ptsname(STDIN_FILENO) == nullptr && ::tcgetattr(STDIN_FILENO, &found) == 0) {
        return Input::terminal;
    }
    return Input::bytes;
}

void wait_for_key()
{
    const keypress::Encoding encoding = locale_encoding();
    open_key_input();
    enter_key_by_key_mode();
    take_key(encoding);
    if (key_input != STDIN_FILENO) {
        ::close(key_input); // a descriptor that a sanitizer may need at exit
        key_input = STDIN_FILENO;
    }
    put_terminal_back();
}

} // namespace

int main()
{
    set_action(SIGPIPE, SIG_IGN);
    ::sigprocmask(SIG_SETMASK, nullptr, &wait_mask);
    write_message();

    termios found{};
    input = find_input(found);
    screen = find_screen();
    handle_signals();
    if (input == Input::terminal) {
        publish({found, found});
        wait_for_key();
    } else if (input == Input::bytes) {
        unsigned char byte = 0;
        read_byte(byte, -1);
    }
    end_line();
    end_by_a_late_signal();
    return 0;
}
