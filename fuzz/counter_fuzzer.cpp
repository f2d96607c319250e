// SPDX-License-Identifier: MIT
// The whole counter on arbitrary counter-file contents. Each input becomes
// "countl.cfg" in a scratch directory and the counter program runs there.
// It must either end with status 0, nothing on standard output, and the
// file holding exactly the next count and CR LF, or stop with 106 and a
// run-time error report, leaving the file byte for byte as it was. Nothing
// may appear on standard error (the program is built with the sanitizers
// here, which report there).
//
// COUNTL_FUZZ_PROGRAM names another counter program to run.
#include "fuzz/printable.h"
#include "fuzz/number_oracle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Scratch {
    std::string Root;
    std::string RunDirectory;
    std::string CounterFile;
    std::string Out;
    std::string Err;
    std::string Program;
};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Made once and kept to the end of the process (removed by an exit handler).
const Scratch& TheScratch()
{
    static const Scratch* scratch = [] {
        Scratch* made = new Scratch;
        Scratch& s = *made;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/countl-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
        s.Root = pattern;
        s.RunDirectory = s.Root + "/run";
        if (mkdir(s.RunDirectory.c_str(), 0777) != 0) Fail("mkdir failed");
        s.CounterFile = s.RunDirectory + "/countl.cfg";
        s.Out = s.Root + "/stdout";
        s.Err = s.Root + "/stderr";
        const char* program = std::getenv("COUNTL_FUZZ_PROGRAM");
        s.Program = program != nullptr && *program != '\0' ? program : COUNTL_PROGRAM;
        std::atexit([] {
            const Scratch& t = TheScratch();
            for (const std::string& f : {t.CounterFile, t.Out, t.Err}) unlink(f.c_str());
            rmdir(t.RunDirectory.c_str());
            rmdir(t.Root.c_str());
        });
        return made;
    }();
    return *scratch;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, std::string_view contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) Fail("cannot write " + path);
}

// Runs the program in the run directory with no terminal, standard input
// from /dev/null and the two outputs into files; answers the exit status,
// or 128 + the signal.
int RunCounter(const Scratch& s)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, s.Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addopen(&actions, 2, s.Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_addchdir_np(&actions, s.RunDirectory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(s.Program.c_str()), nullptr};
    pid_t pid = 0;
    const int error = posix_spawn(&pid, s.Program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) Fail("cannot start " + s.Program);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Fail("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Scratch& s = TheScratch();
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    WriteWhole(s.CounterFile, contents);

    const int status = RunCounter(s);
    const std::string after = ReadWhole(s.CounterFile);
    const std::string out = ReadWhole(s.Out);
    const std::string err = ReadWhole(s.Err);

    const oracle::ReadStatement read = oracle::ReadNumberLine(contents);
    std::string problem;
    if (!err.empty()) problem = "standard error: " + err;
    if (read.Status == 0) {
        const std::int64_t stored = read.Value < 0 || read.Value > 2000000000 ? 0 : read.Value;
        const std::string want = std::to_string(stored + 1) + "\r\n";
        if (status != 0) problem += "exit status " + std::to_string(status) + ", expected 0; ";
        if (after != want) problem += "file \"" + Printable(after) + "\", expected \"" + Printable(want) + "\"; ";
        if (!out.empty()) problem += "standard output \"" + Printable(out) + "\", expected nothing; ";
    } else {
        if (status != 106) problem += "exit status " + std::to_string(status) + ", expected 106; ";
        if (after != contents) problem += "file changed to \"" + Printable(after) + "\"; ";
        if (out.rfind("Runtime error 106 ", 0) != 0) problem += "report \"" + Printable(out) + "\"; ";
    }
    if (!problem.empty()) Fail("counter file \"" + Printable(contents) + "\": " + problem);
    return 0;
}
