// PAUSE: the console pause for systems whose shell has none.
//
// Writes its message and waits for one key press. On a terminal the key is
// taken without echo and whole (all bytes of an arrow or function key), and
// the terminal's settings are put back on every way out, signals included.
// Without a terminal it reads one byte, so a script or a test never hangs at
// the end of its input.
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <termios.h>
#include <unistd.h>

namespace {

constexpr char message[] = "Druecken Sie eine beliebige Taste . . .";
constexpr int ends_by_signal[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

termios saved{};
volatile std::sig_atomic_t terminal_changed = 0;

void write_all(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nobody to tell; the pause goes on regardless
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

ssize_t read_input(unsigned char* buffer, std::size_t size)
{
    ssize_t n = 0;
    do {
        n = ::read(STDIN_FILENO, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

void restore_terminal()
{
    if (terminal_changed != 0) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

void on_signal(int sig)
{
    restore_terminal();
    // SA_RESETHAND has put the default action back, SA_NODEFER lets it act now.
    ::raise(sig);
}

void end_cleanly_on_signals()
{
    for (const int sig : ends_by_signal) {
        struct sigaction previous {};
        ::sigaction(sig, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;  // ignored by whoever started us: leave it so
        }
        struct sigaction action {};
        action.sa_handler = on_signal;
        action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

void wait_for_key()
{
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    end_cleanly_on_signals();
    terminal_changed = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    unsigned char key[64];
    const ssize_t n = read_input(key, sizeof key);
    if (n > 0 && (key[0] == '\x1b' || key[0] >= 0x80)) {
        // An escape sequence or a multi-byte character: its remaining bytes
        // may come a moment later. Take all that follows within 0.1 s.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        while (read_input(key, sizeof key) > 0) {
        }
    }

    restore_terminal();
    terminal_changed = 0;
}

}  // namespace

int main()
{
    // A reader that has gone away must not cut the pause short.
    ::signal(SIGPIPE, SIG_IGN);
    write_all(message, sizeof message - 1);

    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        wait_for_key();
        write_all("\n", 1);
    } else {
        unsigned char byte = 0;
        read_input(&byte, 1);
    }
    return 0;
}
