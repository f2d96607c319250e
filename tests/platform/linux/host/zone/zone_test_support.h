// SPDX-License-Identifier: MIT
// What the zone reader's tests share: local times as fields, ours and the
// C library's (glibc's localtime_r, the oracle) under one TZ, a TZ put in
// force for both, and TZif files made by hand.
#pragma once

#include "platform/linux/host/zone/host_zone_civil.h"
#include "platform/linux/host/zone/host_zone_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zonetest {

struct Fields {
    std::int64_t Year;
    int Month, Day, Hour, Minute, Second;
    bool operator==(const Fields&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Fields& f)
{
    char text[80];
    std::snprintf(text, sizeof text, "%lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(f.Year), f.Month, f.Day,
                  f.Hour, f.Minute, f.Second);
    return out << text;
}

inline Fields FieldsOf(HostLocalMoment local)
{
    const std::int64_t days = HostFloorDivide(local.Seconds, HostSecondsPerDay);
    const auto ofDay = static_cast<int>(local.Seconds - days * HostSecondsPerDay);
    const HostCivilDate date = HostCivilFromDays(days);
    return {date.Year, static_cast<int>(date.Month), static_cast<int>(date.Day), ofDay / 3600, ofDay / 60 % 60,
            ofDay % 60 + (local.LeapSecond ? 1 : 0)};
}

// glibc's answer under the TZ in force; none where it has none.
inline std::optional<Fields> GlibcFields(std::int64_t moment)
{
    const std::time_t t = moment;
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return Fields{tm.tm_year + std::int64_t{1900}, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Sets TZ (null: unsets it) for the C library and our reader alike, and
// puts the one before back afterwards.
class TzInForce {
public:
    explicit TzInForce(const char* value)
    {
        if (const char* before = std::getenv("TZ")) saved = before;
        Set(value);
    }
    ~TzInForce() { Set(saved ? saved->c_str() : nullptr); }
    TzInForce(const TzInForce&) = delete;
    TzInForce& operator=(const TzInForce&) = delete;

    static void Set(const char* value)
    {
        if (value) {
            setenv("TZ", value, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        HostForgetZone();
    }

private:
    std::optional<std::string> saved;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Our answer for a moment from a file's bytes, over all moments, made
// again around the moment when the record's window does not hold it (as
// the loaded zone does).
class OurZone {
public:
    explicit OurZone(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) { record_.Tables = &tables_; }
    OurZone(const OurZone&) = delete; // the record points at its own tables
    OurZone& operator=(const OurZone&) = delete;
    bool Valid() { return HostKeepZoneBytes(bytes_, HostAllMoments, 0, record_); }
    Fields At(std::int64_t moment)
    {
        if (!HostRecordHolds(record_, moment)) {
            EXPECT_TRUE(HostKeepZoneBytes(bytes_, HostAllMoments, moment, record_));
            ++reads_;
        }
        return FieldsOf(HostLocalFromRecord(record_, moment));
    }
    int Reads() const { return reads_; }

private:
    std::vector<std::uint8_t> bytes_;
    HostZoneTables tables_{};
    HostZoneRecord record_{};
    int reads_ = 0;
};

// A TZif file made by hand, version 1 or 2 (with both blocks, the same
// data in each, as zic writes them).
struct TzifType {
    std::int32_t Offset;
    bool Dst;
    std::uint8_t Abbreviation = 0;
};
struct TzifLeap {
    std::int64_t At;
    std::int32_t Correction;
};
struct TzifFile {
    char Version = '2';
    std::vector<std::int64_t> Times;
    std::vector<std::uint8_t> Indices;
    std::vector<TzifType> Types{{0, false, 0}};
    std::string Abbreviations{"UTC", 4};
    std::vector<TzifLeap> Leaps;
    std::string Footer = "UTC0";
};

inline void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned size)
{
    for (unsigned i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::vector<std::uint8_t> TzifBytes(const TzifFile& file)
{
    std::vector<std::uint8_t> out;
    auto header = [&] {
        out.insert(out.end(), {'T', 'Z', 'i', 'f', static_cast<std::uint8_t>(file.Version)});
        out.insert(out.end(), 15, 0);
        for (const std::size_t count : {std::size_t{0}, std::size_t{0}, file.Leaps.size(), file.Times.size(),
                                        file.Types.size(), file.Abbreviations.size()}) {
            PutBigEndian(out, count, 4);
        }
    };
    auto block = [&](unsigned size) {
        for (const std::int64_t t : file.Times) PutBigEndian(out, static_cast<std::uint64_t>(t), size);
        out.insert(out.end(), file.Indices.begin(), file.Indices.end());
        for (const TzifType& type : file.Types) {
            PutBigEndian(out, static_cast<std::uint32_t>(type.Offset), 4);
            out.push_back(type.Dst ? 1 : 0);
            out.push_back(type.Abbreviation);
        }
        out.insert(out.end(), file.Abbreviations.begin(), file.Abbreviations.end());
        for (const TzifLeap& leap : file.Leaps) {
            PutBigEndian(out, static_cast<std::uint64_t>(leap.At), size);
            PutBigEndian(out, static_cast<std::uint32_t>(leap.Correction), 4);
        }
    };
    header();
    block(4);
    if (file.Version != '\0') {
        header();
        block(8);
        out.push_back('\n');
        out.insert(out.end(), file.Footer.begin(), file.Footer.end());
        out.push_back('\n');
    }
    return out;
}

} // namespace zonetest
