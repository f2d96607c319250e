// SPDX-License-Identifier: MIT
// The count under conditions the ordinary runs never meet: a parent that
// leaves hundreds of descriptors open, so the run's own handles lie above
// 255; a file system that cannot make unnamed files; groups of runs released
// at one moment. Runs are killed at random moments, refused every byte of
// file size, or overlap; the count stays whole and equals the number of
// runs that ended 0.
#include "tests/reliability/reliability_support.h"
#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"
#include "tests/support/without_unnamed_files.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::ChildLaunch;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::StreamTo;
using testsupport::WriteFile;

constexpr int SharingViolation = 32;
constexpr int HighestInherited = 299;

// Descriptors 3 to 299 open on /dev/null, as a parent with many open
// handles leaves them.
void InheritManyHandles()
{
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1024 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 1024)) {
        limit.rlim_cur = 1024;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 3; fd <= HighestInherited; ++fd) {
        if (fd != null) dup2(null, fd);
    }
}

void WithoutUnnamedFiles()
{
    if (!testsupport::RefuseUnnamedFiles()) _exit(126);
}

// Where the runs take place, and what they inherit.
struct Setting {
    const char* Name;
    std::function<void()> InChild;
};

const Setting HighHandles{"handles above 255", InheritManyHandles};
const Setting NoUnnamedFiles{"no unnamed files", WithoutUnnamedFiles};
const Setting Ordinary{"ordinary", [] {}};

ChildLaunch RunIn(const std::string& directory, const Setting& setting)
{
    ChildLaunch launch = testsupport::ProgramIn({reliability::CounterProgram()}, directory);
    launch.Stderr = StreamTo::Null;
    launch.InChild = setting.InChild;
    launch.TimeoutSeconds = reliability::HangSeconds;
    return launch;
}

// Whether a seccomp filter can be installed in a child here.
bool FiltersWork()
{
    testsupport::ScratchDirectory dir;
    return testsupport::RunChild(RunIn(dir.Path(), NoUnnamedFiles)).ExitStatus != 126;
}

// The count when the text is exactly one count line.
bool StoredCount(const std::string& text, long& value)
{
    if (!reliability::IsStoredCount(text)) return false;
    value = std::stol(text);
    return true;
}

std::chrono::microseconds TypicalRun(const Setting& setting)
{
    testsupport::ScratchDirectory dir;
    constexpr int samples = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) testsupport::RunChild(RunIn(dir.Path(), setting));
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / samples;
}

struct KillFigures {
    int Kills = 0;
    int Empty = 0;
    int Otherwise = 0; // neither missing (where it was) nor whole
    int NextEnded = 0;
    int NamesLeft = 0; // names other than the counter's left in the directory (a killed creation's own name)
};

// Kills at random moments of a run, with the file holding a count or
// missing before each; after each kill the file is missing or whole, and
// the next run goes on from it.
KillFigures KillSeries(const Setting& setting, bool missing, int kills)
{
    const reliability::RunDirectories dirs;
    const std::string file = dirs.Run + "/countl.cfg";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, TypicalRun(setting).count());
    KillFigures f;
    for (int k = 0; k < kills; ++k) {
        if (missing) unlink(file.c_str());
        else WriteFile(file, std::to_string(k) + "\r\n");
        testsupport::Child child = testsupport::StartChild(RunIn(dirs.Run, setting));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        testsupport::KillChild(child);
        ++f.Kills;
        long found = 0;
        const bool exists = FileExists(file);
        const std::string after = exists ? ReadFile(file) : "";
        const bool whole = exists && StoredCount(after, found);
        if (exists && after.empty()) ++f.Empty;
        if (exists ? !whole : !missing) ++f.Otherwise;
        EXPECT_TRUE(exists ? whole : missing) << setting.Name << " kill " << k << " left \"" << after << "\"";
        const testsupport::RunResult next = testsupport::RunChild(RunIn(dirs.Run, setting));
        const std::string want = std::to_string((whole ? found : 0) + 1) + "\r\n";
        EXPECT_EQ(next.ExitStatus, 0) << setting.Name << " after kill " << k << ": " << next.Stdout;
        EXPECT_EQ(ReadFile(file), want) << setting.Name << " after kill " << k << " on \"" << after << "\"";
        if (next.ExitStatus == 0 && ReadFile(file) == want) ++f.NextEnded;
    }
    const std::string listing = reliability::DirectoryListing(dirs.Run);
    for (std::size_t at = 0; (at = listing.find(' ', at)) != std::string::npos; ++at) ++f.NamesLeft;
    return f;
}

void Report(const std::string& name, const KillFigures& f)
{
    std::cout << name << ": " << f.Kills << " kills: " << f.Empty << " left an empty file, " << f.Otherwise
              << " otherwise not whole; " << f.NextEnded << " next runs ended 0 with the next count; " << f.NamesLeft
              << " other names left\n";
    ::testing::Test::RecordProperty(name + "_empty", f.Empty);
}

TEST(StoreConditions, HandlesAbove255NeverEmptyTheFileOnAKill)
{
    Report("handles_above_255_existing", KillSeries(HighHandles, false, 150));
    Report("handles_above_255_missing", KillSeries(HighHandles, true, 60));
}

TEST(StoreConditions, KillsDuringCreationWithoutUnnamedFilesLeaveNoEmptyFile)
{
    if (!FiltersWork()) GTEST_SKIP() << "no seccomp filter can be installed here";
    Report("no_unnamed_files_missing", KillSeries(NoUnnamedFiles, true, 200));
}

TEST(StoreConditions, ARefusedStoreKeepsTheCountWhateverTheHandleNumbers)
{
    const bool filters = FiltersWork();
    for (const Setting* setting : {&Ordinary, &HighHandles, &NoUnnamedFiles}) {
        if (setting == &NoUnnamedFiles && !filters) continue;
        for (const bool missing : {false, true}) {
            testsupport::ScratchDirectory dir;
            if (!missing) WriteFile(dir / "countl.cfg", "41\r\n");
            ChildLaunch launch = RunIn(dir.Path(), *setting);
            launch.Limits = {{RLIMIT_FSIZE, 0}};
            launch.InChild = [setting] {
                setting->InChild();
                signal(SIGXFSZ, SIG_IGN); // the write past the limit fails instead of ending the run
            };
            const testsupport::RunResult r = testsupport::RunChild(launch);
            EXPECT_EQ(r.ExitStatus, 101) << setting->Name << (missing ? ", missing" : ", 41") << ": " << r.Stdout;
            if (missing) {
                EXPECT_FALSE(FileExists(dir / "countl.cfg")) << setting->Name;
            } else {
                EXPECT_EQ(ReadFile(dir / "countl.cfg"), "41\r\n") << setting->Name;
            }
        }
    }
}

// Runs started together, each waiting at a closed gate until all are
// started, then released at one moment.
struct GroupOutcome {
    int Ended = 0;
    int Refused = 0;
    std::vector<std::string> Unexpected;
};

GroupOutcome RunGroup(const std::string& directory, const Setting& setting, int size)
{
    int gate[2];
    if (pipe(gate) != 0) return {.Unexpected = {"no pipe"}};
    std::vector<testsupport::Child> children;
    for (int i = 0; i < size; ++i) {
        ChildLaunch launch = RunIn(directory, setting);
        launch.InChild = [&setting, gate] {
            setting.InChild();
            close(gate[1]);
            char byte;
            static_cast<void>(read(gate[0], &byte, 1)); // the end of the gate's pipe lets all go
            close(gate[0]);
        };
        children.push_back(testsupport::StartChild(launch));
    }
    close(gate[0]);
    close(gate[1]);
    GroupOutcome outcome;
    for (testsupport::Child& child : children) {
        const testsupport::RunResult r = testsupport::AwaitChild(child, reliability::HangSeconds);
        const testsupport::RunErrorReport report = testsupport::ParseRunErrorReport(r.Stdout);
        if (!r.Hung && r.ExitStatus == 0 && r.Stdout.empty()) {
            ++outcome.Ended;
        } else if (!r.Hung && r.ExitStatus == SharingViolation && report.WellFormed &&
                   report.Number == SharingViolation) {
            ++outcome.Refused;
        } else {
            outcome.Unexpected.push_back("status " + std::to_string(r.ExitStatus) + (r.Hung ? " (hung)" : "") +
                                         ": " + r.Stdout);
        }
    }
    return outcome;
}

TEST(StoreConditions, RunsReleasedTogetherStoreExactlyTheRunsThatEnded)
{
    const bool filters = FiltersWork();
    const struct {
        const Setting* Where;
        bool First; // an empty directory; else the file holds 0
        int Size;
        int Groups;
    } cases[] = {
        {&Ordinary, true, 2, 60},  {&Ordinary, true, 8, 40},        {&Ordinary, false, 8, 40},
        {&HighHandles, true, 8, 15}, {&NoUnnamedFiles, true, 8, 30}, {&NoUnnamedFiles, false, 8, 15},
    };
    for (const auto& c : cases) {
        if (c.Where == &NoUnnamedFiles && !filters) continue;
        int wrong = 0;
        int ended = 0;
        int refused = 0;
        for (int g = 0; g < c.Groups; ++g) {
            testsupport::ScratchDirectory dir;
            if (!c.First) WriteFile(dir / "countl.cfg", "0\r\n");
            const GroupOutcome outcome = RunGroup(dir.Path(), *c.Where, c.Size);
            for (const std::string& u : outcome.Unexpected) ADD_FAILURE() << c.Where->Name << ": " << u;
            long stored = -1;
            const std::string text = FileExists(dir / "countl.cfg") ? ReadFile(dir / "countl.cfg") : "";
            const bool whole = StoredCount(text, stored);
            EXPECT_TRUE(whole) << c.Where->Name << " group " << g << ": \"" << text << "\"";
            EXPECT_EQ(stored, outcome.Ended) << c.Where->Name << (c.First ? ", first runs" : ", from 0") << " group "
                                             << g << ": " << outcome.Ended << " ended 0, " << outcome.Refused
                                             << " ended 32";
            if (stored != outcome.Ended) ++wrong;
            ended += outcome.Ended;
            refused += outcome.Refused;
        }
        std::cout << c.Where->Name << (c.First ? ", first runs: " : ", from a count: ") << c.Groups << " groups of "
                  << c.Size << ": " << ended << " ended 0, " << refused << " ended 32, " << wrong
                  << " groups stored another count\n";
    }
}

} // namespace
