// PAUSE: the console pause for systems whose shell has none.
//
// Writes its message and waits for one key, or for one byte of any other
// input. What it does, and when, is decided by the rules in machine.hpp;
// this file carries out what they ask (the system calls), tells them what
// happened, and holds the signal handlers.
//
// Arguments are ignored. Signals are blocked except while the loop waits
// (ppoll, or pselect), and their handlers only note them: the loop reports
// what they noted. Two handlers act themselves, where nothing else can: a
// fault's, which puts the terminal back from settings published for it,
// and an ending signal's during a read that may wait for ever (another
// reader of the same pipe may take the byte the wait saw), which ends the
// pause there. The line end and the message after a stop wait only a
// moment for room on the output.
#include "key_scanner.hpp"
#include "machine.hpp"
#include "settings.hpp"
#include "write_all.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// ppoll waits on any descriptor; pselect's sets end at FD_SETSIZE. (A
// build may choose pselect with -DPAUSE_HAS_PPOLL=0, as the tests do.)
#ifndef PAUSE_HAS_PPOLL
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__DragonFly__)
#define PAUSE_HAS_PPOLL 1
#else
#define PAUSE_HAS_PPOLL 0
#endif
#endif

namespace {

using keypress::Command;
using keypress::Event;
using keypress::Happened;
using keypress::Input;
using keypress::ReadMode;
using keypress::Restore;
using keypress::Todo;

constexpr char message[] = "Druecken Sie eine beliebige Taste . . .";

// How long the line end, or the message after a stop, waits for room on
// an output that is full or held.
constexpr long long courtesy_wait_ns = 200'000'000;
// How long a wait in the background lasts before PAUSE looks again.
constexpr long long moment_ns = 100'000'000;

// The settings to put back, in two slots, so that the fault handler, which
// may run at any moment, always reads a whole pair: the loop fills the slot
// not in use and then publishes it.
std::array<Restore, 2> slots{};
volatile std::sig_atomic_t published = 0;
volatile std::sig_atomic_t terminal_changed = 0; // our settings are on the terminal, and we put them there
volatile std::sig_atomic_t ending = 0;           // the first signal that ends the pause
volatile std::sig_atomic_t stopping = 0;         // a stop signal not yet reported
volatile std::sig_atomic_t continued = 0;        // a SIGCONT not yet reported
volatile std::sig_atomic_t acting = 0;           // in a read that may wait: an ending signal ends the pause at once

int key_input = STDIN_FILENO; // where the key is read: see open_key_input
int screen = -1;              // the terminal that the line end is for: the standard output's, else the input's
short hang_up = 0;            // what the last wait found besides input: POLLHUP, POLLERR

sigset_t handled;             // the signals the loop acts on, blocked outside the wait
sigset_t job_control;         // SIGTTIN and SIGTTOU where the terminal may send them
sigset_t wait_mask;           // the mask while waiting: the one we started with
struct sigaction noting = {}; // for the handled signals: on_signal, with all of them blocked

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

// Async-signal-safe.
bool screen_in_foreground()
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

long long monotonic_ns()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec * 1'000'000'000LL) + now.tv_nsec;
}

// Waits until `fd` (-1: none) is ready for `events`, until `timeout_ns`
// has passed (-1: no limit), or until a handled signal comes, which is let
// in for the wait alone. Returns as poll does, with what was found besides
// `events` in `other`.
int wait_for(int fd, short events, long long timeout_ns, short& other)
{
    timespec limit{static_cast<time_t>(timeout_ns / 1'000'000'000), static_cast<long>(timeout_ns % 1'000'000'000)};
    timespec* const until = timeout_ns < 0 ? nullptr : &limit;
#if PAUSE_HAS_PPOLL
    pollfd watched{fd, events, 0};
    const int ready = ::ppoll(fd < 0 ? nullptr : &watched, fd < 0 ? 0 : 1, until, &wait_mask);
    other = static_cast<short>(watched.revents & ~events);
    return ready;
#else
    // key_reading() keeps the key's descriptor below FD_SETSIZE here.
    fd_set set;
    FD_ZERO(&set);
    if (fd >= 0) {
        FD_SET(fd, &set);
    }
    fd_set* const reads = (events & POLLIN) != 0 && fd >= 0 ? &set : nullptr;
    fd_set* const writes = (events & POLLOUT) != 0 && fd >= 0 ? &set : nullptr;
    other = 0;
    return ::pselect(fd + 1, reads, writes, nullptr, until, &wait_mask);
#endif
}

void write_message()
{
    keypress::write_all(
        message, sizeof message - 1,
        [](const char* data, std::size_t size) { return ::write(STDOUT_FILENO, data, size); },
        [] {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&out, 1, -1);
        });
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
        short other = 0;
        const int ready = wait_for(STDOUT_FILENO, POLLOUT, left, other);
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

// Ends the pause from a handler, by the default action of `sig`, with the
// terminal put back and the line ended where that cannot wait.
// Async-signal-safe.
void end_now(int sig)
{
    put_terminal_back();
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (keypress::line_end_at_the_end(screen >= 0, screen_in_foreground()) && ::poll(&out, 1, 0) == 1 &&
        (out.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1);
    }
    set_action(sig, SIG_DFL);
    ::raise(sig); // delivered by the default action as the handler returns
}

void on_signal(int sig)
{
    switch (keypress::kind_of(sig)) {
    case keypress::SignalKind::cont:
        continued = 1;
        break;
    case keypress::SignalKind::stop:
        stopping = sig;
        break;
    default:
        if (acting != 0) {
            end_now(sig);
        }
        if (ending == 0) {
            ending = sig;
        }
        break;
    }
}

void on_fault(int sig)
{
    end_now(sig);
}

// Lets the default action of `sig` happen now. Returns when the process
// goes on after a stop, or when the default does not end it here: true when
// a stop took place (a SIGCONT ended it; in a process group that nobody in
// the session watches, the kernel drops the stop instead).
bool take_default_action(int sig)
{
    set_action(sig, SIG_DFL);
    ::kill(::getpid(), sig); // pending until it is unblocked just below
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::sigprocmask(SIG_BLOCK, &just_this, nullptr);
    ::sigaction(sig, &noting, nullptr);

    sigset_t pending;
    const bool stopped = ::sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
    if (stopped) {
        // The SIGCONT that ended our own stop is no news.
        sigset_t cont;
        sigemptyset(&cont);
        sigaddset(&cont, SIGCONT);
        ::sigprocmask(SIG_UNBLOCK, &cont, nullptr);
        ::sigprocmask(SIG_BLOCK, &cont, nullptr);
        continued = 0;
    }
    return stopped;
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

// The terminals judged by their device, not by the file's node: /dev/tty
// and /dev/pts/N are one terminal; another session's /dev/tty is another.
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

// The key is read from the terminal opened once more by its name,
// non-blocking for us alone (the open standard input is shared with the
// shell), where key_reading() says so; otherwise from the standard input.
keypress::Reading open_key_input()
{
    keypress::KeyInputFacts facts;
    facts.wait_takes_any = PAUSE_HAS_PPOLL != 0;
    facts.select_limit = FD_SETSIZE;
    std::array<char, 256> name{};
    int opened = -1;
    if (::ttyname_r(STDIN_FILENO, name.data(), name.size()) == 0) {
        opened = ::open(name.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (opened >= 0 && opened <= STDERR_FILENO) {
        // The number of a standard stream that was closed: the line end
        // would go to the key's terminal.
        const int moved = ::fcntl(opened, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(opened);
        opened = moved;
    }
    facts.opened = opened >= 0;
    facts.same_terminal = facts.opened && same_terminal(opened, STDIN_FILENO);
    facts.descriptor = opened;
    const keypress::Reading reading = keypress::key_reading(facts);
    if (reading == keypress::Reading::own_descriptor) {
        key_input = opened;
    } else if (opened >= 0) {
        ::close(opened);
    }
    return reading;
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

void handle_signals()
{
    const sigset_t at_start = wait_mask;
    sigemptyset(&handled);
    sigemptyset(&job_control);
    sigset_t faults;
    sigemptyset(&faults);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction found = {};
        if (::sigaction(sig, nullptr, &found) != 0 ||
            !keypress::handles(sig, found.sa_handler == SIG_IGN, sigismember(&at_start, sig) == 1)) {
            continue;
        }
        sigaddset(keypress::kind_of(sig) == keypress::SignalKind::fault ? &faults : &handled, sig);
        if (sig == SIGTTIN || sig == SIGTTOU) {
            sigaddset(&job_control, sig);
        }
    }
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);

    noting.sa_handler = on_signal;
    noting.sa_mask = handled;
    // The faults are not blocked meanwhile: one that the handler itself
    // raised would kill at once, with the terminal left as it is.
    struct sigaction fault = {};
    fault.sa_handler = on_fault;
    fault.sa_mask = handled;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&handled, sig) == 1) {
            ::sigaction(sig, &noting, nullptr);
        } else if (sigismember(&faults, sig) == 1) {
            ::sigaction(sig, &fault, nullptr);
        }
    }
}

// A signal that ends the pause and came at the very end still ends it, by
// its default action: one noted during the line end, and one still pending.
void end_by_a_late_signal()
{
    if (ending != 0) {
        take_default_action(ending);
    }
    sigset_t endings;
    sigemptyset(&endings);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&handled, sig) == 1 && keypress::ends_at_the_very_end(sig)) {
            sigaddset(&endings, sig);
            set_action(sig, SIG_DFL);
        }
    }
    ::sigprocmask(SIG_UNBLOCK, &endings, nullptr);
}

keypress::Start find_start()
{
    keypress::Start start;
    keypress::InputFacts input;
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    input.open = flags >= 0;
    input.write_only = input.open && (flags & O_ACCMODE) == O_WRONLY;
    input.a_terminal = ::isatty(STDIN_FILENO) == 1;
    input.a_master = input.a_terminal && ::ptsname(STDIN_FILENO) != nullptr;
    input.settings_read = input.a_terminal && ::tcgetattr(STDIN_FILENO, &start.found) == 0;
    start.input = keypress::input_kind(input);
    start.output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (start.output_is_terminal) {
        screen = STDOUT_FILENO;
    } else if (start.input == Input::terminal) {
        screen = STDIN_FILENO;
    }
    handle_signals();
    start.sigttou_handled = sigismember(&handled, SIGTTOU) == 1;
    start.group_leads_session = ::getsid(0) == ::getpgrp();
    if (start.input == Input::terminal) {
        start.encoding = locale_encoding();
        start.reading = open_key_input();
    }
    return start;
}

// The signal noted first, if any; those that were pending are let in first.
std::optional<Event> noted()
{
    sigset_t outside;
    ::sigprocmask(SIG_SETMASK, &wait_mask, &outside);
    ::sigprocmask(SIG_SETMASK, &outside, nullptr);
    Event event;
    if (ending != 0) {
        event.what = Happened::ending_signal;
        event.sig = ending;
        ending = 0;
    } else if (stopping != 0) {
        event.what = Happened::stop_signal;
        event.sig = stopping;
        stopping = 0;
    } else if (continued != 0) {
        event.what = Happened::continued;
        continued = 0;
    } else {
        return std::nullopt;
    }
    return event;
}

Event wait_for_input(const Command& wait, Input input)
{
    for (;;) {
        if (const auto signal = noted()) {
            return *signal;
        }
        long long left = -1;
        if (wait.deadline_ns >= 0) {
            left = wait.deadline_ns > monotonic_ns() ? wait.deadline_ns - monotonic_ns() : 0;
        }
        const int ready = wait_for(key_input, POLLIN, left, hang_up);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A signal that came with it goes first, and the input is waited for anew.
        if (const auto signal = noted()) {
            return *signal;
        }
        Event event;
        if (ready < 0) {
            event.what = Happened::input_ended;
        } else if (ready == 0) {
            event.what = Happened::key_rest_late;
        } else {
            event.what = Happened::readable;
            event.settings_read = input == Input::terminal && key_input == STDIN_FILENO &&
                                  ::tcgetattr(STDIN_FILENO, &event.settings) == 0;
        }
        return event;
    }
}

Event read_input(ReadMode mode)
{
    unsigned char byte = 0;
    const long long before = monotonic_ns();
    ssize_t n = -1;
    if (mode == ReadMode::with_signals_let_in) {
        acting = 1;
        sigset_t outside;
        ::sigprocmask(SIG_SETMASK, &wait_mask, &outside);
        if (stopping == 0 && continued == 0) {
            n = ::read(key_input, &byte, 1);
        } else {
            errno = EINTR;
        }
        const int saved_errno = errno;
        ::sigprocmask(SIG_SETMASK, &outside, nullptr);
        acting = 0;
        errno = saved_errno;
    } else {
        n = with_job_control([&byte] { return ::read(key_input, &byte, 1); });
    }
    Event event;
    if (n == 1) {
        event.what = Happened::byte;
        event.byte = byte;
        event.now_ns = monotonic_ns();
    } else if (n == 0) {
        event.what = Happened::read_nothing;
        event.hang_up = (hang_up & (POLLHUP | POLLERR)) != 0;
        event.took_ns = monotonic_ns() - before;
    } else if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        event.what = Happened::read_again;
    } else {
        event.what = Happened::input_ended;
    }
    return event;
}

Event wait_a_moment()
{
    for (;;) {
        if (const auto signal = noted()) {
            return *signal;
        }
        short other = 0;
        if (wait_for(-1, 0, moment_ns, other) == 0) {
            Event event;
            event.what = Happened::looked_again;
            return event;
        }
    }
}

void finish()
{
    if (key_input != STDIN_FILENO) {
        ::close(key_input); // a descriptor that a sanitizer may need at exit
    }
    end_by_a_late_signal();
    std::exit(0);
}

Event carry_out(const Command& command, Input input)
{
    Event event;
    event.what = Happened::done;
    switch (command.todo) {
    case Todo::look:
        event.what = Happened::looked;
        event.settings_read = ::tcgetattr(STDIN_FILENO, &event.settings) == 0;
        break;
    case Todo::set: {
        event.what = Happened::set;
        publish(command.restore);
        const std::sig_atomic_t before = terminal_changed;
        terminal_changed = 1;
        const termios& raw = command.settings;
        if (with_job_control([&raw] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &raw); }) != 0) {
            terminal_changed = before;
            break;
        }
        event.done = true;
        event.settings_read = ::tcgetattr(STDIN_FILENO, &event.settings) == 0;
        if (event.settings_read) {
            publish({command.restore.saved, event.settings});
        }
        break;
    }
    case Todo::put_back:
        put_terminal_back();
        break;
    case Todo::wait:
        return wait_for_input(command, input);
    case Todo::read:
        return read_input(command.read_mode);
    case Todo::wait_a_moment:
        return wait_a_moment();
    case Todo::end_line:
        write_courteously("\n", 1);
        break;
    case Todo::say_message:
        write_courteously(message, sizeof message - 1);
        break;
    case Todo::stop:
        event.what = Happened::stop_over;
        event.stopped = take_default_action(command.sig);
        break;
    case Todo::end_by_signal:
        take_default_action(command.sig);
        finish();
        break;
    case Todo::finish:
        finish();
        break;
    }
    return event;
}

} // namespace

int main()
{
    set_action(SIGPIPE, SIG_IGN); // a reader that has gone away must not cut the pause short
    ::sigprocmask(SIG_SETMASK, nullptr, &wait_mask);
    write_message();

    const keypress::Start start = find_start();
    keypress::Machine machine(start);
    publish(machine.hold().restore);
    Event event;
    event.what = Happened::started;
    for (;;) {
        event.where.input_foreground = start.input != Input::terminal || in_foreground_of(STDIN_FILENO);
        event.where.screen_foreground = screen_in_foreground();
        const Command command = machine.next(event);
        terminal_changed = machine.hold().on_terminal ? 1 : 0;
        event = carry_out(command, start.input);
    }
}
