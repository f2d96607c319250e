// SPDX-License-Identifier: MIT
// Runs killed with SIGKILL at random moments. A run empties the file when
// it opens it for writing and fills it only when it closes it, so a kill in
// between leaves the file empty, and the next run then stops with 106 and
// leaves it so. The figures tell how often that happens; the test asserts
// only that nothing hangs or crashes and that the next run does what the
// file it finds calls for.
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
    int FinishedFirst = 0;  // the run had ended before the signal came
    int Unchanged = 0;      // the file as before the run
    int Updated = 0;        // the run had already stored its count
    int Created = 0;        // missing before; holds 0 now (killed after the first writing)
    int StillMissing = 0;
    int Empty = 0;
    int Other = 0;          // anything else (a part of a count)
    int NextStopped106 = 0; // next runs on an empty file that stopped with 106 and left it empty
    int NextEnded = 0;      // next runs that ended 0 with the next count
};

bool IsCount(const std::string& text) { return reliability::IsStoredCount(text); }

void KillSeries(const std::string& name, int kills, bool startMissing, std::mt19937& random,
                std::chrono::microseconds typical, KillFigures& f)
{
    testsupport::ScratchDirectory root;
    const std::string run = root / "run";
    const std::string output = root / "output";
    mkdir(run.c_str(), 0777);
    mkdir(output.c_str(), 0777);
    const std::string file = run + "/countl.cfg";
    const std::string program = reliability::CounterProgram();
    std::uniform_int_distribution<long> delay(0, typical.count());
    long count = 0;

    for (int k = 0; k < kills; ++k) {
        if (startMissing) {
            unlink(file.c_str());
        } else {
            WriteFile(file, std::to_string(count) + "\r\n");
        }
        const std::string before = startMissing ? "" : ReadFile(file);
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
        if (!exists) {
            ++f.StillMissing;
        } else if (after.empty()) {
            ++f.Empty;
        } else if (!startMissing && after == before) {
            ++f.Unchanged;
        } else if (after == std::to_string(startMissing ? 1 : count + 1) + "\r\n") {
            ++f.Updated;
        } else if (startMissing && after == "0\r\n") {
            ++f.Created;
        } else {
            ++f.Other;
        }

        // The next run, on whatever the kill left.
        const reliability::RunOutcome next = reliability::RunWatched(program, run, output, "next");
        ASSERT_FALSE(next.Hung) << name << " after kill " << k;
        EXPECT_EQ(next.Stderr, "") << name << " after kill " << k;
        if (exists && after.empty()) {
            EXPECT_EQ(next.ExitStatus, 106) << name << " after kill " << k << ": " << next.Stdout;
            EXPECT_EQ(ReadFile(file), "") << name << " after kill " << k;
            if (next.ExitStatus == 106 && ReadFile(file).empty()) ++f.NextStopped106;
        } else if (!exists || IsCount(after)) {
            const long found = exists ? std::stol(after) : 0;
            const std::string want = std::to_string(found + 1) + "\r\n";
            EXPECT_EQ(next.ExitStatus, 0) << name << " after kill " << k << ": " << next.Stdout;
            EXPECT_EQ(ReadFile(file), want) << name << " after kill " << k;
            if (next.ExitStatus == 0) ++f.NextEnded;
        } else {
            ADD_FAILURE() << name << " kill " << k << " left \"" << after << "\"";
        }
        count = IsCount(ReadFile(file)) ? std::stol(ReadFile(file)) : count;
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
              << f.Unchanged << " unchanged, " << f.Updated << " updated, " << f.Created << " created holding 0, "
              << f.StillMissing << " still missing, " << f.Empty << " empty, " << f.Other
              << " otherwise; next run: " << f.NextStopped106 << " stopped with 106 on the empty file, "
              << f.NextEnded << " ended 0 with the next count\n";
    ::testing::Test::RecordProperty(std::string(name) + "_kills", f.Kills);
    ::testing::Test::RecordProperty(std::string(name) + "_empty", f.Empty);
    ::testing::Test::RecordProperty(std::string(name) + "_next_106", f.NextStopped106);
}

TEST(KilledRuns, AKillLeavesTheFileWholeOrEmptyAndTheNextRunActsOnWhatItFinds)
{
    const unsigned start = std::random_device{}();
    std::mt19937 random(start);
    const std::chrono::microseconds typical = TypicalRun();
    std::cout << "killed runs: random start " << start << ", a run takes about " << typical.count() << " us\n";
    RecordProperty("random_start", static_cast<int>(start & 0x7FFFFFFF));

    KillFigures present;
    KillSeries("existing file", 300, false, random, typical, present);
    Report("existing_file", present);
    KillFigures missing;
    KillSeries("missing file", 100, true, random, typical, missing);
    Report("missing_file", missing);
    EXPECT_EQ(present.Other + missing.Other, 0);
}

} // namespace
