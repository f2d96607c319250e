// SPDX-License-Identifier: MIT
// --help and --version, seen from outside the real programs: the answer on
// standard output, status 0, and no file or terminal touched; any other
// arguments leave an ordinary counting run.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// The version as project() in the top CMakeLists.txt sets it.
std::string ProjectVersion()
{
    std::smatch m;
    const std::string text = ReadFile(SourcePath("CMakeLists.txt"));
    if (!std::regex_search(text, m, std::regex(R"(project\(countl VERSION ([0-9.]+))"))) return "?";
    return m[1];
}

const char* const Programs[] = {"countl", "countl-dos", "countl-dpmi"};

} // namespace

TEST(HostCommandLine, VersionPrintsTheProjectVersionAndTouchesNothing)
{
    for (const char* program : Programs) {
        ScratchDirectory dir;
        const RunResult r = RunProgram({BuiltProgram(program), "--version"}, dir.Path());
        EXPECT_EQ(r.ExitStatus, 0) << program;
        // The name and version, then the copyright and the licence lines.
        EXPECT_EQ(r.Stdout.rfind("countl " + ProjectVersion() + "\nCopyright (C) 2026 the countl developers\n"
                                 "License MIT: ", 0), 0u) << program << ":\n" << r.Stdout;
        EXPECT_NE(r.Stdout.find("\nThere is NO WARRANTY, to the extent permitted by law.\n"), std::string::npos)
            << r.Stdout;
        EXPECT_EQ(r.Stderr, "") << program;
        EXPECT_FALSE(FileExists(dir / "countl.cfg")) << program;
    }
}

TEST(HostCommandLine, HelpTellsWhatTheUserNeedsToKnow)
{
    ScratchDirectory dir;
    const RunResult r = RunProgram({BuiltProgram("countl"), "--help"}, dir.Path());
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_EQ(r.Stderr, "");
    EXPECT_FALSE(FileExists(dir / "countl.cfg"));
    EXPECT_EQ(r.Stdout.rfind("Usage: countl\n", 0), 0u) << r.Stdout;
    for (const char* needed : {"countl.cfg", "current directory", "Reloads counted: N", "/dev/tty",
                               "never standard output", "Exit status", "106", "--version", "man countl"}) {
        EXPECT_NE(r.Stdout.find(needed), std::string::npos) << "no '" << needed << "' in:\n" << r.Stdout;
    }
    // Short enough to read without a pager, and fit for an 80-column terminal.
    std::istringstream lines(r.Stdout);
    std::string line;
    std::string last;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LE(line.size(), 79u) << line;
        last = line;
    }
    EXPECT_LE(count, 24);
    // The last line says where bugs go.
    EXPECT_EQ(last.rfind("Report bugs to ", 0), 0u) << last;
}

// Where a run would be refused (no right to create the file) the answers
// still come, so they cannot have tried to.
TEST(HostCommandLine, AnswersInADirectoryTheUserCannotWrite)
{
    for (const char* option : {"--help", "--version"}) {
        ScratchDirectory dir;
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
        const RunResult r = RunProgram(Unprivileged({BuiltProgram("countl"), option}), dir.Path());
        EXPECT_EQ(r.ExitStatus, 0) << option << ": " << r.Stdout << r.Stderr;
        EXPECT_FALSE(r.Stdout.empty()) << option;
        // The same directory stops an ordinary run at the file's creation.
        const RunResult run = RunProgram(Unprivileged({BuiltProgram("countl")}), dir.Path());
        EXPECT_EQ(run.ExitStatus, 5) << run.Stdout;
    }
}

TEST(HostCommandLine, AnswersMakeNoSystemCallOnAFileOrTheTerminal)
{
    if (!FileExists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    for (const char* option : {"--help", "--version"}) {
        ScratchDirectory dir;
        const RunResult r =
            RunProgram({"/usr/bin/strace", "-f", "-qq", "-o", dir / "trace", BuiltProgram("countl"), option}, dir.Path());
        ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;
        const std::string trace = ReadFile(dir / "trace");
        EXPECT_EQ(trace.find("countl.cfg"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("/dev/tty"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("ioctl("), std::string::npos) << trace;
        // Every write goes to standard output.
        EXPECT_FALSE(std::regex_search(trace, std::regex(R"(\bwrite\((0|[2-9]|[1-9][0-9]+),)"))) << trace;
        // A static program opens nothing at all; a dynamic one (the
        // sanitizer build) has its libraries opened by the loader first.
        if (!ProgramsAreDynamic) {
            const std::regex onFiles(R"(\b(open|openat2?|creat|l?stat|newfstatat|statx|access|faccessat2?)\()"
                                     R"(|\b(mkdir|unlink|rename|chmod|truncate|link|symlink)(at)?\()");
            EXPECT_FALSE(std::regex_search(trace, onFiles)) << trace;
        }
    }
}

// Arguments are otherwise ignored: near misses and extra words count a run.
TEST(HostCommandLine, EveryOtherArgumentListCountsARun)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--help", "--version"}, {"--version", "x"}, {"-h"}, {"-V"}, {"--HELP"}, {"--helpme"}, {"--version="},
        {"help"}, {""}, {"--", "--help"}, {"a", "b", "c"},
    };
    for (const auto& arguments : cases) {
        ScratchDirectory dir;
        WriteFile(dir / "countl.cfg", "41\r\n");
        std::vector<std::string> argv{BuiltProgram("countl")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const RunResult r = RunProgram(argv, dir.Path());
        const std::string shown = arguments.empty() ? "" : arguments.front();
        EXPECT_EQ(r.ExitStatus, 0) << shown;
        EXPECT_EQ(r.Stdout, "") << shown;
        EXPECT_EQ(ReadFile(dir / "countl.cfg"), "42\r\n") << shown;
    }
}

TEST(HostCommandLine, AnswerThatCannotBeWrittenEndsWithStatusOne)
{
    for (const char* option : {"--help", "--version"}) {
        ScratchDirectory dir;
        const RunResult full = RunProgram({BuiltProgram("countl"), option}, dir.Path(), "exec >/dev/full;");
        EXPECT_EQ(full.ExitStatus, 1) << option;
        EXPECT_EQ(full.Stderr, "countl: write error: No space left on device\n") << option;
        const RunResult closed = RunProgram({BuiltProgram("countl"), option}, dir.Path(), "exec >&-;");
        EXPECT_EQ(closed.ExitStatus, 1) << option;
        EXPECT_EQ(closed.Stderr, "countl: write error: Bad file descriptor\n") << option;
        EXPECT_FALSE(FileExists(dir / "countl.cfg")) << option;
    }
}
