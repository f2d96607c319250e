// SPDX-License-Identifier: MIT
#include "tests/support/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// Gives tests a private directory, whole-file reading and writing, and child processes whose
// results come back as values. RunProgram and CommandOutput each fill a ChildLaunch and pass it to
// RunChild, the one with an argument list, the other with a line for the shell. Program and source
// paths are built on two directories fixed at compile time.
ScratchDirectory::ScratchDirectory()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/countl-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    chmod(path_.c_str(), 0777); // reachable by the unprivileged user of setpriv cases
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    // Make everything removable again (cases drop write bits on purpose).
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The rights are added before the iterator moves on, because that step opens a directory
        // to descend into it. Errors go to the ignored code, since an exception leaving a
        // destructor would end the test process.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened inserts nothing, so the result is empty, just as for an empty
    // file.
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }


RunResult RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                     const std::string& shellPrefix)
{
    ChildLaunch launch = ProgramIn(argv, directory);
    launch.ShellPrefix = shellPrefix;
    return RunChild(launch);
}

std::string BuiltProgram(const std::string& name) { return std::string(COUNTL_BUILD_DIR) + "/" + name; }

bool RunningAsRoot() { return geteuid() == 0; }

std::vector<std::string> Unprivileged(const std::vector<std::string>& argv)
{
    if (!RunningAsRoot()) return argv;
    std::vector<std::string> dropped{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // The original arguments follow setpriv's options, so setpriv runs them as its command once
    // the identity is changed.
    dropped.insert(dropped.end(), argv.begin(), argv.end());
    return dropped;
}

std::string SourcePath(const std::string& relative) { return std::string(COUNTL_SOURCE_DIR) + "/" + relative; }

std::string CommandOutput(const std::string& command)
{
    ChildLaunch launch;
    launch.Argv = {"/bin/sh", "-c", command};
    launch.Stdin = StreamTo::Inherit;
    launch.Stderr = StreamTo::Inherit;
    return RunChild(launch).Stdout;
}

int LineOf(const std::string& relativePath, const std::string& marker)
{
    std::istringstream in(ReadFile(SourcePath(relativePath)));
    std::string line;
    // Counting starts at 1, so -1 cannot be mistaken for a line; an unreadable file has no lines
    // and gives -1 too.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find(marker) != std::string::npos) return number;
    }
    return -1;
}

} // namespace testsupport
