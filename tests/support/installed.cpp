/*
 * Asks the system directly whether a program or locale is usable.
 */
#include "installed.hpp"

#include <clocale>
#include <string>

#include <locale.h>
#include <unistd.h>

namespace proc {

bool have_program(const std::string& path)
{
    // The path is taken as given; PATH is not searched.
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

bool have_locale(const std::string& name)
{
    locale_t found = ::newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (found == nullptr) {
        return false;
    }
    ::freelocale(found);
    return true;
}

} // namespace proc
