// A folder of the test's own, removed with everything in it when it goes.
#pragma once

#include <string>

namespace proc {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file; `executable` makes it a script that the shell can run.
    void write(const std::string& name, const std::string& content, bool executable = false) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

} // namespace proc
