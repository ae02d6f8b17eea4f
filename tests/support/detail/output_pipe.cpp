#include "support/detail/output_pipe.hpp"

#include "support/detail/fd.hpp"

#include <array>
#include <cstddef>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace proc {

OutputPipe::OutputPipe() : pipe_(make_pipe())
{
    set_nonblocking(pipe_.read);
}

std::string OutputPipe::take() const
{
    std::string taken;
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = ::read(pipe_.read.get(), buffer.data(), buffer.size())) > 0) {
        taken.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return taken;
}

void OutputPipe::fill() const
{
    // A second opening of the same pipe, non-blocking for us alone: the
    // program's own stays as it was.
    const std::string path = "/proc/self/fd/" + std::to_string(pipe_.write.get());
    const Fd filler = open_fd(path.c_str(), O_WRONLY | O_NONBLOCK);
    const std::string block(4096, 'f');
    while (::write(filler.get(), block.data(), block.size()) > 0) {
    }
    while (::write(filler.get(), block.data(), 1) > 0) {
    }
}

} // namespace proc
