// Every document, manual page and solution that shows one of the programs'
// texts shows it as the program has it now: a line shaped like a text (most
// of its words, in their order, close together) that does not hold the
// text itself fails with its file and line. So a prompt changed in the
// program alone names every place still showing the old one. The texts
// are the build's own, taken from the programs' sources; the exercises'
// own texts, which the students' sheet names in backticks, are no drift.
#include "support/harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// A program's text as a line shows it: without its line break in front
// and the blanks at its end.
std::string core(std::string text)
{
    text.erase(0, text.find_first_not_of('\n'));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A word as a line shows it, without the quotes, brackets and marks
// around it (and a C++ line break in front): "\nVolumen, „kleiner“, liefert:.
std::string bare(std::string word)
{
    static const std::string marks = "\"'`()[]{},;:\u201e\u201c\u201d\u00bb\u00ab";
    if (word.rfind("\"\\n", 0) == 0) {
        word.erase(0, 3);
    }
    while (!word.empty() && marks.find(word.front()) != std::string::npos) {
        word.erase(0, 1);
    }
    while (!word.empty() && marks.find(word.back()) != std::string::npos) {
        word.pop_back();
    }
    return word;
}

// The word of a text, as a line holds it: itself, or followed by digits
// (Nr. as Nr.0).
bool holds_word(const std::string& found, const std::string& word)
{
    return found.rfind(word, 0) == 0 && found.find_first_not_of("0123456789", word.size()) == std::string::npos &&
           !word.empty();
}

// True when `line` is shaped like `text`: somewhere in it, within a stretch
// of a few words more than the text has, words that are the text's words in
// their order, together at least seven tenths of the text's letters.
bool shaped_like(const std::string& line, const std::string& text)
{
    std::vector<std::string> wanted;
    for (const std::string& word : words_of(text)) {
        wanted.push_back(bare(word));
    }
    std::vector<std::string> found;
    for (const std::string& word : words_of(line)) {
        found.push_back(bare(word));
    }
    std::size_t letters = 0;
    for (const std::string& word : wanted) {
        letters += word.size();
    }
    const std::size_t stretch = wanted.size() + 3;
    for (std::size_t from = 0; from < found.size(); ++from) {
        std::size_t matched = 0;
        std::size_t at = from;
        const std::size_t end = std::min(found.size(), from + stretch);
        for (const std::string& word : wanted) {
            for (std::size_t next = at; next < end; ++next) {
                if (holds_word(found[next], word)) {
                    matched += word.size();
                    at = next + 1;
                    break;
                }
            }
        }
        if (10 * matched >= 7 * letters) {
            return true;
        }
    }
    return false;
}

// The texts a student's solution writes of its own, as the sheet names
// them in backticks.
std::vector<std::string> the_exercises_own_texts(const std::vector<std::string>& programs)
{
    std::vector<std::string> own;
    const std::string sheet = read(TEST_SOURCE_DIR "/AUFGABEN.md");
    const std::regex quoted("`([^`\\n]+)`");
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), quoted), end; it != end; ++it) {
        const std::string shown = core((*it)[1]);
        for (const std::string& program : programs) {
            if (shown.size() >= 8 && shown.find(program) == std::string::npos && shaped_like(shown, program)) {
                own.push_back(shown);
            }
        }
    }
    return own;
}

// The places that show the texts: the documents, the manual pages, the
// teacher's kit, and the students' solutions that the kit's tests check.
std::vector<std::filesystem::path> places()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    const fs::path root(TEST_SOURCE_DIR);
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().extension() == ".md") {
            found.push_back(entry.path());
        }
    }
    for (const char* folder : {"man", "unterricht", "tests/kit"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ProgramTexts, StandEverywhereAsTheProgramsHaveThemNow)
{
    // Texts of several words: kundendemo's are a name and a word or two,
    // which the documents also mention on their own.
    const std::vector<std::string> texts = {core(texts::radius_before), core(texts::height_before),
                                            core(texts::smaller), core(texts::larger), core(texts::pause_message)};
    std::vector<std::string> own = the_exercises_own_texts(texts);
    // Another program's text that the documents quote: Windows' own pause.
    own.push_back("Drücken Sie eine beliebige Taste . . .");
    std::size_t shown = 0;
    for (const auto& path : places()) {
        std::istringstream lines(read(path));
        std::size_t number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            const auto holds = [&](const std::string& text) { return line.find(text) != std::string::npos; };
            // A line that holds one text is shaped like its sibling (radius
            // and height, smaller and larger): it shows that one.
            if (std::any_of(texts.begin(), texts.end(), holds)) {
                ++shown;
                continue;
            }
            if (std::any_of(own.begin(), own.end(), holds)) {
                continue;
            }
            for (const std::string& text : texts) {
                if (shaped_like(line, text)) {
                    ADD_FAILURE() << std::filesystem::relative(path, TEST_SOURCE_DIR).string() << ":" << number
                                  << " shows a text that is no longer the program's:\n    " << line
                                  << "\n  where the program now has:\n    " << text;
                    break;
                }
            }
        }
    }
    EXPECT_GT(shown, 50U) << "the documents show hardly any of the programs' texts: are the places right?";
}

// The shape, on lines that are and are not one of the texts.
TEST(ProgramTexts, ShapedLikeATextIsMostOfItsWordsInTheirOrder)
{
    const std::string prompt = "Geben Sie den Radius fuer Zylinder Nr.";
    EXPECT_TRUE(shaped_like("Geben Sie den Radius fuer Zylinder Nr.0 ein:1", prompt));
    EXPECT_TRUE(shaped_like("  std::cout << \"\\nGeben Sie den Radius fuer Zylinder Nr.\" << nr", prompt));
    EXPECT_TRUE(shaped_like("Geben Sie bitte den Radius fuer Zylinder Nr.0 ein:", prompt));
    EXPECT_TRUE(shaped_like("Geben Sie den Halbmesser fuer Zylinder Nr.0 ein:", prompt));
    EXPECT_FALSE(shaped_like("Geben Sie den Befehl ein, dann Enter.", prompt));
    EXPECT_FALSE(shaped_like("Zylinder Nr.1 wird zerstoert, es leben noch 1", prompt));
    EXPECT_FALSE(shaped_like("fuer Radius und Hoehe, Zylinder Nr. und so weiter, dann noch mehr Worte", prompt));
    const std::string result = "Volumen kleiner Zylinder v=";
    EXPECT_TRUE(shaped_like("Volumen kleiner Zylinder ist= 3.14159", result));
    EXPECT_TRUE(shaped_like("Volumen kleinerer Zylinder v= 3.14159", result));
    EXPECT_TRUE(shaped_like("    std::cout << \"\\nVolumen kleiner Zylinder v=\" << v1;", result));
    EXPECT_FALSE(shaped_like("die Zeile „kleiner“ zeigt das Volumen des kleineren Zylinders", result));
    EXPECT_FALSE(shaped_like("Das Volumen ist `inf`, der zweite Zylinder rechnet mit 0.", result));
}

} // namespace
