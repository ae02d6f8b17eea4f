// The documents say what holds: the teacher's page quotes the lines it
// names, the German and the English README give the same commands and name
// the same limits, the run they show is what the programs show, and the
// lessons' files stay plain ASCII, which every old IDE and compiler reads.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string read(const std::string& name)
{
    std::ifstream file(TEST_SOURCE_DIR "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs of blanks and line breaks as one space, as Markdown reads them.
std::string collapsed(const std::string& text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The teacher's page names lines as "Zeile N: `code`" or "Zeilen N–M:
// `first` bis `last`", below a heading that names the program.
TEST(TeacherPage, EveryLineItNamesHoldsTheCodeItQuotes)
{
    const std::vector<std::string> zylindervolumen = lines_of(read("zylindervolumen/konstruktor2.cpp"));
    const std::vector<std::string> kundendemo = lines_of(read("kundendemo/main.cpp"));
    const std::regex one("Zeile (\\d+): `([^`]+)`");
    const std::regex range("Zeilen (\\d+)–(\\d+): `([^`]+)` bis `([^`]+)`");
    const std::regex any_line("Zeilen? \\d+");
    std::size_t checked = 0;
    std::size_t named = 0;
    const std::vector<std::string>* source = nullptr;
    // Sections begin at a heading; the program is the one the heading names.
    const std::string page = read("UNTERRICHT.md");
    std::size_t at = 0;
    while (at < page.size()) {
        const std::size_t next = page.find("\n#", at + 1);
        const std::string part = page.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::string heading = part.substr(0, part.find('\n', 1));
        if (heading.find("zylindervolumen") != std::string::npos) {
            source = &zylindervolumen;
        } else if (heading.find("kundendemo") != std::string::npos) {
            source = &kundendemo;
        }
        const std::string text = collapsed(part);
        const auto holds = [&](std::size_t line, const std::string& code) {
            return source != nullptr && line >= 1 && line <= source->size() &&
                   collapsed((*source)[line - 1]).find(code) != std::string::npos;
        };
        for (std::sregex_iterator it(text.begin(), text.end(), one), end; it != end; ++it) {
            ++checked;
            EXPECT_TRUE(holds(std::stoul((*it)[1]), (*it)[2])) << heading << ": " << it->str();
        }
        for (std::sregex_iterator it(text.begin(), text.end(), range), end; it != end; ++it) {
            ++checked;
            EXPECT_TRUE(holds(std::stoul((*it)[1]), (*it)[3]) && holds(std::stoul((*it)[2]), (*it)[4]))
                << heading << ": " << it->str();
        }
        named += static_cast<std::size_t>(
            std::distance(std::sregex_iterator(text.begin(), text.end(), any_line), std::sregex_iterator()));
        if (next == std::string::npos) {
            break;
        }
        at = next + 1;
    }
    EXPECT_EQ(checked, named) << "a line is named without the code it holds";
    EXPECT_GE(checked, 20U);
}

// The first line of `text` that begins with `start`, or "".
std::string starting_with(const std::string& text, const std::string& start)
{
    for (const std::string& line : lines_of(text)) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return {};
}

// The fenced block that shows a run of zylindervolumen, below its marker.
std::string example_run(const std::string& text)
{
    const std::string marker = "<!-- zylindervolumen's run, as docs_test checks it -->\n```text\n";
    const std::size_t open = text.find(marker);
    if (open == std::string::npos) {
        return {};
    }
    const std::size_t close = text.find("```", open + marker.size());
    return text.substr(open + marker.size() - 8, close - (open + marker.size() - 8));
}

TEST(Readmes, GiveTheSameCommandsInBothLanguages)
{
    const std::string english = read("README.md");
    const std::string german = read("README.de.md");
    for (const char* command : {"cmake -S . -B build", "cmake --install build", "cpack --config",
                                "sudo apt-get install ./build/packages", "sudo apt-get install file dpkg-dev"}) {
        const std::string in_english = starting_with(english, command);
        EXPECT_FALSE(in_english.empty()) << command;
        EXPECT_EQ(starting_with(german, command), in_english) << command;
    }
    for (const char* inline_command : {"`PATH=\"$PWD/build/bin:$PATH\" build/bin/kundendemo`"}) {
        EXPECT_THAT(english, ::testing::HasSubstr(inline_command));
        EXPECT_THAT(german, ::testing::HasSubstr(inline_command));
    }
    EXPECT_FALSE(example_run(english).empty());
    EXPECT_EQ(example_run(german), example_run(english)) << "the example run differs";
}

// A terminal's screen as a Markdown block shows it: each CR LF a line break.
std::string as_lines(const std::string& screen)
{
    return std::regex_replace(screen, std::regex("\r\n"), "\n");
}

// The run that both READMEs show, answered 1, 1, 2 and 3 as a person
// answers: each after its question, then a key at the pause.
TEST(Readmes, ShowTheRunAsTheProgramsShowIt)
{
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    proc::Terminal console({proc::zylindervolumen}, proc::env_with_real_pause());
    const std::pair<std::string, const char*> dialogue[] = {{expected::radius_prompt(0), "1\r"},
                                                            {expected::height_prompt(0), "1\r"},
                                                            {expected::radius_prompt(1), "2\r"},
                                                            {expected::height_prompt(1), "3\r"}};
    for (const auto& [prompt, answer] : dialogue) {
        ASSERT_TRUE(console.expect(prompt));
        console.type(answer);
    }
    ASSERT_TRUE(console.expect(expected::pause_message));
    ASSERT_TRUE(console.expect_key_by_key_input());
    console.type("x");
    ASSERT_TRUE(console.exits(0));
    const std::string shown = "```text\n" + as_lines(console.written());
    for (const char* readme : {"README.md", "README.de.md"}) {
        EXPECT_EQ(example_run(read(readme)), shown) << readme << " shows another run";
    }
}

// The English README names each limit of the pause; the German one, for
// learners, says how to repair a terminal left without echo, and where the
// limits stand.
TEST(Readmes, NameTheLimitsOfThePauseOrWhereTheyStand)
{
    const std::string english = collapsed(read("README.md"));
    const std::string german = collapsed(read("README.de.md"));
    for (const char* word :
         {"Latin-1", "32 and 33", "stty sane", "PAUSE | PAUSE </dev/tty", "setsid -w PAUSE", "(Ctrl-S)"}) {
        EXPECT_THAT(english, ::testing::HasSubstr(word));
    }
    for (const char* word : {"stty sane", "`PAUSE(1)`", "`man PAUSE`"}) {
        EXPECT_THAT(german, ::testing::HasSubstr(word));
    }
}

// The same facts, where both state them: what the build needs.
TEST(Readmes, NameTheSameCMakeAndTheSamePackage)
{
    const std::string english = collapsed(read("README.md"));
    const std::string german = collapsed(read("README.de.md"));
    EXPECT_THAT(english, ::testing::HasSubstr("CMake 3.18 or newer"));
    EXPECT_THAT(german, ::testing::HasSubstr("CMake 3.18 oder neuer"));
    EXPECT_THAT(english, ::testing::HasSubstr("Ubuntu 20.04's CMake 3.16 is too old"));
    EXPECT_THAT(german, ::testing::HasSubstr("das CMake 3.16 von Ubuntu 20.04 ist zu alt"));
    EXPECT_THAT(english, ::testing::HasSubstr("sudo apt-get update"));
    EXPECT_THAT(german, ::testing::HasSubstr("sudo apt-get update"));
}

// The example suite, shown whole below its marker, as the file has it.
TEST(Contributing, ShowsTheExampleSuiteAsItIs)
{
    const std::string page = read("CONTRIBUTING.md");
    const std::string marker = "<!-- example_test.cpp -->\n```cpp\n";
    const std::size_t start = page.find(marker);
    ASSERT_NE(start, std::string::npos) << "CONTRIBUTING.md has no block below " << marker;
    const std::size_t from = start + marker.size();
    const std::size_t end = page.find("\n```\n", from);
    ASSERT_NE(end, std::string::npos) << "the example's block does not end";
    EXPECT_EQ(page.substr(from, end + 1 - from), read("tests/example_test.cpp"));
}

TEST(Lessons, AreAsciiOnly)
{
    std::vector<std::string> lessons = {"zylindervolumen/konstruktor2.cpp", "kundendemo/main.cpp"};
    for (const auto& entry : std::filesystem::directory_iterator(TEST_SOURCE_DIR "/unterricht/loesungen")) {
        lessons.push_back("unterricht/loesungen/" + entry.path().filename().string());
    }
    for (const std::string& name : lessons) {
        const std::string text = read(name);
        ASSERT_FALSE(text.empty()) << name;
        std::size_t line = 1;
        for (const char c : text) {
            EXPECT_LT(static_cast<unsigned char>(c), 0x80U) << name << ", line " << line << " is not ASCII";
            line += c == '\n' ? 1 : 0;
        }
    }
}

} // namespace
