// SPDX-License-Identifier: MIT
// The host's system-call entry on real files, devices and limits: results,
// carry and the one numbering of failures.
#include "platform/linux/exit_hook.h"
#include "platform/linux/host/host_internal.h"
#include "tests/support/test_support.h"
#include "tests/support/without_unnamed_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <vector>
#include <unistd.h>

using namespace testsupport;

namespace {

// Passes the name by address in EDX and the open flags in ECX. EAX comes back as the handle or as
// EmxFailure, and then the low word of ECX holds the error number. The other calls tested below
// report failure through the carry flag or through EmxFailure alone.
Registers Open(const std::string& name, std::uint32_t flags)
{
    Registers r;
    r.Eax = FunctionRegister(SystemFunction::EmxOpen);
    r.Edx = reinterpret_cast<std::uintptr_t>(name.c_str());
    r.Ecx = flags;
    HostSystemCall(r);
    return r;
}

// A call with AX as given, or of a function with AL 0.
Registers Call(std::uintptr_t eax, std::uintptr_t ebx = 0, std::uintptr_t ecx = 0, std::uintptr_t edx = 0);
// FunctionRegister leaves AL at 0, so a call that needs a value there builds EAX itself and uses
// the other overload, as Exit | 3 does.
Registers Call(SystemFunction function, std::uintptr_t ebx = 0, std::uintptr_t ecx = 0, std::uintptr_t edx = 0)
{
    return Call(FunctionRegister(function), ebx, ecx, edx);
}

// Handles the host opened are closed through it, as the runtime does, so
// that it forgets what it knew of them.
void Close(std::uintptr_t handle) { Call(SystemFunction::CloseHandle, handle); }

// The open's error number, or 0 when it succeeded (the handle is closed).
std::uint16_t OpenError(const std::string& name, std::uint32_t flags)
{
    // The result must be tested against EmxFailure before ECX is read, because the error number
    // counts only after a failed open. The successful handle goes back through the host, which
    // also drops the lock and finishes a deferred emptying or naming.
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

// The lowest digit is the access: 0 reads, 1 writes, 2 does both, and 7 is refused below as no
// access code. The 0x10 is sharing code one, which locks the file. The 0x50000 in Write makes the
// open create a missing file and empty an existing one; 0x11 is the same access without that.
constexpr std::uint32_t Read = 0x10;
constexpr std::uint32_t Write = 0x50011;

// The exit gives back what another part took (the screen, the terminal)
// through the hook that part set, before the process ends with AL.
TEST(HostExitTest, RunsTheExitHookThenEndsWithTheCode)
{
    // The threadsafe style runs the test program afresh for the child instead of continuing in a
    // plain fork, so threads of the parent cannot disturb the exit under test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetExitHook([] { std::fputs("given back", stderr); });
            Call(FunctionRegister(SystemFunction::Exit) | 3);
        },
        ::testing::ExitedWithCode(3), "given back");
    // The hook above was set in the first child and died with it, so this exit runs without that
    // hook and must still end with AL. The empty pattern accepts whatever the child printed.
    EXPECT_EXIT(Call(FunctionRegister(SystemFunction::Exit) | 4), ::testing::ExitedWithCode(4), "");
}

} // namespace

// A missing last part of the name gives 2, while a directory on the way that is missing or is a
// plain file gives 3. Directories and forbidden writes give 5, and a name part of 300 characters,
// above the 255 Linux file systems allow, gives 206.
TEST(HostOpen, FailuresUseTheOneNumbering)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "x");
    WriteFile(dir / "ro", "x");
    chmod((dir / "ro").c_str(), 0444);
    mkdir((dir / "dir").c_str(), 0777);
    // The link points to itself, so resolving it cannot end and the kernel gives up with ELOOP,
    // which the table expects as 31.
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
    // An expected 0 means that the open succeeded and the handle was closed again, so no lock of
    // one case reaches the next.
    for (const auto& c : cases) EXPECT_EQ(OpenError(c.Name, c.Flags), c.Error) << c.Name << " " << c.Flags;
}

TEST(HostOpen, BackslashesAreTheSeparator)
{
    ScratchDirectory dir;
    mkdir((dir / "sub").c_str(), 0777);
    WriteFile(dir / "sub/file", "x");
    // To Linux a backslash is an ordinary character of a file name. Without translation the open
    // would look for one file called "sub\file" in the scratch directory and answer 2.
    std::string name = dir / "sub\\file";
    EXPECT_EQ(OpenError(name, Read), 0);
}

TEST(HostOpen, SharingCodeOneLocksAgainstEveryOtherOpenerAndARefusalChangesNothing)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "12345");
    // Both openers live in this one process, so the refusal has to hold between two handles and
    // not merely between two processes.
    const Registers held = Open(dir / "file", Read);
    ASSERT_NE(held.Eax, EmxFailure);
    EXPECT_EQ(OpenError(dir / "file", Read), 32);
    EXPECT_EQ(OpenError(dir / "file", Write), 32);
    // The lock has to be won before the file is emptied. The other order would destroy the
    // holder's bytes even though the open then fails with 32.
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
    // The attribute is text, stored as 4 characters without a closing zero. 0x22 is the archive
    // bit 0x20 plus the hidden bit 0x02, and the hidden bit is what makes the emptying open fail
    // with 5.
    ASSERT_EQ(setxattr((dir / "file").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    EXPECT_EQ(OpenError(dir / "file", Write), 5);
    EXPECT_EQ(OpenError(dir / "file", Read), 0);
    EXPECT_EQ(ReadFile(dir / "file"), "12345");
}

TEST(HostOpen, CreatedFilesAreWritableWhateverTheUmask)
{
    ScratchDirectory dir;
    // This mask takes away the owner's write bit and everything of group and others, so 0666 would
    // shrink to 0400. With the owner's write bit put back the mode is 0600. The mask belongs to
    // the whole process and is restored before anything else is checked.
    const mode_t old = umask(0277);
    EXPECT_EQ(OpenError(dir / "new", Write), 0);
    umask(old);
    struct stat status;
    ASSERT_EQ(stat((dir / "new").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the owner's write bit, the rest as the umask says";
    EXPECT_EQ(OpenError(dir / "new", Write), 0) << "and the file can be written again";
}

TEST(HostOpen, CreatingThroughALinkToNowhereCreatesItsTarget)
{
    ScratchDirectory dir;
    // The link's text is relative, so it counts from the directory of the link and not from the
    // current one. The new file must therefore appear as "target" beside the link.
    ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
    EXPECT_EQ(OpenError(dir / "link", Write), 0);
    EXPECT_TRUE(FileExists(dir / "target"));
}

TEST(HostOpen, ANewFileGetsItsNameAtItsCloseOnceItsBytesAreThere)
{
    ScratchDirectory dir;
    const Registers created = Open(dir / "new", Write);
    ASSERT_NE(created.Eax, EmxFailure);
    EXPECT_FALSE(FileExists(dir / "new")) << "nobody sees the file empty";
    char text[] = "0\r\n";
    ASSERT_EQ(Call(SystemFunction::WriteHandle, created.Eax, 3, reinterpret_cast<std::uintptr_t>(text)).Eax, 3u);
    EXPECT_FALSE(FileExists(dir / "new")) << "nor before the file system has said the bytes are stored";
    // The close is what gives the file its name, so it can fail after writes that succeeded. A
    // caller that ignores its carry would not learn that nothing was stored under the name.
    EXPECT_FALSE(Call(SystemFunction::CloseHandle, created.Eax).Carry);
    EXPECT_EQ(ReadFile(dir / "new"), "0\r\n");
    // Closed without a byte written, a new file is there, empty.
    EXPECT_EQ(OpenError(dir / "empty", Write), 0);
    EXPECT_EQ(ReadFile(dir / "empty"), "");
}

// The write still reports 3 bytes, because it goes to the unnamed file and knows nothing of the
// name. The clash shows at the close, which must not replace what has appeared there meanwhile.
TEST(HostOpen, ANameMadeByAnotherWhileTheFileWasUnnamedIsTheirs)
{
    ScratchDirectory dir;
    const Registers created = Open(dir / "new", Write);
    ASSERT_NE(created.Eax, EmxFailure);
    WriteFile(dir / "new", "theirs");
    char text[] = "0\r\n";
    EXPECT_EQ(Call(SystemFunction::WriteHandle, created.Eax, 3, reinterpret_cast<std::uintptr_t>(text)).Eax, 3u);
    const Registers r = Call(SystemFunction::CloseHandle, created.Eax);
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(LowWord(r.Eax), 32) << "as the open would have been refused";
    EXPECT_EQ(ReadFile(dir / "new"), "theirs");
}

// A link of another user is not followed, whether its target exists or not, while a link of one's
// own is. A file with a second hard link may be read, but may be written only if it is the
// caller's own. A FIFO must be refused without waiting, since a plain open of one blocks until the
// other end is opened.
TEST(HostOpen, LinksOfOtherUsersFifosSocketsAndSharedFilesAreRefused)
{
    COUNTL_SKIP_UNLESS_ROOT("links and files of the user nobody");
    ScratchDirectory dir;
    WriteFile(dir / "target", "41\r\n");
    ASSERT_EQ(symlink("target", (dir / "foreign").c_str()), 0);
    ASSERT_EQ(lchown((dir / "foreign").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "foreign-dangling").c_str()), 0);
    ASSERT_EQ(lchown((dir / "foreign-dangling").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink("target", (dir / "own").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
    WriteFile(dir / "theirs", "7\r\n");
    ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
    ASSERT_EQ(link((dir / "theirs").c_str(), (dir / "theirs-too").c_str()), 0);
    WriteFile(dir / "mine", "8\r\n");
    ASSERT_EQ(link((dir / "mine").c_str(), (dir / "mine-too").c_str()), 0);
    const struct {
        std::string Name;
        std::uint32_t Flags;
        std::uint16_t Error;
    } cases[] = {
        {dir / "foreign", Read, 5},
        {dir / "foreign", Write, 5},
        {dir / "foreign-dangling", Write, 5},
        {dir / "own", Read, 0},
        {dir / "fifo", Read, 5},
        {dir / "fifo", Write, 5},
        {dir / "theirs-too", Read, 0},
        {dir / "theirs-too", 0x11, 5},
        {dir / "mine-too", 0x11, 0},
        {"/dev/null", Write, 0}, // a character device stays a device
    };
    for (const auto& c : cases) EXPECT_EQ(OpenError(c.Name, c.Flags), c.Error) << c.Name << " " << c.Flags;
    // The error numbers alone would not show a file emptied or created on the way to a refusal, so
    // the targets are checked as well.
    EXPECT_EQ(ReadFile(dir / "target"), "41\r\n");
    EXPECT_FALSE(FileExists(dir / "nowhere"));
    EXPECT_EQ(ReadFile(dir / "theirs"), "7\r\n");
}

// What was learnt of the name at the first open must not be reused at the second. The first handle
// is closed, so no lock explains the refusal: the 5 comes from the link's owner, and the file
// behind it keeps its bytes.
TEST(HostOpen, ASwappedNameIsCheckedAsItIsWhenOpened)
{
    COUNTL_SKIP_UNLESS_ROOT("a link of the user nobody");
    ScratchDirectory dir;
    WriteFile(dir / "guarded", "no number");
    WriteFile(dir / "countl.cfg", "41\r\n");
    const Registers reading = Open(dir / "countl.cfg", Read);
    ASSERT_NE(reading.Eax, EmxFailure);
    Close(reading.Eax);
    // Between the two opens the name becomes another user's link.
    ASSERT_EQ(unlink((dir / "countl.cfg").c_str()), 0);
    ASSERT_EQ(symlink((dir / "guarded").c_str(), (dir / "countl.cfg").c_str()), 0);
    ASSERT_EQ(lchown((dir / "countl.cfg").c_str(), 65534, 65534), 0);
    EXPECT_EQ(OpenError(dir / "countl.cfg", Write), 5);
    EXPECT_EQ(ReadFile(dir / "guarded"), "no number");
}

// Write would create a missing file, so the search for another spelling has to come before the
// creation. Otherwise a second file, countl.cfg, would appear and the counter in COUNTL.CFG would
// stay at 41.
TEST(HostOpen, ANameMissingInItsSpellingIsFoundInAnyCase)
{
    ScratchDirectory dir;
    WriteFile(dir / "COUNTL.CFG", "41\r\n");
    const Registers r = Open(dir / "countl.cfg", Write);
    ASSERT_NE(r.Eax, EmxFailure);
    char text[] = "42\r\n";
    Call(SystemFunction::WriteHandle, r.Eax, 4, reinterpret_cast<std::uintptr_t>(text));
    Close(r.Eax);
    EXPECT_EQ(ReadFile(dir / "COUNTL.CFG"), "42\r\n");
    EXPECT_FALSE(FileExists(dir / "countl.cfg"));
}

// A remembered spelling has to be checked against the directory before it is handed out. After the
// rename the old answer would name a file that is gone, and after the unlink there is nothing left
// to find.
TEST(HostOpen, ASpellingFoundIsKeptOnlyWhileItIsThere)
{
    ScratchDirectory dir;
    WriteFile(dir / "COUNTL.CFG", "41\r\n");
    char found[256] = {};
    ASSERT_TRUE(HostFindNameInAnyCase(dir.Path().c_str(), "countl.cfg", found));
    EXPECT_STREQ(found, "COUNTL.CFG");
    ASSERT_EQ(rename((dir / "COUNTL.CFG").c_str(), (dir / "Countl.Cfg").c_str()), 0);
    ASSERT_TRUE(HostFindNameInAnyCase(dir.Path().c_str(), "countl.cfg", found));
    EXPECT_STREQ(found, "Countl.Cfg");
    ASSERT_EQ(unlink((dir / "Countl.Cfg").c_str()), 0);
    EXPECT_FALSE(HostFindNameInAnyCase(dir.Path().c_str(), "countl.cfg", found));
}

// Directories list names in no fixed order, so the choice needs a rule of its own. Capitals come
// before small letters in byte order: "Countl.cfg" wins the first case by its C, and "COUNTL.CFG"
// wins the second at the second letter, where O is below o.
TEST(HostOpen, OfSeveralSpellingsTheLowestInByteOrderIsTaken)
{
    const struct {
        std::vector<std::string> Stored;
        const char* Taken;
    } cases[] = {
        {{"countl.CFG", "Countl.cfg", "cOUNTL.cfg"}, "Countl.cfg"},
        {{"countl.CFG", "COUNTL.CFG", "Countl.cfg"}, "COUNTL.CFG"},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        for (const std::string& name : c.Stored) WriteFile(dir / name, "41\r\n");
        char found[256] = {};
        ASSERT_TRUE(HostFindNameInAnyCase(dir.Path().c_str(), "countl.cfg", found));
        EXPECT_STREQ(found, c.Taken);
    }
}

// The first lookup finds no attribute and answers the plain 0x20. If the open relied on that
// answer instead of reading the attributes again, it would empty a file that has become hidden
// since.
TEST(HostOpen, AttributesSetAfterTheSearchReadThemAreSeenAtTheOpen)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "12345");
    struct stat status;
    ASSERT_EQ(lstat((dir / "file").c_str(), &status), 0);
    EXPECT_EQ(HostDosAttributesOfPath((dir / "file").c_str(), status), 0x20);
    ASSERT_EQ(setxattr((dir / "file").c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
    EXPECT_EQ(OpenError(dir / "file", Write), 5);
    EXPECT_EQ(ReadFile(dir / "file"), "12345");
}

// Reads the file through the host, as a run does before it stores.
void ReadThrough(const std::string& path)
{
    // A failed ASSERT leaves just this helper, so the caller goes on to its own open. One read of
    // 256 bytes covers the whole of the short files used here.
    const Registers opened = Open(path, Read);
    ASSERT_NE(opened.Eax, EmxFailure);
    char buffer[256];
    Call(SystemFunction::ReadHandle, opened.Eax, sizeof buffer, reinterpret_cast<std::uintptr_t>(buffer));
    Close(opened.Eax);
}

// Writes through a write-only truncating handle and closes it; the file's
// bytes afterwards. `limit` is the file-size limit during the writes;
// `readFirst`: the file is read through the host before.
std::string WriteAndClose(const std::string& path, const std::vector<std::string>& writes, rlim_t limit = RLIM_INFINITY,
                          bool readFirst = false)
{
    if (readFirst) ReadThrough(path);
    const Registers opened = Open(path, Write);
    EXPECT_NE(opened.Eax, EmxFailure);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // A write beyond the file-size limit raises SIGXFSZ, which by default kills the process. With
    // the signal ignored the write fails or comes back short, which is what the cases need.
    const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
    // raise the soft one again afterwards.
    low.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &low);
    for (std::string text : writes) Call(SystemFunction::WriteHandle, opened.Eax, text.size(), reinterpret_cast<std::uintptr_t>(text.data()));
    // The limit is lifted before the close, so that it hits the writes alone and not what the
    // close still has to do to the file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    Close(opened.Eax);
    // A missing file and an empty one are different outcomes here, so the missing one gets a text
    // of its own.
    return FileExists(path) ? ReadFile(path) : "<none>";
}

// A store that fails part-way over a file the run read puts the old bytes
// back; one whose missing bytes are already there is whole.
TEST(HostOpen, EmptyingIsDeferredToTheCloseAndSkippedAfterAFailedWrite)
{
    // Without a read before, a failed write leaves what was stored and skips the cut: with limit
    // 2, "7\r" lands on "12" and gives "7\r34567890\r\n". The empty piece in "in pieces" must not
    // count as a failure, or the old tail would stay. A new file whose write failed gets no name
    // at all.
    const struct {
        const char* Label;
        const char* Before; // null: no file
        std::vector<std::string> Writes;
        rlim_t Limit;
        const char* After;
        bool ReadFirst = false;
    } cases[] = {
        {"shorter", "1234567890\r\n", {"7\r\n"}, RLIM_INFINITY, "7\r\n"},
        {"as long", "41\r\n", {"42\r\n"}, RLIM_INFINITY, "42\r\n"},
        {"longer", "9\r\n", {"10\r\n"}, RLIM_INFINITY, "10\r\n"},
        {"nothing written", "41\r\n", {}, RLIM_INFINITY, ""},
        {"in pieces", "1234567890\r\n", {"12", "", "3\r\n"}, RLIM_INFINITY, "123\r\n"},
        {"refused", "41\r\n", {"42\r\n"}, 0, "41\r\n"},
        {"short", "1234567890\r\n", {"7\r\n"}, 2, "7\r34567890\r\n"},
        {"short, then more", "1234567890\r\n", {"7\r\n", "x"}, 2, "7\r34567890\r\n"},
        {"new, refused", nullptr, {"0\r\n"}, 0, "<none>"},
        {"new, short", nullptr, {"0\r\n"}, 2, "<none>"},
        {"new", nullptr, {"0\r\n"}, RLIM_INFINITY, "0\r\n"},
        {"read, short", "1234567890\r\n", {"7\r\n"}, 2, "1234567890\r\n", true},
        {"read, one digit of three", "99\r\n", {"100\r\n"}, 1, "99\r\n", true},
        {"read, past the old end", "9\r\n", {"10\r\n"}, 3, "9\r\n", true},
        {"read, the rest already there", "12345\r\n", {"12346\r\n"}, 5, "12346\r\n", true},
        {"read, the rest there, longer old line", "12345\r\n67\r\n", {"12346\r\n"}, 5, "12346\r\n", true},
        {"read, refused", "41\r\n", {"42\r\n"}, 0, "41\r\n", true},
        {"read, whole", "41 and more\r\n", {"42\r\n"}, RLIM_INFINITY, "42\r\n", true},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        if (c.Before != nullptr) WriteFile(dir / "file", c.Before);
        // After a read the old bytes are known. Limit 1 puts the 1 of "100" over "99", which would
        // read as 19, so "99" comes back. Limit 5 stores "12346" and the missing "\r\n" already
        // stands there, so the store counts as whole and a longer old line is cut to 7 bytes.
        EXPECT_EQ(WriteAndClose(dir / "file", c.Writes, c.Limit, c.ReadFirst), c.After) << c.Label;
    }
}

TEST(HostOpen, WithoutUnnamedFilesANewFileStillGetsItsNameOnlyAtItsClose)
{
    ScratchDirectory dir;
    // In a child of its own: the filter stays with the process.
    ChildLaunch child;
    // Test assertions made in the child would not reach the parent's results, so the child reports
    // by exit code: 90 means the filter could not be installed and skips the test, and the other
    // codes mark a failed step.
    child.InChild = [&] {
        if (!RefuseUnnamedFiles()) _exit(90);
        char text[] = "0\r\n";
        // Nobody sees the name before the bytes, and what has the name is locked.
        const Registers written = Open(dir / "written", Write);
        if (written.Eax == EmxFailure) _exit(91);
        if (FileExists(dir / "written")) _exit(92);
        if (Call(SystemFunction::WriteHandle, written.Eax, 3, reinterpret_cast<std::uintptr_t>(text)).Eax != 3) _exit(93);
        if (FileExists(dir / "written")) _exit(94);
        if (Call(SystemFunction::CloseHandle, written.Eax).Carry) _exit(95);
        // Someone else's file made at the name meanwhile stays theirs.
        const Registers taken = Open(dir / "taken", Write);
        if (taken.Eax == EmxFailure) _exit(96);
        WriteFile(dir / "taken", "theirs");
        if (Call(SystemFunction::WriteHandle, taken.Eax, 3, reinterpret_cast<std::uintptr_t>(text)).Eax != 3) _exit(97);
        const Registers late = Call(SystemFunction::CloseHandle, taken.Eax);
        if (!late.Carry || LowWord(late.Eax) != 32) _exit(97);
        // A refused first write: no file at all.
        const Registers refused = Open(dir / "refused", Write);
        if (refused.Eax == EmxFailure) _exit(98);
        rlimit none{0, RLIM_INFINITY};
        getrlimit(RLIMIT_FSIZE, &none);
        const rlim_t saved = none.rlim_cur;
        signal(SIGXFSZ, SIG_IGN);
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        Call(SystemFunction::WriteHandle, refused.Eax, 3, reinterpret_cast<std::uintptr_t>(text));
        // The limit goes back up before the close, so the missing file is the result of the failed
        // write and not of a close that was itself held back.
        none.rlim_cur = saved;
        setrlimit(RLIMIT_FSIZE, &none);
        Close(refused.Eax);
        // Closed without a byte written: an empty file, as asked for.
        const Registers empty = Open(dir / "empty", Write);
        if (empty.Eax == EmxFailure) _exit(99);
        Close(empty.Eax);
    };
    const int status = RunChild(child).ExitStatus;
    if (status == 90) GTEST_SKIP() << "no seccomp filter can be installed here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir / "written"), "0\r\n");
    EXPECT_EQ(ReadFile(dir / "taken"), "theirs");
    EXPECT_FALSE(FileExists(dir / "refused"));
    EXPECT_EQ(ReadFile(dir / "empty"), "");
    // The -A also lists names that begin with a dot, so a temporary name left behind would show.
    // "refused" must be absent from the list too.
    EXPECT_EQ(CommandOutput("ls -A " + dir.Path()), "empty\ntaken\nwritten\n") << "no staging name is left";
}

TEST(HostOpen, AnyOtherUseOfTheHandleCutsFirstAndReadWriteOpensCutAtOnce)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "1234567890\r\n");
    const Registers opened = Open(dir / "file", Write);
    ASSERT_NE(opened.Eax, EmxFailure);
    EXPECT_EQ(ReadFile(dir / "file"), "1234567890\r\n") << "the open keeps the bytes";
    char text[] = "7\r\n";
    Call(SystemFunction::WriteHandle, opened.Eax, 3, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_EQ(ReadFile(dir / "file"), "7\r\n4567890\r\n") << "written in place";
    // AL 2 moves from the end of the file, here by 0 bytes, so the answer is the file's length.
    // The cut has to come before the seek: otherwise the old tail would count and the answer would
    // be 12 instead of 3.
    const Registers end = Call(FunctionRegister(SystemFunction::MoveFilePointer, 2), opened.Eax);
    EXPECT_FALSE(end.Carry);
    EXPECT_EQ(end.Eax, 3u) << "a seek sees the file as written";
    EXPECT_EQ(ReadFile(dir / "file"), "7\r\n");
    Close(opened.Eax);
    EXPECT_EQ(ReadFile(dir / "file"), "7\r\n");

    WriteFile(dir / "file", "1234567890\r\n");
    // This handle may also read, so a cut put off to the close would let the caller see the old
    // bytes.
    const Registers both = Open(dir / "file", 0x50012);
    ASSERT_NE(both.Eax, EmxFailure);
    EXPECT_EQ(ReadFile(dir / "file"), "") << "a read-write open empties at once";
    Close(both.Eax);
}

// A store over the file the run saw checks, through its own handle, that
// the file still holds what was seen; the handle still refuses the caller's
// reads, and a file its user may only write is stored all the same.
TEST(HostOpen, AStoreReadsTheFileSeenBackThroughItsOwnHandleOnly)
{
    ScratchDirectory dir;
    WriteFile(dir / "file", "41\r\n");
    char bytes[8] = {};
    const Registers reading = Open(dir / "file", Read);
    ASSERT_NE(reading.Eax, EmxFailure);
    const auto into = reinterpret_cast<std::uintptr_t>(bytes);
    EXPECT_EQ(Call(SystemFunction::ReadHandle, reading.Eax, sizeof bytes, into).Eax, 4u);
    Close(reading.Eax);
    const Registers store = Open(dir / "file", Write);
    ASSERT_NE(store.Eax, EmxFailure) << "the file is as it was seen";
    // The host itself may read through this handle for its check, so it has to refuse the caller's
    // read on its own, with 6, as for a handle not open for reading.
    const Registers read = Call(SystemFunction::ReadHandle, store.Eax, sizeof bytes, into);
    EXPECT_TRUE(read.Carry);
    EXPECT_EQ(LowWord(read.Eax), 6u) << "a write-only handle reads nothing";
    char text[] = "42\r\n";
    Call(SystemFunction::WriteHandle, store.Eax, 4, reinterpret_cast<std::uintptr_t>(text));
    Close(store.Eax);
    EXPECT_EQ(ReadFile(dir / "file"), "42\r\n");
    // What the store wrote is what the run saw; a store of the same size by
    // someone else meanwhile shows only in the bytes.
    WriteFile(dir / "file", "77\r\n");
    EXPECT_EQ(OpenError(dir / "file", Write), 32u);
    EXPECT_EQ(ReadFile(dir / "file"), "77\r\n");

    // A file its user may write but not read: as an unprivileged user, for
    // whom the permission bits hold.
    ChildLaunch child;
    child.InChild = [&] {
        // The groups go first and the user last, because a process that has given up root may no
        // longer change its groups. A run that is not root skips all this and stays the user it
        // is.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0)) {
            _exit(90);
        }
        const std::string name = dir / "write-only";
        // Mode 0200 lets the owner write but not read, so the host cannot compare the old bytes
        // before the second store and must go on without the check.
        const int made = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0200);
        if (made < 0 || write(made, "5\r\n", 3) != 3) _exit(91);
        close(made);
        for (const char* count : {"6\r\n", "7\r\n"}) { // the second store is over the file the first saw
            const Registers opened = Open(name, Write);
            if (opened.Eax == EmxFailure) _exit(92);
            char line[4] = {};
            std::memcpy(line, count, 3);
            const auto from = reinterpret_cast<std::uintptr_t>(line);
            if (Call(SystemFunction::WriteHandle, opened.Eax, 3, from).Eax != 3) _exit(93);
            Close(opened.Eax);
        }
    };
    const int status = RunChild(child).ExitStatus;
    if (status == 90) GTEST_SKIP() << "the unprivileged user nobody cannot be taken on here";
    ASSERT_EQ(status, 0);
    // The parent may be the same ordinary user, for whom mode 0200 would forbid reading the result
    // back.
    chmod((dir / "write-only").c_str(), 0600);
    EXPECT_EQ(ReadFile(dir / "write-only"), "7\r\n");
}

TEST(HostReadWrite, TransfersAndTheirFailures)
{
    ScratchDirectory dir;
    const Registers opened = Open(dir / "file", Write);
    ASSERT_NE(opened.Eax, EmxFailure);
    // The host's handles are the process's own file descriptors, which is why descriptors from a
    // plain open() can be passed to its calls further down.
    const int fd = static_cast<int>(opened.Eax);
    char text[] = "hello";
    Registers r = Call(SystemFunction::WriteHandle, fd, 5, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_FALSE(r.Carry);
    EXPECT_EQ(r.Eax, 5u);
    r = Call(SystemFunction::WriteHandle, fd, 0, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_FALSE(r.Carry) << "a write of 0 bytes succeeds";
    EXPECT_EQ(r.Eax, 0u);
    EXPECT_FALSE(Call(SystemFunction::CloseHandle, fd).Carry);
    // A closed handle: 6.
    r = Call(SystemFunction::ReadHandle, fd, 5, reinterpret_cast<std::uintptr_t>(text));
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(LowWord(r.Eax), 6);
    // A full disk completes short, as DOS answers it.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    r = Call(SystemFunction::WriteHandle, full, 5, reinterpret_cast<std::uintptr_t>(text));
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
    EXPECT_EQ(Call(SystemFunction::DeviceInformation, null).Edx & 0x80, 0x80u);
    EXPECT_EQ(Call(SystemFunction::DeviceInformation, file).Edx & 0x80, 0u);
    close(file);
    close(null);
    // The descriptor has just been closed and nothing was opened since, so its number is free and
    // the query must fail.
    EXPECT_TRUE(Call(SystemFunction::DeviceInformation, file).Carry);
}

TEST(HostHandles, LimitsAreTheRealSoftLimit)
{
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // The change is relative and the new limit comes back in maximum, so a change of 0 merely
    // asks: 64, then 64 + 10 = 74, and -20 leaves 74.
    std::int32_t change = 0;
    std::uint32_t maximum = 0;
    EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
    EXPECT_EQ(maximum, 64u);
    change = 10;
    EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
    EXPECT_EQ(maximum, 74u);
    change = -20; // handles are never taken away
    EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
    EXPECT_EQ(maximum, 74u);
    // This call takes the wanted number itself, not a difference, so the limit goes from 74 to
    // 100.
    EXPECT_FALSE(Call(SystemFunction::SetHandleCount, 100).Carry);
    rlimit now;
    getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, 100u);
    EXPECT_FALSE(Call(SystemFunction::SetHandleCount, 50).Carry) << "asking for fewer than there are is granted";
    if (saved.rlim_max != RLIM_INFINITY) {
        // One more than the hard limit is refused with 4, whereas the relative call below grants
        // as much as it can. Added to the present 100, the hard limit would be passed, so the
        // answer stops there.
        const Registers r = Call(SystemFunction::SetHandleCount, saved.rlim_max + 1);
        EXPECT_TRUE(r.Carry);
        EXPECT_EQ(LowWord(r.Eax), 4);
        change = static_cast<std::int32_t>(saved.rlim_max); // capped at the hard limit
        EXPECT_EQ(HostDosSetRelMaxFH(&change, &maximum), 0u);
        EXPECT_EQ(maximum, std::min<rlim_t>(saved.rlim_max, INT32_MAX));
    }
    // The limit belongs to the whole process, so later tests would run with the changed one if it
    // were not put back.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(HostMemory, TheDataAreaGrowsWithinItsReservedRange)
{
    HostDataArea& area = HostReserveDataArea();
    ASSERT_NE(area.Base, 0u);
    // SetDataEnd takes the new end as an address and answers 0, or EmxFailure when the address
    // lies outside Base to Limit. Writing byte 4095, the last one below the new end, shows that
    // the memory is really usable.
    EXPECT_EQ(Call(SystemFunction::SetDataEnd, 0, 0, area.Base + 4096).Eax, 0u);
    auto* first = reinterpret_cast<volatile std::uint8_t*>(area.Base);
    first[4095] = 1;
    // GrowDataArea answers the end as it was before, which is where the new bytes begin. They run
    // from Base + 4096 for 65536 bytes, so index 65535 is the last.
    const Registers grown = Call(SystemFunction::GrowDataArea, 0, 0, 65536);
    EXPECT_EQ(grown.Eax, area.Base + 4096);
    reinterpret_cast<volatile std::uint8_t*>(grown.Eax)[65535] = 2;
    EXPECT_EQ(Call(SystemFunction::SetDataEnd, 0, 0, area.Limit + 1).Eax, EmxFailure);
    EXPECT_EQ(Call(SystemFunction::SetDataEnd, 0, 0, area.Base - 1).Eax, EmxFailure);
    // Where addresses have 32 bits, adding this size wraps round to one byte below the present
    // end, which would look like a valid address. The size has to be checked against the room
    // left, not the sum against Limit.
    EXPECT_EQ(Call(SystemFunction::GrowDataArea, 0, 0, 0xFFFFFFFF).Eax, EmxFailure) << "more than was reserved";
}

TEST(HostSystemCall, FlagsAndUnknownFunctions)
{
    EXPECT_EQ(LowWord(Call(SystemFunction::EmxFlags).Ebx), HostEmxFlags);
    // An unknown function has to come back to the caller with carry and error 1; it must not end
    // the program or look like a success.
    const Registers r = Call(0x9900); // no such function
    EXPECT_TRUE(r.Carry);
    EXPECT_EQ(LowWord(r.Eax), 1);
}
