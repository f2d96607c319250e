// SPDX-License-Identifier: MIT
// The counter on a file system of the tests' own (lossy_fs.py, on FUSE),
// which fails as the kernel's own file systems do not: it writes the bytes
// out only at the close and loses them there, as a network file system
// may; it fails one look at a name; it runs out of room after a byte.
#include "tests/faults/run_rule.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::ChildLaunch;
using testsupport::StreamTo;

// The Python that has the FUSE bindings: the system's own, where another
// one comes first in PATH.
std::string PythonWithFuse()
{
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        if (testsupport::CommandOutput(std::string(python) + " -c 'import fusepy; print(1)' 2>/dev/null") == "1\n") {
            return python;
        }
    }
    return "";
}

bool Mounted(const std::string& mountpoint)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        if (line.find(" " + mountpoint + " ") != std::string::npos) return true;
    }
    return false;
}

// Why the file system cannot be mounted here; empty when it can be tried.
std::string WhyNoFuse(const std::string& python)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse this user may open";
    if (python.empty()) return "no Python with fusepy (Debian's python3-fusepy)";
    if (testsupport::CommandOutput("command -v fusermount3 || command -v fusermount").empty()) {
        return "no fusermount (Debian's fuse3)";
    }
    return "";
}

// The file system mounted for one case, unmounted when it goes.
class OwnFileSystem {
public:
    OwnFileSystem(const std::string& python, const std::string& mode, const faults::StartingFile& start)
    {
        mkdir(Mountpoint.c_str(), 0777);
        ChildLaunch launch;
        launch.Argv = {python, testsupport::SourcePath("tests/faults/lossy_fs.py"), Mountpoint, mode};
        if (start.Present) {
            std::string escaped;
            for (const char c : std::string(start.Before)) {
                escaped += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            }
            launch.Argv.push_back("countl.cfg=" + escaped);
        }
        launch.Stdout = StreamTo::Null;
        launch.Stderr = StreamTo::Pipe;
        server_ = testsupport::StartChild(launch);
        for (int i = 0; i < 500 && !Mounted(Mountpoint); ++i) {
            int status = 0;
            if (testsupport::ChildEnded(server_, status)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        up_ = Mounted(Mountpoint);
    }
    ~OwnFileSystem()
    {
        if (up_) {
            static_cast<void>(testsupport::CommandOutput("fusermount3 -u " + Mountpoint + " 2>/dev/null || fusermount -u " +
                                                         Mountpoint));
        }
        const testsupport::RunResult r = testsupport::AwaitChild(server_, 10);
        static_cast<void>(r);
    }
    bool Up() const { return up_; }

    testsupport::ScratchDirectory Root;
    const std::string Mountpoint = Root / "mount";

private:
    testsupport::Child server_;
    bool up_ = false;
};

testsupport::RunResult RunIn(const std::string& directory)
{
    ChildLaunch launch = testsupport::ProgramIn({testsupport::BuiltProgram("countl")}, directory);
    launch.Stderr = StreamTo::Null;
    launch.TimeoutSeconds = 60;
    return testsupport::RunChild(launch);
}

struct Case {
    const char* Mode;
    int Status; // of the first run: 0, or the failure every starting file meets
    bool SecondRunStores; // the failure passes: a second run counts on from the old count
};

} // namespace

TEST(OwnFileSystem, LostBytesAtTheCloseAFailedLookAndAFullDiskKeepTheRule)
{
    const std::string python = PythonWithFuse();
    if (const std::string why = WhyNoFuse(python); !why.empty()) GTEST_SKIP() << why;
    const Case cases[] = {
        {"plain", 0, true},
        {"lose-at-close", 29, false}, // every write-out fails
        {"getattr-fails-once", 31, true},
        {"full-after-a-byte", -1, false}, // by the starting file: a store that grows past the room fails
    };
    for (const Case& c : cases) {
        for (const faults::StartingFile& start : faults::StartingFiles()) {
            OwnFileSystem fs(python, c.Mode, start);
            if (!fs.Up()) GTEST_SKIP() << "the FUSE file system cannot be mounted here (not permitted in a container?)";
            const testsupport::RunResult first = RunIn(fs.Mountpoint);
            const std::string label = std::string(c.Mode) + ", " + start.Name;
            EXPECT_EQ(faults::RuleBroken(start, fs.Mountpoint, first.ExitStatus, first.Stdout), "") << label;
            if (c.Status >= 0) {
                EXPECT_EQ(first.ExitStatus, c.Status) << label << ": " << first.Stdout;
            }
            if (c.SecondRunStores && first.ExitStatus != 0) {
                const testsupport::RunResult second = RunIn(fs.Mountpoint);
                EXPECT_EQ(second.ExitStatus, 0) << label << ", second run: " << second.Stdout;
            }
        }
    }
}
