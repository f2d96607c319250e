// SPDX-License-Identifier: MIT
// Values written into the record, CopyToNulText and the two halves of filling the record on their own.
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "lookup/search_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The header fixes the offsets; this is what a write through the fields
// leaves in the record's bytes, as the platform reads them.
TEST(FindRecordLayout, FieldsLandAtThePlatformsOffsets)
{
    FindRecord record;
    record.FindAttribute = 0x21;
    record.FindTime = 0x11223344;
    record.FindSize = 0x55667788;
    record.FindName = MakeShortString("ab");
    SetSearchHandle(record, 0xCAFEF00D);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    std::uint32_t value;
    std::memcpy(&value, bytes + 0, 4);
    EXPECT_EQ(value, 0xCAFEF00Du);
    EXPECT_EQ(bytes[21], 0x21);
    std::memcpy(&value, bytes + 22, 4);
    EXPECT_EQ(value, 0x11223344u);
    std::memcpy(&value, bytes + 26, 4);
    EXPECT_EQ(value, 0x55667788u);
    EXPECT_EQ(bytes[30], 2);
    EXPECT_EQ(bytes[31], 'a');
    EXPECT_EQ(SearchHandleOf(record), 0xCAFEF00Du);
}

TEST(CopyToNulText, CopiesTheBytesAndAppendsANul)
{
    char buffer[NulTextBufferSize];
    for (const std::string& text : {std::string(), std::string("countl.cfg"), std::string(255, 'q')}) {
        std::memset(buffer, 'X', sizeof buffer);
        const ShortString s = MakeShortString(text);
        EXPECT_EQ(CopyToNulText(buffer, s), buffer);
        EXPECT_EQ(std::string(buffer), text);
        EXPECT_EQ(buffer[text.size() + 1], 'X') << "nothing written after the NUL";
    }
    // Bytes travel as they are, a NUL inside included.
    ShortString inner = MakeShortString("ab");
    inner.Text[0] = 0;
    std::memset(buffer, 'X', sizeof buffer);
    CopyToNulText(buffer, inner);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 'b');
    EXPECT_EQ(buffer[2], 0);
}

TEST(FillFindRecordDos, TheNulTerminatedNameBecomesAShortString)
{
    struct Case {
        std::size_t NulAt; // 256: none in the field
        std::size_t Length;
    };
    const Case cases[] = {{0, 0}, {10, 10}, {254, 254}, {255, 255}, {256, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NulAt);
        FindRecord record;
        auto* field = reinterpret_cast<std::uint8_t*>(&record.FindName);
        for (std::size_t i = 0; i < 256; ++i) field[i] = static_cast<std::uint8_t>('A' + i % 26);
        if (c.NulAt < 256) field[c.NulAt] = 0;
        record.FindSize = 77;
        FillFindRecordDos(record);
        ASSERT_EQ(record.FindName.Length, c.Length);
        for (std::size_t i = 0; i < c.Length; ++i) ASSERT_EQ(record.FindName.Text[i], 'A' + i % 26) << i;
        EXPECT_EQ(record.FindSize, 77u);
        EXPECT_EQ(std::memcmp(&LastSearchRecord, &record, sizeof record), 0);
    }
}

TEST(FillFindRecordOs2, CopiesTheEntryAndLeavesTheState)
{
    std::uint8_t area[SearchResultAreaSize];
    std::memset(area, 0x99, sizeof area);
    area[28] = 255; // the longest name fills the area to its end
    FindRecord record;
    std::memset(record.SearchState, 0x5A, sizeof record.SearchState);
    FillFindRecordOs2(record, area);
    EXPECT_EQ(record.FindName.Length, 255);
    EXPECT_EQ(record.FindName.Text[254], 0x99);
    EXPECT_EQ(record.FindAttribute, 0x99);
    for (std::uint8_t b : record.SearchState) EXPECT_EQ(b, 0x5A);
}

} // namespace
