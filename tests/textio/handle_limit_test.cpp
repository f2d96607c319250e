// SPDX-License-Identifier: MIT
// The retry after "too many open files": against the process's real handle
// limit, and with the platform's answers chosen.
#include "tests/support/runtime_fixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Checks what an open does when the platform answers 4, too many open files: it asks for ten more
// handles and tries once more, and a refused raise or a second 4 keeps the failure. Some tests
// really use up the process's descriptors, others let FakeFaults choose the answers. TearDown
// closes the held descriptors and restores the soft limit, which belongs to the whole process and
// would otherwise carry over into later tests.
class HandleLimitTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
        WriteFile(Dir / "file.txt", "1\r\n");
        Bind(Channel, "file.txt");
    }
    void TearDown() override
    {
        for (int fd : held_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
        RuntimeTest::TearDown();
    }
    // Lowers the soft limit so that every handle below it is taken.
    void UseUpHandles()
    {
        // Descriptors are given out lowest first, so when one reaches 40 all below it are taken.
        // If 40 is the last, the soft limit becomes 41.
        for (;;) {
            const int fd = open("/dev/null", O_RDONLY);
            ASSERT_GE(fd, 0);
            held_.push_back(fd);
            if (fd >= 40) break;
        }
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(held_.back() + 1);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        ASSERT_LT(open("/dev/null", O_RDONLY), 0) << "no handle is free";
    }
    rlim_t SoftLimit() const
    {
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        return limit.rlim_cur;
    }

    TextChannel Channel;
    rlimit saved_{};
    std::vector<int> held_;
};

} // namespace

TEST_F(HandleLimitTest, Os2RaisesTheRealLimitByTenAndTriesOnceMore)
{
    UseUpHandles();
    // UseUpHandles changed the process's limit directly, so the runtime's own figure has to be
    // read again before the raise is checked.
    HandleLimit = QueryHandleLimit();
    const rlim_t before = SoftLimit();
    OpenForReading(Channel);
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(FakeLog.Opens, 2);
    EXPECT_EQ(SoftLimit(), before + 10);
    EXPECT_EQ(HandleLimit, static_cast<std::int32_t>(before + 10));
    CloseChannel(Channel);
}

TEST_F(HandleLimitTest, Os2KeepsTheFailureWhenTheLimitCannotRise)
{
    UseUpHandles();
    HandleLimit = QueryHandleLimit();
    FakeFaults.OverrideSetRelMaxFH = true;
    FakeFaults.SetRelMaxFHMaximum = static_cast<std::uint32_t>(HandleLimit); // no higher than now
    OpenForReading(Channel);
    EXPECT_EQ(IoStatus, 4);
    EXPECT_EQ(FakeLog.Opens, 1) << "no second try";
    EXPECT_EQ(FakeLog.LastSetRelMaxFHChange, 10);
    IoStatus = 0;
    FakeFaults.SetRelMaxFHCode = 8; // refused outright
    // A maximum of 5000 would be ample, but the call itself reports 8. The status stays the open's
    // 4 and does not turn into 8.
    FakeFaults.SetRelMaxFHMaximum = 5000;
    OpenForReading(Channel);
    EXPECT_EQ(IoStatus, 4);
}

TEST_F(HandleLimitTest, DosSetsTheHandleCountToTheLimitPlusTen)
{
    StartInDosMode();
    UseUpHandles();
    HandleLimit = static_cast<std::int32_t>(SoftLimit());
    OpenForReading(Channel);
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(FakeLog.SetHandleCounts, 1);
    // SoftLimit is read after the open: a limit of 41 becomes 51, and 51 is also the count asked
    // for.
    EXPECT_EQ(FakeLog.LastSetHandleCount, SoftLimit());
    CloseChannel(Channel);
}

TEST_F(HandleLimitTest, DosGivesBackTheTenWhenTheCountIsRefused)
{
    StartInDosMode();
    FakeFaults.FailOpens = 1;
    FakeFaults.OpenError = 4;
    FakeFaults.SetHandleCountError = 8;
    OpenForReading(Channel);
    EXPECT_EQ(IoStatus, 4);
    // The request was for 20 + 10 = 30; after the refusal the ten must not stay in the limit.
    EXPECT_EQ(HandleLimit, 20);
    EXPECT_EQ(FakeLog.LastSetHandleCount, 30u);
    EXPECT_EQ(FakeLog.Opens, 1);
}

TEST_F(HandleLimitTest, TheSecondTryIsFinal)
{
    FakeFaults.OverrideSetRelMaxFH = true;
    FakeFaults.SetRelMaxFHMaximum = static_cast<std::uint32_t>(HandleLimit + 10);
    // Two failures use up both tries. A third open would succeed and show as status 0 with three
    // opens.
    FakeFaults.FailOpens = 2;
    FakeFaults.OpenError = 4;
    OpenForReading(Channel);
    EXPECT_EQ(IoStatus, 4);
    EXPECT_EQ(FakeLog.Opens, 2);
}
