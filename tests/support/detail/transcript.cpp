/*
 * Keeps what a terminal sends as one growing string, and beside it a timed log of both directions.
 * Bytes read from the descriptor pass through append() into both, while typed keys go into the log
 * alone, so a search matches only what came back. Searches move a single offset forward through
 * the string, and the failure text is built from string, offset and log.
 */
#include "support/detail/transcript.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace proc {

std::string printable(std::string_view bytes)
{
    std::string shown;
    for (const char c : bytes) {
        // Where char is signed, 0xc3 would be negative and print as ffffffc3 instead of c3.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (u < 0x20 || u >= 0x7f) {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "\\x%02x", u);
            shown += hex.data();
        } else {
            shown += c;
        }
    }
    return shown;
}

void Transcript::read_from(int fd, std::chrono::milliseconds wait)
{
    if (fd < 0) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd ready{fd, POLLIN, 0};
    // A time-out (0) and an error (-1) both leave the transcript as it was.
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    std::array<char, 4096> buffer{};
    // Drains all that is there; on a non-blocking descriptor read() gives -1 once nothing is left,
    // which ends the loop.
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            return;
        }
        append(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

void Transcript::append(std::string_view bytes)
{
    text_.append(bytes);
    note(false, bytes);
}

void Transcript::typed(std::string_view keys)
{
    note(true, keys);
}

void Transcript::note(bool typed, std::string_view bytes)
{
    events_.push_back({std::chrono::steady_clock::now() - start_, typed, std::string(bytes)});
}

bool Transcript::find_next(std::string_view text)
{
    const auto at = text_.find(text, seen_);
    // A miss leaves seen_ alone, so the same text can be sought again after more has arrived.
    if (at == std::string::npos) {
        return false;
    }
    seen_ = at + text.size();
    return true;
}

std::string Transcript::shown() const
{
    std::string shown = "--- the screen so far (seen up to byte " + std::to_string(seen_) + ") ---\n" +
                        printable(text_) +
                        "\n--- end of screen ---\n--- typed and come back, seconds from the start ---";
    for (const Event& event : events_) {
        std::array<char, 32> at{};
        std::snprintf(at.data(), at.size(), "\n%9.3f ", std::chrono::duration<double>(event.at).count());
        std::string bytes = printable(event.bytes);
        // printable() adds a real line break after each spelled-out \n; taking it out keeps an
        // event on one line.
        for (std::size_t line = bytes.find('\n'); line != std::string::npos; line = bytes.find('\n', line)) {
            bytes.erase(line, 1);
        }
        shown += at.data() + std::string(event.typed ? "typed " : "came  ") + "\"" + bytes + "\"";
    }
    return shown + "\n--- end ---";
}

std::string Transcript::shown_new_text() const
{
    return printable(std::string_view(text_).substr(seen_));
}

} // namespace proc
