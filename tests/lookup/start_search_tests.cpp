// SPDX-License-Identifier: MIT
// StartSearch on both platform paths: DosFindFirst in Os2 mode, function 4Eh
// in Dos and Dpmi modes, on real files in the current directory.
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "lookup/search_internal.h"
#include "platform/platform.h"
#include "tests/support/search_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <unistd.h>


using namespace searchtest;

namespace {

// Checks StartSearch on real files in a scratch directory, then in Os2 mode against a DosFindFirst
// supplied by the tests. The base fixture prepares the runtime, saves the mode, the Platform
// pointer and the current directory, and moves into the scratch directory; derived fixtures choose
// a mode only after that, so TearDown can put everything back. A search reports through the
// caller's FindRecord and the global SearchError. SearchResultArea and LastSearchRecord are shared
// state too, which is why several tests look at them between searches.
void PrepareRuntimeOnce()
{
    // The static's initialiser runs on the first call alone, so the whole process shares one
    // runtime however many tests call this. The program's layout is registered before the runtime
    // is initialised.
    static const bool ready = [] {
        RegisterProgram(&ProgramLayout);
        InitialiseRuntime();
        return true;
    }();
    (void)ready;
}

// Runs each test in its own scratch directory as the current directory and
// in the platform mode of the parameter.
class SearchTest : public testing::Test {
protected:
    // As a member it outlives TearDown, so the process has already left the directory when this
    // object is destroyed.
    testsupport::ScratchDirectory scratch;
    char savedDirectory[PATH_MAX] = {};
    PlatformKind savedMode = PlatformKind::Os2;
    const PlatformServices* savedPlatform = nullptr;

    void SetUp() override
    {
        PrepareRuntimeOnce();
        // Saved before a derived SetUp calls ChoosePersonality; saved later, it would record the
        // mode of the test itself.
        savedMode = PlatformMode;
        savedPlatform = Platform;
        ASSERT_NE(getcwd(savedDirectory, sizeof savedDirectory), nullptr);
        ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
    }
    void TearDown() override
    {
        ChoosePersonality(savedMode);
        // Put back after ChoosePersonality, so the saved pointer stands whatever that call does.
        // It also ends the use of a table that lives inside a fixture, before that fixture is
        // destroyed.
        Platform = savedPlatform;
        ASSERT_EQ(chdir(savedDirectory), 0);
    }
};

class StartSearchInEveryMode : public SearchTest, public testing::WithParamInterface<PlatformKind> {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        ChoosePersonality(GetParam());
    }
};

// Gives each instance a readable suffix in place of an index. GoogleTest needs these names to be
// unique within the suite, so a further mode needs its own case here rather than the default.
std::string ModeName(const testing::TestParamInfo<PlatformKind>& info)
{
    switch (info.param) {
    case PlatformKind::Os2: return "Os2";
    case PlatformKind::Dos: return "Dos";
    default: return "Dpmi";
    }
}

// Built during static initialisation, before PrepareRuntimeOnce is called, so making it must not
// depend on the runtime.
const ShortString CounterName = MakeShortString("countl.cfg");

TEST_P(StartSearchInEveryMode, FindsTheCounterFileAsStored)
{
    MakeFile("countl.cfg", "41\r\n");
    SetLocalWriteTime("countl.cfg", 2024, 3, 9, 17, 5, 44);
    FindRecord record;
    StartSearch(CounterName, 0x20, record);
    EXPECT_EQ(SearchError, 0);
    EXPECT_EQ(record.FindName.View(), "countl.cfg");
    EXPECT_EQ(record.FindSize, 4u);
    EXPECT_EQ(record.FindAttribute, 0x20);
    // The date fills the high word and the time the low one; the shift binds tighter than the OR.
    // In the DOS packing 17:05:44 is 0x88B6 and 2024-03-09 is 0x5869, giving 0x586988B6. Seconds
    // are stored halved, so an even number is needed for an exact match.
    EXPECT_EQ(record.FindTime, DosTime(17, 5, 44) | DosDate(2024, 3, 9) << 16);
}

// The search attribute 0x20 lacks the bits for hidden (0x02), system (0x04) and directory (0x10),
// so entries carrying one of these are passed over. Read-only and archive bits do not keep a file
// out.
TEST_P(StartSearchInEveryMode, WhatAttribute0x20AdmitsUnderTheCounterName)
{
    struct Case {
        const char* Label;
        // Runs with the case's own empty directory as the current one, so relative names are
        // enough. The lambdas capture nothing, which lets them convert to plain function pointers.
        void (*Make)();
        const char* Found; // the name as found, or null for no match
        bool NeedsRoot = false; // makes a file of another user
    };
    const Case cases[] = {
        {"ordinary", [] { MakeFile("countl.cfg", "1"); }, "countl.cfg"},
        {"read-only",
         [] {
             MakeFile("countl.cfg", "1");
             MakeReadOnly("countl.cfg");
         },
         "countl.cfg"},
        {"archived",
         [] {
             MakeFile("countl.cfg", "1");
             SetDosAttributes("countl.cfg", 0x20);
         },
         "countl.cfg"},
        {"hidden",
         [] {
             MakeFile("countl.cfg", "1");
             SetDosAttributes("countl.cfg", 0x22);
         },
         nullptr},
        {"system",
         [] {
             MakeFile("countl.cfg", "1");
             SetDosAttributes("countl.cfg", 0x24);
         },
         nullptr},
        {"directory", [] { MakeDirectory("countl.cfg"); }, nullptr},
        {"absent", [] {}, nullptr},
        // A name brought over from DOS or OS/2, in its stored spelling; the
        // exact spelling wins where both are there.
        {"other case", [] { MakeFile("COUNTL.CFG", "1"); }, "COUNTL.CFG"},
        {"both spellings",
         [] {
             MakeFile("Countl.Cfg", "1");
             MakeFile("countl.cfg", "1");
         },
         "countl.cfg"},
        {"FIFO", [] { ASSERT_EQ(mkfifo("countl.cfg", 0666), 0); }, nullptr},
        {"own link",
         [] {
             MakeFile("target", "1");
             ASSERT_EQ(symlink("target", "countl.cfg"), 0);
         },
         "countl.cfg"},
        {"link of another user",
         [] {
             MakeFile("target", "1");
             ASSERT_EQ(symlink("target", "countl.cfg"), 0);
             // lchown changes the owner of the link itself and leaves the target's alone. Giving a
             // file to another user needs privileges, hence NeedsRoot.
             ASSERT_EQ(lchown("countl.cfg", 65534, 65534), 0);
         },
         nullptr, true},
    };
    std::string notRun;
    for (const Case& c : cases) {
        if (c.NeedsRoot && !testsupport::RunningAsRoot()) {
            // The separator closes one quotation mark and opens the next; the skip message
            // supplies the outermost pair, so two labels would read "a", "b".
            notRun += std::string(notRun.empty() ? "" : "\", \"") + c.Label;
            continue;
        }
        SCOPED_TRACE(c.Label);
        // A new directory for each case keeps one case's files from matching in the next.
        testsupport::ScratchDirectory directory;
        ASSERT_EQ(chdir(directory.Path().c_str()), 0);
        c.Make();
        FindRecord record;
        StartSearch(CounterName, 0x20, record);
        if (c.Found != nullptr) {
            EXPECT_EQ(SearchError, 0);
            EXPECT_EQ(record.FindName.View(), c.Found);
        } else {
            // DosFindFirst has no match to give; function 4Eh finds no file
            // of a plain name.
            EXPECT_EQ(SearchError, GetParam() == PlatformKind::Os2 ? 18 : 2);
        }
        // Leaves the case's directory before its object is destroyed at the end of this iteration.
        ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
    }
    // Every other case has been checked; the skip names what was not.
    if (!notRun.empty()) GTEST_SKIP() << "needs root: the case \"" << notRun << "\"";
}

TEST_P(StartSearchInEveryMode, PlatformNumbersPassThrough)
{
    MakeFile("file.txt", "x");
    struct Case {
        const char* Name;
        std::int16_t Os2;
        std::int16_t Dos;
    };
    // Dpmi mode shares the Dos column. A missing directory, or a file used as one, gives 3 in
    // every mode, and a wildcard without a match gives 18 in every mode, unlike an absent plain
    // name, which gives 2 outside Os2 mode.
    const Case cases[] = {
        {"nodir\\countl.cfg", 3, 3},
        {"nodir/countl.cfg", 3, 3},
        {"file.txt\\countl.cfg", 3, 3},
        {"*.none", 18, 18},
        {"", 18, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FindRecord record;
        StartSearch(MakeShortString(c.Name), 0x20, record);
        EXPECT_EQ(SearchError, GetParam() == PlatformKind::Os2 ? c.Os2 : c.Dos);
    }
}

TEST_P(StartSearchInEveryMode, EverySearchClearsTheErrorFirst)
{
    FindRecord record;
    // Fails because the directory is still empty. If StartSearch stored only failures, this code
    // would still be there after the successful search below.
    StartSearch(CounterName, 0x20, record);
    EXPECT_NE(SearchError, 0);
    MakeFile("countl.cfg", "1");
    StartSearch(CounterName, 0x20, record);
    EXPECT_EQ(SearchError, 0);
}

TEST_P(StartSearchInEveryMode, WildcardsAndADirectoryPart)
{
    MakeDirectory("data");
    MakeFile("data/run.log", "12");
    MakeFile("data/countl.cfg", "123");
    FindRecord record;
    StartSearch(MakeShortString("data\\*.cfg"), 0x20, record);
    ASSERT_EQ(SearchError, 0);
    EXPECT_EQ(record.FindName.View(), "countl.cfg");
    // The sizes differ on purpose: 3 belongs to countl.cfg, while run.log has 2 bytes.
    EXPECT_EQ(record.FindSize, 3u);
    StartSearch(MakeShortString("data/c?untl.*"), 0x20, record);
    EXPECT_EQ(SearchError, 0);
    // 0x10 admits directories, which 0x20 alone would not.
    StartSearch(MakeShortString("data"), 0x10, record);
    ASSERT_EQ(SearchError, 0);
    EXPECT_EQ(record.FindAttribute, 0x10);
    EXPECT_EQ(record.FindName.View(), "data");
}

TEST_P(StartSearchInEveryMode, TheLongestNameComesBackWhole)
{
    // 255 is the most a ShortString's length byte can express, so a copy that lost even one
    // character would show.
    const std::string longest(255, 'z');
    MakeFile(longest, "");
    FindRecord record;
    StartSearch(MakeShortString(longest), 0x20, record);
    ASSERT_EQ(SearchError, 0);
    EXPECT_EQ(record.FindName.View(), longest);
    StartSearch(MakeShortString("zz*"), 0x20, record);
    ASSERT_EQ(SearchError, 0);
    EXPECT_EQ(record.FindName.View(), longest);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartSearchInEveryMode,
                         testing::Values(PlatformKind::Os2, PlatformKind::Dos, PlatformKind::Dpmi), ModeName);

// --- Os2 mode.

class StartSearchOs2 : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        ChoosePersonality(PlatformKind::Os2);
    }
};

TEST_F(StartSearchOs2, TheNewSearchHandleIsWrittenIntoTheRecord)
{
    MakeFile("countl.cfg", "1");
    FindRecord record;
    // A known fill shows which bytes the search writes: the handle takes the first four, and the
    // rest must still be 0xAB. An unwritten handle would read back as 0xABABABAB.
    std::memset(record.SearchState, 0xAB, sizeof record.SearchState);
    StartSearch(CounterName, 0x20, record);
    ASSERT_EQ(SearchError, 0);
    const std::uint32_t handle = SearchHandleOf(record);
    EXPECT_NE(handle, 0xFFFFFFFFu);
    EXPECT_NE(handle, 0xABABABABu);
    for (std::size_t i = 4; i < sizeof record.SearchState; ++i) EXPECT_EQ(record.SearchState[i], 0xAB) << i;

    // Nothing closes the first search, so its handle is still in use and the second must get a
    // different one.
    FindRecord other;
    StartSearch(CounterName, 0x20, other);
    EXPECT_NE(SearchHandleOf(other), handle) << "each search leaves its own handle open";
}

TEST_F(StartSearchOs2, MustHaveBitsGoToTheHost)
{
    MakeFile("countl.cfg", "1");
    FindRecord record;
    // The high byte lists attributes a file must have, the low byte those it may have: 0x0120
    // requires read-only (0x01) and allows archive (0x20). Once read-only, the file matches and
    // reports 0x21.
    StartSearch(CounterName, 0x0120, record); // must be read-only
    EXPECT_EQ(SearchError, 18);
    MakeReadOnly("countl.cfg");
    StartSearch(CounterName, 0x0120, record);
    EXPECT_EQ(SearchError, 0);
    EXPECT_EQ(record.FindAttribute, 0x21);
}

TEST_F(StartSearchOs2, TheResultAreaIsGivenBackToTheHeap)
{
    MakeFile("countl.cfg", "1");
    FindRecord record;
    // One name is found and the other is not, so both outcomes must give the area back.
    for (const ShortString& name : {CounterName, MakeShortString("absent.cfg")}) {
        StartSearch(name, 0x20, record);
        EXPECT_EQ(SearchResultArea, nullptr);
        // The heap hands a given-back block of the same size out again first.
        void* probe = HeapTake(SearchResultAreaSize);
        // The probe is still held here, so this search has to take another block. The probe is
        // given back after it and is therefore the block the next request of that size should
        // receive.
        StartSearch(name, 0x20, record);
        HeapGiveBack(probe, SearchResultAreaSize);
        void* again = HeapTake(SearchResultAreaSize);
        EXPECT_EQ(again, probe);
        HeapGiveBack(again, SearchResultAreaSize);
    }
}

// A DosFindFirst of the test's own, to see what StartSearch hands over and to
// answer what the host never does.
struct DoubleCall {
    int Calls = 0;
    std::string Pattern;
    // HandleIn and CountIn hold what the pointers referred to on entry, before the double writes
    // its answers there.
    std::uint32_t HandleIn = 0;
    std::uint32_t Attribute = 0;
    void* Buffer = nullptr;
    std::uint32_t BufferSize = 0;
    std::uint32_t CountIn = 0;
    std::uint32_t Level = 0;
    bool BufferWasHeld = false;
};
DoubleCall Seen;
// SetUp resets Seen and AnswerEntry but neither AnswerCode nor AnswerCount, so each test sets both
// before it searches.
std::uint32_t AnswerCode = 0;
std::uint32_t AnswerCount = 0;
// Room for the longest entry: the name's length is at offset 28 and its text starts at 29, and 29
// + 255 = 284.
std::uint8_t AnswerEntry[284];

std::uint32_t DoubleDosFindFirst(const char* pattern, std::uint32_t* handle, std::uint32_t attribute,
                                 void* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                                 std::uint32_t infoLevel)
{
    ++Seen.Calls;
    Seen.Pattern = pattern;
    Seen.HandleIn = *handle;
    Seen.Attribute = attribute;
    Seen.Buffer = buffer;
    Seen.BufferSize = bufferSize;
    Seen.CountIn = *count;
    Seen.Level = infoLevel;
    // Has to be compared during the call, since SearchResultArea is null again once StartSearch
    // returns.
    Seen.BufferWasHeld = buffer == SearchResultArea;
    // The entry is copied whatever code is returned, so the buffer must hold at least 284 bytes
    // even for a failing answer.
    std::memcpy(buffer, AnswerEntry, sizeof AnswerEntry);
    *handle = 0x51;
    *count = AnswerCount;
    return AnswerCode;
}

class StartSearchWithDouble : public StartSearchOs2 {
protected:
    PlatformServices services{};
    void SetUp() override
    {
        StartSearchOs2::SetUp();
        // Copied after the base SetUp has chosen Os2 mode, so every service but DosFindFirst
        // remains the one in use there. Platform points to const, so the entry is replaced in a
        // copy.
        services = *Platform;
        Seen = DoubleCall{};
        std::memset(AnswerEntry, 0, sizeof AnswerEntry);
        services.DosFindFirst = DoubleDosFindFirst;
        Platform = &services;
    }
};

TEST_F(StartSearchWithDouble, HandsDosFindFirstItsParameters)
{
    AnswerCode = 0;
    AnswerCount = 1;
    FindRecord record;
    StartSearch(CounterName, 0x20, record);
    ASSERT_EQ(Seen.Calls, 1);
    EXPECT_EQ(Seen.Pattern, "countl.cfg");
    EXPECT_EQ(Seen.HandleIn, 0xFFFFFFFFu);
    EXPECT_EQ(Seen.Attribute, 0x20u);
    EXPECT_TRUE(Seen.BufferWasHeld);
    EXPECT_EQ(Seen.BufferSize, 284u);
    EXPECT_EQ(Seen.CountIn, 1u);
    EXPECT_EQ(Seen.Level, 1u);
    EXPECT_EQ(SearchHandleOf(record), 0x51u);
    EXPECT_EQ(SearchError, 0);

    // With its top bit set, this attribute would arrive as 0xFFFFFFFF if it were widened as a
    // signed value.
    StartSearch(MakeShortString("x"), 0xFFFF, record);
    EXPECT_EQ(Seen.Attribute, 0xFFFFu) << "widened with zeros";
}

TEST_F(StartSearchWithDouble, SuccessWithoutAnEntryIsNoMoreFiles)
{
    AnswerCode = 0;
    AnswerCount = 0;
    FindRecord record;
    StartSearch(CounterName, 0x20, record);
    // The call returned 0, so the 18 comes from StartSearch itself, on seeing a count of zero.
    EXPECT_EQ(SearchError, 18);
    EXPECT_EQ(SearchResultArea, nullptr);
}

TEST_F(StartSearchWithDouble, TheErrorIsTheCodesLow16Bits)
{
    const std::uint32_t codes[] = {2, 3, 18, 0x10003, 0xFFFF};
    // 0x10003 loses its upper half and becomes 3; 0xFFFF read as a signed 16-bit number is -1. The
    // entry count is zero throughout, yet 2 and 3 are not replaced by 18: a failing code takes
    // precedence.
    const std::int16_t expected[] = {2, 3, 18, 3, -1};
    for (std::size_t i = 0; i < std::size(codes); ++i) {
        AnswerCode = codes[i];
        AnswerCount = 0;
        FindRecord record;
        StartSearch(CounterName, 0x20, record);
        EXPECT_EQ(SearchError, expected[i]) << codes[i];
    }
}

TEST_F(StartSearchWithDouble, TheRecordIsFilledFromTheEntry)
{
    AnswerCode = 0;
    AnswerCount = 1;
    const std::uint16_t date = 0x5A6B, time = 0x1C2D;
    const std::uint32_t size = 0x01020304, attributes = 0xABCD0027;
    // The entry stores the date before the time, while FindTime wants the date in its high word.
    // Reading the four bytes at once would give 0x1C2D5A6B instead of 0x5A6B1C2D.
    std::memcpy(AnswerEntry + 12, &date, 2);
    std::memcpy(AnswerEntry + 14, &time, 2);
    std::memcpy(AnswerEntry + 16, &size, 4);
    std::memcpy(AnswerEntry + 24, &attributes, 4);
    // The length is shorter than the eight bytes of text that follow, so the name must stop at
    // "ABCDEF". Likewise only the low byte of the attributes, 0x27, reaches the record.
    AnswerEntry[28] = 6;
    std::memcpy(AnswerEntry + 29, "ABCDEFGH", 8);
    FindRecord record;
    StartSearch(CounterName, 0x20, record);
    EXPECT_EQ(record.FindName.View(), "ABCDEF");
    EXPECT_EQ(record.FindSize, size);
    EXPECT_EQ(record.FindAttribute, 0x27);
    EXPECT_EQ(record.FindTime, 0x5A6B1C2Du);
}

// --- Dos and Dpmi modes.

TEST_F(SearchTest, DosModeKeepsACopyOfTheRecord)
{
    ChoosePersonality(PlatformKind::Dos);
    MakeFile("countl.cfg", "41\r\n");
    FindRecord record;
    StartSearch(CounterName, 0x20, record);
    ASSERT_EQ(SearchError, 0);
    EXPECT_EQ(std::memcmp(&LastSearchRecord, &record, sizeof record), 0);
    EXPECT_EQ(LastSearchRecord.FindName.View(), "countl.cfg");
    EXPECT_EQ(LastSearchRecord.FindSize, 4u);

    // A failed search overwrites it too, with the record as it was left.
    FindRecord missing;
    // Leaves no NUL anywhere in the name field. The failed search still converts that field, so
    // its length becomes the maximum, 255, and the copy is compared with the record after this
    // conversion.
    std::memset(static_cast<void*>(&missing), 0x41, sizeof missing);
    StartSearch(MakeShortString("absent.cfg"), 0x20, missing);
    EXPECT_EQ(SearchError, 2);
    EXPECT_EQ(std::memcmp(&LastSearchRecord, &missing, sizeof missing), 0);
    EXPECT_EQ(missing.FindName.Length, 255) << "a name field without a NUL";
}

TEST_F(SearchTest, Os2ModeLeavesTheCopyAlone)
{
    ChoosePersonality(PlatformKind::Dos);
    MakeFile("countl.cfg", "1");
    FindRecord record;
    StartSearch(CounterName, 0x20, record);
    // Taken by value, as the global itself may change. The Dos search before it gives the copy
    // known contents, and the Os2 search that follows must leave every byte of them.
    const FindRecord before = LastSearchRecord;
    ChoosePersonality(PlatformKind::Os2);
    StartSearch(MakeShortString("absent"), 0x20, record);
    EXPECT_EQ(std::memcmp(&LastSearchRecord, &before, sizeof before), 0);
}

} // namespace
