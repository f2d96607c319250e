// SPDX-License-Identifier: MIT
// The counter's file is never a way in, and the count is never lost: runs by
// the superuser in a directory another user can write, with links, hard
// links, FIFOs and sockets planted there by that user; umasks that take the
// write bits away; a name brought over from DOS in capitals; a number text
// longer than a token; the DOS timer's signal blocked at start.
#include "tests/counter/counter_fixture.h"
#include "tests/support/background_process.h"
#include "tests/support/without_unnamed_files.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testsupport;

namespace {

class CounterFileSafety : public CounterRun {
protected:
    void SetUp() override
    {
        CounterRun::SetUp();
        chmod(Work.c_str(), 0777); // the other user may plant names here
    }

    // The names in the work directory, sorted, separated by blanks.
    std::string DirectoryEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Work)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        std::string listing;
        for (const auto& name : names) listing += (listing.empty() ? "" : " ") + name;
        return listing;
    }

    // The unprivileged user "nobody" does something in the work directory.
    void AsNobody(const std::vector<std::string>& command)
    {
        ChildLaunch launch = InWork(command);
        launch.AsNobody = true;
        const RunResult r = RunChild(launch);
        ASSERT_EQ(r.ExitStatus, 0) << command[0] << ": " << r.Stderr;
    }
    // A run in the work directory, in a session of its own, its standard
    // handles on /dev/null.
    ChildLaunch InWork(const std::vector<std::string>& argv) const { return ProgramIn(argv, Work); }
    ChildLaunch Detached() const
    {
        ChildLaunch launch = InWork({Program});
        launch.Stdout = launch.Stderr = testsupport::StreamTo::Null;
        return launch;
    }
    // A run that a hang cannot hold up for ever.
    RunResult RunBounded()
    {
        ChildLaunch launch = InWork({Program});
        launch.TimeoutSeconds = 20;
        return RunChild(launch);
    }

    // A file only the superuser may touch, outside the work directory.
    std::string Guarded(const std::string& contents)
    {
        const std::string secret = Dir / "secret";
        mkdir(secret.c_str(), 0700);
        const std::string path = secret + "/file";
        WriteFile(path, contents);
        chmod(path.c_str(), 0600);
        return path;
    }
};

const std::vector<std::string> FromEnsure = {"the file is missing", "ensure"};
const std::vector<std::string> FromMain = {};

} // namespace

TEST_P(CounterFileSafety, ALinkPlantedByAnotherUserIsNeverFollowed)
{
    COUNTL_SKIP_UNLESS_ROOT("a link of the user nobody");
    // To a file of the superuser's that holds a count, and to one that holds
    // none: neither is read nor written.
    for (const std::string contents : {"41\r\n", "not a number"}) {
        const std::string target = Guarded(contents);
        AsNobody({"ln", "-sfn", target, "countl.cfg"});
        ExpectStop(Run(), 5, "check 1", FromEnsure);
        EXPECT_EQ(ReadFile(target), contents);
        struct stat link;
        ASSERT_EQ(lstat(CounterPath().c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link is left as it was";
    }
}

TEST_P(CounterFileSafety, ADanglingLinkOfAnotherUserCreatesNothing)
{
    COUNTL_SKIP_UNLESS_ROOT("a link of the user nobody");
    Guarded("");
    const std::string wanted = Dir / "secret/new";
    AsNobody({"ln", "-s", wanted, "countl.cfg"});
    ExpectStop(Run(), 5, "check 1", FromEnsure);
    EXPECT_FALSE(FileExists(wanted));
}

TEST_P(CounterFileSafety, AUsersOwnLinksAreFollowed)
{
    COUNTL_SKIP_UNLESS_ROOT("a link of the user nobody and one of root");
    // The unprivileged user's link to their own file, run by that user.
    AsNobody({"sh", "-c", "printf '41\\r\\n' >mine.txt && ln -s mine.txt countl.cfg"});
    EXPECT_EQ(RunUnprivileged().ExitStatus, 0);
    EXPECT_EQ(ReadFile(Work + "/mine.txt"), "42\r\n");
    // The superuser's own link, also one to nowhere yet.
    ASSERT_EQ(unlink(CounterPath().c_str()), 0);
    ASSERT_EQ(symlink("made.txt", CounterPath().c_str()), 0);
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(ReadFile(Work + "/made.txt"), "1\r\n");
    struct stat link;
    ASSERT_EQ(lstat(CounterPath().c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_P(CounterFileSafety, ALinkSwappedInBetweenTheOpensGainsNothing)
{
    COUNTL_SKIP_UNLESS_ROOT("the user nobody swapping the name");
    // Another user swaps the name between a file holding a count and a link
    // to the superuser's file, as fast as it can, while the superuser runs.
    const std::string target = Guarded("secret\r\n");
    const std::string swapper =
        "printf '41\\r\\n' >plain; i=0; while [ ! -e stop ]; do "
        "cp plain plain.new; mv -f plain.new countl.cfg; ln -sfn " + target + " link.new; mv -fT link.new countl.cfg; "
        "i=$((i+1)); [ $i = 1 ] && echo swapping; done";
    ChildLaunch swapping = InWork({"sh", "-c", swapper});
    swapping.AsNobody = true;
    BackgroundProcess other(swapping);
    ASSERT_TRUE(other.WaitForOutput("swapping"));
    int ended = 0;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        const RunResult r = RunBounded();
        ASSERT_TRUE(r.ExitStatus == 0 || r.ExitStatus == 5 || r.ExitStatus == 32 || r.ExitStatus == 2)
            << r.ExitStatus << "\n" << r.Stdout;
        (r.ExitStatus == 0 ? ended : refused) += 1;
        ASSERT_EQ(ReadFile(target), "secret\r\n") << "run " << i;
    }
    WriteFile(Work + "/stop", "");
    other.Stop();
    std::cout << "swapped link: " << ended << " runs ended 0, " << refused << " were refused\n";
}

TEST_P(CounterFileSafety, AnotherNameOfSomeoneElsesFileIsNotWritten)
{
    COUNTL_SKIP_UNLESS_ROOT("a file of the user nobody");
    // The unprivileged user's file with a second name in the work directory.
    AsNobody({"sh", "-c", "printf '41\\r\\n' >theirs"});
    ASSERT_EQ(link((Work + "/theirs").c_str(), CounterPath().c_str()), 0);
    ExpectStop(Run(), 5, "check 8", FromMain);
    EXPECT_EQ(Counter(), "41\r\n");
    // Their own two names are theirs to write, and so are the superuser's.
    EXPECT_EQ(RunUnprivileged().ExitStatus, 0);
    EXPECT_EQ(ReadFile(Work + "/theirs"), "42\r\n");
    ASSERT_EQ(unlink(CounterPath().c_str()), 0);
    SetCounter("7\r\n");
    ASSERT_EQ(link(CounterPath().c_str(), (Work + "/mine").c_str()), 0);
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(ReadFile(Work + "/mine"), "8\r\n");
}

TEST_P(CounterFileSafety, AFifoIsNoFileEvenWithASilentWriter)
{
    ASSERT_EQ(mkfifo(CounterPath().c_str(), 0666), 0);
    // Without anyone at the other end, and with a writer that holds it open
    // and never writes.
    ExpectStop(RunBounded(), 5, "check 1", FromEnsure);
    BackgroundProcess writer({"sh", "-c", "exec 3<>countl.cfg; echo holding; exec cat >/dev/null"}, Work);
    ASSERT_TRUE(writer.WaitForOutput("holding"));
    const auto start = std::chrono::steady_clock::now();
    ExpectStop(RunBounded(), 5, "check 1", FromEnsure);
    std::cout << "FIFO with a silent writer: the run ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
    writer.Stop();
}

TEST_P(CounterFileSafety, SocketsAndBlockDevicesAreNoFiles)
{
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(CounterPath().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, CounterPath().c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ExpectStop(RunBounded(), 5, "check 1", FromEnsure);
    close(server);
    ASSERT_EQ(unlink(CounterPath().c_str()), 0);

    if (mknod(CounterPath().c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) {
        std::cout << "no block device node can be made here (" << std::strerror(errno) << "): that case is skipped\n";
        return;
    }
    ExpectStop(RunBounded(), 5, "check 1", FromEnsure);
}

TEST_P(CounterFileSafety, AFullDiskLeavesNoEmptyFileAndKeepsAStoredCount)
{
    // A small tmpfs of its own, in a mount namespace of its own, filled up;
    // then a run where the file is missing and one where it holds 41.
    const std::string script = "mkdir full && mount -t tmpfs -o size=256k,mode=0777 tmpfs full || exit 3\n"
                               "mkdir full/new full/kept && printf '41\\r\\n' >full/kept/countl.cfg\n"
                               "dd if=/dev/zero of=full/filling bs=4096 2>/dev/null\n"
                               "cd full/new; \"$0\" >/dev/null; echo \"new $?\"; ls -A; echo .\n"
                               "cd ../kept; \"$0\" >/dev/null; echo \"kept $?\"; cat countl.cfg\n";
    const RunResult r = RunProgram({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                    Program},
                                   Work);
    if (r.ExitStatus != 0) {
        GTEST_SKIP() << "no tmpfs in a private mount namespace here (" << r.ExitStatus << "): " << r.Stderr;
    }
    const std::size_t kept = r.Stdout.find("kept ");
    ASSERT_NE(kept, std::string::npos) << r.Stdout;
    // The file the run created but could not fill is gone again.
    EXPECT_EQ(r.Stdout.substr(0, kept), "new 101\n.\n");
    // Rewriting a count in place needs no new room, so it may succeed; if it
    // does not, the old count stays.
    const std::string outcome = r.Stdout.substr(kept);
    EXPECT_TRUE(outcome == "kept 0\n42\r\n" || outcome == "kept 101\n41\r\n") << outcome;
    std::cout << "full tmpfs: " << outcome.substr(0, outcome.find('\n')) << "\n";
}

TEST_P(CounterFileSafety, WithoutUnnamedFilesARefusedFirstWriteLeavesNoFileEither)
{
    // Where files cannot be made unnamed, a new file takes its name only
    // with its first bytes; a refused first write leaves no file at all.
    auto runWithoutUnnamedFiles = [&](bool roomForNothing) {
        ChildLaunch launch = Detached();
        if (roomForNothing) launch.Limits = {{RLIMIT_FSIZE, 0}};
        launch.InChild = [roomForNothing] {
            if (!RefuseUnnamedFiles()) _exit(126);
            // A write past the limit then fails instead of ending the run.
            if (roomForNothing) signal(SIGXFSZ, SIG_IGN);
        };
        return RunChild(launch).ExitStatus;
    };
    const int refused = runWithoutUnnamedFiles(true);
    if (refused == 126) GTEST_SKIP() << "no seccomp filter can be installed here";
    EXPECT_EQ(refused, 101);
    EXPECT_FALSE(FileExists(CounterPath()));
    EXPECT_EQ(runWithoutUnnamedFiles(false), 0);
    EXPECT_EQ(Counter(), "1\r\n");
}

TEST_P(CounterFileSafety, CreatedFilesKeepTheirOwnersWriteBitUnderAnyUmask)
{
    const struct {
        const char* Umask;
        mode_t Mode;
    } cases[] = {{"0277", 0600}, {"0222", 0644}, {"0022", 0644}, {"0077", 0600}, {"0477", 0600}, {"0677", 0600}};
    for (const auto& c : cases) {
        unlink(CounterPath().c_str());
        const std::string prefix = std::string("umask ") + c.Umask + ";";
        EXPECT_EQ(Run(prefix).ExitStatus, 0) << c.Umask;
        EXPECT_EQ(Run(prefix).ExitStatus, 0) << c.Umask << ": the second run";
        EXPECT_EQ(Counter(), "2\r\n") << c.Umask;
        struct stat status;
        ASSERT_EQ(stat(CounterPath().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.Mode) << c.Umask;
    }
}

TEST_P(CounterFileSafety, AnOrdinaryUserWhoseUmaskTakesTheReadBitKeepsCounting)
{
    // Run by an ordinary user, for whom a missing read bit counts: nobody
    // when the tests run as the superuser, else the user running them.
    for (const char* mask : {"0477", "0444", "0577"}) {
        unlink(CounterPath().c_str());
        ChildLaunch launch = InWork({Program});
        launch.AsNobody = geteuid() == 0;
        launch.ShellPrefix = std::string("umask ") + mask + ";";
        launch.TimeoutSeconds = 20;
        for (int run = 1; run <= 3; ++run) {
            const RunResult r = RunChild(launch);
            EXPECT_EQ(r.ExitStatus, 0) << "umask " << mask << ", run " << run << ": " << r.Stdout;
        }
        EXPECT_EQ(Counter(), "3\r\n") << mask;
        struct stat status;
        ASSERT_EQ(stat(CounterPath().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0700, 0600u) << "umask " << mask << ": the owner's read and write bits";
    }
}

TEST_P(CounterFileSafety, AnOwnLinkToNowhereUnderACapitalNameCreatesItsTarget)
{
    // The runner's own link, spelt as DOS would, to a file not made yet.
    const std::string elsewhere = Dir / "elsewhere";
    mkdir(elsewhere.c_str(), 0777);
    ASSERT_EQ(symlink("../elsewhere/target", (Work + "/COUNTL.CFG").c_str()), 0);
    for (const char* count : {"1\r\n", "2\r\n"}) {
        const RunResult r = RunBounded();
        EXPECT_EQ(r.ExitStatus, 0) << r.Stdout;
        EXPECT_EQ(ReadFile(elsewhere + "/target"), count);
    }
    EXPECT_FALSE(FileExists(elsewhere + "/countl.cfg")) << "the link's target, not the asked name beside it";
    EXPECT_EQ(DirectoryEntries(), "COUNTL.CFG");
}

TEST_P(CounterFileSafety, ANameInCapitalsFromDosIsTheCounterFile)
{
    const std::string capitals = Work + "/COUNTL.CFG";
    WriteFile(capitals, "41\r\n");
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(ReadFile(capitals), "42\r\n");
    EXPECT_FALSE(FileExists(CounterPath())) << "no second file";
    EXPECT_EQ(DirectoryEntries(), "COUNTL.CFG");
    // The exact name wins where both exist.
    SetCounter("7\r\n");
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(Counter(), "8\r\n");
    EXPECT_EQ(ReadFile(capitals), "42\r\n");
}

TEST_P(CounterFileSafety, TheExactNameCostsNoLookInTheDirectory)
{
    SetCounter("41\r\n");
    const RunResult r = RunProgram({"/usr/bin/strace", "-f", "-qq", "-e", "trace=getdents64,getdents,ftruncate",
                                    "-o", Dir / "trace.log", Program},
                                   Work);
    ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(Counter(), "42\r\n");
    // No directory read, and no cut either: the new count is as long as the old.
    EXPECT_EQ(ReadFile(Dir / "trace.log").find("getdents"), std::string::npos) << ReadFile(Dir / "trace.log");
    EXPECT_EQ(ReadFile(Dir / "trace.log").find("ftruncate"), std::string::npos) << ReadFile(Dir / "trace.log");
}

TEST_P(CounterFileSafety, AMissingFileCostsOneReadOfTheDirectory)
{
    // More entries than one block of the directory read holds.
    for (int i = 0; i < 3000; ++i) WriteFile(Work + "/entry-" + std::to_string(i), "");
    const RunResult r = RunProgram({"/usr/bin/strace", "-f", "-qq", "-e", "trace=getdents64,getdents",
                                    "-o", Dir / "trace.log", Program},
                                   Work);
    ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(Counter(), "1\r\n");
    // Each read of the directory ends with the call that finds no more entries.
    const std::string trace = ReadFile(Dir / "trace.log");
    std::size_t reads = 0;
    for (auto at = trace.find("getdents"); at != std::string::npos; at = trace.find("getdents", at + 1)) {
        const std::string line = trace.substr(at, trace.find('\n', at) - at);
        if (line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0) ++reads;
    }
    EXPECT_EQ(reads, 1u) << trace;
}

TEST_P(CounterFileSafety, AnotherSpellingIsLookedForAndItsAttributesReadOnceARun)
{
    // More entries than one block of the directory read holds.
    for (int i = 0; i < 3000; ++i) WriteFile(Work + "/entry-" + std::to_string(i), "");
    // Capitals are the lowest spelling of all, so no read of the directory
    // is needed to find them.
    const struct {
        const char* Spelling;
        std::size_t DirectoryReads;
    } cases[] = {{"COUNTL.CFG", 0}, {"Countl.Cfg", 1}};
    for (const auto& c : cases) {
        const std::string stored = Work + "/" + c.Spelling;
        WriteFile(stored, "41\r\n");
        const RunResult r = RunProgram({"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat,getxattr,fgetxattr",
                                        "-o", Dir / "trace.log", Program},
                                       Work);
        ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;
        EXPECT_EQ(ReadFile(stored), "42\r\n") << c.Spelling;
        EXPECT_FALSE(FileExists(CounterPath())) << "no second file";
        const std::string trace = ReadFile(Dir / "trace.log");
        const auto occurrences = [&](const std::string& text) {
            std::size_t count = 0;
            for (auto at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++count;
            return count;
        };
        EXPECT_EQ(occurrences("O_DIRECTORY"), c.DirectoryReads) << c.Spelling << "\n" << trace;
        EXPECT_EQ(occurrences("getxattr("), 1u) << c.Spelling << "\n" << trace;
        ASSERT_EQ(unlink(stored.c_str()), 0);
    }
}

TEST_P(CounterFileSafety, ANumberLongerThanATokenIsRefusedAndKept)
{
    for (const std::string& stored : {std::string(254, '0') + "12\r\n", std::string(300, '9') + "\r\n"}) {
        SetCounter(stored);
        ExpectStop(Run(), 106, "check 5", FromMain);
        EXPECT_EQ(Counter(), stored);
    }
    SetCounter(std::string(254, '0') + "1\r\n");
    EXPECT_EQ(Run().ExitStatus, 0);
    EXPECT_EQ(Counter(), "2\r\n");
}

TEST_P(CounterFileSafety, ARunStartedWithTheTimerSignalBlockedEnds)
{
    SetCounter("41\r\n");
    ChildLaunch launch = Detached();
    launch.InChild = [] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGALRM);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
    };
    // A bound that catches a run spinning for ever, not a timing.
    launch.TimeoutSeconds = 20;
    const RunResult r = RunChild(launch);
    const bool ended = !r.Hung;
    ASSERT_TRUE(ended) << "the run was still going after 20 seconds";
    EXPECT_EQ(r.ExitStatus, 0);
    EXPECT_EQ(Counter(), "42\r\n");
}

INSTANTIATE_TEST_SUITE_P(Builds, CounterFileSafety, ::testing::ValuesIn(CounterBuilds));
