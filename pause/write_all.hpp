// Writing a whole text through a write(2) that may take part of it at a
// time, with no I/O of its own: `write_some(data, size)` writes, as write(2)
// does; `wait_for_room()` waits until the output takes more, after a write
// that took nothing for now (EAGAIN, or a signal).
#pragma once

#include <cerrno>
#include <cstddef>

#include <sys/types.h>

namespace keypress {

template <class WriteSome, class WaitForRoom>
void write_all(const char* data, std::size_t size, WriteSome write_some, WaitForRoom wait_for_room)
{
    while (size > 0) {
        const ssize_t n = write_some(data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_for_room();
            continue;
        }
        if (n <= 0) {
            return; // nobody to tell; the pause goes on regardless
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace keypress
