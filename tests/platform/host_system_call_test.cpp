// SPDX-License-Identifier: MIT
// The host's system-call entry on real files, devices and limits: results,
// carry and the one numbering of failures.
#include "platform/host_internal.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Sends requests to HostSystemCall with a function number and arguments in Registers, and checks
// what comes back against real files, devices and process limits. OpenError turns the answer of
// Open into a bare error number and closes the handle at once, so a table of cases needs no
// cleanup. An open reports failure as EmxFailure in Eax with the error in Ecx, while reads, writes
// and handle requests set the carry and put the error in Eax. The umask and the handle limit
// belong to the whole process, so the tests that change them put them back.
Registers Open(const std::string& name, std::uint32_t flags)
{
    Registers r;
    r.Eax = 0x7F2B;
    r.Edx = reinterpret_cast<std::uintptr_t>(name.c_str());
    r.Ecx = flags;
    HostSystemCall(r);
    return r;
}

// Declared ahead of its definition because Close needs it.
Registers Call(std::uintptr_t eax, std::uintptr_t ebx = 0, std::uintptr_t ecx = 0, std::uintptr_t edx = 0);

// Handles the host opened are closed through it, as the runtime does, so
// that it forgets what it knew of them.
void Close(std::uintptr_t handle) { Call(0x3E00, handle); }

// The open's error number, or 0 when it succeeded (the handle is closed).
std::uint16_t OpenError(const std::string& name, std::uint32_t flags)
{
    const Registers r = Open(name, flags);
    if (r.Eax != EmxFailure) {
        Close(r.Eax);
        return 0;
    }
    return LowWord(r.Ecx);
}

Registers Call(std::uintptr_t eax, std::uintptr_t ebx, std::uintptr_t ecx, std::uintptr_t edx)
{
    Registers r;
    r.Eax = eax;
    r.Ebx = ebx;
    r.Ecx = ecx;
    r.Edx = edx;
    HostSystemCall(r);
    return r;
}

// Both values ask for sharing code one, which locks the file. Write also creates a missing file
// and empties an existing one.
constexpr std::uint32_t Read = 0x10;
constexpr std::uint32_t Write = 0x50011;

} // namespace

TEST(HostOpen, FailuresUseTheOneNumbering)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "x");
    WriteFile(dir / "ro", "x");
    chmod((dir / "ro").c_str(), 0444);
    mkdir((dir / "dir").c_str(), 0777);
    // The link names itself, so resolving it never reaches a file; that failure is the 31 below.
    symlink("loop", (dir / "loop").c_str());
    const struct {
        std::string Name;
        std::uint32_t Flags;
        std::uint16_t Error;
    } cases[] = {
        {dir / "missing", Read, 2},
        {dir / "no-dir/missing", Read, 3},
        {dir / "no-dir/missing", Write, 3},
        {dir / "file/inside", Read, 3},
        {dir / "dir", Read, 5},
        {dir / "dir", Write, 5},
        {dir / "ro", Write, 5},
        {dir / "ro", Read, 0},
        {dir / std::string(300, 'n'), Read, 206},
        {dir / "loop", Read, 31},
        {dir / "file", 0x17, 12}, // no such access code
        {"", Read, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenError(c.Name, c.Flags), c.Error) << c.Name << " " << c.Flags;
}

TEST(HostOpen, BackslashesAreTheSeparator)
{
    ScratchDirectory dir;
    mkdir((dir / "sub").c_str(), 0777);
    WriteFile(dir / "sub/file", "x");
    // A backslash is an ordinary character in a Linux file name, so without translation the host
    // would look for a single file called sub\file and not find it.
    std::string name = dir / "sub\\file";
    EXPECT_EQ(OpenError(name, Read), 0);
}

TEST(HostOpen, SharingCodeOneLocksAgainstEveryOtherOpenerAndARefusalChangesNothing)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "12345");
    // This handle stays open across the next checks, as its lock is what refuses the others,
    // readers included.
    const Registers held = Open(dir / "file", Read);
    ASSERT_NE(held.Eax, EmxFailure);
    EXPECT_EQ(OpenError(dir / "file", Read), 32);
    EXPECT_EQ(OpenError(dir / "file", Write), 32);
    // Emptying the file has to wait until the lock is held, or a refused open would already have
    // destroyed the contents.
    EXPECT_EQ(ReadFile(dir / "file"), "12345") << "the refused truncating open left the file";
    EXPECT_EQ(OpenError(dir / "file", 0x40), 0) << "deny-none takes no lock";
    Close(held.Eax);
    EXPECT_EQ(OpenError(dir / "file", Write), 0);
    EXPECT_EQ(ReadFile(dir / "file"), "");
}

TEST(HostOpen, HiddenOrSystemFilesAreNotTruncatedButMayBeRead)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "12345");
    // The attributes are stored as text, four characters without a NUL: 0x20 for archived plus
    // 0x02 for hidden.
    ASSERT_EQ(setxattr((dir / "file").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    EXPECT_EQ(OpenError(dir / "file", Write), 5);
    EXPECT_EQ(OpenError(dir / "file", Read), 0);
    EXPECT_EQ(ReadFile(dir / "file"), "12345");
}

TEST(HostOpen, CreatedFilesAreWritableWhateverTheUmask)
{
    ScratchDirectory dir;
    // This mask removes the owner's write permission and every permission of group and others.
    const mode_t old = umask(0277);
    EXPECT_EQ(OpenError(dir / "new", Write), 0);
    umask(old);
    EXPECT_TRUE(FileExists(dir / "new"));
}

TEST(HostOpen, CreatingThroughALinkToNowhereCreatesItsTarget)
{
    ScratchDirectory dir;
    // The target is a relative name, so the new file appears beside the link in the scratch
    // directory.
    ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
    EXPECT_EQ(OpenError(dir / "link", Write), 0);
    EXPECT_TRUE(FileExists(dir / "target"));
}

TEST(HostOpen, ANewFileIsLockedBeforeItHasItsName)
{
    ScratchDirectory dir;
    const Registers created = Open(dir / "new", Write);
    ASSERT_NE(created.Eax, EmxFailure);
    // Whoever sees the name finds the file taken.
    const int other = open((dir / "new").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // A separate open competes for flock even within one process, so the host's lock conflicts
    // here. LOCK_NB makes the refusal return at once instead of waiting for a lock this same test
    // holds.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    Close(created.Eax);
}

TEST(HostReadWrite, TransfersAndTheirFailures)
{
    ScratchDirectory dir;
    const Registers opened = Open(dir / "file", Write);
    ASSERT_NE(opened.Eax, EmxFailure);
    // The handle number is the descriptor itself, which is why a descriptor from a plain open can
    // be passed as a handle further down.
    const int fd = static_cast<int>(opened.Eax);
    char text[] = "hello";
    Registers r = Call(0x4000, fd, 5, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_FALSE(r.Carry);
    EXPECT_EQ(r.Eax, 5u);
    r = Call(0x4000, fd, 0, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_FALSE(r.Carry) << "a write of 0 bytes succeeds";
    EXPECT_EQ(r.Eax, 0u);
    EXPECT_FALSE(Call(0x3E00, fd).Carry);
    // A closed handle: 6.
    r = Call(0x3F00, fd, 5, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(LowWord(r.Eax), 6);
    // A full disk completes short, as DOS answers it.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // The device refuses the write for lack of space; the caller sees no carry, only a count of 0
    // instead of 5.
    r = Call(0x4000, full, 5, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_FALSE(r.Carry);
    EXPECT_EQ(r.Eax, 0u);
    close(full);
}

TEST(HostDeviceInformation, CharacterDevicesSetBitSeven)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "x");
    const int file = open((dir / "file").c_str(), O_RDONLY);
    const int null = open("/dev/null", O_RDONLY);
    EXPECT_EQ(Call(0x4400, null).Edx & 0x80, 0x80u);
    EXPECT_EQ(Call(0x4400, file).Edx & 0x80, 0u);
    close(file);
    close(null);
    // The descriptor was closed above and nothing was opened since, so its number names no file.
    EXPECT_TRUE(Call(0x4400, file).Carry);
}

TEST(HostHandles, LimitsAreTheRealSoftLimit)
{
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit drops. The hard limit stays, so the soft one can be raised again without
    // privilege.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::int32_t change = 0;
    std::uint32_t maximum = 0;
    EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
    EXPECT_EQ(maximum, 64u);
    // The change is relative and the answer is the new total: 64 + 10 = 74.
    change = 10;
    EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
    EXPECT_EQ(maximum, 74u);
    change = -20; // handles are never taken away
    EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
    EXPECT_EQ(maximum, 74u);
    // Function 67h takes the wanted total, not a difference, so this moves the limit from 74 to
    // 100.
    EXPECT_FALSE(Call(0x6700, 100).Carry);
    rlimit now;
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, 100u);
    EXPECT_FALSE(Call(0x6700, 50).Carry) << "asking for fewer than there are is granted";
    // Without a hard limit there is no number beyond it to ask for.
    if (saved.rlim_max != RLIM_INFINITY) {
        const Registers r = Call(0x6700, saved.rlim_max + 1);
        EXPECT_TRUE(r.Carry);
        EXPECT_EQ(LowWord(r.Eax), 4);
        change = static_cast<std::int32_t>(saved.rlim_max); // capped at the hard limit
        EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
        EXPECT_EQ(maximum, std::min<rlim_t>(saved.rlim_max, INT32_MAX));
    }
    // The checks made since the limit was lowered are EXPECTs, so the test gets here even when one
    // of them fails.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(HostMemory, TheDataAreaGrowsWithinItsReservedRange)
{
    HostDataArea& area = HostReserveDataArea();
    ASSERT_NE(area.Base, 0u);
    // Function 7F01h sets the end of the area to an address and answers 0; 7F00h below adds a
    // number of bytes and answers the old end.
    EXPECT_EQ(Call(0x7F01, 0, 0, area.Base + 4096).Eax, 0u);
    auto* first = reinterpret_cast<volatile std::uint8_t*>(area.Base);
    // Writing the last byte of a piece shows that its memory is really there; volatile keeps the
    // write from being dropped.
    first[4095] = 1;
    const Registers grown = Call(0x7F00, 0, 0, 65536);
    EXPECT_EQ(grown.Eax, area.Base + 4096);
    reinterpret_cast<volatile std::uint8_t*>(grown.Eax)[65535] = 2;
    // One byte past either end of the reserved range is refused.
    EXPECT_EQ(Call(0x7F01, 0, 0, area.Limit + 1).Eax, EmxFailure);
    EXPECT_EQ(Call(0x7F01, 0, 0, area.Base - 1).Eax, EmxFailure);
    EXPECT_EQ(Call(0x7F00, 0, 0, 0xFFFFFFFF).Eax, EmxFailure) << "more than was reserved";
}

TEST(HostSystemCall, FlagsAndUnknownFunctions)
{
    EXPECT_EQ(LowWord(Call(0x7F0A).Ebx), HostEmxFlags);
    const Registers r = Call(0x9900);
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(LowWord(r.Eax), 1);
}
