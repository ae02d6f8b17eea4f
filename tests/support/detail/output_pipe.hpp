// A pipe for a program's standard output in place of its terminal, which the
// test holds open and reads only when it asks: so it can be filled up, and
// the program's next write waits, as into a pipe whose reader lives but
// does not read.
#pragma once

#include "support/detail/fd.hpp"

#include <string>

namespace proc {

class OutputPipe {
public:
    OutputPipe();

    // The end that becomes the program's standard output.
    int program_end() const { return pipe_.write.get(); }
    // What the program has written so far, taken out of the pipe.
    std::string take() const;
    // Fills the pipe, so that the next write waits.
    void fill() const;

private:
    Pipe pipe_;
};

} // namespace proc
