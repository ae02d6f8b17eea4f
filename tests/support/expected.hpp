// What the programs write, exactly, in one place for every suite.
#pragma once

#include <string>

namespace expected {

inline const std::string pause_message = "Druecken Sie eine beliebige Taste . . .";

// zylindervolumen's prompts for cylinder `nr`, each begun with its line break.
inline std::string radius_prompt(int nr)
{
    return "\nGeben Sie den Radius fuer Zylinder Nr." + std::to_string(nr) + " ein:";
}

inline std::string height_prompt(int nr)
{
    return "\nGeben Sie die Hoehe fuer Zylinder Nr." + std::to_string(nr) + " ein:";
}

// All four, as the program writes them when no read waits.
inline const std::string prompts = radius_prompt(0) + height_prompt(0) + radius_prompt(1) + height_prompt(1);

// zylindervolumen's two result lines, with the volumes as written.
inline std::string volumes(const std::string& first, const std::string& second)
{
    return "\nVolumen kleiner Zylinder v= " + first + "\nVolumen grosser Zylinder v= " + second + "\n";
}

// zylindervolumen's whole output for the answers 1, 1, 2 and 3.
inline const std::string zylindervolumen = prompts + volumes("3.14159", "37.6991");

inline const std::string kundendemo = "k.kundennummer=4711\n"
                                      "k.kundennummer=815\n"
                                      "ke.zeigeKundennummer() liefert:\n"
                                      "815\n";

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
