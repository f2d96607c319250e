// SPDX-License-Identifier: MIT
// Functions 3Fh read, 40h write, 3Eh close, 42h seek and 4400h device
// information. A read or a seek first carries out a cut the handle owes its
// file; the device query does not look at the file's bytes and leaves it.
#include "platform/windows/windows_internal.h"

namespace {

std::uint32_t HandleOf(const Registers& registers) { return LowWord(registers.Ebx); }
DWORD CountOf(const Registers& registers) { return static_cast<DWORD>(registers.Ecx); }

// The owed cut, at the file's current position: the end of what the
// writes put there, as long as nothing else moved it.
bool SettleCut(WindowsHandleSlot& slot)
{
    if (!slot.CutOwed) return true;
    slot.CutOwed = false;
    if (slot.WriteFailed) return true;
    return SetEndOfFile(slot.System) != 0;
}

void NoteBytes(WindowsHandleSlot& slot, const void* bytes, DWORD count)
{
    if (!slot.FromStart) return;
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    for (DWORD i = 0; i < count && slot.ByteCount < sizeof slot.Bytes; ++i) slot.Bytes[slot.ByteCount++] = from[i];
}

} // namespace

void WindowsRead(Registers& registers)
{
    WindowsHandleSlot* slot = WindowsSlotOf(HandleOf(registers));
    HANDLE system = WindowsSystemHandle(HandleOf(registers));
    if (system == nullptr) return FailWith(registers, PlatformError::InvalidHandle);
    if (slot != nullptr && slot->RefuseReads) return FailWith(registers, PlatformError::AccessDenied);
    if (slot != nullptr && !SettleCut(*slot)) return FailWith(registers, WindowsLastError());
    DWORD read = 0;
    if (!ReadFile(system, reinterpret_cast<void*>(registers.Edx), CountOf(registers), &read, nullptr)) {
        // The end of a pipe whose writer has gone is the end of the input.
        if (GetLastError() != ERROR_BROKEN_PIPE) return FailWith(registers, WindowsLastError());
        read = 0;
    }
    if (slot != nullptr) NoteBytes(*slot, reinterpret_cast<const void*>(registers.Edx), read);
    Succeed(registers, read);
}

void WindowsWrite(Registers& registers)
{
    WindowsHandleSlot* slot = WindowsSlotOf(HandleOf(registers));
    HANDLE system = WindowsSystemHandle(HandleOf(registers));
    if (system == nullptr) return FailWith(registers, PlatformError::InvalidHandle);
    const void* bytes = reinterpret_cast<const void*>(registers.Edx);
    const DWORD count = CountOf(registers);
    if (count == 0) {
        // DOS cuts a file at the position of a write of no bytes; WriteFile
        // of none writes nothing at all, so the cut is made here.
        if (slot != nullptr && slot->Kind == WindowsHandleKind::Disk && !slot->WriteFailed) {
            slot->CutOwed = false;
            if (!SetEndOfFile(system)) return FailWith(registers, WindowsLastError());
        }
        return Succeed(registers, 0);
    }
    DWORD written = 0;
    const bool wrote = WriteFile(system, bytes, count, &written, nullptr) != 0;
    // Once some bytes went, or when the disk is full, the write completes
    // short, as DOS answers it.
    if (!wrote && written == 0 && GetLastError() != ERROR_DISK_FULL && GetLastError() != ERROR_HANDLE_DISK_FULL) {
        const std::uint16_t error = WindowsLastError();
        if (slot != nullptr) slot->WriteFailed = true;
        return FailWith(registers, error);
    }
    if (slot != nullptr) {
        if (written < count) slot->WriteFailed = true;
        slot->Wrote = true;
        NoteBytes(*slot, bytes, written);
        std::uint16_t error = 0;
        if (slot->Staged && !WindowsNameStagedFile(*slot, error)) return FailWith(registers, error);
    }
    Succeed(registers, written);
}

void WindowsClose(Registers& registers)
{
    const std::uint32_t handle = HandleOf(registers);
    WindowsHandleSlot* slot = WindowsSlotOf(handle);
    if (slot == nullptr) {
        // The standard handles stay open for the whole run.
        if (handle < 3) return Succeed(registers, 0);
        return FailWith(registers, PlatformError::InvalidHandle);
    }
    if (slot->Kind == WindowsHandleKind::Disk) {
        static_cast<void>(SettleCut(*slot));
        std::uint16_t error = 0;
        if (slot->Staged && !slot->WriteFailed) static_cast<void>(WindowsNameStagedFile(*slot, error));
        if (!slot->Staged) WindowsRememberSeen(*slot, !slot->Wrote);
    }
    CloseHandle(slot->System);
    if (slot->Staged) WindowsDropStagedFile(*slot);
    WindowsFreeSlot(handle);
    Succeed(registers, 0);
}

void WindowsDeviceInformation(Registers& registers)
{
    const WindowsHandleSlot* slot = WindowsSlotOf(HandleOf(registers));
    HANDLE system = WindowsSystemHandle(HandleOf(registers));
    if (system == nullptr) return FailWith(registers, PlatformError::InvalidHandle);
    const bool device = slot != nullptr ? slot->Kind == WindowsHandleKind::Device : GetFileType(system) == FILE_TYPE_CHAR;
    registers.Edx = device ? 0x80 : 0x00;
    Succeed(registers, registers.Edx);
}

void WindowsSeek(Registers& registers)
{
    static constexpr DWORD origins[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    const std::uint8_t origin = LowByte(registers.Eax);
    if (origin > 2) return FailWith(registers, PlatformError::InvalidFunction);
    WindowsHandleSlot* slot = WindowsSlotOf(HandleOf(registers));
    HANDLE system = WindowsSystemHandle(HandleOf(registers));
    if (system == nullptr) return FailWith(registers, PlatformError::InvalidHandle);
    if (slot != nullptr) {
        if (!SettleCut(*slot)) return FailWith(registers, WindowsLastError());
        slot->FromStart = false;
    }
    const auto offset = static_cast<std::int32_t>((LowWord(registers.Ecx) << 16) | LowWord(registers.Edx));
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(system, distance, &position, origins[origin])) return FailWith(registers, WindowsLastError());
    const auto low = static_cast<std::uint32_t>(position.QuadPart);
    registers.Edx = low >> 16;
    Succeed(registers, low & 0xFFFF);
}
