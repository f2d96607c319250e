// SPDX-License-Identifier: MIT
// A small program on the runtime for the terminal tests: its first argument
// picks what it puts on the screen, through the console or the services.
//   text HEX...      the bytes given in hexadecimal, through OutputChannel,
//                    one write statement for each argument
//   stop HEX         the same, then a run-time error stop (number 106)
//   colour           "Colour" in yellow on blue at the cursor's row
//   narrow T L B R   fills rows 0-5 with letters, then scrolls the rectangle
//                    up one line
//   keys             reads keys until Enter; writes "CC SS" lines to handle 1
//                    (and "ready" to handle 2 first)
//   text-keys HEX    text, then keys
//   linger MS HEX    the bytes, then a pause of MS milliseconds before the end
//   mode             writes the screen size and the delay loop count to handle 1
//   services         writes the size and the cursor the platform's services
//                    report (the OS/2 ones in Os2 mode, the BIOS ones else)
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char* Argument(int index) { return index < ArgumentCount ? ArgumentVector[index] : ""; }

void WriteHandle(std::uintptr_t handle, const char* text)
{
    Registers r;
    r.Eax = FunctionRegister(SystemFunction::WriteHandle);
    r.Ebx = handle;
    r.Ecx = std::strlen(text);
    r.Edx = reinterpret_cast<std::uintptr_t>(text);
    SystemCall(r);
}

void ShowHex(const char* hex)
{
    std::size_t count = 0;
    for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        OutputChannel.Buffer[count++] = static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16));
        if (count == static_cast<std::size_t>(OutputChannel.BufferSize)) {
            OutputChannel.BufferPos = static_cast<std::int32_t>(count);
            OutputChannel.InOutSlot(OutputChannel);
            count = 0;
        }
    }
    OutputChannel.BufferPos = static_cast<std::int32_t>(count);
    OutputChannel.FlushSlot(OutputChannel);
}

std::uint16_t Number(int index) { return static_cast<std::uint16_t>(std::atoi(Argument(index))); }

} // namespace

extern "C" [[gnu::noinline]] void MainProgram()
{
    InitialiseModules();
    const char* what = Argument(1);
    if (std::strcmp(what, "text") == 0 || std::strcmp(what, "stop") == 0) {
        for (int i = 2; i < ArgumentCount; ++i) ShowHex(Argument(i));
        if (std::strcmp(what, "stop") == 0) {
            StopWithErrorFromFrame(106, static_cast<Frame*>(__builtin_frame_address(0)));
        }
    } else if (std::strcmp(what, "colour") == 0) {
        std::uint16_t row = 0;
        std::uint16_t column = 0;
        QueryCursor(row, column);
        CurrentAttribute = 0x1E;
        WriteRun(reinterpret_cast<const std::uint8_t*>("Colour"), 6, row, 0);
        CurrentAttribute = 7;
        PlaceCursor(static_cast<std::uint16_t>(row + 1), 0);
    } else if (std::strcmp(what, "narrow") == 0) {
        // Rows 0 to 5 hold 40 letters each, A to F; the cursor goes below them.
        for (std::uint16_t row = 0; row < 6; ++row) {
            std::uint8_t letters[40];
            std::memset(letters, 'A' + row, sizeof letters);
            WriteRun(letters, sizeof letters, row, 0);
        }
        PlaceCursor(6, 0);
        const std::uint8_t blank[2] = {' ', 7};
        ScrollWindowUp(Number(2), Number(3), Number(4), Number(5), 1, blank);
    } else if (std::strcmp(what, "keys") == 0 || std::strcmp(what, "text-keys") == 0) {
        if (what[0] == 't') ShowHex(Argument(2));
        WriteHandle(2, "ready\n");
        for (;;) {
            KeyInfo key{};
            KbdCharIn(&key, 0, 0);
            char line[16];
            std::snprintf(line, sizeof line, "%02X %02X\n", key.Character, key.ScanCode);
            WriteHandle(1, line);
            if (key.Character == 13) break;
        }
    } else if (std::strcmp(what, "linger") == 0) {
        ShowHex(Argument(3));
        usleep(static_cast<useconds_t>(std::atoi(Argument(2))) * 1000);
    } else if (std::strcmp(what, "services") == 0) {
        char line[96];
        if (PlatformMode == PlatformKind::Os2) {
            VioModeInfo mode{};
            mode.Length = sizeof mode;
            VioGetMode(&mode, 0);
            std::uint16_t row = 0;
            std::uint16_t column = 0;
            VioGetCurPos(&row, &column, 0);
            std::snprintf(line, sizeof line, "columns %u rows %u cursor %u %u\n", unsigned{mode.Columns},
                          unsigned{mode.Rows}, unsigned{row}, unsigned{column});
        } else {
            Registers r;
            r.Eax = FunctionRegister(VideoFunction::GetCursorPosition);
            VideoInterrupt(r);
            const auto* rowsMinusOne = reinterpret_cast<const volatile std::uint8_t*>(LowMemoryAddress + 0x484);
            std::snprintf(line, sizeof line, "columns %u rows %u cursor %u %u\n", unsigned{ScreenColumns},
                          *rowsMinusOne + 1u, unsigned{HighByte(r.Edx)}, unsigned{LowByte(r.Edx)});
        }
        WriteHandle(1, line);
    } else if (std::strcmp(what, "mode") == 0) {
        char line[96];
        std::snprintf(line, sizeof line, "columns %u rows %u mode %u loops %d\n", unsigned{ScreenColumns},
                      unsigned{ScreenRows}, unsigned{ScreenMode}, static_cast<int>(LoopsPerMillisecond));
        WriteHandle(1, line);
    }
    TerminateProgram();
}
