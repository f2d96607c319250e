// SPDX-License-Identifier: MIT
// TZif files made by hand: how their parts are read (against glibc where a
// valid file leaves a choice: the type before the first transition, a file
// without transitions, the footer from the last transition on, version 1,
// a footer that is no rule, leap seconds, more transitions than the record
// holds), and damaged files, truncated at every byte of a real zone or
// with counts and indices that point past what there is: UTC, nothing read
// out of bounds (the sanitizer build checks that).
#include "tests/platform/linux/host/zone/zone_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace zonetest;

namespace {

// Ours from the bytes in memory and through TZ naming a file of them, both
// against glibc under that TZ, at the given moments and around each
// transition and leap second.
void ExpectAsGlibc(const TzifFile& file, const char* label, std::vector<std::int64_t> moments = {})
{
    SCOPED_TRACE(label);
    testsupport::ScratchDirectory dir;
    const std::string path = dir / "zone";
    const std::vector<std::uint8_t> bytes = TzifBytes(file);
    WriteBytes(path, bytes);
    for (const std::int64_t t : file.Times) moments.insert(moments.end(), {t - 1, t, t + 1});
    for (const TzifLeap& leap : file.Leaps) moments.insert(moments.end(), {leap.At - 1, leap.At, leap.At + 1});
    moments.insert(moments.end(), {0, 315532800, 1000000000, 1719835200, 2000000000, 4000000000});
    OurZone ours(bytes);
    ASSERT_TRUE(ours.Valid());
    const TzInForce zone(path.c_str());
    for (const std::int64_t moment : moments) {
        const std::optional<Fields> expected = GlibcFields(moment);
        ASSERT_TRUE(expected);
        EXPECT_EQ(ours.At(moment), *expected) << "at " << moment;
        if (expected->Year >= 1980 && expected->Year <= 2107) {
            EXPECT_EQ(FieldsOf(HostLocalTime(moment)), *expected) << "loaded, at " << moment;
        }
    }
}

std::unique_ptr<std::uint8_t[]> ExactCopy(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    // A heap block of exactly `size` bytes, so that a read past it is one
    // the sanitizer sees.
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
    return copy;
}

bool Readable(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    const auto copy = ExactCopy(bytes, size);
    HostZoneTables tables{};
    HostZoneRecord record{};
    record.Tables = &tables;
    return HostKeepZoneBytes({copy.get(), size}, HostDosMoments, 1719835200, record);
}

// Damaged zone files, written as real files that TZ names: each loads as
// UTC.
class DamagedZoneFile : public testing::Test {
protected:
    // The zone a TZ naming these bytes gives: true when it is UTC.
    bool LoadsAsUtc(const std::vector<std::uint8_t>& bytes)
    {
        WriteBytes(path, bytes);
        const TzInForce zone(path.c_str());
        for (const std::int64_t moment : {315532800LL, 1000000000LL, 1719835200LL, 4000000000LL}) {
            if (HostLocalTime(moment).Seconds != moment) return false;
        }
        return true;
    }

    testsupport::ScratchDirectory dir;
    const std::string path = dir / "zone";
};

TzifFile TwoTypes()
{
    TzifFile file;
    file.Times = {1000000000, 1100000000};
    file.Indices = {1, 0};
    file.Types = {{3600, false, 0}, {7200, true, 4}};
    file.Abbreviations = std::string("ONE\0TWO\0", 8);
    file.Footer = "ONE-1";
    return file;
}

} // namespace

TEST(ZoneTzif, ThePartsOfAFileAsGlibcReadsThem)
{
    // Before the first transition: the first type of standard time, not
    // type 0 when that is summer time.
    TzifFile before;
    before.Times = {1000000000};
    before.Indices = {2};
    before.Types = {{7200, true, 0}, {3600, false, 4}, {1800, false, 4}};
    before.Abbreviations = std::string("DST\0STD\0", 8);
    before.Footer = "";
    ExpectAsGlibc(before, "the first type of standard time before the first transition");
    before.Types = {{7200, true, 0}, {10800, true, 4}};
    before.Indices = {1};
    ExpectAsGlibc(before, "type 0 when every type is summer time");

    // No transitions: the first type, and the footer left aside.
    TzifFile none;
    none.Types = {{3600, false, 0}};
    none.Abbreviations = std::string("ONE\0", 4);
    none.Footer = "EST5";
    ExpectAsGlibc(none, "no transitions");

    // From the last transition on, the footer, also where it disagrees.
    TzifFile footer;
    footer.Times = {960000000};
    footer.Indices = {0};
    footer.Types = {{3600, false, 0}};
    footer.Abbreviations = std::string("ONE\0", 4);
    footer.Footer = "CET-1CEST,M3.5.0,M10.5.0/3";
    ExpectAsGlibc(footer, "the footer from the last transition on", {970000000, 990000000});
    footer.Footer = "EST5";
    ExpectAsGlibc(footer, "a footer that disagrees with the last type");
    footer.Footer = "!!garbage";
    ExpectAsGlibc(footer, "a footer that is no rule: UTC after the last transition");
    footer.Footer = "";
    ExpectAsGlibc(footer, "an empty footer: the last type stays");

    // Version 1: 32-bit times, no footer.
    TzifFile v1 = TwoTypes();
    v1.Version = '\0';
    ExpectAsGlibc(v1, "version 1");
    // Later versions read as version 2.
    for (const char version : {'3', '4'}) {
        TzifFile later = TwoTypes();
        later.Version = version;
        ExpectAsGlibc(later, "a later version");
    }
}

TEST(ZoneTzif, LeapSecondsAsGlibcTakesThemOff)
{
    TzifFile leaps;
    leaps.Times = {50000000};
    leaps.Indices = {0};
    leaps.Footer = "";
    // Inserted at the end of a minute (the second shows 60), and not, and
    // taken away again.
    leaps.Leaps = {{78796800, 1}, {100000000, 2}, {200000000, 3}, {300000000, 2}, {400000000, 1}};
    ExpectAsGlibc(leaps, "positive and negative leap seconds");
    leaps.Leaps = {{100000000, -1}, {200000000, -2}};
    ExpectAsGlibc(leaps, "negative corrections only");
    leaps.Times = {};
    leaps.Indices = {};
    leaps.Leaps = {{78796800, 1}, {94694401, 2}};
    ExpectAsGlibc(leaps, "leap seconds without transitions");
}

// The second a leap inserts is told only by a leap the record keeps: one at
// the very first moment a record is made for, and the last one a window
// of leaps leaves out, are kept or not held (found by the fuzzer).
TEST(ZoneTzif, TheInsertedSecondAtTheEdgesOfARecord)
{
    TzifFile leaps;
    leaps.Leaps = {{300000000, 1}};
    const std::vector<std::uint8_t> bytes = TzifBytes(leaps);
    HostZoneTables tables{};
    HostZoneRecord record{};
    record.Tables = &tables;
    // Widened by the largest offset and correction and one second, the
    // moments wanted begin at the leap itself.
    ASSERT_TRUE(HostKeepZoneBytes(bytes, {300000002, 400000000}, 300000002, record));
    ASSERT_EQ(record.Exact.From, 300000000);
    const HostLocalMoment at = HostLocalFromRecord(record, 300000000);
    EXPECT_TRUE(at.LeapSecond);
    EXPECT_EQ(at.Seconds, 300000000 - 1);

    TzifFile many;
    for (std::int64_t k = 1; k <= static_cast<std::int64_t>(HostZoneLeapCapacity) + 10; ++k) {
        many.Leaps.push_back({100000000 + k * 10000000, static_cast<std::int32_t>(k)});
    }
    const std::vector<std::uint8_t> manyBytes = TzifBytes(many);
    const std::int64_t late = many.Leaps.back().At;
    ASSERT_TRUE(HostKeepZoneBytes(manyBytes, HostAllMoments, late, record));
    ASSERT_GT(record.ValidFrom, many.Leaps.front().At);
    for (const TzifLeap& leap : many.Leaps) {
        if (!HostRecordHolds(record, leap.At)) continue;
        EXPECT_TRUE(HostLocalFromRecord(record, leap.At).LeapSecond) << "the leap at " << leap.At;
    }
}

// More changes in the DOS range than the record holds: a window of them,
// read again for a moment outside it, and still glibc's answer everywhere.
TEST(ZoneTzif, MoreChangesThanTheRecordHolds)
{
    TzifFile many;
    many.Types = {{3600, false, 0}, {7200, true, 4}};
    many.Abbreviations = std::string("ONE\0TWO\0", 8);
    many.Footer = "ONE-1TWO,M3.5.0,M10.5.0/3";
    std::vector<std::int64_t> moments;
    for (std::int64_t t = 320000000; t < 3000000000; t += 5555555) {
        many.Times.push_back(t);
        many.Indices.push_back(static_cast<std::uint8_t>(many.Times.size() % 2));
        moments.push_back(t + 1000);
    }
    ASSERT_GT(many.Times.size(), 3 * HostZoneChangeCapacity);
    ExpectAsGlibc(many, "many changes", moments);
    // Across the whole range and back.
    OurZone ours(TzifBytes(many));
    ASSERT_TRUE(ours.Valid());
    for (const std::int64_t t : {400000000LL, 2900000000LL, 400000000LL}) ours.At(t);
    EXPECT_GE(ours.Reads(), 2);
}

// A real zone's bytes cut short at every length, and counts and indices
// that point past the end or past what they index: no zone (UTC), and no
// byte read outside the file's.
TEST_F(DamagedZoneFile, AreUtc)
{
    std::vector<std::uint8_t> real = ReadBytes("/usr/share/zoneinfo/Europe/Berlin");
    if (real.empty()) real = TzifBytes(TwoTypes()); // no tzdata: one of ours
    ASSERT_TRUE(Readable(real, real.size()));
    for (std::size_t size = 0; size < real.size(); ++size) {
        ASSERT_FALSE(Readable(real, size)) << "cut at " << size;
        ASSERT_TRUE(LoadsAsUtc({real.begin(), real.begin() + static_cast<std::ptrdiff_t>(size)})) << "cut at " << size;
    }

    const std::vector<std::uint8_t> good = TzifBytes(TwoTypes());
    ASSERT_TRUE(Readable(good, good.size()));
    auto damaged = [&](const char* label, auto change) {
        SCOPED_TRACE(label);
        std::vector<std::uint8_t> bytes = good;
        change(bytes);
        EXPECT_FALSE(Readable(bytes, bytes.size()));
        EXPECT_TRUE(LoadsAsUtc(bytes));
    };
    // The second header's offset, found by its magic.
    std::size_t header2 = 0;
    for (std::size_t i = 4; i + 4 <= good.size(); ++i) {
        if (std::memcmp(good.data() + i, "TZif", 4) == 0) {
            header2 = i;
            break;
        }
    }
    ASSERT_GT(header2, 0u);
    auto count = [](std::vector<std::uint8_t>& bytes, std::size_t header, int which, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[header + 20 + 4 * which + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    damaged("bad magic", [](auto& b) { b[0] = 'X'; });
    damaged("bad second magic", [&](auto& b) { b[header2 + 1] = 'X'; });
    damaged("transitions past the end", [&](auto& b) { count(b, header2, 3, 0x10000000); });
    damaged("transitions past the end in version 1's block", [&](auto& b) { count(b, 0, 3, 0xFFFFFFFF); });
    damaged("leap seconds past the end", [&](auto& b) { count(b, header2, 2, 1000); });
    damaged("abbreviations past the end", [&](auto& b) { count(b, header2, 5, 0x7FFFFFFF); });
    damaged("no types", [&](auto& b) { count(b, header2, 4, 0); });
    damaged("more types than an index can name", [&](auto& b) { count(b, header2, 4, 257); });
    damaged("is-standard flags past the end", [&](auto& b) { count(b, header2, 1, 5000); });
    damaged("no footer", [](auto& b) { b.erase(b.end() - 7, b.end()); });
    damaged("a footer without its last newline", [](auto& b) { b.pop_back(); });
    damaged("a footer without its first newline", [](auto& b) { b[b.size() - 7] = 'X'; });

    TzifFile file = TwoTypes();
    file.Indices = {1, 2};
    damaged("a type index out of range", [&](auto& b) { b = TzifBytes(file); });
    file = TwoTypes();
    file.Types[1].Abbreviation = 9;
    damaged("an abbreviation index out of range", [&](auto& b) { b = TzifBytes(file); });
    file = TwoTypes();
    file.Times = {1100000000, 1000000000};
    damaged("transitions out of order", [&](auto& b) { b = TzifBytes(file); });
    file = TwoTypes();
    file.Types[0].Offset = std::numeric_limits<std::int32_t>::min();
    damaged("an offset of -2^31", [&](auto& b) { b = TzifBytes(file); });
    file = TwoTypes();
    file.Leaps = {{200000000, 1}, {100000000, 2}};
    damaged("leap seconds out of order", [&](auto& b) { b = TzifBytes(file); });
}
