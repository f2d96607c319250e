// SPDX-License-Identifier: MIT
// A reader that takes no lock, as `cat` in a loop does, beside a thousand
// runs: since no run empties the file, no read finds it empty. A read that
// meets a write in progress may see the first bytes of the new line over the
// rest of the old one (the system does not make a read and a write of the
// same bytes exclusive); the figures tell how often that happened.
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

struct ReadTally {
    long Reads = 0;
    long Empty = 0;
    long DuringAWrite = 0;
};

void ReadUntilStopped(const std::string& file, const std::atomic<bool>& stop, ReadTally& tally)
{
    while (!stop.load()) {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char bytes[64];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        close(fd);
        ++tally.Reads;
        const std::string text(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::size_t end = text.find("\r\n");
        if (text.empty()) {
            ++tally.Empty;
        } else if (end == std::string::npos || !reliability::IsStoredCount(text.substr(0, end + 2))) {
            ++tally.DuringAWrite;
        }
    }
}

TEST(PlainReader, NeverFindsTheFileEmptyBesideAThousandRuns)
{
    const reliability::RunDirectories dirs;
    const std::string& run = dirs.Run;
    const std::string& output = dirs.Output;
    const std::string file = run + "/countl.cfg";
    testsupport::WriteFile(file, "41\r\n");
    const std::string program = reliability::CounterProgram();

    std::atomic<bool> stop{false};
    ReadTally tally;
    std::thread reader(ReadUntilStopped, file, std::cref(stop), std::ref(tally));
    constexpr int Runs = 1000;
    int ended = 0;
    for (int i = 0; i < Runs; ++i) {
        const reliability::RunOutcome outcome = reliability::RunWatched(program, run, output, "run");
        ASSERT_FALSE(outcome.Hung);
        if (outcome.ExitStatus == 0) ++ended;
    }
    stop = true;
    reader.join();

    std::cout << "plain reader beside " << Runs << " runs: " << tally.Reads << " reads, " << tally.Empty
              << " found the file empty, " << tally.DuringAWrite << " met a write in progress\n";
    RecordProperty("plain_reads", static_cast<int>(tally.Reads));
    RecordProperty("plain_empty_reads", static_cast<int>(tally.Empty));
    EXPECT_EQ(ended, Runs);
    EXPECT_EQ(testsupport::ReadFile(file), std::to_string(41 + Runs) + "\r\n");
    EXPECT_GT(tally.Reads, 0);
    EXPECT_EQ(tally.Empty, 0);
    RecordProperty("plain_reads_during_a_write", static_cast<int>(tally.DuringAWrite));
}

} // namespace
