// What README.md and both PAUSE(1) pages say PAUSE puts back, case by
// case, is the machine's own table of how it finds the terminal
// (machine.hpp's hold_rules), in its order and its words.
#include "machine.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <ios>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string read(const std::string& name)
{
    std::ifstream file(TEST_SOURCE_DIR "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Rows the_machines(bool german)
{
    int count = 0;
    const keypress::HoldRule* rules = keypress::hold_rules(count);
    Rows rows;
    for (int i = 0; i < count; ++i) {
        rows.emplace_back(german ? rules[i].found_de : rules[i].found,
                          german ? rules[i].put_back_de : rules[i].put_back);
    }
    return rows;
}

// The rows of the Markdown table under its header line.
Rows readme_rows(const std::string& text, const std::string& header)
{
    Rows rows;
    std::istringstream lines(text.substr(text.find(header) == std::string::npos ? text.size() : text.find(header)));
    std::string line;
    std::getline(lines, line); // the header
    std::getline(lines, line); // |---|---|
    const std::regex row(R"(^\s*\| (.*) \| (.*) \|$)");
    std::smatch cells;
    while (std::getline(lines, line) && std::regex_match(line, cells, row)) {
        rows.emplace_back(cells[1], cells[2]);
    }
    return rows;
}

// The .TP entries below the comment that marks them, the tag and its text
// each on a line of its own as plain text (\- as -), up to the next
// paragraph.
Rows manual_rows(const std::string& text, const std::string& marker)
{
    Rows rows;
    const std::size_t at = text.find(marker);
    std::istringstream lines(at == std::string::npos ? "" : text.substr(at));
    std::string line;
    std::getline(lines, line);
    bool in_text = false;
    while (std::getline(lines, line)) {
        if (line == ".TP") {
            rows.emplace_back();
            in_text = false;
            continue;
        }
        if (line.rfind('.', 0) == 0 || rows.empty()) {
            break;
        }
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        std::string& cell = in_text ? rows.back().second : rows.back().first;
        cell += (cell.empty() ? "" : " ") + line;
        in_text = true;
    }
    return rows;
}

TEST(WhatPausePutsBack, IsTheMachinesTableInTheReadme)
{
    EXPECT_EQ(readme_rows(read("README.md"), "| The terminal it finds | What it puts back |"), the_machines(false));
}

TEST(WhatPausePutsBack, IsTheMachinesTableInTheManualPage)
{
    EXPECT_EQ(manual_rows(read("man/PAUSE.1"), ".\\\" The hold rules"), the_machines(false));
}

TEST(WhatPausePutsBack, IsTheMachinesTableInTheGermanManualPage)
{
    EXPECT_EQ(manual_rows(read("man/de/PAUSE.1"), ".\\\" Die Regeln"), the_machines(true));
}

} // namespace
