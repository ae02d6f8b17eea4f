/*
 * Makes a uniquely named folder below the system's temporary directory, writes and reads files in
 * it by name, and removes the whole tree on destruction.
 */
#include "support/temp_dir.hpp"

#include "support/detail/fd.hpp"

#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <sys/stat.h>

namespace proc {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X's in place, so it needs a buffer it can write to.
    std::string pattern = (std::filesystem::temp_directory_path() / "konsolendemos-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal does not throw; an exception leaving a destructor would
    // end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content, bool executable) const
{
    const std::string target = file(name);
    {
        std::ofstream stream(target, std::ios::binary | std::ios::trunc);
        stream << content;
        // Flushing brings out errors that buffering would hide.
        if (!stream.flush()) {
            throw std::runtime_error("cannot write " + target);
        }
    }
    if (executable && ::chmod(target.c_str(), 0755) != 0) {
        fail("chmod");
    }
}

std::string TempDir::read(const std::string& name) const
{
    const std::ifstream stream(file(name), std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

} // namespace proc
