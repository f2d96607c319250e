// SPDX-License-Identifier: MIT
// The TZif reader (platform/linux/host/zone/) over arbitrary bytes, given
// in a block of exactly their size, so that any read past them is caught
// by AddressSanitizer. Where the bytes are a valid file, the compact record
// made of them for the DOS range and for all moments must hold the moment
// it was made around, and give every moment it holds within its range the
// local time a plain reading of the whole file gives.
//
// Input: bytes 0-7 the moment (little-endian), the rest the file.
#include "platform/linux/host/zone/host_zone_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The local time of a moment by the file's parts alone, each looked up in
// full: the reference for the record.
HostLocalMoment Plain(const HostTzifBlock& block, std::int64_t moment)
{
    const std::uint32_t count = block.TransitionCount;
    std::int32_t offset = HostTzifOffset(block, HostTzifFirstType(block));
    if (count > 0 && moment >= HostTzifTime(block, 0)) {
        if (block.HasFooterRule && moment >= HostTzifTime(block, count - 1)) {
            HostRuleYear year{HostEarliestMoment, 0, 0};
            offset = HostRuleOffset(block.FooterRule, moment, year);
        } else {
            std::uint32_t i = 0;
            while (i + 1 < count && HostTzifTime(block, i + 1) <= moment) ++i;
            offset = HostTzifTransitionOffset(block, i);
        }
    }
    std::int32_t correction = 0, before = 0;
    bool inserted = false;
    for (std::uint32_t i = 0; i < block.LeapCount && HostTzifLeapTime(block, i) <= moment; ++i) {
        before = correction;
        correction = HostTzifLeapCorrection(block, i);
        inserted = HostTzifLeapTime(block, i) == moment && correction > before;
    }
    return {moment + offset - correction, inserted};
}

void Check(const HostTzifBlock& block, std::span<const std::uint8_t> bytes, HostMomentRange wanted,
           std::int64_t moment)
{
    HostZoneTables tables{};
    HostZoneRecord record{};
    record.Tables = &tables;
    if (!HostKeepZoneBytes(bytes, wanted, moment, record)) {
        std::fprintf(stderr, "the bytes were read once and not again\n");
        std::abort();
    }
    if (record.ChangeCount > HostZoneChangeCapacity || record.LeapCount > HostZoneLeapCapacity) std::abort();
    const bool inRange = moment >= record.Exact.From && moment <= record.Exact.Until;
    if (inRange && !HostRecordHolds(record, moment)) {
        std::fprintf(stderr, "the record does not hold the moment it was made around\n");
        std::abort();
    }
    constexpr std::int64_t Far = std::int64_t{1} << 62;
    auto compare = [&](std::int64_t t) {
        if (t < -Far || t > Far || t < record.Exact.From || t > record.Exact.Until || !HostRecordHolds(record, t)) return;
        const HostLocalMoment got = HostLocalFromRecord(record, t);
        const HostLocalMoment expected = Plain(block, t);
        if (got.Seconds != expected.Seconds || got.LeapSecond != expected.LeapSecond) {
            std::fprintf(stderr, "at %lld: %lld%s, a plain reading %lld%s\n", static_cast<long long>(t),
                         static_cast<long long>(got.Seconds), got.LeapSecond ? " (leap)" : "",
                         static_cast<long long>(expected.Seconds), expected.LeapSecond ? " (leap)" : "");
            std::abort();
        }
    };
    auto around = [&](std::int64_t t) {
        if (t < -Far || t > Far) return;
        compare(t - 1);
        compare(t);
        compare(t + 1);
    };
    around(moment);
    const std::uint32_t step = block.TransitionCount / 16 + 1;
    for (std::uint32_t i = 0; i < block.TransitionCount; i += step) around(HostTzifTime(block, i));
    for (std::uint32_t i = 0; i < block.LeapCount && i < 8; ++i) around(HostTzifLeapTime(block, i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8) return 0;
    std::uint64_t word = 0;
    std::memcpy(&word, data, 8);
    const auto moment = static_cast<std::int64_t>(word);
    const std::size_t length = size - 8;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length == 0 ? 1 : length]);
    std::memcpy(bytes.get(), data + 8, length);
    const std::span<const std::uint8_t> file(bytes.get(), length);
    HostTzifBlock block;
    if (!HostReadTzif(file, block)) return 0;
    Check(block, file, HostDosMoments, moment);
    Check(block, file, HostAllMoments, moment);
    return 0;
}
