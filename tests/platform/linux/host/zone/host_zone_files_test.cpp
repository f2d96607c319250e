// SPDX-License-Identifier: MIT
// Every zone file of the system (/usr/share/zoneinfo, the right/ zones with
// their leap seconds too) read by our reader and by glibc's localtime_r
// under TZ naming the same file: the same fields for every transition from
// 1970 on, a second before and a second after, and for moments far before
// and far after, the footer's rule up to 2107. Then, for a sample, the whole
// path a search takes, TZ read and the file loaded for the DOS range.
#include "platform/linux/host/find/host_find.h"
#include "tests/platform/linux/host/zone/zone_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace zonetest;

namespace {

constexpr const char* ZoneDirectory = "/usr/share/zoneinfo";

// The zone files, each once (tzdata links many names to one file).
std::vector<std::string> ZoneFiles()
{
    std::vector<std::string> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(ZoneDirectory, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        struct stat status;
        if (stat(it->path().c_str(), &status) != 0 || !seen.insert({status.st_dev, status.st_ino}).second) continue;
        const std::vector<std::uint8_t> head = ReadBytes(it->path().string());
        if (head.size() < 44 || std::memcmp(head.data(), "TZif", 4) != 0) continue;
        files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::int64_t Moment(int year, unsigned month, unsigned day)
{
    return HostDaysFromCivil(year, month, day) * HostSecondsPerDay + 12 * 3600;
}

// The moments to compare for one file: its transitions from 1970 on with
// their neighbours, a few far before, and beyond the last one the months
// up to 2107 (their middles, and where the footer's rule changes).
std::vector<std::int64_t> MomentsOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::int64_t> moments{-(std::int64_t{1} << 40), Moment(1800, 1, 1), Moment(1900, 7, 1),
                                      Moment(1960, 1, 1), -1, 0};
    HostTzifBlock block;
    if (!HostReadTzif(bytes, block)) return moments;
    std::int64_t last = 0;
    for (std::uint32_t i = 0; i < block.TransitionCount; ++i) {
        const std::int64_t t = HostTzifTime(block, i);
        last = std::max(last, t);
        if (t < 0) continue;
        moments.insert(moments.end(), {t - 1, t, t + 1});
    }
    for (std::uint32_t i = 0; i < block.LeapCount; ++i) {
        const std::int64_t t = HostTzifLeapTime(block, i);
        moments.insert(moments.end(), {t - 1, t, t + 1});
    }
    const std::int64_t firstYear = std::max<std::int64_t>(1970, HostYearOf(last));
    for (std::int64_t year = firstYear; year <= 2107; ++year) {
        for (unsigned month = 1; month <= 12; month += 3) {
            moments.push_back(Moment(static_cast<int>(year), month, 15));
        }
        if (block.HasFooterRule && block.FooterRule.HasDst) {
            const HostRuleYear changes = HostRuleChanges(block.FooterRule, year);
            for (const std::int64_t t : {changes.Start, changes.End}) moments.insert(moments.end(), {t - 1, t, t + 1});
        }
    }
    moments.insert(moments.end(), {Moment(2107, 12, 31), Moment(2200, 1, 1), std::int64_t{1} << 40});
    return moments;
}

} // namespace

TEST(ZoneFiles, EveryFileGivesTheFieldsGlibcGives)
{
    if (!std::filesystem::is_directory(ZoneDirectory)) {
        GTEST_SKIP() << ZoneDirectory << " is missing (Debian's tzdata installs it)";
    }
    const std::vector<std::string> files = ZoneFiles();
    ASSERT_GT(files.size(), 10u) << "too few zone files under " << ZoneDirectory;
    const auto began = std::chrono::steady_clock::now();
    std::size_t compared = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        OurZone ours(bytes);
        ASSERT_TRUE(ours.Valid());
        const TzInForce zone((":" + path).c_str());
        int failures = 0;
        for (const std::int64_t moment : MomentsOf(bytes)) {
            const std::optional<Fields> expected = GlibcFields(moment);
            if (!expected) continue;
            ++compared;
            const Fields got = ours.At(moment);
            if (got != *expected) {
                ADD_FAILURE() << "at " << moment << ": " << got << ", glibc " << *expected;
                if (++failures == 5) break;
            }
        }
        if (failures) break;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    std::cout << files.size() << " zone files, " << compared << " moments, " << seconds.count() << " s\n";
}

// The whole path of a search's conversion: TZ read, the file opened and kept
// for the DOS range, the words packed; against the words glibc's fields
// give. Every tenth file, at the moments of the DOS range.
TEST(ZoneFiles, TheLoadedZoneGivesTheWordsGlibcGives)
{
    if (!std::filesystem::is_directory(ZoneDirectory)) {
        GTEST_SKIP() << ZoneDirectory << " is missing (Debian's tzdata installs it)";
    }
    const std::vector<std::string> files = ZoneFiles();
    for (std::size_t f = 0; f < files.size(); f += 10) {
        const std::string& path = files[f];
        SCOPED_TRACE(path);
        const std::string name = path.substr(std::strlen(ZoneDirectory) + 1);
        const TzInForce zone(name.c_str());
        int failures = 0;
        for (const std::int64_t moment : MomentsOf(ReadBytes(path))) {
            const std::optional<Fields> local = GlibcFields(moment);
            if (!local || local->Year < 1980 || local->Year > 2107) continue;
            const auto date = static_cast<std::uint16_t>(((local->Year - 1980) << 9) | (local->Month << 5) | local->Day);
            const auto time = static_cast<std::uint16_t>((local->Hour << 11) | (local->Minute << 5) | (local->Second / 2));
            std::uint16_t gotDate = 0, gotTime = 0;
            HostPackDosTime(moment, gotDate, gotTime);
            if (gotDate != date || gotTime != time) {
                ADD_FAILURE() << "at " << moment << ": glibc " << *local << std::hex << ", words " << gotDate << " "
                              << gotTime << ", expected " << date << " " << time;
                if (++failures == 5) break;
            }
        }
    }
}
