// SPDX-License-Identifier: MIT
// Short stores: a file-size limit of each size from none to more than a
// count's line lets a store take only its first bytes. No mixture of old
// and new digits survives, and a store whose missing bytes were already
// there (the old line end behind a count of the same length) is whole.
#include "tests/faults/run_rule.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The starting files of every table, and those whose stores the limits
// cut at each digit: the largest count in range, one of five digits, the
// reset of a count out of range.
std::vector<faults::StartingFile> ShortStoreStarts()
{
    std::vector<faults::StartingFile> starts = faults::StartingFiles();
    starts.push_back({"largest in range", true, "1999999999\r\n", "2000000000\r\n", false});
    starts.push_back({"five digits", true, "12345\r\n", "12346\r\n", false});
    starts.push_back({"ten digits out of range", true, "2000000005\r\n", "1\r\n", true});
    return starts;
}

} // namespace

TEST(ShortStores, AFileSizeLimitAtAnyByteLeavesTheOldCountOrTheNew)
{
    testsupport::ScratchDirectory root;
    int trial = 0;
    for (const faults::StartingFile& start : ShortStoreStarts()) {
        for (rlim_t limit = 0; limit <= 13; ++limit) {
            const std::string directory = root / std::to_string(trial++);
            mkdir(directory.c_str(), 0777);
            faults::LayOut(start, directory);
            testsupport::ChildLaunch launch = testsupport::ProgramIn({testsupport::BuiltProgram("countl")}, directory);
            launch.Limits = {{RLIMIT_FSIZE, limit}};
            launch.Stderr = testsupport::StreamTo::Null;
            launch.TimeoutSeconds = 60;
            const testsupport::RunResult r = testsupport::RunChild(launch);
            EXPECT_EQ(faults::RuleBroken(start, directory, r.ExitStatus, r.Stdout), "")
                << start.Name << ", limit " << limit;
            // A limit below the old file's size still lets the new count in
            // where it is no longer than the old: the limit binds only growth.
            if (limit >= std::string(start.After).size()) {
                EXPECT_EQ(r.ExitStatus, 0) << start.Name << ", limit " << limit << ": " << r.Stdout;
            }
        }
    }
}
