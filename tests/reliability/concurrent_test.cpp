// SPDX-License-Identifier: MIT
// Eight series of runs at once in one directory, with a reader beside them
// that opens the file through the runtime. An opening refused because
// another run holds the file, or because another run stored in it since
// this one read it, stops that run with the sharing violation (32); so no
// update is lost. Nothing else may happen.
#include "tests/reliability/reliability_support.h"
#include "tests/support/run_error_report.h"
#include "tests/support/test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <set>
#include <thread>
#include <vector>

namespace {

using testsupport::ReadFile;

// Lets threads run the counter program over and over on one count file while a separate reader
// program opens the same file. Each outcome goes into a shared tally under its lock as ended,
// refused or unexpected. Once the threads are joined, a stop file ends the reader and its printed
// figures are read. The file starts at 0 and a run that ends adds one, so the stored count must
// equal the number of ended runs.
constexpr int Series = 8;
constexpr int RunsPerSeries = 300;
constexpr int SharingViolation = 32;

// Lock guards the other fields while the threads run; after the joins the main thread reads them
// without it.
struct Tally {
    std::mutex Lock;
    int Ended = 0;
    int Refused = 0;
    std::vector<std::string> Unexpected;
    std::set<std::string> RefusalLocations;
};

// The source line before the one a location names: the statement that the
// failed check follows.
std::string StatementBefore(const std::string& program, const std::string& location)
{
    // Splitting at the last colon allows for colons in the path; text without one comes back in
    // angle brackets, to be shown in the failure message.
    const std::string where = testsupport::SourceLineOf(program, location);
    const auto colon = where.rfind(':');
    if (colon == std::string::npos) return "<" + where + ">";
    const int line = std::atoi(where.c_str() + colon + 1);
    std::ifstream source(where.substr(0, colon));
    std::string text;
    std::string previous;
    for (int i = 1; i <= line && std::getline(source, text); ++i) {
        if (i < line) previous = text;
    }
    return previous;
}

std::map<std::string, long> ReaderTallies(const std::string& out)
{
    // Lines "name number" ending CR LF.
    std::map<std::string, long> tallies;
    // The >> operator skips CR and LF as white space, so the line ends need no handling.
    std::istringstream lines(out);
    std::string name;
    long value = 0;
    while (lines >> name >> value) tallies[name] = value;
    return tallies;
}

TEST(ConcurrentRuns, EveryRunEndsOrIsRefusedAtAnOpenAndTheReaderNeverSeesAPartFile)
{
    // Must outlive the threads and the reader, as run and output refer to its members.
    const reliability::RunDirectories dirs;
    const std::string& run = dirs.Run;
    const std::string& output = dirs.Output;
    testsupport::WriteFile(run + "/countl.cfg", "0\r\n");
    const std::string program = reliability::CounterProgram();

    const pid_t reader = reliability::StartRun(testsupport::BuiltProgram("countl-reliability-reader"), run, output,
                                               "reader");
    Tally tally;
    std::vector<std::thread> threads;
    for (int s = 0; s < Series; ++s) {
        // The series number is captured by value because the loop goes on changing it; the rest is
        // by reference and lasts until the joins.
        threads.emplace_back([&, s] {
            const std::string tag = "series" + std::to_string(s);
            for (int i = 0; i < RunsPerSeries; ++i) {
                const reliability::RunOutcome outcome = reliability::RunWatched(program, run, output, tag);
                // Taken only after the run has ended; held any earlier, it would make the runs
                // take turns and nothing would compete.
                std::lock_guard<std::mutex> hold(tally.Lock);
                if (!outcome.Hung && outcome.ExitStatus == 0 && outcome.Stdout.empty() && outcome.Stderr.empty()) {
                    ++tally.Ended;
                    continue;
                }
                const testsupport::RunErrorReport report = testsupport::ParseRunErrorReport(outcome.Stdout);
                // Exit status and printed report must both say 32, so a run that stopped with that
                // status for another reason counts as unexpected.
                if (!outcome.Hung && outcome.ExitStatus == SharingViolation && report.WellFormed &&
                    report.Number == SharingViolation && outcome.Stderr.empty()) {
                    ++tally.Refused;
                    tally.RefusalLocations.insert(report.Location);
                    continue;
                }
                tally.Unexpected.push_back(tag + " run " + std::to_string(i) + ": " +
                                           (outcome.Hung ? "hung" : "status " + std::to_string(outcome.ExitStatus)) +
                                           " stdout " + outcome.Stdout + " stderr " + outcome.Stderr);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Written after the joins, so that the reader is at work during all the runs, and before the
    // wait, which needs it to end.
    testsupport::WriteFile(run + "/reader.stop", "");
    bool readerHung = false;
    const int readerStatus = reliability::AwaitRun(reader, readerHung);
    std::map<std::string, long> reads = ReaderTallies(ReadFile(output + "/reader.out"));

    for (const auto& u : tally.Unexpected) ADD_FAILURE() << u;
    for (const auto& location : tally.RefusalLocations) {
        const std::string statement = StatementBefore(program, location);
        // A refusal at another statement, such as a write or a close, fails the test.
        EXPECT_NE(statement.find("OpenFor"), std::string::npos)
            << "refused at " << location << " after: " << statement;
    }
    const std::string storedText = ReadFile(run + "/countl.cfg");
    // Must hold before std::stol, which throws on text without a number.
    ASSERT_TRUE(reliability::IsStoredCount(storedText)) << storedText;
    const long stored = std::stol(storedText);
    // With 2000 runs ended and 1990 stored, 10 updates are lost; a negative figure means a run
    // counted without ending 0.
    const long lost = tally.Ended - stored;

    EXPECT_FALSE(readerHung);
    EXPECT_EQ(readerStatus, 0) << ReadFile(output + "/reader.out");
    EXPECT_GT(reads.count("whole") ? reads.at("whole") : 0, 0);
    // A missing figure becomes -1 and fails, so a reader that printed nothing cannot pass.
    EXPECT_EQ(reads.count("empty") ? reads.at("empty") : -1, 0);
    EXPECT_EQ(reads.count("torn") ? reads.at("torn") : -1, 0);
    EXPECT_EQ(reads.count("other") ? reads.at("other") : -1, 0);
    EXPECT_EQ(lost, 0) << "every run that ended 0 is counted";
    // No temporary or lock file may be left behind.
    EXPECT_EQ(reliability::DirectoryListing(run), "countl.cfg reader.stop");

    std::cout << "concurrent: " << Series << " x " << RunsPerSeries << " runs: " << tally.Ended << " ended 0, "
              << tally.Refused << " stopped with 32 at an open (" << tally.RefusalLocations.size()
              << " distinct checks), " << tally.Unexpected.size() << " otherwise; file holds " << stored << ", "
              << lost << " updates lost\n";
    // Indexing adds a missing name as 0, so these lines come after the checks that tell missing
    // from 0.
    std::cout << "reader: " << reads["attempts"] << " openings tried, " << reads["whole"] << " found the whole file, "
              << reads["refused"] << " refused with 32, " << reads["empty"] << " empty, " << reads["torn"]
              << " torn, " << reads["other"] << " other failures\n";
    RecordProperty("runs_ended", tally.Ended);
    RecordProperty("runs_refused", tally.Refused);
    RecordProperty("updates_lost", static_cast<int>(lost));
    RecordProperty("reader_whole", static_cast<int>(reads["whole"]));
    RecordProperty("reader_refused", static_cast<int>(reads["refused"]));
}

} // namespace
