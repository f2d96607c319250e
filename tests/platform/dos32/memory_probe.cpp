// SPDX-License-Identifier: MIT
// MEMPROBE.COM: a program on the runtime and the 32-bit DOS implementation,
// as COUNTL32.COM is, that tells on standard output where its memory lies
// and what it reads through the low-memory mapping, for the DOSBox tests:
//   heap XXXXXXXX        the linear address of the runtime's initial heap
//   grown XXXXXXXX       the linear address of a block larger than the
//                        initial heap, which the heap grew by 64 KB steps for
//                        (the block starts where the heap had room left)
//   kept 1               the block's first and last bytes hold what was written
//   ticks A B C          the BIOS tick count read through the mapping, from
//                        the BIOS (interrupt 1Ah), and through the mapping again
//   mode M L             the runtime's platform mode (0 Dos, 2 Dpmi) and the
//                        delay's calibration, loops per millisecond
#include "console/console_internal.h"
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "platform/dos32/dos32_platform.h"
#include "platform/start_up.h"

namespace {

constexpr std::uint32_t GrownBytes = 320 * 1024;

char Line[64];
std::uint32_t LineLength = 0;

void Put(const char* text)
{
    while (*text != '\0') Line[LineLength++] = *text++;
}

void PutHex(std::uint32_t value)
{
    for (int shift = 28; shift >= 0; shift -= 4) Line[LineLength++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
}

void EndLine()
{
    Put("\r\n");
    Registers write;
    write.Eax = FunctionRegister(SystemFunction::WriteHandle);
    write.Ebx = 1;
    write.Ecx = LineLength;
    write.Edx = reinterpret_cast<std::uintptr_t>(Line);
    SystemCall(write);
    LineLength = 0;
}

std::uint32_t MappedTicks(std::uintptr_t mapping)
{
    return *reinterpret_cast<const volatile std::uint32_t*>(mapping + 0x46C);
}

} // namespace

extern "C" void MainProgram()
{
    InitialiseModules();
    Put("heap ");
    PutHex(ProgramLayout.HeapBase + SegmentBase);
    EndLine();

    auto* block = static_cast<volatile std::uint8_t*>(HeapTake(GrownBytes));
    Put("grown ");
    PutHex(reinterpret_cast<std::uintptr_t>(block) + SegmentBase);
    EndLine();
    block[0] = 0x5A;
    block[GrownBytes - 1] = 0xA5;
    Put(block[0] == 0x5A && block[GrownBytes - 1] == 0xA5 ? "kept 1" : "kept 0");
    EndLine();

    Registers map;
    map.Eax = FunctionRegister(SystemFunction::MapLowMemory);
    map.Ecx = 0xFFF;
    SystemCall(map);
    const std::uint32_t before = MappedTicks(map.Eax);
    Registers bios;
    bios.Eax = 0; // get the tick count: CX:DX
    RealModeInterrupt(bios, 0x1A);
    const std::uint32_t after = MappedTicks(map.Eax);
    Put("ticks ");
    PutHex(before);
    Put(" ");
    PutHex((LowWord(bios.Ecx) << 16) | LowWord(bios.Edx));
    Put(" ");
    PutHex(after);
    EndLine();

    Put("mode ");
    PutHex(static_cast<std::uint32_t>(PlatformMode));
    Put(" ");
    PutHex(static_cast<std::uint32_t>(LoopsPerMillisecond));
    EndLine();
}
