// SPDX-License-Identifier: MIT
// A small program on the runtime, for tests of start-up, checks, stops and
// the run-time error report. Its first argument picks what it does:
//   normal DIR      write a file through a channel, read it back, exit 0
//   stop DIR        two procedures deep, open a missing file, check (stops)
//   number N        record the failure number N and check (stops)
//   deep N          N nested procedures deep, then a failed check
//   device-deep N   the same, with standard output taken for a device
//   copy IN OUT     copy IN's integers to OUT, one per line, through channels
//   empty OUT       open OUT for writing and close it with nothing written
//   no-frame        a stop that records no frame at all
//   hold FILE       open FILE for reading, say "held", wait for input to end
// Lines whose return points the tests resolve carry a "where:" marker.
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/testing/fake_platform.h"
#include "textio/formatted_io.h"

#include <cstdlib>
#include <cstring>

namespace {

TextChannel Data;
TextChannel Copy;

ShortString Text(const char* text) { return MakeShortString(text); }

const char* Argument(int index) { return index < ArgumentCount ? ArgumentVector[index] : ""; }

void BindInDirectory(TextChannel& channel, const char* directory, const char* name)
{
    char path[256];
    std::strcpy(path, directory);
    std::strcat(path, "/");
    std::strcat(path, name);
    BindChannel(channel, Text(path));
}

[[gnu::noinline]] void OpenMissing(const char* directory)
{
    BindInDirectory(Data, directory, "missing.txt");
    OpenForReading(Data);
    CheckIo(); ANCHOR_RETURN_POINT; // where: second-check
}

[[gnu::noinline]] void First(const char* directory)
{
    OpenMissing(directory); ANCHOR_RETURN_POINT; // where: first-calls-second
}

[[gnu::noinline]] void Nest(int depth)
{
    if (depth > 1) {
        Nest(depth - 1); ANCHOR_RETURN_POINT; // where: nest-calls-nest
        return;
    }
    IoStatus = 5;
    CheckIo(); ANCHOR_RETURN_POINT; // where: nest-check
}

void Normal(const char* directory)
{
    BindInDirectory(Data, directory, "data.txt");
    OpenForWriting(Data);
    CheckIo();
    WriteText(Data, Text("value "), 0);
    WriteInteger(Data, 42, 5);
    WriteLineEnd(Data);
    CheckIo();
    CloseChannel(Data);
    CheckIo();
    OpenForReading(Data);
    CheckIo();
    SkipRestOfLine(Data);
    CheckIo();
    CloseChannel(Data);
    CheckIo();
}

void CopyIntegers(const char* from, const char* to)
{
    BindChannel(Data, Text(from));
    BindChannel(Copy, Text(to));
    OpenForReading(Data);
    CheckIo();
    OpenForWriting(Copy);
    CheckIo();
    for (;;) {
        const std::int32_t value = ReadInteger(Data);
        if (IoStatus != 0) break; // the end of the data
        WriteInteger(Copy, value, 0);
        WriteLineEnd(Copy);
        CheckIo();
    }
    IoStatus = 0;
    CloseChannel(Data);
    CheckIo();
    CloseChannel(Copy);
    CheckIo();
}

void CloseEmpty(const char* to)
{
    BindChannel(Copy, Text(to));
    OpenForWriting(Copy);
    CheckIo();
    CloseChannel(Copy);
    CheckIo();
}

// Keeps FILE open (and so refused to every other opener) until standard
// input ends.
void Hold(const char* file)
{
    static constexpr ShortString held = MakeShortString("held");
    BindChannel(Data, Text(file));
    OpenForReading(Data);
    CheckIo();
    WriteText(StdOutChannel, held, 0);
    WriteLineEnd(StdOutChannel);
    CheckIo();
    BindChannel(Copy, ShortString{}); // the empty name reads handle 0
    OpenForReading(Copy);
    SkipRestOfLine(Copy);
    IoStatus = 0;
}

} // namespace

extern "C" [[gnu::noinline]] void MainProgram()
{
    InitialiseModules();
    const char* what = Argument(1);
    if (std::strcmp(what, "normal") == 0) {
        Normal(Argument(2));
    } else if (std::strcmp(what, "stop") == 0) {
        First(Argument(2)); ANCHOR_RETURN_POINT; // where: main-calls-first
    } else if (std::strcmp(what, "number") == 0) {
        IoStatus = static_cast<std::uint16_t>(std::atoi(Argument(2)));
        CheckIo(); ANCHOR_RETURN_POINT; // where: main-check
    } else if (std::strcmp(what, "deep") == 0 || std::strcmp(what, "device-deep") == 0) {
        if (what[0] == 'd' && what[1] == 'e' && what[2] == 'v') {
            InstallFakePlatform();
            FakeFaults.EveryHandleIsDevice = true;
        }
        Nest(std::atoi(Argument(2))); ANCHOR_RETURN_POINT; // where: main-calls-nest
    } else if (std::strcmp(what, "copy") == 0) {
        CopyIntegers(Argument(2), Argument(3));
    } else if (std::strcmp(what, "empty") == 0) {
        CloseEmpty(Argument(2));
    } else if (std::strcmp(what, "no-frame") == 0) {
        StopWithError(7, 0x1234, nullptr);
    } else if (std::strcmp(what, "hold") == 0) {
        Hold(Argument(2));
    }
    TerminateProgram();
}
