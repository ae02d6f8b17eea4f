// What a program has written to its terminal, byte for byte, as the test
// reads it from the pty's far end, and where the test has got to in it;
// and, for a failure message, what was typed and what came back, when.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace proc {

class Transcript {
public:
    // Times are counted from here.
    Transcript() : start_(std::chrono::steady_clock::now()) {}

    // Reads what has arrived on `fd` (the far end, non-blocking), waiting
    // up to `wait` for the first byte; with no descriptor it only waits.
    void read_from(int fd, std::chrono::milliseconds wait);
    void append(std::string_view bytes);
    // Notes what the test typed, and when.
    void typed(std::string_view keys);

    // Finds `text` after the previous match and moves past it.
    bool find_next(std::string_view text);
    // True when something arrived after the previous match.
    bool has_new_text() const { return text_.size() > seen_; }

    const std::string& text() const { return text_; }
    // The whole transcript for a failure message, control bytes spelled
    // out, with the place of the previous match, then what was typed and
    // what came back, each with its time.
    std::string shown() const;
    std::string shown_new_text() const;

private:
    struct Event {
        std::chrono::steady_clock::duration at;
        bool typed; // else it came back
        std::string bytes;
    };
    void note(bool typed, std::string_view bytes);

    std::chrono::steady_clock::time_point start_;
    std::string text_;
    std::size_t seen_ = 0;
    std::vector<Event> events_;
};

// `bytes` with control bytes and non-ASCII bytes spelled out (\r, \x1b).
std::string printable(std::string_view bytes);

} // namespace proc
