// libFuzzer's target for PAUSE's key scanner: random byte streams, split
// into keys by the scanner, must split as the grammar's table of patterns
// splits them (support/key_grammar.hpp, which shares no code with the
// scanner). The first byte chooses the encoding: UTF-8 when it is odd.
// Any difference aborts with both splits.
#include "support/keys/scanner_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const bool utf8 = (data[0] & 1U) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string differs = grammar::difference(bytes, utf8);
    if (!differs.empty()) {
        std::fprintf(stderr, "the scanner and the grammar differ %s\n", differs.c_str());
        std::abort();
    }
    return 0;
}
