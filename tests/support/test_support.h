// SPDX-License-Identifier: MIT
// Helpers shared by the tests: scratch directories, running programs, files.
#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);

// Runs a program with arguments in a working directory, standard input from
// /dev/null, standard output and error captured, no controlling terminal.
// `shellPrefix`, when given, is a shell fragment run before exec (limits,
// closed handles, ...): the command runs as `sh -c '<prefix> exec "$@"'`.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                     const std::string& shellPrefix = "");

// Path of a program built next to the tests (passed in by CMake).
std::string BuiltProgram(const std::string& name);
// Whether the programs under test load shared libraries at start (the
// sanitizer build): they then need free handles before the runtime runs.
#ifdef COUNTL_PROGRAMS_DYNAMIC
inline constexpr bool ProgramsAreDynamic = true;
#else
inline constexpr bool ProgramsAreDynamic = false;
#endif

// Whether the tests run as the superuser, the only user who can act as
// another one (setpriv to nobody, chown to nobody).
bool RunningAsRoot();
// An argument list run as the unprivileged user nobody when the tests run
// as root; an ordinary user running the tests is unprivileged already.
std::vector<std::string> Unprivileged(const std::vector<std::string>& argv);

// Path of a file in the source tree.
std::string SourcePath(const std::string& relative);

// Output of a shell command (standard output only); empty when it fails.
std::string CommandOutput(const std::string& command);

// The 1-based number of the first line of a source file containing marker.
int LineOf(const std::string& relativePath, const std::string& marker);

} // namespace testsupport

// Skips the test, with its reason, unless it runs as root: what it checks
// needs files or processes of another user.
#define COUNTL_SKIP_UNLESS_ROOT(why)                                                                         \
    if (!::testsupport::RunningAsRoot()) GTEST_SKIP() << "needs root: " why
