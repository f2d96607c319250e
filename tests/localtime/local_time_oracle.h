// SPDX-License-Identifier: MIT
// What the C library says local time is, for comparing the platform's
// conversion against, and zone files made by hand.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace localtime_test {

// The C library's local time of `utc` under the TZ value `tz` (":path" for
// a zone file, or a rule).
std::tm OracleLocalTime(const std::string& tz, std::time_t utc);

// Both conversions of `utc`, compared field by field. Answers an empty
// string when they agree, else what differs.
std::string CompareWithOracle(const std::string& tz, std::time_t utc);

// Every instant from `first` to `last` in steps of `step` seconds, and each
// change of the oracle's offset, flag or name between two steps together
// with the seconds beside it. Answers the number of changes found; adds at
// most a few failures.
int CompareRange(const std::string& tz, std::time_t first, std::time_t last, std::time_t step,
                 const std::string& label);

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string TemporaryPath(const std::string& name);

struct TestType {
    std::int32_t Offset;
    bool Dst;
    std::string Name;
};

struct TestLeap {
    std::int64_t Occurrence;
    std::int32_t Correction;
};

// A zone file of `version` (0 for version 1 alone, else '2', '3', '4'):
// the tables, and for version 2 and later the rule text (std::nullopt: the
// file ends without one).
std::vector<std::uint8_t> MakeZoneFile(char version, const std::vector<std::int64_t>& times,
                                       const std::vector<std::uint8_t>& indices, const std::vector<TestType>& types,
                                       const std::optional<std::string>& footer,
                                       const std::vector<TestLeap>& leaps = {});

// The UTC seconds of a civil date and time.
std::time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Keeps the TZ variable and the platform's zone as they were around a test.
class ZoneGuard {
public:
    ZoneGuard();
    ~ZoneGuard();
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace localtime_test
