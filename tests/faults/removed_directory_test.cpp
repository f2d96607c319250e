// SPDX-License-Identifier: MIT
// A run in a directory removed before it starts ends 2, file not found, on
// every file system: also where a new file can still be made there unnamed
// (tmpfs) and only giving it its name fails.
#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr long TmpfsMagic = 0x01021994;

bool IsTmpfs(const char* path)
{
    struct statfs fs;
    return statfs(path, &fs) == 0 && fs.f_type == TmpfsMagic;
}

} // namespace

TEST(RemovedDirectory, EndsFileNotFoundOnEveryFileSystem)
{
    testsupport::ScratchDirectory scratch;
    std::vector<std::string> places = {scratch.Path()};
    if (IsTmpfs("/dev/shm") && access("/dev/shm", W_OK) == 0) places.push_back("/dev/shm");
    for (const std::string& place : places) {
        const std::string directory = place + "/countl-removed-" + std::to_string(getpid());
        ASSERT_EQ(mkdir(directory.c_str(), 0777), 0) << directory;
        testsupport::ChildLaunch launch = testsupport::ProgramIn({testsupport::BuiltProgram("countl")}, directory);
        launch.Stderr = testsupport::StreamTo::Null;
        launch.TimeoutSeconds = 60;
        launch.InChild = [&directory] { rmdir(directory.c_str()); };
        const testsupport::RunResult r = testsupport::RunChild(launch);
        rmdir(directory.c_str());
        EXPECT_EQ(r.ExitStatus, 2) << place << (IsTmpfs(place.c_str()) ? " (tmpfs): " : ": ") << r.Stdout;
        EXPECT_EQ(testsupport::ParseRunErrorReport(r.Stdout).Number, 2u) << place;
    }
}
