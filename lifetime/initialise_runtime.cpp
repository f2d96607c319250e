// SPDX-License-Identifier: MIT
#include "lifetime/lifetime.h"
#include "platform/platform.h"
#include "textio/text_channel.h"

extern MemoryLayoutTable ProgramLayout;

// The runtime's exception-support stacks; nothing on the counter's path
// pushes onto them.
void* ExceptionFrameStack = nullptr;
void* ExceptionObjectStack = nullptr;

namespace {

constexpr std::uint32_t InitialHeapBytes = 256 * 1024;

PlatformKind AskPlatformMode()
{
    Registers registers;
    registers.Eax = 0x7F0A;
    SystemCall(registers);
    const std::uint16_t flags = LowWord(registers.Ebx);
    PlatformKind mode = PlatformKind::Dos;
    if ((flags & EmxFlagOs2) != 0) mode = PlatformKind::Os2;
    if ((flags & EmxFlagDpmi) != 0) mode = PlatformKind::Dpmi;
    return mode;
}

// Makes the initial heap usable; false when the platform refused.
bool SetUpMemory()
{
    Registers registers;
    registers.Eax = 0x7F01;
    registers.Edx = ProgramLayout.HeapBase + InitialHeapBytes;
    SystemCall(registers);
    return registers.Eax != EmxFailure;
}

std::uintptr_t MapLowMemory()
{
    Registers registers;
    registers.Eax = 0x7F13;
    registers.Ebx = 0;
    registers.Ecx = 0xFFF;
    registers.Edx = 0;
    SystemCall(registers);
    return registers.Eax;
}

std::uintptr_t AskStackBase()
{
    // Only the thread's block is wanted.
    ThreadInfoBlock* thread = nullptr;
    if (DosGetInfoBlocks(&thread, nullptr) != 0 || thread == nullptr) return 0;
    return reinterpret_cast<std::uintptr_t>(thread->StackBase);
}

} // namespace

void InitialiseRuntime()
{
    PlatformMode = PlatformKind::Dos;
    PlatformMode = AskPlatformMode();
    const bool memoryReady = SetUpMemory();
    if (PlatformMode == PlatformKind::Os2) {
        LowMemoryAddress = 0;
        HandleLimit = QueryHandleLimit();
    } else {
        LowMemoryAddress = MapLowMemory();
    }
    StackBase = PlatformMode == PlatformKind::Os2 ? AskStackBase() : 0;
    ExitHandler = nullptr;
    // A heap the platform did not make usable starts empty, so the first
    // allocation grows it instead of touching memory that is not there.
    InitialiseHeap(ProgramLayout.HeapBase, memoryReady ? InitialHeapBytes : 0);
    ExceptionFrameStack = nullptr;
    ExceptionObjectStack = nullptr;
    SetUpStandardChannel(InputChannel, ChannelMode::Input, 0);
    SetUpStandardChannel(OutputChannel, ChannelMode::Output, 1);
    SetUpStandardChannel(StdOutChannel, ChannelMode::Output, 1);
    SetUpStandardChannel(StdErrChannel, ChannelMode::Output, 2);
    IoStatus = 0;
}
