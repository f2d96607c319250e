// SPDX-License-Identifier: MIT
// Text I/O on a real file: the runtime's integer writing and reading on a
// disk channel beside what a C or C++ programmer would use instead, each
// with a buffer of the channel's 256 bytes. Every case moves the same
// million integers, one to a line, in the same bytes: the digits and CR LF.
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/emulation/screen/screen_device.h"
#include "platform/platform.h"
#include "textio/formatted_io.h"
#include "textio/text_channel.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>


namespace {

constexpr int IntegerCount = 1'000'000;
constexpr std::size_t BufferBytes = 256;
static_assert(BufferBytes == static_cast<std::size_t>(ChannelBufferBytes));

// Written by each writing case; read by each reading case.
constexpr char WrittenByChannel[] = "bench-channel.txt";
constexpr char WrittenByPrintf[] = "bench-fprintf.txt";
constexpr char WrittenByToChars[] = "bench-to-chars.txt";
constexpr char WrittenByWrite[] = "bench-write.txt";
constexpr char ReadBack[] = "bench-read.txt";

// Integers of every length from 1 to 10 digits, a quarter of them negative,
// the same every run.
const std::vector<std::int32_t>& Integers()
{
    static const std::vector<std::int32_t> values = [] {
        std::vector<std::int32_t> v(IntegerCount);
        std::uint64_t state = 0x9E3779B97F4A7C15u;
        for (int i = 0; i < IntegerCount; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const int digits = 1 + i % 10;
            std::int64_t limit = 1;
            for (int d = 0; d < digits; ++d) limit *= 10;
            if (limit > 2147483647) limit = 2147483647;
            auto value = static_cast<std::int64_t>(state % static_cast<std::uint64_t>(limit));
            if (i % 4 == 3) value = -value;
            v[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(value);
        }
        return v;
    }();
    return values;
}

std::int64_t ExpectedSum()
{
    std::int64_t sum = 0;
    for (const std::int32_t v : Integers()) sum += v;
    return sum;
}

ShortString NameOf(const char* text) { return MakeShortString(text); }

TextChannel BenchChannel;

void ReportIntegers(benchmark::State& state, const char* file)
{
    state.SetItemsProcessed(state.iterations() * IntegerCount);
    if (std::FILE* f = std::fopen(file, "rb")) {
        std::fseek(f, 0, SEEK_END);
        state.SetBytesProcessed(state.iterations() * std::ftell(f));
        std::fclose(f);
    }
}

// --- Writing -------------------------------------------------------------

void ChannelWriteIntegers(benchmark::State& state)
{
    const auto& values = Integers();
    const ShortString name = NameOf(WrittenByChannel);
    for (auto _ : state) {
        BindChannel(BenchChannel, name);
        OpenForWriting(BenchChannel);
        for (const std::int32_t v : values) {
            WriteInteger(BenchChannel, v, 0);
            WriteLineEnd(BenchChannel);
        }
        CloseChannel(BenchChannel);
        if (IoStatus != 0) {
            state.SkipWithError("the channel reported a failure");
            IoStatus = 0;
            break;
        }
    }
    ReportIntegers(state, WrittenByChannel);
}

std::FILE* OpenWithBuffer(const char* file, const char* mode, char* buffer)
{
    std::FILE* f = std::fopen(file, mode);
    if (f != nullptr) std::setvbuf(f, buffer, _IOFBF, BufferBytes);
    return f;
}

void FprintfWriteIntegers(benchmark::State& state)
{
    const auto& values = Integers();
    static char buffer[BufferBytes];
    for (auto _ : state) {
        std::FILE* f = OpenWithBuffer(WrittenByPrintf, "wb", buffer);
        if (f == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        for (const std::int32_t v : values) std::fprintf(f, "%d\r\n", v);
        std::fclose(f);
    }
    ReportIntegers(state, WrittenByPrintf);
}

void ToCharsWriteIntegers(benchmark::State& state)
{
    const auto& values = Integers();
    static char buffer[BufferBytes];
    for (auto _ : state) {
        std::FILE* f = OpenWithBuffer(WrittenByToChars, "wb", buffer);
        if (f == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        for (const std::int32_t v : values) {
            char text[16];
            char* end = std::to_chars(text, text + 11, v).ptr;
            *end++ = '\r';
            *end++ = '\n';
            std::fwrite(text, 1, static_cast<std::size_t>(end - text), f);
        }
        std::fclose(f);
    }
    ReportIntegers(state, WrittenByToChars);
}

// What every writing case pays the system whatever its formatting costs: the
// same bytes, already formatted, handed to write() 256 at a time into a file
// opened, emptied and closed the same way.
void SystemWriteFloor(benchmark::State& state)
{
    std::vector<char> bytes;
    for (const std::int32_t v : Integers()) {
        char text[16];
        char* end = std::to_chars(text, text + 11, v).ptr;
        *end++ = '\r';
        *end++ = '\n';
        bytes.insert(bytes.end(), text, end);
    }
    for (auto _ : state) {
        const int fd = open(WrittenByWrite, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            state.SkipWithError("cannot open the file");
            break;
        }
        for (std::size_t at = 0; at < bytes.size(); at += BufferBytes) {
            const std::size_t n = bytes.size() - at < BufferBytes ? bytes.size() - at : BufferBytes;
            if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) state.SkipWithError("short write");
        }
        close(fd);
    }
    ReportIntegers(state, WrittenByWrite);
}

// --- Reading -------------------------------------------------------------

// The file the reading cases share, in the bytes the channel writes.
bool PrepareReadBack()
{
    std::FILE* f = std::fopen(ReadBack, "wb");
    if (f == nullptr) return false;
    for (const std::int32_t v : Integers()) std::fprintf(f, "%d\r\n", v);
    return std::fclose(f) == 0;
}

void CheckSum(benchmark::State& state, std::int64_t sum)
{
    if (sum != ExpectedSum()) state.SkipWithError("the integers read back differ from those written");
}

void ChannelReadIntegers(benchmark::State& state)
{
    const ShortString name = NameOf(ReadBack);
    for (auto _ : state) {
        std::int64_t sum = 0;
        BindChannel(BenchChannel, name);
        OpenForReading(BenchChannel);
        for (int i = 0; i < IntegerCount; ++i) {
            sum += ReadInteger(BenchChannel);
            SkipRestOfLine(BenchChannel);
        }
        CloseChannel(BenchChannel);
        if (IoStatus != 0) {
            state.SkipWithError("the channel reported a failure");
            IoStatus = 0;
            break;
        }
        CheckSum(state, sum);
        benchmark::DoNotOptimize(sum);
    }
    ReportIntegers(state, ReadBack);
}

void FscanfReadIntegers(benchmark::State& state)
{
    static char buffer[BufferBytes];
    for (auto _ : state) {
        std::FILE* f = OpenWithBuffer(ReadBack, "rb", buffer);
        if (f == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        std::int64_t sum = 0;
        int value = 0;
        // %d skips the line end before the next number by itself.
        for (int i = 0; i < IntegerCount && std::fscanf(f, "%d", &value) == 1; ++i) sum += value;
        std::fclose(f);
        CheckSum(state, sum);
        benchmark::DoNotOptimize(sum);
    }
    ReportIntegers(state, ReadBack);
}

void FgetsStrtolReadIntegers(benchmark::State& state)
{
    static char buffer[BufferBytes];
    for (auto _ : state) {
        std::FILE* f = OpenWithBuffer(ReadBack, "rb", buffer);
        if (f == nullptr) {
            state.SkipWithError("cannot open the file");
            break;
        }
        std::int64_t sum = 0;
        char line[BufferBytes];
        while (std::fgets(line, sizeof line, f) != nullptr) sum += std::strtol(line, nullptr, 10);
        std::fclose(f);
        CheckSum(state, sum);
        benchmark::DoNotOptimize(sum);
    }
    ReportIntegers(state, ReadBack);
}

// --- The screen ----------------------------------------------------------

// One line of printable text far longer than a row: it wraps at the right
// edge row after row and scrolls the 25-row screen as it goes.
constexpr std::uint16_t LongLineBytes = 4000;

void WriteLongLineToScreen(benchmark::State& state)
{
    static std::uint8_t line[LongLineBytes];
    for (std::uint16_t i = 0; i < LongLineBytes; ++i) line[i] = static_cast<std::uint8_t>('!' + i % 94);
    for (auto _ : state) {
        WriteToScreen(line, LongLineBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * LongLineBytes);
}

} // namespace

BENCHMARK(ChannelWriteIntegers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FprintfWriteIntegers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ToCharsWriteIntegers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SystemWriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ChannelReadIntegers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FscanfReadIntegers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FgetsStrtolReadIntegers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteLongLineToScreen)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The runtime as a program of its own would have it: its composition
    // installed and registered with the platform, then the standard
    // channels and the heap set up.
    InstallComposition(ProgramParts);
    RegisterProgram(&ProgramLayout);
    InitialiseRuntime();
    // The console on the in-memory screen of the PC's 25 by 80, whether or
    // not the benchmark was started from a terminal.
    UseMemoryScreen(25, 80);
    InitialiseConsole();
    if (!PrepareReadBack()) {
        std::fprintf(stderr, "cannot write %s in the current directory\n", ReadBack);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
