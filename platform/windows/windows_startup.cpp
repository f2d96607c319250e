// SPDX-License-Identifier: MIT
// The start-up registration and the process facts the runtime asks for.
#include "platform/windows/windows_internal.h"

#ifndef COUNTL_WINDOWS_IMAGE_BASE
#error "COUNTL_WINDOWS_IMAGE_BASE must be set by the build"
#endif

// The image's first byte where the loader put it, as the linker names it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

void WindowsRegisterProgram(MemoryLayoutTable* layout)
{
    WindowsHoldOffControlC();
    const WindowsDataArea& area = WindowsReserveDataArea();
    if (layout != nullptr) {
        layout->CodeStart = reinterpret_cast<std::uintptr_t>(&__ImageBase);
        layout->DataStart = area.Base;
        layout->DataEnd = area.End;
        layout->HeapBase = area.Base;
        layout->HeapLimit = area.Limit;
    }
}

// The program is linked at COUNTL_WINDOWS_IMAGE_BASE and the loader may
// move it (address randomisation). A report's locations are the addresses
// the linker gave, which addr2line takes: the move is what is subtracted.
std::uintptr_t WindowsLoadBase()
{
    return reinterpret_cast<std::uintptr_t>(&__ImageBase) - std::uintptr_t{COUNTL_WINDOWS_IMAGE_BASE};
}

namespace {

// The thread's information block: GS points at it, its own address in its
// Self field. (NtCurrentTeb reads the same word, through a header that
// draws a false warning of GCC's.)
const NT_TIB* ThreadInformationBlock()
{
    const NT_TIB* block = nullptr;
    asm("movq %%gs:0x30, %0" : "=r"(block));
    return block;
}

} // namespace

// The thread's stack from its own limits: its top from the thread's
// information block, its base the lowest address of the stack's
// reservation, which the stack grows down into (the block's own limit is
// only as far as it has grown yet). The guard page that lets it grow lies
// at the lowest committed page and moves down with it, so the reservation's
// lowest pages are the last the stack can have; a page more is left for
// the stack overflow that Windows raises there.
std::uint32_t WindowsDosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process)
{
    static ThreadInfoBlock threadBlock;
    static ProcessInfoBlock processBlock;
    const NT_TIB* tib = ThreadInformationBlock();
    MEMORY_BASIC_INFORMATION region{};
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(tib->StackLimit);
    if (VirtualQuery(&region, &region, sizeof region) != 0) {
        base = reinterpret_cast<std::uintptr_t>(region.AllocationBase) + 3 * 4096;
    }
    threadBlock.StackLimit = tib->StackBase;
    threadBlock.StackBase = reinterpret_cast<void*>(base);
    threadBlock.ThreadId = GetCurrentThreadId();
    if (thread != nullptr) *thread = &threadBlock;
    if (process != nullptr) {
        processBlock.ProcessId = GetCurrentProcessId();
        processBlock.ParentId = 0;
        *process = &processBlock;
    }
    return 0;
}
