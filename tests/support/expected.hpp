// What the programs write, exactly, in one place for every suite: their
// texts as the build takes them from the programs' own sources
// (tests/texts.cmake), put together as the programs put them together.
#pragma once

#include "program_texts.hpp" // IWYU pragma: export

#include <string>

namespace expected {

inline const std::string pause_message = texts::pause_message;

// zylindervolumen's prompts for cylinder `nr`, each begun with its line break.
inline std::string radius_prompt(int nr)
{
    return texts::radius_before + std::to_string(nr) + texts::radius_after;
}

inline std::string height_prompt(int nr)
{
    return texts::height_before + std::to_string(nr) + texts::height_after;
}

// All four, as the program writes them when no read waits.
inline const std::string prompts = radius_prompt(0) + height_prompt(0) + radius_prompt(1) + height_prompt(1);

// zylindervolumen's two result lines, with the volumes as written.
inline std::string volumes(const std::string& first, const std::string& second)
{
    return texts::smaller + first + texts::larger + second + "\n";
}

// zylindervolumen's whole output for the answers 1, 1, 2 and 3.
inline const std::string zylindervolumen = prompts + volumes("3.14159", "37.6991");

// kundendemo's four lines: k's number before and after the assignment,
// then ke's heading and its number.
inline const std::string kundendemo =
    std::string(texts::number_label) + "4711\n" + texts::number_label + "815\n" + texts::heading + "\n815\n";

// As a terminal shows `text`: each line break as CR LF.
inline std::string on_a_terminal(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        if (c == '\n') {
            shown += '\r';
        }
        shown += c;
    }
    return shown;
}

} // namespace expected
