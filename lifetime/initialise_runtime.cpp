// SPDX-License-Identifier: MIT
#include "lifetime/heap.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "platform/platform.h"
#include "textio/formatted_io.h"
#include "textio/text_channel.h"

// The runtime's exception-support stacks; nothing on the counter's path
// pushes onto them.
void* ExceptionFrameStack = nullptr;
void* ExceptionObjectStack = nullptr;

namespace {

constexpr std::uint32_t InitialHeapBytes = 256 * 1024;

PlatformKind AskPlatformMode()
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::EmxFlags);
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
    registers.Eax = FunctionRegister(SystemFunction::SetDataEnd);
    registers.Edx = ProgramLayout.HeapBase + InitialHeapBytes;
    SystemCall(registers);
    return registers.Eax != EmxFailure;
}

std::uintptr_t MapLowMemory()
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::MapLowMemory);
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

// A mode no standard channel can have stops the run as an open would.
void SetUpStandard(TextChannel& channel, ChannelMode mode, std::uint32_t handle)
{
    if (!SetUpStandardChannel(channel, mode, handle)) StopAtCallSite(TextError::NotServiceable);
}

} // namespace

// The personalities are the installed composition's.
void ChoosePersonality(PlatformKind mode)
{
    PlatformMode = mode;
    switch (mode) {
    case PlatformKind::Os2: Composition->InstallPersonality(*Composition->Os2); return;
    case PlatformKind::Dpmi: Composition->InstallPersonality(*Composition->Dpmi); return;
    case PlatformKind::Dos: Composition->InstallPersonality(*Composition->Dos); return;
    }
}

// OS/2 maps no real-mode memory; it tells the handle limit and the stack.
void PrepareRuntimeOs2()
{
    LowMemoryAddress = 0;
    HandleLimit = QueryHandleLimit();
    StackBase = AskStackBase();
}

void PrepareRuntimeBios()
{
    LowMemoryAddress = MapLowMemory();
    StackBase = 0;
}

void InitialiseRuntime()
{
    ChoosePersonality(AskPlatformMode());
    const bool memoryReady = SetUpMemory();
    StartupPersonality->PrepareRuntime();
    ExitHandler = nullptr;
    // A heap the platform did not make usable starts empty, so the first
    // allocation grows it instead of touching memory that is not there.
    InitialiseHeap(ProgramLayout.HeapBase, memoryReady ? InitialHeapBytes : 0);
    ExceptionFrameStack = nullptr;
    ExceptionObjectStack = nullptr;
    SetUpStandard(InputChannel, ChannelMode::Input, 0);
    SetUpStandard(OutputChannel, ChannelMode::Output, 1);
    SetUpStandard(StdOutChannel, ChannelMode::Output, 1);
    SetUpStandard(StdErrChannel, ChannelMode::Output, 2);
    IoStatus = 0;
}
