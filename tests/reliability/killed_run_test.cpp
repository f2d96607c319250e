// SPDX-License-Identifier: MIT
// Runs killed with SIGKILL at random moments. A run never empties the file:
// the new count is written over the old one in place and the rest is cut
// off only at the close, and a file the run creates gets its name only with
// its first bytes. So whatever moment the kill comes at, the file is as it
// was, or missing as it was, or begins with a whole count line; the next
// run then goes on from that count. The figures tell how often each
// happened.
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

struct KillFigures {
    int Kills = 0;
    int FinishedFirst = 0; // the run had ended before the signal came
    int Unchanged = 0;     // the file as before the run
    int Updated = 0;       // holds exactly a count other than before
    int Spliced = 0;       // a whole count line, then what is left of the old bytes
    int StillMissing = 0;
    int Empty = 0;
    int Other = 0;       // anything else
    int NextEnded = 0;   // next runs that ended 0 with the next count
};

// The count on the file's first line when that line is a whole count: the
// digits as the counter writes them, and CR LF.
bool FirstLineCount(const std::string& text, long& value)
{
    const std::size_t end = text.find("\r\n");
    if (end == std::string::npos) return false;
    if (!reliability::IsStoredCount(text.substr(0, end + 2))) return false;
    value = std::stol(text.substr(0, end));
    return true;
}

// What the file holds before each kill.
enum class Start { Count, Missing, OutOfRange };

void KillSeries(const std::string& name, int kills, Start start, std::mt19937& random,
                std::chrono::microseconds typical, KillFigures& f)
{
    const reliability::RunDirectories dirs;
    const std::string& run = dirs.Run;
    const std::string& output = dirs.Output;
    const std::string file = run + "/countl.cfg";
    const std::string program = reliability::CounterProgram();
    std::uniform_int_distribution<long> delay(0, typical.count());
    long count = 0;

    for (int k = 0; k < kills; ++k) {
        switch (start) {
        case Start::Missing: unlink(file.c_str()); break;
        case Start::Count: WriteFile(file, std::to_string(count) + "\r\n"); break;
        case Start::OutOfRange: WriteFile(file, "2000000001\r\n"); break;
        }
        const bool missing = start == Start::Missing;
        const std::string before = missing ? "" : ReadFile(file);
        const pid_t pid = reliability::StartRun(program, run, output, "killed");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        bool hung = false;
        const int status = reliability::AwaitRun(pid, hung);
        ASSERT_FALSE(hung) << name << " kill " << k;
        ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << name << " kill " << k << ": status " << status;
        ++f.Kills;
        if (status == 0) ++f.FinishedFirst;

        const bool exists = FileExists(file);
        const std::string after = exists ? ReadFile(file) : "";
        long found = 0;
        const bool counted = exists && FirstLineCount(after, found);
        if (!exists) {
            ++f.StillMissing;
        } else if (after.empty()) {
            ++f.Empty;
        } else if (!missing && after == before) {
            ++f.Unchanged;
        } else if (counted && reliability::IsStoredCount(after)) {
            ++f.Updated;
        } else if (counted) {
            ++f.Spliced;
        } else {
            ++f.Other;
        }
        EXPECT_TRUE(!exists ? missing : counted) << name << " kill " << k << " left \"" << after << "\"";

        // The next run, on whatever the kill left.
        const reliability::RunOutcome next = reliability::RunWatched(program, run, output, "next");
        ASSERT_FALSE(next.Hung) << name << " after kill " << k;
        EXPECT_EQ(next.Stderr, "") << name << " after kill " << k;
        if (!exists || counted) {
            // A missing file is created holding 0; a count out of range is reset to 0.
            const long stored = exists && found <= 2000000000 ? found : 0;
            const std::string want = std::to_string(stored + 1) + "\r\n";
            EXPECT_EQ(next.ExitStatus, 0) << name << " after kill " << k << ": " << next.Stdout;
            EXPECT_EQ(ReadFile(file), want) << name << " after kill " << k << " on \"" << after << "\"";
            if (next.ExitStatus == 0 && ReadFile(file) == want) ++f.NextEnded;
        }
        long stored = 0;
        count = FirstLineCount(ReadFile(file), stored) ? stored : count;
    }
}

// How long a whole run takes here, so that the kills spread over a run.
std::chrono::microseconds TypicalRun()
{
    testsupport::ScratchDirectory root;
    const std::string program = reliability::CounterProgram();
    constexpr int samples = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < samples; ++i) reliability::RunWatched(program, root.Path(), root.Path(), "sample");
    const auto spent = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::microseconds>(spent) / samples;
}

void Report(const char* name, const KillFigures& f)
{
    std::cout << name << ": " << f.Kills << " kills (" << f.FinishedFirst << " came after the run had ended): file "
              << f.Unchanged << " unchanged, " << f.Updated << " updated, " << f.Spliced
              << " a new count line before old bytes, " << f.StillMissing << " still missing, " << f.Empty
              << " empty, " << f.Other << " otherwise; next run: " << f.NextEnded << " ended 0 with the next count\n";
    ::testing::Test::RecordProperty(std::string(name) + "_kills", f.Kills);
    ::testing::Test::RecordProperty(std::string(name) + "_empty", f.Empty);
    ::testing::Test::RecordProperty(std::string(name) + "_next_ended", f.NextEnded);
}

TEST(KilledRuns, AKillNeverLeavesTheFileEmptyAndTheNextRunGoesOnFromItsCount)
{
    const unsigned start = std::random_device{}();
    std::mt19937 random(start);
    const std::chrono::microseconds typical = TypicalRun();
    std::cout << "killed runs: random start " << start << ", a run takes about " << typical.count() << " us\n";
    RecordProperty("random_start", static_cast<int>(start & 0x7FFFFFFF));

    KillFigures present;
    KillSeries("existing file", 300, Start::Count, random, typical, present);
    Report("existing_file", present);
    KillFigures missing;
    KillSeries("missing file", 100, Start::Missing, random, typical, missing);
    Report("missing_file", missing);
    KillFigures shrinking;
    KillSeries("count out of range", 100, Start::OutOfRange, random, typical, shrinking);
    Report("out_of_range", shrinking);
    EXPECT_EQ(present.Empty + missing.Empty + shrinking.Empty, 0);
    EXPECT_EQ(present.Other + missing.Other + shrinking.Other, 0);
}

} // namespace
