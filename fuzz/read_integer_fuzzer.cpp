// SPDX-License-Identifier: MIT
// ReadInteger followed by SkipRestOfLine over arbitrary bytes, delivered by
// an input slot in chunks of random sizes, so that line ends, tokens and
// blanks fall across refills. The value, IoStatus, the bytes left unread and
// whether the skip ran into the end of the data (FlushSlot) must agree with
// the reference model applied to the whole data at once.
//
// Input: byte 0 chooses the largest chunk (1 to 256), bytes 1 and 2 start
// the chunk sizes, byte 3 bit 0 whether the channel has a FlushSlot; the
// rest is the data.
#include "fuzz/number_oracle.h"
#include "textio/formatted_io.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

struct ChunkSource {
    std::string_view Data;
    std::size_t Delivered = 0;
    std::uint32_t MaxChunk = 1;
    std::uint32_t Random = 1;
    // Each fill gets a block of exactly its size, so that any look past the
    // bytes delivered is caught by AddressSanitizer.
    std::unique_ptr<std::uint8_t[]> Block;
    int Refills = 0;
    int Flushes = 0;
    bool Failed = false;

    std::uint32_t NextChunk()
    {
        Random = Random * 1103515245u + 12345u;
        return 1 + (Random >> 16) % MaxChunk;
    }
};

ChunkSource Source;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::uint16_t Refill(TextChannel& channel)
{
    ++Source.Refills;
    if (channel.BufferPos < channel.BufferEnd) Fail("refill while unread bytes are in the buffer");
    if (Source.Refills > 100000) Fail("endless refills");
    const std::size_t left = Source.Data.size() - Source.Delivered;
    std::size_t chunk = Source.NextChunk();
    if (chunk > left) chunk = left;
    Source.Block = std::make_unique<std::uint8_t[]>(chunk);
    for (std::size_t i = 0; i < chunk; ++i) Source.Block[i] = static_cast<std::uint8_t>(Source.Data[Source.Delivered + i]);
    Source.Delivered += chunk;
    channel.Buffer = Source.Block.get();
    channel.BufferPos = 0;
    channel.BufferEnd = static_cast<std::int32_t>(chunk);
    return 0;
}

std::uint16_t CountFlush(TextChannel&)
{
    ++Source.Flushes;
    return 0;
}

std::uint16_t Refuse(TextChannel&)
{
    Fail("unexpected slot call");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return -1;
    Source = ChunkSource{};
    Source.MaxChunk = 1u + data[0];
    Source.Random = (std::uint32_t{data[1]} << 8 | data[2]) + 1;
    const bool withFlush = (data[3] & 1) != 0;
    Source.Data = std::string_view(reinterpret_cast<const char*>(data + 4), size - 4);

    static TextChannel channel;
    channel = TextChannel{};
    channel.Handle = NoHandle;
    channel.Mode = ChannelMode::Input;
    channel.BufferSize = static_cast<std::int32_t>(Source.MaxChunk);
    channel.OpenSlot = Refuse;
    channel.InOutSlot = Refill;
    channel.FlushSlot = withFlush ? CountFlush : nullptr;
    channel.CloseSlot = Refuse;
    IoStatus = 0;

    const std::int32_t value = ReadInteger(channel);
    const std::uint16_t statusAfterRead = IoStatus;
    SkipRestOfLine(channel);
    const std::size_t unread = Source.Data.size() - Source.Delivered +
                               static_cast<std::size_t>(channel.BufferEnd - channel.BufferPos);

    const oracle::ReadStatement want = oracle::ReadNumberLine(Source.Data);
    const int wantFlushes = withFlush && want.Status == 0 && want.MetEnd ? 1 : 0;
    if (value != want.Value || IoStatus != want.Status || statusAfterRead != want.Status ||
        unread != Source.Data.size() - want.Consumed || Source.Flushes != wantFlushes) {
        std::fprintf(stderr,
                     "%zu bytes, chunks up to %u: value %d status %u unread %zu flushes %d; "
                     "expected value %lld status %u unread %zu flushes %d\n",
                     Source.Data.size(), Source.MaxChunk, value, IoStatus, unread, Source.Flushes,
                     static_cast<long long>(want.Value), want.Status, Source.Data.size() - want.Consumed,
                     wantFlushes);
        std::abort();
    }
    if (channel.BufferPos < 0 || channel.BufferPos > channel.BufferEnd) Fail("buffer position out of bounds");
    IoStatus = 0;
    return 0;
}
