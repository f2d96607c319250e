// SPDX-License-Identifier: MIT
// What the run last saw of a disk file, so that a run that read the count
// and finds at its store that another run stored since stops (32) instead
// of writing over that run's count: the file's identity, its size, its
// first bytes and, where the run read it, its time of last writing.
#include "platform/windows/windows_internal.h"

namespace {

WindowsSeenFile Seen;

bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

} // namespace

void WindowsRememberSeen(const WindowsHandleSlot& slot, bool read)
{
    Seen.Known = false;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(slot.System, &information)) return;
    std::size_t i = 0;
    for (; slot.Name[i] != '\0' && i + 1 < sizeof Seen.Name; ++i) Seen.Name[i] = slot.Name[i];
    Seen.Name[i] = '\0';
    Seen.Volume = information.dwVolumeSerialNumber;
    Seen.IndexHigh = information.nFileIndexHigh;
    Seen.IndexLow = information.nFileIndexLow;
    Seen.Size = SizeOf(information);
    // A file written on this handle may be given a newer time yet when the
    // handle goes; only a read one's time is the file's.
    Seen.TimeKnown = read;
    Seen.Written = information.ftLastWriteTime;
    // The first bytes are known only when the handle went through them from
    // the start, and then as far as it went.
    Seen.ByteCount = slot.FromStart ? slot.ByteCount : 0;
    for (std::uint32_t b = 0; b < Seen.ByteCount; ++b) Seen.Bytes[b] = slot.Bytes[b];
    Seen.Known = true;
}

bool WindowsUnchangedSinceSeen(HANDLE file, const char* name)
{
    if (!Seen.Known || !SameName(Seen.Name, name)) return true;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return false;
    if (information.dwVolumeSerialNumber != Seen.Volume || information.nFileIndexHigh != Seen.IndexHigh ||
        information.nFileIndexLow != Seen.IndexLow || SizeOf(information) != Seen.Size) {
        return false;
    }
    if (Seen.TimeKnown && CompareFileTime(&information.ftLastWriteTime, &Seen.Written) != 0) return false;
    if (Seen.ByteCount == 0) return true;
    std::uint8_t bytes[sizeof Seen.Bytes];
    DWORD read = 0;
    if (!ReadFile(file, bytes, Seen.ByteCount, &read, nullptr) || read != Seen.ByteCount) return false;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    for (std::uint32_t b = 0; b < Seen.ByteCount; ++b) {
        if (bytes[b] != Seen.Bytes[b]) return false;
    }
    return true;
}

void WindowsForgetSeen() { Seen.Known = false; }
