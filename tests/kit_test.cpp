// The teacher's kit as a class meets it: every solution compiles cleanly
// under C++98 and C++17 with g++ and clang++, writes exactly what the
// students' sheet says for the sheet's own commands, and ends when its
// input ends and when its output fails; the lines that the teacher's page
// says no longer compile in Übung 4 are those the compilers name; every
// message on the error page is what g++ and the shell write, in English
// and in German; and README.de.md's own program and its build of the pause
// without CMake work as written.
#include "support/harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::tool;

std::string read(const std::string& name)
{
    std::ifstream file(TEST_SOURCE_DIR "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The part of a Markdown page from the heading that starts with `heading`
// to the next heading of the same level or above.
std::string section(const std::string& page, const std::string& heading)
{
    const std::size_t start = page.find("\n" + heading);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t level = heading.find(' ');
    std::size_t end = start + 1;
    for (;;) {
        end = page.find("\n#", end + 1);
        if (end == std::string::npos || page.find(' ', end + 1) - end - 1 <= level) {
            break;
        }
    }
    return page.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The fenced blocks of `text` that open with ````kind`, in order.
std::vector<std::string> blocks(const std::string& text, const std::string& kind)
{
    std::vector<std::string> found;
    const std::string open = "```" + kind + "\n";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        found.push_back(text.substr(begin, text.find("```", begin) - begin));
    }
    return found;
}

// A solution compiled as a student compiles it, in a folder of its own that
// also holds build/bin, as the project's folder does.
struct Compiled {
    proc::TempDir dir;
    proc::Outcome outcome;
};

const std::string strict[] = {"-Wall", "-Wextra", "-pedantic", "-Werror"};

void compile(Compiled& into, const std::string& compiler, const std::string& standard, const std::string& source,
             const std::string& program)
{
    std::vector<std::string> argv = {compiler, "-std=" + standard};
    argv.insert(argv.end(), std::begin(strict), std::end(strict));
    argv.insert(argv.end(), {source, "-o", into.dir.file(program)});
    into.outcome = tool(argv);
    std::filesystem::create_directories(into.dir.file("build"));
    std::filesystem::create_symlink(proc::bin_dir, into.dir.file("build/bin"));
}

// A command of the sheet, run as a student runs it: by bash, in that folder.
proc::Outcome run_in(const proc::TempDir& dir, const std::string& command,
                     std::chrono::milliseconds timeout = std::chrono::seconds(2))
{
    proc::Command shell;
    shell.argv = {"/bin/bash", "-c", "cd \"$0\" && " + command, dir.path()};
    shell.env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
    shell.in = proc::Input::dev_null;
    shell.built_program = false;
    shell.timeout = timeout;
    shell.scale_timeout = false;
    return proc::run(shell);
}

// A text of the program's as a line shows it: without its line break in
// front and its blanks at the end.
std::string core(std::string text)
{
    text.erase(0, text.find_first_not_of('\n'));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The two volumes in zylindervolumen's result lines, as written.
std::vector<std::string> volumes_in(const std::string& out)
{
    std::vector<std::string> found;
    for (const char* label : {texts::smaller, texts::larger}) {
        const std::size_t at = out.find(core(label) + " ");
        if (at != std::string::npos) {
            const std::size_t from = at + core(label).size() + 1;
            found.push_back(out.substr(from, out.find_first_of("\n ", from) - from));
        }
    }
    return found;
}

using Solution = std::tuple<int, std::string, std::string>; // exercise, compiler, standard

class KitSolution : public ::testing::TestWithParam<Solution> {};

// Compiled as a student compiles it, it writes for each of the sheet's
// commands what the sheet says; and it ends when its input ends, and when
// answers come without end into an output that nobody reads any more (the
// solution must notice, though it ignores SIGPIPE, as the lessons do).
TEST_P(KitSolution, CompilesCleanlyAndWritesWhatTheSheetSays)
{
    const auto& [exercise, compiler, standard] = GetParam();
    REQUIRE_INSTALLED(proc::have_program(compiler), "the compiler " + compiler);
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string program = "uebung" + std::to_string(exercise);
    Compiled compiled;
    compile(compiled, compiler, standard, TEST_SOURCE_DIR "/unterricht/loesungen/" + program + ".cpp", program);
    ASSERT_THAT(compiled.outcome, Exited(0));
    ASSERT_EQ(compiled.outcome.err, "") << "a warning";

    const std::string task = section(read("AUFGABEN.md"), "## Aufgabe " + std::to_string(exercise));
    ASSERT_FALSE(task.empty()) << "no such task on the sheet";
    const auto commands = blocks(task, "sh");
    const auto outputs = blocks(task, "text");
    ASSERT_FALSE(commands.empty());
    ASSERT_EQ(commands.size(), outputs.size()) << "each command with the output it must give";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        EXPECT_NE(commands[i].find("./" + program), std::string::npos) << "the command runs another program";
        const auto outcome = run_in(compiled.dir, commands[i]);
        EXPECT_THAT(outcome, Exited(0));
        // The block's last line ends with a line break, the program's output with the message.
        EXPECT_EQ(outcome.out + "\n", outputs[i]);
    }

    const auto ended = run_in(compiled.dir, "PATH=\"$PWD/build/bin:$PATH\" ./" + program + " </dev/null");
    EXPECT_THAT(ended, Exited(0)) << "it did not end with its input";
    if (task.find("(zylindervolumen)") != std::string::npos) {
        // What a cylinder computes with where no number came: 0, from the
        // input's end at the first answer, after the first radius, or an
        // answer 0, which is no negative number.
        EXPECT_EQ(volumes_in(ended.out), (std::vector<std::string>{"0", "0"})) << "the input ended at once";
        const auto after_a_radius = run_in(compiled.dir, "printf '2\\n' | PATH=\"$PWD/build/bin:$PATH\" ./" + program);
        EXPECT_EQ(volumes_in(after_a_radius.out), (std::vector<std::string>{"0", "0"}))
            << "the input ended after the first radius";
        const auto zero =
            run_in(compiled.dir, "printf '%s\\n' 0 1 1 1 1 1 | PATH=\"$PWD/build/bin:$PATH\" ./" + program);
        EXPECT_THAT(zero.out, ::testing::HasSubstr(core(texts::smaller) + " 0\n")) << "a radius of 0";
    }
    EXPECT_THAT(
        run_in(compiled.dir, "yes -- -1 | PATH=\"$PWD/build/bin:$PATH\" ./" + program + " | head -c 100 >/dev/null"),
        Exited(0))
        << "still asking after its reader had gone";
}

std::string name_solution(const ::testing::TestParamInfo<Solution>& tested)
{
    const auto& [exercise, compiler, standard] = tested.param;
    const std::string name = std::filesystem::path(compiler).filename();
    return "Uebung" + std::to_string(exercise) + (name.find("clang") != std::string::npos ? "Clang" : "Gcc") +
           (standard == "c++98" ? "Cxx98" : "Cxx17");
}

// The numbers N of the teacher's solutions, unterricht/loesungen/uebungN.cpp.
std::set<int> solutions_there()
{
    std::set<int> found;
    const std::regex name("uebung(\\d+)\\.cpp");
    for (const auto& entry : std::filesystem::directory_iterator(TEST_SOURCE_DIR "/unterricht/loesungen")) {
        std::smatch number;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, number, name)) {
            found.insert(std::stoi(number[1]));
        }
    }
    return found;
}

// The numbers N of every heading `prefix` N on `page`.
std::set<int> numbered(const std::string& page, const std::string& prefix)
{
    std::set<int> found;
    const std::regex heading("\n" + prefix + " (\\d+)\\b");
    for (std::sregex_iterator it(page.begin(), page.end(), heading), end; it != end; ++it) {
        found.insert(std::stoi((*it)[1]));
    }
    return found;
}

INSTANTIATE_TEST_SUITE_P(Loesungen, KitSolution,
                         ::testing::Combine(::testing::ValuesIn(solutions_there()),
                                            ::testing::Values(TEST_GXX, TEST_CLANGXX),
                                            ::testing::Values("c++98", "c++17")),
                         name_solution);

// The kit, found from its files: every task of the students' sheet has its
// exercise on the teacher's page and its solution, and the other way round;
// a half-done one is named with what it lacks.
TEST(Kit, HasForEveryTaskItsExerciseAndSolutionAndTheOtherWayRound)
{
    const std::set<int> tasks = numbered(read("AUFGABEN.md"), "## Aufgabe");
    const std::set<int> exercises = numbered(read("UNTERRICHT.md"), "### Übung");
    const std::set<int> solutions = solutions_there();
    ASSERT_FALSE(tasks.empty()) << "AUFGABEN.md has no \"## Aufgabe N\" heading";
    std::set<int> all = tasks;
    all.insert(exercises.begin(), exercises.end());
    all.insert(solutions.begin(), solutions.end());
    for (const int n : all) {
        std::string lacking;
        if (tasks.count(n) == 0) {
            lacking += "\n  AUFGABEN.md has no \"## Aufgabe " + std::to_string(n) + "\"";
        }
        if (exercises.count(n) == 0) {
            lacking += "\n  UNTERRICHT.md has no \"### Übung " + std::to_string(n) + "\"";
        }
        if (solutions.count(n) == 0) {
            lacking += "\n  unterricht/loesungen/ has no uebung" + std::to_string(n) + ".cpp";
        }
        if (!std::filesystem::exists(TEST_SOURCE_DIR "/tests/kit/natuerlich/aufgabe" + std::to_string(n) + ".cpp")) {
            lacking += "\n  tests/kit/natuerlich/ has no aufgabe" + std::to_string(n) +
                       ".cpp, a natural solution that the self-check must take";
        }
        EXPECT_EQ(lacking, "") << "exercise " << n << " is half done:" << lacking;
    }
}

// The self-check, as a student runs it in the project's folder (here a
// folder of the test's own with the sheet, the check and the build's
// commands): the teacher's solution and a natural one of each task, the
// smallest change to a fresh copy, are right; a wrong one is shown the
// first line that differs, beside the one expected.
// Where the pause comes from: the project built in its folder, the package
// installed on the PC (the pause on PATH), or neither.
enum class PauseFrom { build, package, nowhere };

proc::Outcome self_check(int task, const std::string& file, PauseFrom pause = PauseFrom::build)
{
    const proc::TempDir project;
    std::filesystem::create_directories(project.file("unterricht"));
    std::filesystem::copy_file(TEST_SOURCE_DIR "/AUFGABEN.md", project.file("AUFGABEN.md"));
    std::filesystem::copy_file(TEST_SOURCE_DIR "/unterricht/pruefe", project.file("unterricht/pruefe"));
    std::string path = "PATH=/usr/bin:/bin";
    if (pause == PauseFrom::build) {
        std::filesystem::create_directories(project.file("build"));
        std::filesystem::create_symlink(proc::bin_dir, project.file("build/bin"));
    } else if (pause == PauseFrom::package) {
        path = proc::env_with_real_pause()[0];
    }
    return tool(
        {"/bin/sh", "-c", "cd \"$0\" && unterricht/pruefe \"$1\" \"$2\"", project.path(), std::to_string(task), file},
        120s, {path});
}

class SelfCheck : public ::testing::TestWithParam<int> {};

TEST_P(SelfCheck, TakesTheTeachersSolutionAndANaturalOne)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string n = std::to_string(GetParam());
    for (const std::string& file : {TEST_SOURCE_DIR "/unterricht/loesungen/uebung" + n + ".cpp",
                                    TEST_SOURCE_DIR "/tests/kit/natuerlich/aufgabe" + n + ".cpp"}) {
        SCOPED_TRACE(file);
        const proc::Outcome checked = self_check(GetParam(), file);
        EXPECT_THAT(checked, Exited(0));
        EXPECT_EQ(checked.out.substr(0, checked.out.find('\n')), "richtig") << checked.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Aufgaben, SelfCheck, ::testing::ValuesIn(solutions_there()),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return "Aufgabe" + std::to_string(tested.param);
                         });

TEST(SelfCheckOfAWrongSolution, ShowsTheFirstLineThatDiffersBesideTheOneExpected)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    // The lesson unchanged, as the answer to Aufgabe 2: "kleiner" by order.
    const proc::Outcome checked = self_check(2, TEST_SOURCE_DIR "/zylindervolumen/konstruktor2.cpp");
    EXPECT_THAT(checked, Exited(1));
    EXPECT_THAT(checked.out, ::testing::StartsWith("Noch nicht."));
    EXPECT_THAT(checked.out, ::testing::HasSubstr("    erwartet:     " + core(texts::smaller) + " 3.14159\n"));
    EXPECT_THAT(checked.out, ::testing::HasSubstr("    Ihr Programm: " + core(texts::smaller) + " 84.823\n"));
}

// In a lab the package is installed on each PC and a student need not build
// the project: the check takes the pause from PATH, and says what to do
// where there is none.
TEST(SelfCheckInALab, TakesThePauseOfTheInstalledPackage)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string solution = TEST_SOURCE_DIR "/unterricht/loesungen/uebung1.cpp";
    const proc::Outcome installed = self_check(1, solution, PauseFrom::package);
    EXPECT_THAT(installed, Exited(0));
    EXPECT_THAT(installed.out, ::testing::StartsWith("richtig\n"));
    const proc::Outcome none = self_check(1, solution, PauseFrom::nowhere);
    EXPECT_THAT(none, Exited(2));
    EXPECT_THAT(none.err, ::testing::StartsWith("Die Pause des Projekts fehlt"));
}

// A count of the tasks in the prose goes stale with the next task: the
// pages say "die Aufgaben", and the headings count.
TEST(Kit, NamesNoCountOfItsTasksInThePages)
{
    const std::regex count("\\b(zwei|drei|vier|fünf|sechs|sieben|acht|neun|zehn|\\d+) (Aufgaben|Übungen|Lösungen)",
                           std::regex::icase);
    for (const char* page : {"AUFGABEN.md", "UNTERRICHT.md", "README.de.md"}) {
        const std::string text = read(page);
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, count))
            << page << " counts the tasks (\"" << found.str() << "\"), which the next task makes wrong";
    }
}

// The numbers of every "Zeile N" in `text`.
std::set<int> lines_named(const std::string& text)
{
    std::set<int> numbers;
    const std::regex line("Zeile (\\d+)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        numbers.insert(std::stoi((*it)[1]));
    }
    return numbers;
}

// kundendemo with kundennummer moved under `access`, the line numbers kept:
// the comment above it becomes the access, and the comment above the
// constructor makes the constructor public again.
std::string with_the_number_behind(const std::string& access)
{
    std::istringstream in(read("kundendemo/main.cpp"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    lines.at(10) = access + ":";
    lines.at(11) = "    // moved";
    lines.at(14) = "    // the constructor stays public";
    lines.at(15) = "public:";
    std::string changed;
    for (const std::string& line : lines) {
        changed += line + "\n";
    }
    return changed;
}

class ExerciseFour : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(ExerciseFour, FailsToCompileInTheLinesThePageNames)
{
    const auto& [access, compiler] = GetParam();
    REQUIRE_INSTALLED(proc::have_program(compiler), "the compiler " + compiler);
    const std::string page = section(read("UNTERRICHT.md"), "### Übung 4");
    const std::regex bullet("\n- mit `" + access + ":`[^\n]*(\n  [^\n]*)*");
    std::smatch named;
    ASSERT_TRUE(std::regex_search(page, named, bullet)) << "the page names no lines for " << access;

    const proc::TempDir dir;
    dir.write("main.cpp", with_the_number_behind(access));
    const auto compiled = tool({compiler, "-std=c++98", "-fsyntax-only", dir.file("main.cpp")});
    EXPECT_THAT(compiled, proc::Exited(1));
    std::set<int> failing;
    const std::regex error("main\\.cpp:(\\d+):\\d+: error:");
    for (std::sregex_iterator it(compiled.err.begin(), compiled.err.end(), error), end; it != end; ++it) {
        failing.insert(std::stoi((*it)[1]));
    }
    EXPECT_EQ(failing, lines_named(named.str())) << compiled.err;
}

INSTANTIATE_TEST_SUITE_P(Access, ExerciseFour,
                         ::testing::Combine(::testing::Values("private", "protected"),
                                            ::testing::Values(TEST_GXX, TEST_CLANGXX)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, std::string>>& tested) {
                             const std::string name = std::filesystem::path(std::get<1>(tested.param)).filename();
                             return std::get<0>(tested.param) +
                                    (name.find("clang") != std::string::npos ? "Clang" : "Gcc");
                         });

// The sheet's Aufgabe 4 asks more than its output shows: the number out of
// reach of code outside the classes, so that only the methods reach it.
TEST(ExerciseFourSolution, KeepsTheNumberFromCodeOutsideTheClasses)
{
    std::string source = read("unterricht/loesungen/uebung4.cpp");
    source += "\nint from_outside(Kunde& k) { return k.kundennummer; }\n";
    const proc::TempDir dir;
    dir.write("uebung4.cpp", source);
    const auto compiled = tool({TEST_GXX, "-std=c++98", "-fsyntax-only", dir.file("uebung4.cpp")});
    EXPECT_THAT(compiled, proc::Exited(1)) << "code outside the classes reads the number";
    EXPECT_THAT(compiled.err, ::testing::HasSubstr("within this context")) << compiled.err;
}

// The class archive, made and unpacked as the teacher's page says, holds
// the project in one folder, the one that README.de.md tells the class to
// change into, and nothing beside it.
TEST(TeacherPage, ArchiveUnpacksIntoTheFolderTheReadmeNames)
{
    REQUIRE_INSTALLED(proc::have_program("/usr/bin/git"), "git");
    if (!std::filesystem::exists(TEST_SOURCE_DIR "/.git")) {
        GTEST_SKIP() << "the sources are no git checkout, so there is no archive to make";
    }
    const std::string page = read("UNTERRICHT.md");
    std::smatch make;
    std::smatch unpack;
    ASSERT_TRUE(std::regex_search(page, make, std::regex("`(git archive [^`]*)`"))) << "no git archive on the page";
    ASSERT_TRUE(std::regex_search(page, unpack, std::regex("`(tar xzf [^`]*)`"))) << "no tar xzf on the page";
    const proc::TempDir kurs;
    const proc::TempDir home;
    const auto in_kurs = [&](const std::string& command) {
        return std::regex_replace(command, std::regex("/kurs/"), kurs.path() + "/");
    };
    ASSERT_THAT(tool({"/bin/sh", "-c", "cd \"$0\" && " + in_kurs(make[1]), TEST_SOURCE_DIR}), Exited(0));
    ASSERT_THAT(tool({"/bin/sh", "-c", "cd \"$0\" && " + in_kurs(unpack[1]), home.path()}), Exited(0));
    std::vector<std::string> unpacked;
    for (const auto& entry : std::filesystem::directory_iterator(home.path())) {
        unpacked.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(unpacked, std::vector<std::string>{"konsolendemos"}) << "the archive did not unpack into one folder";
    EXPECT_TRUE(std::filesystem::exists(home.file("konsolendemos/README.de.md")));
    EXPECT_THAT(read("README.de.md"), ::testing::HasSubstr("`cd konsolendemos`"));
}

// What the teacher's page says a read that fails leaves in the variable:
// 0 after letters, the old value at the end of the input, the largest
// double for a number beyond its range; in every standard a class uses.
TEST(TeacherPage, SaysWhatAFailedReadLeavesInTheVariable)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    const std::string said = read("UNTERRICHT.md");
    EXPECT_THAT(said, ::testing::HasSubstr("Bei Buchstaben (oder einem Komma am Anfang) schreibt es selbst eine 0"));
    EXPECT_THAT(said, ::testing::HasSubstr("am Ende der Eingabe (Strg-D) lässt es die Variable, wie sie"));
    EXPECT_THAT(said, ::testing::HasSubstr("(`1e400`) setzt den größten"));
    const proc::TempDir dir;
    dir.write("lies.cpp", "#include <iostream>\nint main()\n{\n    double wert = -2;\n    std::cin >> wert;\n"
                          "    std::cout << wert;\n    return 0;\n}\n");
    for (const char* standard : {"c++98", "c++17"}) {
        SCOPED_TRACE(standard);
        ASSERT_THAT(tool({TEST_GXX, std::string("-std=") + standard, dir.file("lies.cpp"), "-o", dir.file("lies")}),
                    Exited(0));
        for (const auto& [input, left] : {std::pair<const char*, const char*>{"abc\n", "0"},
                                          {",5\n", "0"},
                                          {"", "-2"},
                                          {"1e400\n", "1.79769e+308"}}) {
            EXPECT_EQ(tool({dir.file("lies")}, 10s, {}, input).out, left) << "after \"" << input << "\"";
        }
    }
}

// The teacher's page on `2,5` in exercise 6: the radius is 2, and the
// solution complains at the height, which reads the `,5`.
TEST(TeacherPage, SaysWhereExerciseSixComplainsAboutAComma)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string said = section(read("UNTERRICHT.md"), "### Übung 6");
    EXPECT_THAT(said, ::testing::HasSubstr("Wer `2,5` eintippt, bekommt mit dieser Lösung\nden Radius 2"));
    EXPECT_THAT(said,
                ::testing::HasSubstr("Die Lösung schreibt „Bitte eine Zahl.“ erst nach der Frage nach\nder Höhe"));
    Compiled compiled;
    compile(compiled, TEST_GXX, "c++98", TEST_SOURCE_DIR "/unterricht/loesungen/uebung6.cpp", "uebung6");
    ASSERT_THAT(compiled.outcome, Exited(0));
    const auto ran = run_in(compiled.dir, "printf '%s\\n' 2,5 3 1 1 | PATH=\"$PWD/build/bin:$PATH\" ./uebung6");
    const std::string height = std::string(texts::height_before) + "0" + texts::height_after;
    EXPECT_THAT(ran.out, ::testing::HasSubstr(height + "\nBitte eine Zahl." + height));
    // 2 * 2 * pi * 3: the radius 2 and the height that came after the complaint.
    EXPECT_EQ(volumes_in(ran.out), (std::vector<std::string>{"37.6991", "3.14159"}));
}

// Every solution keeps the lesson's line that no exercise is about, with a
// mark right above it.
TEST(Kit, MarksInEverySolutionTheLineNoExerciseIsAbout)
{
    for (const int n : solutions_there()) {
        const std::string file = "unterricht/loesungen/uebung" + std::to_string(n) + ".cpp";
        SCOPED_TRACE(file);
        const std::string solution = read(file);
        const std::size_t line = solution.find("    std::signal(SIGPIPE, SIG_IGN);\n");
        ASSERT_NE(line, std::string::npos);
        const std::size_t mark = solution.rfind("// Nicht Teil der Uebung", line);
        ASSERT_NE(mark, std::string::npos) << "the SIGPIPE line is not marked";
        EXPECT_EQ(std::count(solution.begin() + static_cast<std::ptrdiff_t>(mark),
                             solution.begin() + static_cast<std::ptrdiff_t>(line), '\n'),
                  3)
            << "the mark is not right above the line";
    }
}

// The error page's wait for Enter, after a number was read as the lessons
// read it: it waits, and Enter ends it.
TEST(ErrorPage, ItsWaitForEnterWaitsAfterANumberWasRead)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    const auto waits = blocks(section(read("FEHLERMELDUNGEN.md"), "## `conio.h: No such file or directory`"), "cpp");
    ASSERT_EQ(waits.size(), 1U);
    const proc::TempDir dir;
    dir.write("warte.cpp", "#include <iostream>\n#include <limits>\nint main()\n{\n    int zahl = 0;\n"
                           "    std::cin >> zahl;\n" +
                               waits[0] + "    return 0;\n}\n");
    ASSERT_THAT(tool({TEST_GXX, "-std=c++98", "-Wall", "-Wextra", dir.file("warte.cpp"), "-o", dir.file("warte")}),
                Exited(0));
    proc::TerminalOptions options;
    options.built_program = false;
    proc::Terminal terminal({dir.file("warte")}, {}, options);
    terminal.type("5\r");
    ASSERT_TRUE(terminal.expect("5\r\n"));
    ASSERT_TRUE(terminal.stays_quiet(300ms));
    ASSERT_TRUE(terminal.running()) << "it did not wait for Enter after the number";
    terminal.type("\r");
    EXPECT_TRUE(terminal.exits(0));
}

// A message of the error page, and a program that brings it about: the
// lesson's file with one text replaced, or a file of its own.
struct Message {
    const char* name;
    std::string heading; // as the page's heading quotes it
    std::string lesson;  // the file changed, or "" for `source`
    std::string from;
    std::string to;
    std::string source;
    bool compiled; // a message of the compiler's, or else of the shell when the program runs
    // Added to the end of the changed lesson. Its initializer keeps g++'s
    // -Wextra quiet about the rows that leave it out.
    std::string appended = {}; // NOLINT(readability-redundant-member-init)
    friend void PrintTo(const Message& tested, std::ostream* os) { *os << tested.name; }
};

class ErrorPage : public ::testing::TestWithParam<Message> {};

TEST_P(ErrorPage, QuotesWhatGccAndTheShellWrite)
{
    const Message& message = GetParam();
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    const std::string page = read("FEHLERMELDUNGEN.md");
    const std::string part = section(page, "## " + message.heading);
    ASSERT_FALSE(part.empty()) << "the page has no heading " << message.heading;
    const std::string english =
        message.heading.substr(message.heading.find_first_not_of('`'),
                               message.heading.find_last_not_of('`') - message.heading.find_first_not_of('`') + 1);
    std::string source = message.source;
    if (!message.lesson.empty()) {
        source = read(message.lesson);
        const std::size_t at = source.find(message.from);
        ASSERT_NE(at, std::string::npos) << message.from;
        source.replace(at, message.from.size(), message.to);
        source += message.appended;
    }
    const proc::TempDir dir;
    dir.write("uebung.cpp", source);
    const auto compiled = tool({TEST_GXX, dir.file("uebung.cpp"), "-o", dir.file("uebung")});
    if (!message.compiled) {
        ASSERT_THAT(compiled, Exited(0));
        proc::Command ran;
        ran.argv = {dir.file("uebung")};
        ran.env = {"PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8"};
        ran.in = proc::Input::dev_null;
        ran.built_program = false;
        EXPECT_THAT(proc::run(ran).err, ::testing::HasSubstr(english)) << "the shell says it in English, always";
        return;
    }
    EXPECT_THAT(compiled, ::testing::Not(Exited(0)));
    EXPECT_THAT(compiled.err, ::testing::HasSubstr(english));
    // Each line that comes with it: `text`, or ``text`` where it holds a backtick.
    const std::regex also("Dazu: (``(.+?)``|`([^`]*)`)");
    for (std::sregex_iterator it(part.begin(), part.end(), also), end; it != end; ++it) {
        EXPECT_THAT(compiled.err, ::testing::HasSubstr((*it)[2].matched ? (*it)[2].str() : (*it)[3].str()));
    }

    // In German, with the compiler's translations installed.
    std::smatch german;
    if (!std::regex_search(part, german, std::regex("Auf Deutsch: `([^`]*)`"))) {
        return;
    }
    const auto version = tool({TEST_GXX, "-dumpversion"});
    const std::string major = version.out.substr(0, version.out.find_first_of(".\n"));
    REQUIRE_INSTALLED(std::filesystem::exists("/usr/share/locale/de/LC_MESSAGES/gcc-" + major + ".mo"),
                      "g++'s German messages (package gcc-" + major + "-locales)");
    REQUIRE_INSTALLED(proc::have_locale("de_DE.UTF-8"), "the locale de_DE.UTF-8");
    EXPECT_THAT(page, ::testing::HasSubstr("gcc-" + major + "-locales")) << "the page names another package";
    const auto in_german =
        tool({TEST_GXX, dir.file("uebung.cpp"), "-o", dir.file("uebung")}, 120s, {"LC_ALL=", "LANG=de_DE.UTF-8"});
    EXPECT_THAT(in_german.err, ::testing::HasSubstr(german[1].str()));
}

// A table: one message a line.
// clang-format off
const Message messages[] = {
    {"MissingSemicolon", "`expected ‘;’ after class definition`", "zylindervolumen/konstruktor2.cpp", "};\n\n// Die Definition", "}\n\n// Die Definition", "", true},
    {"StaticNotDefined", "``undefined reference to `Zylinder::nr'``", "zylindervolumen/konstruktor2.cpp", "int Zylinder::nr = 0;", "", "", true},
    {"VoidMain", "`‘::main’ must return ‘int’`", "", "", "", "void main()\n{\n}\n", true},
    {"CoutWithoutStd", "`‘cout’ was not declared in this scope; did you mean ‘std::cout’?`", "", "", "", "#include <iostream>\nint main()\n{\n    cout << 1;\n    return 0;\n}\n", true},
    {"Conio", "`conio.h: No such file or directory`", "", "", "", "#include <conio.h>\nint main()\n{\n    return 0;\n}\n", true},
    {"SemicolonMissingInAStatement", "`expected ‘;’ before ‘std’`", "zylindervolumen/konstruktor2.cpp", "std::cin >> radius;", "std::cin >> radius", "", true},
    {"ClassNameInSmallLetters", "`‘zylinder’ was not declared in this scope; did you mean ‘Zylinder’?`", "zylindervolumen/konstruktor2.cpp", "    Zylinder z2;", "    zylinder z2;", "", true},
    {"MethodOutsideWithoutTheClassName", "`‘radius’ was not declared in this scope`", "zylindervolumen/konstruktor2.cpp", "    double berechneVolumen()\n    {\n        const double pi = 3.141592653589793;\n        return radius * pi * radius * hoehe;\n    }", "    double berechneVolumen();", "", true, "\ndouble berechneVolumen()\n{\n    const double pi = 3.141592653589793;\n    return radius * pi * radius * hoehe;\n}\n"},
    {"IostreamWithH", "`iostream.h: No such file or directory`", "zylindervolumen/konstruktor2.cpp", "#include <iostream> // std::cin und std::cout", "#include <iostream.h>", "", true},
    {"ProtectedNumberFromMain", "`‘int Kunde::kundennummer’ is protected within this context`", "kundendemo/main.cpp", "    int kundennummer;", "protected:\n    int kundennummer;\n\npublic:", "", true},
    {"NoMemberOfTheBaseClass", "`‘class Kunde’ has no member named ‘zeigeMitText’`", "kundendemo/main.cpp", "    ke.zeigeKundennummer();", "    ke.zeigeKundennummer();\n    k.zeigeMitText();", "", true},
    {"ObjectWithEmptyParentheses", "`request for member ‘berechneVolumen’ in ‘z1’, which is of non-class type ‘Zylinder()’`", "zylindervolumen/konstruktor2.cpp", "    Zylinder z1;", "    Zylinder z1();", "", true},
    {"StaticInitialisedInTheClass", "`ISO C++ forbids in-class initialization of non-const static member ‘Zylinder::nr’`", "zylindervolumen/konstruktor2.cpp", "    static int nr; //", "    static int nr = 0; //", "", true},
    {"StaticAtTheDefinition", "`‘static’ may not be used when defining (as opposed to declaring) a static data member`", "zylindervolumen/konstruktor2.cpp", "int Zylinder::nr = 0;", "static int Zylinder::nr = 0;", "", true},
    {"ReturnTypeOfAConstructor", "`return type specification for constructor invalid`", "zylindervolumen/konstruktor2.cpp", "    Zylinder() : radius(0), hoehe(0)", "    void Zylinder() : radius(0), hoehe(0)", "", true},
    {"DestructorWithAParameter", "`destructors may not have parameters`", "zylindervolumen/konstruktor2.cpp", "    double berechneVolumen()", "    ~Zylinder(int)\n    {\n    }\n\n    double berechneVolumen()", "", true},
    {"NoDefaultConstructor", "`no matching function for call to ‘Kunde::Kunde()’`", "kundendemo/main.cpp", "    Kunde k(4711);", "    Kunde k;", "", true},
    {"BaseInitialiserForgotten", "`no matching function for call to ‘Kunde::Kunde()’`", "kundendemo/main.cpp", "    explicit KundeErweitert(int nummer) : Kunde(nummer)", "    explicit KundeErweitert(int nummer)", "", true},
    {"Cls", "`sh: 1: cls: not found`", "", "", "", "#include <cstdlib>\nint main()\n{\n    return std::system(\"cls\") == 0 ? 1 : 0;\n}\n", false},
    {"Pause", "`sh: 1: pause: not found`", "", "", "", "#include <cstdlib>\nint main()\n{\n    return std::system(\"pause\") == 0 ? 1 : 0;\n}\n", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Messages, ErrorPage, ::testing::ValuesIn(messages),
                         [](const ::testing::TestParamInfo<Message>& tested) {
                             return std::string(tested.param.name);
                         });

// A class's members as a UML class diagram names them: "- radius: double",
// "+ Kunde(nummer: int)", "+ berechneVolumen(): double"; a static one
// marked "static ". Read from the class in the lesson's source.
struct Members {
    std::set<std::string> attributes;
    std::set<std::string> methods;
    bool operator==(const Members& other) const { return attributes == other.attributes && methods == other.methods; }
    friend void PrintTo(const Members& members, std::ostream* os)
    {
        *os << "attributes:";
        for (const auto& a : members.attributes) {
            *os << " [" << a << "]";
        }
        *os << " methods:";
        for (const auto& m : members.methods) {
            *os << " [" << m << "]";
        }
    }
};

Members members_in_the_code(const std::string& file, const std::string& name)
{
    std::istringstream lines(read(file));
    Members found;
    bool inside = false;
    char visibility = '-';
    const std::regex attribute(R"(^\s*(static\s+)?(\w+)\s+(\w+);.*)");
    const std::regex method(R"(^\s*(explicit\s+)?(?:(\w+)\s+)?(~?\w+)\(([^)]*)\)\s*(:.*)?$)");
    const std::regex parameter(R"(^\s*(\w+)\s+(\w+)\s*$)");
    for (std::string line; std::getline(lines, line);) {
        if (!inside) {
            inside = std::regex_match(line, std::regex("class " + name + "( .*)?"));
            continue;
        }
        if (line == "};") {
            break;
        }
        std::smatch part;
        if (line.find("public:") != std::string::npos) {
            visibility = '+';
        } else if (line.find("protected:") != std::string::npos) {
            visibility = '#';
        } else if (line.find("private:") != std::string::npos) {
            visibility = '-';
        } else if (std::regex_match(line, part, attribute) && part[2] != "return") {
            found.attributes.insert(std::string(part[1].matched ? "static " : "") + visibility + " " + part[3].str() +
                                    ": " + part[2].str());
        } else if (std::regex_match(line, part, method)) {
            std::string shown = std::string(1, visibility) + " " + part[3].str() + "(";
            std::smatch typed;
            const std::string given = part[4];
            if (std::regex_match(given, typed, parameter)) {
                shown += typed[2].str() + ": " + typed[1].str();
            }
            shown += ")";
            if (part[2].matched && part[2] != "void") {
                shown += ": " + part[2].str();
            }
            found.methods.insert(shown);
        }
    }
    return found;
}

// The members as a class diagram's text source shows them: the class's
// box, its compartments of attributes and of methods, each member on a
// line, a static one underlined.
Members members_in_the_diagram(const std::string& file, const std::string& name)
{
    const std::string source = read(file);
    const std::size_t at = source.find("<b>" + name + "</b>");
    Members found;
    if (at == std::string::npos) {
        return found;
    }
    const std::size_t end = source.find("</table>", at);
    const std::string box = source.substr(at, end - at);
    const std::regex cell("<td[^>]*>(.*?)</td>");
    int compartment = 0;
    for (std::sregex_iterator it(box.begin(), box.end(), cell), stop; it != stop; ++it) {
        ++compartment;
        const std::string text = (*it)[1];
        std::size_t from = 0;
        while (from <= text.size()) {
            const std::size_t to = std::min(text.find("<br/>", from), text.size());
            std::string member = text.substr(from, to - from);
            const bool underlined = member.find("<u>") != std::string::npos;
            member = std::regex_replace(member, std::regex("<[^>]*>"), "");
            member.erase(0, member.find_first_not_of(' '));
            if (!member.empty()) {
                (compartment == 1 ? found.attributes : found.methods).insert((underlined ? "static " : "") + member);
            }
            from = to + 5;
        }
    }
    return found;
}

// Each class diagram shows its classes' attributes and methods as the code
// has them, with their visibility; dot draws it; and the picture that the
// pages show is the one dot draws from it now.
struct Diagram {
    const char* name;
    std::string lesson;
    std::vector<std::string> classes;
    friend void PrintTo(const Diagram& tested, std::ostream* os) { *os << tested.name; }
};

class ClassDiagram : public ::testing::TestWithParam<Diagram> {};

TEST_P(ClassDiagram, ShowsTheClassesAsTheCodeHasThem)
{
    const std::string source = "unterricht/uml/" + std::string(GetParam().name) + ".dot";
    for (const std::string& name : GetParam().classes) {
        SCOPED_TRACE(name);
        const Members in_the_code = members_in_the_code(GetParam().lesson, name);
        EXPECT_FALSE(in_the_code.methods.empty()) << "the class was not found in " << GetParam().lesson;
        EXPECT_EQ(members_in_the_diagram(source, name), in_the_code);
    }
}

// The texts of an SVG picture, in order: what it shows, whatever the layout.
std::vector<std::string> svg_texts(const std::string& svg)
{
    std::vector<std::string> texts;
    const std::regex text("<text[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
        texts.push_back((*it)[1]);
    }
    return texts;
}

TEST_P(ClassDiagram, IsDrawnByDotAsThePagesShowIt)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_DOT), "Graphviz's dot (package graphviz)");
    const std::string source = TEST_SOURCE_DIR "/unterricht/uml/" + std::string(GetParam().name);
    const proc::Outcome drawn = tool({TEST_DOT, "-Tsvg", source + ".dot"});
    ASSERT_THAT(drawn, Exited(0));
    EXPECT_EQ(drawn.err, "") << "dot had something to say";
    const auto shown = svg_texts(read("unterricht/uml/" + std::string(GetParam().name) + ".svg"));
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(svg_texts(drawn.out), shown) << "the picture is not the source's: cmake --build build --target uml";
    const std::string picture = std::string("(unterricht/uml/") + GetParam().name + ".svg)";
    for (const char* page : {"AUFGABEN.md", "UNTERRICHT.md"}) {
        EXPECT_NE(read(page).find(picture), std::string::npos) << page << " does not show " << picture;
    }
}

INSTANTIATE_TEST_SUITE_P(Lessons, ClassDiagram,
                         ::testing::Values(Diagram{"zylinder", "zylindervolumen/konstruktor2.cpp", {"Zylinder"}},
                                           Diagram{"kunde", "kundendemo/main.cpp", {"Kunde", "KundeErweitert"}}),
                         proc::ByName());

// The students' sheet to print: the build's target makes it, with every
// task, and the pictures beside it.
TEST(PrintableSheet, IsMadeWithEveryTaskAndItsPictures)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_PANDOC), "pandoc");
    const proc::Outcome made = tool({TEST_CMAKE, "--build", TEST_BINARY_DIR, "--target", "aufgaben_html"}, 300s);
    ASSERT_THAT(made, Exited(0)) << made.out;
    const std::string sheet = [] {
        std::ifstream file(TEST_BINARY_DIR "/AUFGABEN.html", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    for (const int task : numbered(read("AUFGABEN.md"), "## Aufgabe")) {
        EXPECT_TRUE(std::regex_search(sheet, std::regex("<h2[^>]*>Aufgabe " + std::to_string(task) + "\\s")))
            << "the printable sheet has no Aufgabe " << task;
    }
    const std::regex image("<img src=\"([^\"]+)\"");
    std::size_t images = 0;
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), image), end; it != end; ++it) {
        ++images;
        EXPECT_TRUE(std::filesystem::exists(TEST_BINARY_DIR "/" + (*it)[1].str())) << (*it)[1];
    }
    EXPECT_GT(images, 0U);
    EXPECT_NE(sheet.find("@media print"), std::string::npos) << "the sheet has no style for print";
}

// The glossary's words of g++ are those of the messages that the error
// page quotes (and the tests bring about): English and German. The sheet
// and the error page link to it.
TEST(Glossary, HasTheCompilersWordsAsItsMessagesHaveThem)
{
    const std::string glossary = read("GLOSSAR.md");
    const std::string page = read("FEHLERMELDUNGEN.md");
    std::size_t words = 0;
    const std::regex row("\\n\\| ([^|]+) \\| ([^|]+) \\| ([^|]*) \\| ([^|]*) \\| ([^|\\n]+) \\|");
    for (std::sregex_iterator it(glossary.begin(), glossary.end(), row), end; it != end; ++it) {
        for (const std::size_t column : {3U, 4U}) {
            std::istringstream cell((*it)[column].str());
            for (std::string word; std::getline(cell, word, ',');) {
                word.erase(0, word.find_first_not_of(' '));
                word.erase(word.find_last_not_of(' ') + 1);
                if (word.empty() || word.find("`g++`") != std::string::npos) {
                    continue;
                }
                ++words;
                EXPECT_NE(page.find(word), std::string::npos) << (*it)[1] << ": g++ does not say \"" << word << "\"";
            }
        }
    }
    EXPECT_GT(words, 15U) << "the glossary's table was not read";
    EXPECT_NE(read("AUFGABEN.md").find("(GLOSSAR.md)"), std::string::npos) << "the sheet does not link the glossary";
    EXPECT_NE(page.find("(GLOSSAR.md)"), std::string::npos) << "the error page does not link the glossary";
}

// README.de.md's own program, written and compiled as it says, waits at its
// pause with the project's PAUSE on the PATH.
TEST(GermanReadme, OwnProgramCompilesAndPauses)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    if (proc::emulated()) {
        GTEST_SKIP() << proc::emulated_skip_reason;
    }
    const std::string part = section(read("README.de.md"), "## Ein eigenes Programm");
    const auto program = blocks(part, "cpp");
    ASSERT_EQ(program.size(), 1U);
    const auto commands = blocks(part, "sh");
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], "g++ meinprogramm.cpp -o meinprogramm\n");
    const proc::TempDir dir;
    dir.write("meinprogramm.cpp", program[0]);
    ASSERT_THAT(tool({"/bin/sh", "-c", "cd \"$0\" && " + commands[0], dir.path()}), Exited(0));

    proc::TerminalOptions options;
    options.built_program = false;
    proc::Terminal terminal({dir.file("meinprogramm")}, proc::env_with_real_pause(), options);
    ASSERT_TRUE(terminal.expect("Hallo, Welt!\r\n" + expected::pause_message));
    ASSERT_TRUE(terminal.expect_key_by_key_input()) << "it did not pause";
    terminal.type("x");
    EXPECT_TRUE(terminal.exits(0));
}

// Its build of the pause without CMake, line by line as it stands, gives a
// PAUSE and a pause in ~/bin.
TEST(GermanReadme, BuildsThePauseWithoutCMake)
{
    REQUIRE_INSTALLED(proc::have_program(TEST_GXX), "the compiler g++");
    if (proc::emulated()) {
        GTEST_SKIP() << "the pause is built for this machine, not for the emulated one";
    }
    const auto commands = blocks(section(read("README.de.md"), "### Die Pause ohne CMake"), "sh");
    ASSERT_EQ(commands.size(), 1U);
    const proc::TempDir home;
    const auto built =
        tool({"/bin/sh", "-ec", "cd \"$0\"\n" + commands[0], TEST_SOURCE_DIR}, 300s, {"HOME=" + home.path()});
    ASSERT_THAT(built, Exited(0)) << built.err;
    for (const char* name : {"/bin/PAUSE", "/bin/pause"}) {
        proc::Command pause;
        pause.argv = {home.path() + name};
        pause.in = proc::Input::dev_null;
        pause.built_program = false;
        const auto outcome = proc::run(pause);
        EXPECT_THAT(outcome, Exited(0)) << name;
        EXPECT_EQ(outcome.out, expected::pause_message) << name;
    }
}

} // namespace
