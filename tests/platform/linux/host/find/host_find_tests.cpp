// SPDX-License-Identifier: MIT
// The host's find-first services on real files: DosFindFirst (level 1) and
// function 4Eh of the system call, through the table the host installs (no
// test here puts another in front of it).
#include "platform/linux/host/find/host_find.h"
#include "platform/linux/host/zone/host_zone.h"
#include "tests/support/search_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace searchtest;

namespace {

// Runs the same searches through DosFindFirst and function 4Eh and reads their differently laid
// out results into one Outcome, so that a test can state its expectation once and name only the
// differences. Find picks the service from the test parameter, and the HostFind tests make their
// files in a scratch directory before searching. Write times depend on the zone, so the tests that
// need a certain one hold a ZoneInForce while the host converts. The last tests leave the shared
// path: they call HostPackDosTime directly with times at the ends of the range, and DosFindFirst
// alone for handles and buffer sizes.
enum class Service { Os2, Dos };

// After a failed search only Error means anything; the other members keep their zeros.
struct Outcome {
    std::uint32_t Error = 0;
    std::uint8_t Attribute = 0;
    std::uint16_t Date = 0;
    std::uint16_t Time = 0;
    std::uint32_t Size = 0;
    std::string Name;
};

// Copies instead of casting the pointer because fields need not be aligned: the 32-bit stamp of
// function 4Eh sits at offset 22.
template <typename T> T At(const std::uint8_t* area, std::size_t offset)
{
    T value;
    std::memcpy(&value, area + offset, sizeof value);
    return value;
}

Outcome FindWithDosFindFirst(const std::string& pattern, std::uint32_t attribute)
{
    // 28 bytes of fixed fields, a length byte and 255 for the longest name make 284, which leaves
    // no room for a NUL after such a name.
    std::uint8_t area[284];
    // The filler makes fields that stay unwritten stand out: if only the lowest attribute byte
    // were stored, the check for clear upper bits would fail.
    std::memset(area, 0xEE, sizeof area);
    // All ones asks for a new handle, so a successful search must have replaced this value.
    std::uint32_t handle = 0xFFFFFFFF;
    std::uint32_t count = 1;
    Outcome outcome;
    outcome.Error = Platform->DosFindFirst(pattern.c_str(), &handle, attribute, area, sizeof area, &count, 1);
    if (outcome.Error != 0) return outcome;
    EXPECT_EQ(count, 1u);
    EXPECT_NE(handle, 0xFFFFFFFFu);
    // A zero offset marks the last entry, and only one was asked for.
    EXPECT_EQ(At<std::uint32_t>(area, FindEntryOffset::NextEntry), 0u);
    const std::uint32_t attributes = At<std::uint32_t>(area, FindEntryOffset::Attributes);
    EXPECT_EQ(attributes & ~0xFFu, 0u);
    outcome.Attribute = static_cast<std::uint8_t>(attributes);
    outcome.Date = At<std::uint16_t>(area, FindEntryOffset::WriteDate);
    outcome.Time = At<std::uint16_t>(area, FindEntryOffset::WriteTime);
    outcome.Size = At<std::uint32_t>(area, FindEntryOffset::FileSize);
    // The length byte decides where the name ends, since the NUL is missing when the buffer stops
    // right after the name.
    outcome.Name.assign(reinterpret_cast<const char*>(area + FindEntryOffset::Name), area[FindEntryOffset::NameLength]);
    return outcome;
}

Outcome FindWithFunction4E(const std::string& pattern, std::uint32_t attribute)
{
    // 30 bytes come before the name, and 256 hold the longest name of 255 with its NUL.
    std::uint8_t area[286];
    std::memset(area, 0xEE, sizeof area);
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::FindFirst);
    // The whole value is passed on although the function reads only CL; one test relies on sending
    // it higher bits.
    registers.Ecx = attribute;
    registers.Edx = reinterpret_cast<std::uintptr_t>(pattern.c_str());
    registers.Esi = reinterpret_cast<std::uintptr_t>(area);
    Platform->SystemCall(registers);
    Outcome outcome;
    // The carry tells failure from success, and the error number is then in the low half of Eax.
    if (registers.Carry) {
        outcome.Error = LowWord(registers.Eax);
        EXPECT_EQ(area[21], 0xEE) << "a failed search leaves the area alone";
        return outcome;
    }
    outcome.Attribute = area[21];
    // The time at offset 22 and the date at 24 are read as one little-endian value, so the time is
    // the low half.
    const std::uint32_t stamp = At<std::uint32_t>(area, 22);
    outcome.Time = static_cast<std::uint16_t>(stamp & 0xFFFF);
    outcome.Date = static_cast<std::uint16_t>(stamp >> 16);
    outcome.Size = At<std::uint32_t>(area, 26);
    const void* nul = std::memchr(area + 30, 0, 256);
    EXPECT_NE(nul, nullptr) << "the name is NUL-terminated within its field";
    outcome.Name = reinterpret_cast<const char*>(area + 30);
    return outcome;
}

Outcome Find(Service service, const std::string& pattern, std::uint32_t attribute)
{
    return service == Service::Os2 ? FindWithDosFindFirst(pattern, attribute)
                                   : FindWithFunction4E(pattern, attribute);
}

// What each service answers for a plain name that has no match.
std::uint32_t NoMatchForPlainName(Service service) { return service == Service::Os2 ? 18u : 2u; }

// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string ServiceName(const testing::TestParamInfo<Service>& info)
{
    return info.param == Service::Os2 ? "DosFindFirst" : "Function4E";
}

// GoogleTest builds a new fixture for each test and each parameter, so every run starts with a
// scratch directory of its own.
class HostFind : public testing::TestWithParam<Service> {
protected:
    testsupport::ScratchDirectory scratch;
    std::string Path(const std::string& name) const { return scratch / name; }
};

// How the file named "countl.cfg" is made, and what a search sees of it.
enum class Kind { Ordinary, ReadOnly, Archived, NotArchived, Hidden, System, HiddenSystem, Directory, StoredReadOnly };

// Expected is compared only where Found is true.
struct AttributeCase {
    const char* Label;
    Kind Make;
    std::uint32_t Attribute;
    bool Found;
    std::uint8_t Expected;
};

// The file has to exist before attributes can be attached to it. An ordinary file takes the
// default branch and has none stored, which a search reports as 0x20.
void MakeKind(const std::string& path, Kind kind)
{
    // Leaves early, as the step below would try to write a file under the directory's name.
    if (kind == Kind::Directory) return MakeDirectory(path);
    // Four bytes, the size the attribute test expects for everything but a directory.
    MakeFile(path, "41\r\n");
    switch (kind) {
    case Kind::ReadOnly: MakeReadOnly(path); break;
    case Kind::Archived: SetDosAttributes(path, 0x20); break;
    case Kind::NotArchived: SetDosAttributes(path, 0x00); break;
    case Kind::Hidden: SetDosAttributes(path, 0x22); break;
    case Kind::System: SetDosAttributes(path, 0x24); break;
    case Kind::HiddenSystem: SetDosAttributes(path, 0x26); break;
    // The permissions stay writable here, so a search must answer 0x20 and not the stored 0x21:
    // the read-only bit follows the file's permissions.
    case Kind::StoredReadOnly: SetDosAttributes(path, 0x21); break;
    default: break;
    }
}

// Hidden, system and directory bits in the request admit such files, and a file needs each of
// these bits it carries: with 0x22 a hidden system file (0x26) is left out for want of 0x04. The
// read-only and archived bits do not exclude a file, so even a request of 0x00 finds a read-only
// one.
const AttributeCase AttributeCases[] = {
    {"ordinary file, 0x20", Kind::Ordinary, 0x20, true, 0x20},
    {"ordinary file, 0x00", Kind::Ordinary, 0x00, true, 0x20},
    {"read-only file, 0x20", Kind::ReadOnly, 0x20, true, 0x21},
    {"read-only file, 0x00", Kind::ReadOnly, 0x00, true, 0x21},
    {"archived file, 0x20", Kind::Archived, 0x20, true, 0x20},
    {"file not archived, 0x20", Kind::NotArchived, 0x20, true, 0x00},
    {"stored read-only bit on a writable file", Kind::StoredReadOnly, 0x20, true, 0x20},
    {"hidden file, 0x20", Kind::Hidden, 0x20, false, 0},
    {"hidden file, 0x22", Kind::Hidden, 0x22, true, 0x22},
    {"hidden file, 0x04", Kind::Hidden, 0x04, false, 0},
    {"system file, 0x20", Kind::System, 0x20, false, 0},
    {"system file, 0x24", Kind::System, 0x24, true, 0x24},
    {"hidden system file, 0x22", Kind::HiddenSystem, 0x22, false, 0},
    {"hidden system file, 0x26", Kind::HiddenSystem, 0x26, true, 0x26},
    {"directory, 0x20", Kind::Directory, 0x20, false, 0},
    {"directory, 0x37", Kind::Directory, 0x37, true, 0x10},
    {"directory, 0x10", Kind::Directory, 0x10, true, 0x10},
};

TEST_P(HostFind, AttributesDecideWhatIsFound)
{
    for (const AttributeCase& c : AttributeCases) {
        SCOPED_TRACE(c.Label);
        // Each case has a directory of its own, so that countl.* and c* can match nothing but the
        // file of this case.
        testsupport::ScratchDirectory directory;
        const std::string path = directory / "countl.cfg";
        MakeKind(path, c.Make);
        for (const std::string& pattern : {path, directory / "countl.*", directory / "c*"}) {
            SCOPED_TRACE(pattern);
            // Only the exact path is a plain name. Function 4Eh answers 2 when that has no match
            // but 18 for a pattern, while DosFindFirst answers 18 for both.
            const bool plain = pattern == path;
            const Outcome outcome = Find(GetParam(), pattern, c.Attribute);
            if (!c.Found) {
                EXPECT_EQ(outcome.Error, plain ? NoMatchForPlainName(GetParam()) : 18u);
                continue;
            }
            ASSERT_EQ(outcome.Error, 0u);
            EXPECT_EQ(outcome.Attribute, c.Expected);
            EXPECT_EQ(outcome.Name, "countl.cfg");
            EXPECT_EQ(outcome.Size, c.Make == Kind::Directory ? 0u : 4u);
        }
    }
}

TEST_P(HostFind, BitsAboveTheLowByteAreMustHaveBitsOnlyForDosFindFirst)
{
    MakeFile(Path("plain.txt"), "x");
    MakeFile(Path("locked.txt"), "x");
    MakeReadOnly(Path("locked.txt"));
    MakeFile(Path("secret.txt"), "x");
    SetDosAttributes(Path("secret.txt"), 0x22);
    MakeDirectory(Path("folder"));
    struct Case {
        const char* Name;
        std::uint32_t Attribute;
        bool FoundByDosFindFirst;
    };
    // The low byte admits kinds of files and the byte above it demands bits: 0x0120 demands the
    // read-only bit 0x01, which locked.txt has and plain.txt lacks.
    const Case cases[] = {
        {"plain.txt", 0x2020, true},  // must be archived: it is
        {"plain.txt", 0x0120, false}, // must be read-only: it is not
        {"locked.txt", 0x0120, true},
        {"folder", 0x1010, true},
        {"plain.txt", 0x1010, false}, // must be a directory
        {"secret.txt", 0x0200, true}, // a bit that must be there is admitted
        {"plain.txt", 0x0200, false},
        {"secret.txt", 0x0400, false}, // must be a system file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Attribute));
        const Outcome outcome = Find(GetParam(), Path(c.Name), c.Attribute);
        if (GetParam() == Service::Os2) {
            // All these names exist, yet a file without a demanded bit counts as no match.
            EXPECT_EQ(outcome.Error, c.FoundByDosFindFirst ? 0u : 18u);
        } else {
            // Function 4Eh reads only CL: the high byte neither admits nor
            // demands anything.
            const bool admitted = (c.Attribute & 0xFF) != 0 || std::string(c.Name) == "plain.txt" ||
                                  std::string(c.Name) == "locked.txt";
            // These two need a bit that admits them, 0x10 for the folder and 0x02 for the hidden
            // file, together the 0x12 below. For secret.txt with 0x0200 the CL part is 0, so
            // function 4Eh answers 2 where DosFindFirst finds the file.
            const bool selective = std::string(c.Name) == "folder" || std::string(c.Name) == "secret.txt";
            const bool found = selective ? (c.Attribute & 0x12) != 0 : admitted;
            EXPECT_EQ(outcome.Error, found ? 0u : 2u);
        }
    }
}

TEST_P(HostFind, WildcardsAndTheDirectoryPart)
{
    MakeDirectory(Path("sub"));
    MakeFile(Path("sub/alpha.txt"), "a");
    // It shares its ending with beta.cfg but is hidden, so a scan with 0x20 has to pass over it
    // and go on, whichever of the two the directory lists first.
    MakeFile(Path("sub/hidden.cfg"), "h");
    SetDosAttributes(Path("sub/hidden.cfg"), 0x22);
    MakeFile(Path("sub/beta.cfg"), "bb");
    MakeFile(Path("top.cfg"), "top");
    struct Case {
        const char* Pattern;
        const char* Expected; // nullptr: no match
    };
    // Each pattern has at most one match that 0x20 admits, so the order in which the directory
    // lists its files cannot change the answer.
    const Case cases[] = {
        {"sub\\*.cfg", "beta.cfg"}, {"sub/*.cfg", "beta.cfg"}, {"sub\\b?ta.*", "beta.cfg"},
        {"sub\\al*", "alpha.txt"},  {"sub\\*.xyz", nullptr},   {"sub\\*.CFG", nullptr},
        {"*.cfg", "top.cfg"},       {"sub\\beta.cfg", "beta.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        // The scratch path keeps its slashes and the pattern is joined with a backslash, so one
        // path mixes both separators.
        const Outcome outcome = Find(GetParam(), scratch.Path() + "\\" + c.Pattern, 0x20);
        if (c.Expected == nullptr) {
            EXPECT_EQ(outcome.Error, 18u);
        } else {
            ASSERT_EQ(outcome.Error, 0u);
            EXPECT_EQ(outcome.Name, c.Expected);
        }
    }
}

TEST_P(HostFind, MissingFilesAndDirectories)
{
    MakeFile(Path("file.txt"), "x");
    MakeDirectory(Path("sub"));
    struct Case {
        std::string Pattern;
        std::uint32_t Os2;
        std::uint32_t Dos;
    };
    // A directory part that is missing or is a file gives 3 from both services; only a missing
    // last name splits into 18 and 2. A wildcard in the directory part is not expanded, so s* does
    // not stand for sub. An empty last name, as in sub\, counts as a missing file and does not
    // find the directory itself.
    const Case cases[] = {
        {Path("countl.cfg"), 18, 2},       {Path("sub\\countl.cfg"), 18, 2},  {Path("none\\countl.cfg"), 3, 3},
        {Path("none\\*.cfg"), 3, 3},       {Path("file.txt\\countl.cfg"), 3, 3}, {Path("s*\\file.txt"), 3, 3},
        {Path("none\\deeper\\x"), 3, 3},   {Path("sub\\"), 18, 2},           {Path("none\\"), 3, 3},
        {"", 18, 2},
        {std::string(300, 'n'), 206, 206}, {Path(std::string(5000, 'd') + "\\x"), 206, 206},
    };
    for (const Case& c : cases) {
        // One pattern is over 5000 characters long, too much to print with a failure.
        SCOPED_TRACE(c.Pattern.substr(0, 200));
        EXPECT_EQ(Find(GetParam(), c.Pattern, 0x20).Error, GetParam() == Service::Os2 ? c.Os2 : c.Dos);
    }
}

TEST_P(HostFind, TheWriteTimeInLocalDosWords)
{
    struct Case {
        int Year, Month, Day, Hour, Minute, Second;
        unsigned Date, Time;
    };
    // The times are set and reported in local time, so the expected words need no particular zone.
    // Seconds are stored in twos: 31 / 2 gives 15, which reads back as 30.
    const Case cases[] = {
        {2021, 6, 15, 13, 45, 31, DosDate(2021, 6, 15), DosTime(13, 45, 30)}, // odd seconds round down
        {1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
        {2000, 2, 29, 23, 59, 58, DosDate(2000, 2, 29), DosTime(23, 59, 58)},
        {1975, 7, 4, 12, 0, 0, 0x0021, 0x0000}, // before 1980: the earliest stamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Year);
        const std::string path = Path("stamp.txt");
        MakeFile(path, "x");
        SetLocalWriteTime(path, c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
        const Outcome outcome = Find(GetParam(), path, 0x20);
        ASSERT_EQ(outcome.Error, 0u);
        EXPECT_EQ(outcome.Date, c.Date);
        EXPECT_EQ(outcome.Time, c.Time);
    }
}

// Puts the zone a TZ value names in force for one test, and the one before
// it back afterwards, for the C library and the host's own zone reader
// alike (which forgets the zone it read). Rules written out in full need no
// zone files.
class ZoneInForce {
public:
    explicit ZoneInForce(const char* zone)
    {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* before = std::getenv("TZ")) saved = before;
        setenv("TZ", zone, 1);
        tzset();
        // tzset reaches only the C library; without this call the host would go on converting with
        // the zone it read earlier.
        HostForgetZone();
    }
    ~ZoneInForce()
    {
        // A variable that was unset is removed again, since setting it to an empty value would be
        // a different state.
        if (saved) {
            setenv("TZ", saved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        HostForgetZone();
    }
    // A copy would put the old zone back a second time when it is destroyed, possibly while
    // another zone should be in force.
    ZoneInForce(const ZoneInForce&) = delete;
    ZoneInForce& operator=(const ZoneInForce&) = delete;

private:
    std::optional<std::string> saved;
};

// Central European time with its summer time, as Berlin keeps it.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// "YYYY-MM-DD hh:mm:ss" in UTC.
std::time_t Utc(const char* text)
{
    // Starts zeroed because strptime fills in only the fields that its format yields.
    std::tm utc{};
    const char* end = strptime(text, "%Y-%m-%d %H:%M:%S", &utc);
    EXPECT_TRUE(end != nullptr && *end == '\0') << text;
    // timegm takes the fields as UTC whatever TZ says, so tables of moments may be built before or
    // during a ZoneInForce.
    return timegm(&utc);
}

constexpr unsigned EarliestDate = 0x0021; // 1980-01-01
// The year sits from bit 9 up and counts from 1980, so 127 is 2107; the month starts at bit 5 and
// the day fills the bits below.
constexpr unsigned LatestDate = (127u << 9) | (12u << 5) | 31u;
// 23:59:58, as the seconds are kept in units of two: 29 * 2 = 58.
constexpr unsigned LatestTime = (23u << 11) | (59u << 5) | 29u;

// The same moments in the zones TZ names; the words begin with 1980 in
// local time.
TEST_P(HostFind, TheWriteTimeInTheZoneThatTzNames)
{
    struct Case {
        const char* Label;
        const char* Zone;
        std::time_t Moment;
        unsigned Date, Time;
    };
    // The offset in a TZ rule is what is added to local time to reach UTC, so CET-1 runs an hour
    // ahead: 10:00:08 becomes 11:00:08, or 12:00:08 in summer. The 1979 moments show that the year
    // is judged after the conversion: 23:30 UTC is 00:30 on 1 January 1980 and keeps its time,
    // while 22:59:59 is still 1979 and takes the earliest stamp.
    const Case cases[] = {
        {"winter", CentralEurope, Utc("2024-01-15 10:00:08"), DosDate(2024, 1, 15), DosTime(11, 0, 8)},
        {"summer", CentralEurope, Utc("2024-07-01 10:00:08"), DosDate(2024, 7, 1), DosTime(12, 0, 8)},
        {"summer, UTC", "UTC0", Utc("2024-07-01 10:00:08"), DosDate(2024, 7, 1), DosTime(10, 0, 8)},
        {"west of Greenwich, the day before", "EST5EDT,M3.2.0,M11.1.0", Utc("2024-07-01 02:30:00"),
         DosDate(2024, 6, 30), DosTime(22, 30, 0)},
        {"already 1980 in the zone", CentralEurope, Utc("1979-12-31 23:30:00"), EarliestDate, DosTime(0, 30, 0)},
        {"still 1979 in the zone", CentralEurope, Utc("1979-12-31 22:59:59"), EarliestDate, 0},
        {"1980 in UTC, 1979 to the west", "EST5", Utc("1980-01-01 03:00:00"), EarliestDate, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Label) + ", TZ=" + c.Zone);
        // Lives for one pass of the loop, so the old zone comes back even when an ASSERT leaves
        // the test early.
        const ZoneInForce zone(c.Zone);
        const std::string path = Path("stamp.txt");
        MakeFile(path, "x");
        // Access and write time, given as seconds since 1970 so that no local conversion enters
        // while the file is prepared.
        const timespec times[2] = {{c.Moment, 0}, {c.Moment, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const Outcome outcome = Find(GetParam(), path, 0x20);
        ASSERT_EQ(outcome.Error, 0u);
        EXPECT_EQ(outcome.Date, c.Date);
        EXPECT_EQ(outcome.Time, c.Time);
    }
}

TEST_P(HostFind, TheNameAsTheDirectoryStoresIt)
{
    MakeFile(Path("MixedCase.Cfg"), "12345");
    Outcome outcome = Find(GetParam(), Path("Mixed*"), 0x20);
    ASSERT_EQ(outcome.Error, 0u);
    EXPECT_EQ(outcome.Name, "MixedCase.Cfg");
    EXPECT_EQ(outcome.Size, 5u);
    // A plain name missing in its exact spelling is found in any case, under
    // the spelling the directory stores; patterns match with case.
    outcome = Find(GetParam(), Path("mixedcase.cfg"), 0x20);
    ASSERT_EQ(outcome.Error, 0u);
    EXPECT_EQ(outcome.Name, "MixedCase.Cfg");
    EXPECT_EQ(Find(GetParam(), Path("mixed*"), 0x20).Error, 18u);

    // The longest name a directory holds fills the name field exactly.
    const std::string longest(255, 'L');
    MakeFile(Path(longest), "");
    // A plain name and a scan are looked up in different ways, so the full length is tried through
    // both.
    for (const std::string& pattern : {Path(longest), Path("LL*")}) {
        outcome = Find(GetParam(), pattern, 0x20);
        ASSERT_EQ(outcome.Error, 0u);
        EXPECT_EQ(outcome.Name, longest);
    }
}

TEST_P(HostFind, SizesBeyond32BitsAreReportedAsTheLargest)
{
    const std::string path = Path("huge.bin");
    MakeFile(path, "");
    // truncate extends the file without writing data. Cut to its low 32 bits this size would read
    // 0x40000007, a believable 1 GiB and 7 bytes.
    ASSERT_EQ(truncate(path.c_str(), (5LL << 30) + 7), 0);
    EXPECT_EQ(Find(GetParam(), path, 0x20).Size, 0xFFFFFFFFu);
    // The largest size that fits the field, so here the same answer is exact.
    ASSERT_EQ(truncate(path.c_str(), 0xFFFFFFFFLL), 0);
    EXPECT_EQ(Find(GetParam(), path, 0x20).Size, 0xFFFFFFFFu);
    ASSERT_EQ(truncate(path.c_str(), 0x12345LL), 0);
    EXPECT_EQ(Find(GetParam(), path, 0x20).Size, 0x12345u);
}

// A plain name takes no descriptor; a wildcard scan needs one.
TEST_P(HostFind, APlainNameIsFoundWhenNoHandleIsFree)
{
    MakeFile(Path("countl.cfg"), "1\r\n");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // open returns the lowest free number, and new descriptors must be below the soft limit, so
    // using that number as the limit leaves none to hand out. If 3 is the lowest free, a limit of
    // 3 keeps 0 to 2 working and refuses the next open.
    const int lowestFree = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const Outcome plain = Find(GetParam(), Path("countl.cfg"), 0x20);
    const Outcome scan = Find(GetParam(), Path("countl.*"), 0x20);
    // Tried while the limit is still down, to show afterwards that it took effect.
    const int probe = open("/dev/null", O_RDONLY);
    // The limit goes back up before the results are checked, as an ASSERT that returned earlier
    // would leave the whole process unable to open files.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_LT(probe, 0) << "the limit did leave no handle free";
    EXPECT_EQ(plain.Error, 0u);
    EXPECT_EQ(plain.Name, "countl.cfg");
    EXPECT_EQ(scan.Error, 4u);
}

// Each TEST_P of HostFind runs once per service through this line, with the service's name at the
// end of the test's name.
INSTANTIATE_TEST_SUITE_P(BothServices, HostFind, testing::Values(Service::Os2, Service::Dos), ServiceName);

TEST(HostPackDosTime, ClampsToTheRangeOfTheWords)
{
    std::uint16_t date = 0, time = 0;
    std::tm late{};
    // tm_year counts from 1900, and the resulting year 2200 is beyond the 2107 that the date word
    // can reach.
    late.tm_year = 2200 - 1900;
    late.tm_mon = 0;
    late.tm_mday = 1;
    late.tm_hour = 12;
    // A negative value leaves it to mktime to find out whether summer time applies.
    late.tm_isdst = -1;
    HostPackDosTime(std::mktime(&late), date, time);
    EXPECT_EQ(date, (127u << 9) | (12u << 5) | 31u);
    EXPECT_EQ(time, (23u << 11) | (59u << 5) | 29u);
    // The expected 0x0021 is year 0, month 1, day 1: (1 << 5) | 1.
    HostPackDosTime(0, date, time); // 1970
    EXPECT_EQ(date, 0x0021);
    EXPECT_EQ(time, 0);
}

// The words end with 2107 in local time, and times whose year no local
// time can hold take the nearer end of the range. Not through a file: not
// every file system holds times that late.
TEST(HostPackDosTime, TheLastTimesInTheZoneThatTzNames)
{
    // Has to stay alive through the loop, as HostPackDosTime converts with the zone in force at
    // the call.
    const ZoneInForce zone(CentralEurope);
    struct Case {
        const char* Label;
        std::time_t Moment;
        unsigned Date, Time;
    };
    // 22:59:58 UTC is 23:59:58 in the zone and reaches the last words without being cut, while
    // 23:30 UTC is already 00:30 in 2108 and is held at the same words.
    const Case cases[] = {
        {"an hour before the end", Utc("2107-12-31 22:30:00"), LatestDate, DosTime(23, 30, 0)},
        {"the last local second", Utc("2107-12-31 22:59:58"), LatestDate, LatestTime},
        {"2108 in the zone", Utc("2107-12-31 23:30:00"), LatestDate, LatestTime},
        {"the latest time there is", std::numeric_limits<std::time_t>::max(), LatestDate, LatestTime},
        {"the earliest time there is", std::numeric_limits<std::time_t>::min(), EarliestDate, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::uint16_t date = 0, time = 0;
        HostPackDosTime(c.Moment, date, time);
        EXPECT_EQ(date, c.Date);
        EXPECT_EQ(time, c.Time);
    }
}

// --- DosFindFirst's own parameters: handles, count, level, buffer size.

class HostDosFindFirst : public testing::Test {
protected:
    testsupport::ScratchDirectory scratch;
    std::uint8_t area[284] = {};
    std::uint32_t count = 1;

    // The handle goes in and comes back through the reference: all ones asks for a new one,
    // another value names one to search with again. The size may be given smaller than the real
    // area, to try buffers that are too tight.
    std::uint32_t Call(const std::string& pattern, std::uint32_t& handle, std::uint32_t size = 284,
                       std::uint32_t level = 1)
    {
        // The service writes the number of entries found back here, 0 after a failed search, so
        // each call has to ask for one entry afresh.
        count = 1;
        return Platform->DosFindFirst(pattern.c_str(), &handle, 0x20, area, size, &count, level);
    }
};

TEST_F(HostDosFindFirst, EachNewSearchGetsItsOwnHandle)
{
    const std::string path = scratch / "countl.cfg";
    MakeFile(path, "1");
    std::uint32_t first = 0xFFFFFFFF;
    std::uint32_t second = 0xFFFFFFFF;
    ASSERT_EQ(Call(path, first), 0u);
    ASSERT_EQ(Call(path, second), 0u);
    EXPECT_NE(first, 0xFFFFFFFFu);
    EXPECT_NE(second, 0xFFFFFFFFu);
    EXPECT_NE(first, second);

    // An existing handle is searched with again and kept.
    std::uint32_t reused = first;
    EXPECT_EQ(Call(path, reused), 0u);
    EXPECT_EQ(reused, first);
    // Handle 1 can be used without an earlier search having handed it out.
    std::uint32_t system = 1;
    EXPECT_EQ(Call(path, system), 0u);
    EXPECT_EQ(system, 1u);

    // A failed search allocates nothing.
    std::uint32_t failed = 0xFFFFFFFF;
    EXPECT_EQ(Call(scratch / "missing.cfg", failed), 18u);
    EXPECT_EQ(failed, 0xFFFFFFFFu);
    EXPECT_EQ(count, 0u);
}

TEST_F(HostDosFindFirst, RefusedRequests)
{
    const std::string path = scratch / "countl.cfg";
    MakeFile(path, "1");
    std::uint32_t handle = 0x7777;
    EXPECT_EQ(Call(path, handle), 6u); // never handed out
    handle = 0xFFFFFFFF;
    // An unsupported level is refused with 124, and the request for a new handle stays as it was.
    EXPECT_EQ(Call(path, handle, 284, 2), 124u);
    EXPECT_EQ(handle, 0xFFFFFFFFu);
    count = 0;
    // Goes round Call, which would set the count back to 1.
    EXPECT_EQ(Platform->DosFindFirst(path.c_str(), &handle, 0x20, area, 284, &count, 1), 87u);
    EXPECT_EQ(Platform->DosFindFirst(path.c_str(), &handle, 0x20, nullptr, 284, &count, 1), 87u);

    // The entry needs the fixed part, the length byte and the name.
    EXPECT_EQ(Call(path, handle, 38), 111u);
    // countl.cfg has 10 characters, so its entry takes 28 + 1 + 10 = 39 bytes. With 38 it does not
    // fit, and no handle is allocated for it.
    EXPECT_EQ(handle, 0xFFFFFFFFu);
    // Refilled so that the byte just past a 39-byte buffer shows whether it was written.
    std::memset(area, 0xEE, sizeof area);
    // This search succeeds and allocates the handle, which the next call then uses again.
    EXPECT_EQ(Call(path, handle, 39), 0u);
    EXPECT_EQ(area[28], 10);
    EXPECT_EQ(area[39], 0xEE) << "no NUL where the buffer ends";
    // One byte more than the entry needs, and the name gets its NUL.
    EXPECT_EQ(Call(path, handle, 40), 0u);
    EXPECT_EQ(area[39], 0);
}

} // namespace
