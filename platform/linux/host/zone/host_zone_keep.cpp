// SPDX-License-Identifier: MIT
// The compact record of a zone: of a file's transitions only those within
// the moments wanted (for DOS dates: from the end of 1979 on), and as the
// footer's rule where the rule says the same. A file writes its rule's
// changes out as transitions up to 2037; those at the end that the rule
// gives alike are left to the rule, but only as many as the record needs
// room for: a zone that fits keeps them, and checking costs nothing.
#include "platform/linux/host/zone/host_zone_civil.h"
#include "platform/linux/host/zone/host_zone_internal.h"

#include <algorithm>

namespace {

// The first index whose value is beyond `moment`, of `count` ascending
// values that `at` reads.
template <typename At> std::uint32_t FirstAfter(std::uint32_t count, std::int64_t moment, At at)
{
    std::uint32_t low = 0, high = count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (at(middle) <= moment) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The rule's changes, latest first, year by year: where they begin,
// the offset after each. Only a rule whose changes of each year fall in
// that year in UTC is read so (glibc decides by the moment's year, which
// then agrees with the changes in order); for any other, Failed.
class ChangesBackwards {
public:
    ChangesBackwards(const HostZoneRule& rule, std::int64_t year) : rule_(rule), year_(year + 1) { Previous(); }
    bool Failed() const { return failed_; }
    std::int64_t At() const { return at_[next_]; }
    std::int32_t OffsetAfter() const { return after_[next_]; }
    // The next earlier change.
    void Back()
    {
        if (next_ == 0) {
            next_ = 1;
        } else {
            Previous();
        }
    }

private:
    void Previous()
    {
        --year_;
        const HostRuleYear changes = HostRuleChanges(rule_, year_);
        const std::int64_t from = HostDaysFromCivil(year_, 1, 1) * HostSecondsPerDay;
        const std::int64_t until = from + (HostIsLeapYear(year_) ? 366 : 365) * HostSecondsPerDay;
        auto inYear = [&](std::int64_t t) { return t >= from && t < until; };
        if (!inYear(changes.Start) || !inYear(changes.End) || changes.Start == changes.End) failed_ = true;
        const bool startLater = changes.Start > changes.End;
        at_[0] = startLater ? changes.Start : changes.End;
        after_[0] = startLater ? rule_.DstOffset : rule_.StdOffset;
        at_[1] = startLater ? changes.End : changes.Start;
        after_[1] = startLater ? rule_.StdOffset : rule_.DstOffset;
        next_ = 0;
    }

    const HostZoneRule& rule_;
    std::int64_t year_;
    std::int64_t at_[2] = {};
    std::int32_t after_[2] = {};
    int next_ = 0;
    bool failed_ = false;
};

// Leaves to the rule the last of the transitions [first, end) that it gives
// alike, until no more than `room` are left: each one's offset the rule's
// from it on, with no change of the rule's own before the next. Answers
// the new end; `ruleFrom` is where the rule then begins.
std::uint32_t LeaveToRule(const HostTzifBlock& block, std::uint32_t first, std::uint32_t end, std::size_t room,
                          std::int64_t& ruleFrom)
{
    const HostZoneRule& rule = block.FooterRule;
    if (!rule.HasDst || rule.DstOffset == rule.StdOffset) {
        while (end - first > room && HostTzifTransitionOffset(block, end - 1) == rule.StdOffset) {
            ruleFrom = HostTzifTime(block, --end);
        }
        return end;
    }
    ChangesBackwards change(rule, HostYearOf(ruleFrom));
    while (!change.Failed() && change.At() >= ruleFrom) change.Back();
    while (end - first > room && !change.Failed()) {
        const std::int64_t at = HostTzifTime(block, end - 1);
        if (change.At() > at || change.OffsetAfter() != HostTzifTransitionOffset(block, end - 1)) break;
        --end;
        ruleFrom = at;
        if (change.At() == at) change.Back();
    }
    return end;
}

// The start of the window of `capacity` of the entries [first, end) that
// holds the entry in force at a moment (`inForce`: first - 1 when none is
// yet), as near its middle as the ends allow.
std::uint32_t WindowStart(std::uint32_t first, std::uint32_t end, std::int64_t inForce, std::size_t capacity)
{
    const std::int64_t last = std::int64_t{end} - static_cast<std::int64_t>(capacity);
    std::int64_t start = inForce + 1 - static_cast<std::int64_t>(capacity / 2);
    if (start > last) start = last;
    if (start < first) start = first;
    return static_cast<std::uint32_t>(start);
}

void KeepChanges(const HostTzifBlock& block, HostMomentRange wanted, std::int64_t moment, HostZoneRecord& record)
{
    const std::uint32_t count = block.TransitionCount;
    const std::int32_t firstOffset = HostTzifOffset(block, HostTzifFirstType(block));
    if (count == 0) {
        // glibc leaves the footer aside when there is no transition.
        record.BeforeOffset = firstOffset;
        return;
    }
    auto time = [&](std::uint32_t i) { return HostTzifTime(block, i); };
    // With a rule, the last transition is only where the rule begins.
    const bool rule = block.HasFooterRule && time(count - 1) <= wanted.Until;
    std::uint32_t end = rule ? count - 1 : count;
    const std::uint32_t first = FirstAfter(end, wanted.From, time);
    if (!rule) end = FirstAfter(end, wanted.Until, time);
    if (end < first) end = first;
    std::int64_t ruleFrom = rule ? time(count - 1) : HostLatestMoment;
    if (rule && end - first > HostZoneChangeCapacity) {
        end = LeaveToRule(block, first, end, HostZoneChangeCapacity, ruleFrom);
    }
    std::uint32_t start = first;
    bool reachesRule = rule;
    if (end - first > HostZoneChangeCapacity) {
        start = WindowStart(first, end, std::int64_t{FirstAfter(end, moment, time)} - 1, HostZoneChangeCapacity);
        if (start > first) record.ValidFrom = time(start - 1);
        const auto stop = static_cast<std::uint32_t>(start + HostZoneChangeCapacity);
        if (stop < end) {
            record.ValidUntil = time(stop);
            end = stop;
            reachesRule = false;
        }
    }
    record.BeforeOffset = start > 0 ? HostTzifTransitionOffset(block, start - 1) : firstOffset;
    record.ChangeCount = static_cast<std::uint8_t>(end - start);
    for (std::uint32_t i = start; i < end; ++i) {
        record.Tables->ChangeTimes[i - start] = time(i);
        record.Tables->ChangeOffsets[i - start] = HostTzifTransitionOffset(block, i);
    }
    if (reachesRule) {
        record.HasRule = true;
        record.RuleFrom = ruleFrom;
        record.Rule = block.FooterRule;
    }
}

void KeepLeaps(const HostTzifBlock& block, HostMomentRange wanted, std::int64_t moment, HostZoneRecord& record)
{
    const std::uint32_t count = block.LeapCount;
    if (count == 0) return;
    auto time = [&](std::uint32_t i) { return HostTzifLeapTime(block, i); };
    // A leap at the first moment wanted is kept: its own second is the
    // inserted one, which only a kept leap can tell.
    const std::uint32_t first = wanted.From == HostEarliestMoment ? 0 : FirstAfter(count, wanted.From - 1, time);
    std::uint32_t end = FirstAfter(count, wanted.Until, time);
    if (end < first) end = first;
    std::uint32_t start = first;
    if (end - first > HostZoneLeapCapacity) {
        start = WindowStart(first, end, std::int64_t{FirstAfter(end, moment, time)} - 1, HostZoneLeapCapacity);
        // The second of the last leap left out is not held either: it
        // would not show as the inserted one.
        if (start > first && time(start - 1) >= record.ValidFrom) record.ValidFrom = time(start - 1) + 1;
        const auto stop = static_cast<std::uint32_t>(start + HostZoneLeapCapacity);
        if (stop < end) {
            if (time(stop) < record.ValidUntil) record.ValidUntil = time(stop);
            end = stop;
        }
    }
    record.LeapBefore = start > 0 ? HostTzifLeapCorrection(block, start - 1) : 0;
    record.LeapCount = static_cast<std::uint8_t>(end - start);
    for (std::uint32_t i = start; i < end; ++i) {
        record.Tables->LeapTimes[i - start] = time(i);
        record.Tables->LeapCorrections[i - start] = HostTzifLeapCorrection(block, i);
    }
}

// The moments whose local time may fall in `wanted`: it widened by the
// largest offset of the file and its largest leap correction.
HostMomentRange Widened(const HostTzifBlock& block, HostMomentRange wanted)
{
    auto magnitude = [](std::int64_t value) { return value < 0 ? -value : value; };
    std::int64_t offsets = 0;
    for (std::uint32_t t = 0; t < block.TypeCount; ++t) offsets = std::max(offsets, magnitude(HostTzifOffset(block, t)));
    if (block.HasFooterRule) {
        offsets = std::max({offsets, magnitude(block.FooterRule.StdOffset), magnitude(block.FooterRule.DstOffset)});
    }
    std::int64_t leaps = 0;
    for (std::uint32_t i = 0; i < block.LeapCount; ++i) leaps = std::max(leaps, magnitude(HostTzifLeapCorrection(block, i)));
    const std::int64_t widest = offsets + leaps + 1;
    return {wanted.From < HostEarliestMoment + widest ? HostEarliestMoment : wanted.From - widest,
            wanted.Until > HostLatestMoment - widest ? HostLatestMoment : wanted.Until + widest};
}

} // namespace

void HostKeepZone(const HostTzifBlock& block, HostMomentRange wanted, std::int64_t moment, HostZoneRecord& record)
{
    HostKeepUtc(record);
    record.Exact = Widened(block, wanted);
    KeepChanges(block, record.Exact, moment, record);
    KeepLeaps(block, record.Exact, moment, record);
}

bool HostKeepZoneBytes(std::span<const std::uint8_t> bytes, HostMomentRange wanted, std::int64_t moment,
                       HostZoneRecord& record)
{
    HostTzifBlock block;
    if (!HostReadTzif(bytes, block)) return false;
    HostKeepZone(block, wanted, moment, record);
    return true;
}
