/*
 * Probes this machine for programs and locales, and runs its tools through run(): tool() fills a
 * Command with a small fixed environment, lets the caller's variables override it, and hands back
 * the Outcome.
 */
#include "support/machine.hpp"

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>
#include <unistd.h>

namespace proc {

bool have_program(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

bool have_locale(const std::string& name)
{
    // LC_ALL_MASK asks for every category at once, so the name counts only if all of them load.
    locale_t found = ::newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (found == nullptr) {
        return false;
    }
    ::freelocale(found);
    return true;
}

Outcome tool(std::vector<std::string> argv, std::chrono::milliseconds timeout,
             const std::vector<std::string>& extra_env, std::string input)
{
    // A local of this function, so the folder outlives the child: run() has returned before it is
    // destroyed.
    const TempDir home;
    Command command;
    command.argv = std::move(argv);
    command.env = {"PATH=/usr/bin:/bin", "HOME=" + home.path(), "TMPDIR=" + home.path(), "LC_ALL=C.UTF-8"};
    // A variable in `extra_env` replaces the plain one of the same name.
    for (const std::string& variable : extra_env) {
        // The prefix keeps its '=': "LC_ALL=C" gives "LC_ALL=", which cannot match a longer name
        // that merely begins the same way. Each entry must therefore contain '='.
        const std::string prefix = variable.substr(0, variable.find('=') + 1);
        command.env.erase(std::remove_if(command.env.begin(), command.env.end(),
                                         [&](const std::string& plain) { return plain.rfind(prefix, 0) == 0; }),
                          command.env.end());
        command.env.push_back(variable);
    }
    command.input = std::move(input);
    command.timeout = timeout;
    command.scale_timeout = false; // a tool of this machine, never under valgrind
    command.built_program = false;
    return run(command);
}

} // namespace proc
