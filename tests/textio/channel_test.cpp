// SPDX-License-Identifier: MIT
// Disk channels on real files: binding, opening, closing, sharing, the
// standard handles and the states a failure leaves.
#include "tests/support/runtime_fixture.h"

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Takes channels through bind, open, write and close on real files in the fixture's directory,
// then checks IoStatus, the record's Mode and Handle, and the bytes left on disk. IoStatus is
// shared by both channels and sticks: while it is nonzero, opens and closes do nothing, so a test
// has to set it back to 0 before its next step can work. FakeLog counts the platform calls, and
// FakeFaults makes chosen ones fail or fall short.
class ChannelTest : public RuntimeTest {
protected:
    TextChannel First;
    TextChannel Second;
};

} // namespace

TEST_F(ChannelTest, OpeningAMissingFileRecordsThePlatformNumberAndStaysClosed)
{
    // The second name fails one level earlier: the directory itself is missing, which gives 3
    // (path not found) instead of 2 (file not found).
    const std::pair<std::string, std::uint16_t> cases[] = {{"missing.txt", 2}, {"no-dir/missing.txt", 3}};
    for (const auto& [name, number] : cases) {
        Bind(First, name);
        OpenForReading(First);
        EXPECT_EQ(IoStatus, number) << name;
        EXPECT_EQ(First.Mode, ChannelMode::Closed);
        EXPECT_EQ(First.Handle, NoHandle);
        // A status left at 2 would stop the second open before it began, and the check for 3 would
        // see the old 2.
        IoStatus = 0;
    }
}

TEST_F(ChannelTest, WritingEmptiesTheFileFirst)
{
    WriteFile(Dir / "count.txt", "1234567890\r\n");
    Bind(First, "count.txt");
    OpenForWriting(First);
    WriteInteger(First, 7, 0);
    WriteLineEnd(First);
    CloseChannel(First);
    EXPECT_EQ(IoStatus, 0);
    // Without truncation the three new bytes would be followed by the old "4567890\r\n".
    EXPECT_EQ(ReadFile(Dir / "count.txt"), "7\r\n");
    EXPECT_EQ(First.Mode, ChannelMode::Closed);
    EXPECT_EQ(First.Handle, NoHandle);
}

TEST_F(ChannelTest, AnOpenFileRefusesEveryOtherOpenerAndIsLeftAsItWas)
{
    WriteFile(Dir / "held.txt", "41\r\n");
    Bind(First, "held.txt");
    OpenForReading(First);
    ASSERT_EQ(IoStatus, 0);
    // Pass 0 opens for reading, pass 1 for writing. Both meet 32, a sharing violation, although
    // First only reads.
    for (int write = 0; write < 2; ++write) {
        Bind(Second, "held.txt");
        if (write) OpenForWriting(Second);
        else OpenForReading(Second);
        EXPECT_EQ(IoStatus, 32);
        EXPECT_EQ(Second.Mode, ChannelMode::Closed);
        IoStatus = 0;
    }
    EXPECT_EQ(ReadFile(Dir / "held.txt"), "41\r\n") << "a refused open for writing truncates nothing";
    CloseChannel(First);
    Bind(Second, "held.txt");
    OpenForReading(Second);
    EXPECT_EQ(IoStatus, 0) << "the close released the file";
    CloseChannel(Second);
}

TEST_F(ChannelTest, AFileLockedByAnotherProgramIsRefusedWith32)
{
    WriteFile(Dir / "locked.txt", "41\r\n");
    // A flock lock belongs to one open of the file, so it conflicts with a lock asked for through
    // another open even inside this process. That lets the test play the other program.
    const int fd = open((Dir / "locked.txt").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Bind(First, "locked.txt");
    OpenForWriting(First);
    EXPECT_EQ(IoStatus, 32);
    // The file may be emptied only once the open is certain to succeed; a truncation made before
    // the refusal would show here.
    EXPECT_EQ(ReadFile(Dir / "locked.txt"), "41\r\n");
    close(fd);
}

TEST_F(ChannelTest, SlashesReachThePlatformAsBackslashesAndTheNameKeepsThem)
{
    ASSERT_EQ(mkdir((Dir / "sub").c_str(), 0777), 0);
    Bind(First, "sub/file.txt");
    OpenForWriting(First);
    EXPECT_EQ(IoStatus, 0);
    CloseChannel(First);
    EXPECT_TRUE(FileExists(Dir / "sub/file.txt"));
    // The record holds backslashes only, yet the file was created inside "sub", so the name is
    // turned back below the channel.
    const std::string name = First.Name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name.find("\\sub\\file.txt"), std::string::npos) << name;
}

TEST_F(ChannelTest, TheEmptyNameMeansTheStandardHandlesWhichClosingLeavesOpen)
{
    BindChannel(First, ShortString{});
    OpenForReading(First);
    EXPECT_EQ(First.Handle, 0u);
    CloseChannel(First);
    BindChannel(Second, ShortString{});
    OpenForWriting(Second);
    EXPECT_EQ(Second.Handle, 1u);
    CloseChannel(Second);
    EXPECT_EQ(IoStatus, 0);
    // F_GETFD answers -1 for a descriptor that is not open, so this shows that handles 0 and 1
    // outlived both closes.
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    EXPECT_EQ(FakeLog.Opens, 0) << "no platform call for the empty name";
    EXPECT_EQ(FakeLog.Closes, 0);
}

TEST_F(ChannelTest, ClosedAndNeverBoundChannelsAreRefused)
{
    Bind(First, "a.txt");
    CloseChannel(First);
    EXPECT_EQ(IoStatus, 103);
    IoStatus = 0;
    TextChannel never{};
    OpenForReading(never);
    EXPECT_EQ(IoStatus, 102);
    // The comparison covers the whole record with its buffer, so a refused open may not leave even
    // a default value behind.
    const TextChannel zero{};
    EXPECT_EQ(std::memcmp(&never, &zero, sizeof never), 0) << "the record is left all zero";
    IoStatus = 0;
    // A channel does not rest in Appending, since OpenForAppending leaves Output behind. An open
    // that finds this mode treats the record as one never bound.
    First.Mode = ChannelMode::Appending;
    OpenForWriting(First);
    EXPECT_EQ(IoStatus, 102);
}

TEST_F(ChannelTest, NothingOpensOrClosesWhileAFailureIsPending)
{
    WriteFile(Dir / "a.txt", "1\r\n");
    Bind(First, "a.txt");
    IoStatus = 9;
    OpenForReading(First);
    OpenForWriting(First);
    EXPECT_EQ(First.Mode, ChannelMode::Closed);
    IoStatus = 0;
    // This is the one platform open counted below, so the two calls made under the pending 9
    // stopped before reaching the platform.
    OpenForReading(First);
    IoStatus = 9;
    CloseChannel(First);
    EXPECT_EQ(First.Mode, ChannelMode::Input);
    EXPECT_EQ(IoStatus, 9);
    EXPECT_EQ(FakeLog.Opens, 1);
    IoStatus = 0;
    CloseChannel(First);
}

TEST_F(ChannelTest, ReopeningAnOpenChannelClosesItFirst)
{
    WriteFile(Dir / "a.txt", "5\r\n");
    Bind(First, "a.txt");
    OpenForReading(First);
    // The first open holds the file unshared. If it were not closed first, the channel would be
    // refused with 32 by its own handle.
    OpenForWriting(First);
    EXPECT_EQ(IoStatus, 0);
    WriteInteger(First, 6, 0);
    CloseChannel(First);
    EXPECT_EQ(ReadFile(Dir / "a.txt"), "6");
    EXPECT_EQ(FakeLog.Closes, 2);
}

TEST_F(ChannelTest, ClosingAnEmptyOutputChannelStillWritesOnce)
{
    Bind(First, "empty.txt");
    OpenForWriting(First);
    CloseChannel(First);
    EXPECT_EQ(FakeLog.Writes, 1);
    EXPECT_EQ(FakeLog.LastWriteCount, 0u);
    EXPECT_EQ(IoStatus, 0);
}

TEST_F(ChannelTest, AShortWriteRecords101YetClosesAndReleasesTheHandle)
{
    Bind(First, "short.txt");
    OpenForWriting(First);
    WriteInteger(First, 12345, 0);
    WriteLineEnd(First);
    // The seven bytes "12345\r\n" are still in the buffer here, so the limit meets the write made
    // by the close. Three bytes go through, and the shortfall becomes 101.
    FakeFaults.WriteLimit = 3;
    CloseChannel(First);
    EXPECT_EQ(IoStatus, 101);
    EXPECT_EQ(First.Mode, ChannelMode::Closed);
    EXPECT_EQ(First.Handle, NoHandle);
    EXPECT_EQ(FakeLog.Closes, 1);
    EXPECT_EQ(ReadFile(Dir / "short.txt"), "123");
}

TEST_F(ChannelTest, OutputToACharacterDeviceIsPushedOutAtEveryLineEnd)
{
    BindChannel(First, MakeShortString("/dev/null"));
    OpenForWriting(First);
    ASSERT_EQ(IoStatus, 0);
    // On a device the slot that writes the buffer is also the flush slot, which WriteLineEnd calls
    // when there is one. A disk file has none, so its lines wait for a full buffer or the close.
    EXPECT_EQ(First.FlushSlot, DiskWriteSlot);
    CloseChannel(First);
    Bind(Second, "disk.txt");
    OpenForWriting(Second);
    EXPECT_EQ(Second.FlushSlot, nullptr);
    CloseChannel(Second);
    // A device query that fails counts as a device.
    FakeFaults.FailDeviceQuery = true;
    OpenForWriting(Second);
    EXPECT_EQ(Second.FlushSlot, DiskWriteSlot);
    CloseChannel(Second);
    EXPECT_TRUE(IsDevice(1));
}

TEST_F(ChannelTest, ReadOnlyFilesAndDirectoriesRefuseWithFiveForEveryone)
{
    WriteFile(Dir / "ro.txt", "41\r\n");
    // The host lets a superuser write in spite of mode 0444, so the 5 cannot rest on the host's
    // refusal alone.
    ASSERT_EQ(chmod((Dir / "ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(mkdir((Dir / "dir").c_str(), 0777), 0);
    Bind(First, "ro.txt");
    OpenForWriting(First); // refused even for the superuser
    EXPECT_EQ(IoStatus, 5);
    EXPECT_EQ(ReadFile(Dir / "ro.txt"), "41\r\n");
    IoStatus = 0;
    OpenForReading(First);
    EXPECT_EQ(IoStatus, 0) << "reading a read-only file is fine";
    CloseChannel(First);
    // The host itself allows a directory to be opened for reading, so this refusal has to be made
    // on purpose.
    Bind(Second, "dir");
    OpenForReading(Second);
    EXPECT_EQ(IoStatus, 5);
    IoStatus = 0;
    OpenForWriting(Second);
    EXPECT_EQ(IoStatus, 5);
}

TEST_F(ChannelTest, AppendingAddsAtTheEnd)
{
    WriteFile(Dir / "log.txt", "1\r\n");
    Bind(First, "log.txt");
    OpenForAppending(First);
    // The writing operations refuse Appending with 103, so the open must end in plain Output.
    EXPECT_EQ(First.Mode, ChannelMode::Output);
    WriteInteger(First, 2, 0);
    WriteLineEnd(First);
    CloseChannel(First);
    EXPECT_EQ(IoStatus, 0);
    EXPECT_EQ(ReadFile(Dir / "log.txt"), "1\r\n2\r\n");
}

TEST_F(ChannelTest, DosModeLeavesHandlesThreeAndFourOpen)
{
    StartInDosMode();
    ASSERT_EQ(PlatformMode, PlatformKind::Dos);
    for (std::uint32_t handle : {0u, 1u, 2u, 3u, 4u}) PlatformClose(handle);
    EXPECT_EQ(FakeLog.Closes, 0);
    PlatformClose(900); // not open: the failure is ignored
    // A handle above 4 does reach the platform, so the call is counted even though it fails.
    EXPECT_EQ(FakeLog.Closes, 1);
    EXPECT_EQ(IoStatus, 0);
}

TEST_F(ChannelTest, AnOpenedHandleAboveTheLimitRaisesIt)
{
    StartInDosMode(); // the limit stays at 20
    const int spare = open("/dev/null", O_RDONLY);
    ASSERT_GE(spare, 0);
    // Occupy handles up to 25, then open through a channel.
    std::vector<int> held;
    // The host gives out the lowest free descriptor, so once 25 is reached there is no gap left
    // below it and the channel must get a higher one.
    while (true) {
        const int fd = open("/dev/null", O_RDONLY);
        held.push_back(fd);
        if (fd >= 25) break;
    }
    Bind(First, "high.txt");
    OpenForWriting(First);
    EXPECT_GT(First.Handle, 25u);
    // The limit becomes the handle itself, not the old 20 plus a fixed step: handle 27 would make
    // it 27.
    EXPECT_EQ(HandleLimit, static_cast<std::int32_t>(First.Handle));
    CloseChannel(First);
    for (int fd : held) close(fd);
    close(spare);
}
