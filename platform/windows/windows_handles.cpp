// SPDX-License-Identifier: MIT
// The table of handle slots, and the handle limit. Windows sets a process
// no limit of handles to raise (only memory bounds them); what limits the
// runtime's handles is this table, which is fixed: DosSetRelMaxFH answers
// its size and raises nothing, so that the runtime's retry after "too many
// open files" is told no at once, and function 6700h agrees to any count
// the table holds.
#include "platform/windows/windows_internal.h"

namespace {

WindowsHandleSlot Slots[WindowsHandleSlots];

constexpr DWORD StandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

} // namespace

WindowsHandleSlot* WindowsSlotOf(std::uint32_t handle)
{
    if (handle < 3 || handle >= WindowsHandleSlots || Slots[handle].Kind == WindowsHandleKind::Free) return nullptr;
    return &Slots[handle];
}

HANDLE WindowsSystemHandle(std::uint32_t handle)
{
    if (handle < 3) {
        HANDLE standard = GetStdHandle(StandardHandles[handle]);
        return standard == INVALID_HANDLE_VALUE ? nullptr : standard;
    }
    const WindowsHandleSlot* slot = WindowsSlotOf(handle);
    return slot == nullptr ? nullptr : slot->System;
}

std::uint32_t WindowsTakeSlot()
{
    for (std::uint32_t handle = 3; handle < WindowsHandleSlots; ++handle) {
        if (Slots[handle].Kind == WindowsHandleKind::Free) {
            Slots[handle] = WindowsHandleSlot{};
            Slots[handle].Kind = WindowsHandleKind::Other;
            Slots[handle].FromStart = true;
            return handle;
        }
    }
    return 0;
}

void WindowsFreeSlot(std::uint32_t handle)
{
    if (handle >= 3 && handle < WindowsHandleSlots) Slots[handle].Kind = WindowsHandleKind::Free;
}

std::uint32_t WindowsDosSetRelMaxFH(std::int32_t*, std::uint32_t* currentMaximum)
{
    *currentMaximum = WindowsHandleSlots;
    return 0;
}

void WindowsSetHandleCount(Registers& registers)
{
    if (static_cast<std::uint32_t>(registers.Ebx) > WindowsHandleSlots) {
        return FailWith(registers, PlatformError::TooManyOpenFiles);
    }
    Succeed(registers, 0);
}
