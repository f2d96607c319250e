// SPDX-License-Identifier: MIT
// DosFindFirst at information level 1 (standard file information).
//
// There is no DosFindNext or DosFindClose on this host, so a search handle
// carries no state: it is a number handed out once and valid until the
// process ends.
#include "platform/emulation/find/find_match.h"
#include "platform/emulation/find/find_services.h"
#include "platform/emulation/host_supplies.h"

#include <cstring>

namespace {

constexpr std::uint32_t CreateHandle = 0xFFFFFFFF; // ask for a new handle
constexpr std::uint32_t SystemHandle = 1;          // always open
constexpr std::uint32_t FirstAllocatedHandle = 2;
// OS/2's numbers for an information level not offered and for a process
// that has used up its search handles.
constexpr std::uint32_t InvalidLevel = 124;
constexpr std::uint32_t NoMoreSearchHandles = 113;

std::uint32_t NextHandle = FirstAllocatedHandle;

bool KnownHandle(std::uint32_t handle)
{
    return handle == SystemHandle || (handle >= FirstAllocatedHandle && handle < NextHandle);
}

// The host keeps no creation time a DOS file system would; the creation
// fields are left zero, as FAT leaves them.
void WriteEntry(const HostFindMatch& match, std::uint8_t* entry, std::uint32_t bufferSize)
{
    std::memset(entry, 0, FindEntryOffset::NameLength);
    PutLittle16(entry + FindEntryOffset::AccessDate, match.AccessDate);
    PutLittle16(entry + FindEntryOffset::AccessTime, match.AccessTime);
    PutLittle16(entry + FindEntryOffset::WriteDate, match.WriteDate);
    PutLittle16(entry + FindEntryOffset::WriteTime, match.WriteTime);
    PutLittle32(entry + FindEntryOffset::FileSize, match.Size);
    PutLittle32(entry + FindEntryOffset::AllocatedSize, match.AllocatedSize);
    PutLittle32(entry + FindEntryOffset::Attributes, match.Attribute);
    entry[FindEntryOffset::NameLength] = match.NameLength;
    std::memcpy(entry + FindEntryOffset::Name, match.Name, match.NameLength);
    // The name's NUL only where the buffer has room for it: a 255-byte name
    // exactly fills a 284-byte area.
    if (FindEntryOffset::Name + match.NameLength < bufferSize) entry[FindEntryOffset::Name + match.NameLength] = 0;
}

} // namespace

std::uint32_t HostDosFindFirst(const char* pattern, std::uint32_t* handle, std::uint32_t attribute,
                               void* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                               std::uint32_t infoLevel)
{
    if (infoLevel != 1) return InvalidLevel;
    if (pattern == nullptr || handle == nullptr || buffer == nullptr || count == nullptr || *count == 0) {
        return PlatformError::InvalidParameter;
    }
    if (*handle != CreateHandle && !KnownHandle(*handle)) return PlatformError::InvalidHandle;
    if (*handle == CreateHandle && NextHandle == CreateHandle) return NoMoreSearchHandles;

    // Low byte: may-have bits; the byte above it: must-have bits.
    const auto mayHave = static_cast<std::uint8_t>(attribute & 0xFF);
    const auto mustHave = static_cast<std::uint8_t>((attribute >> 8) & 0xFF);
    HostFindMatch match;
    bool wildcards = false;
    if (const std::uint16_t error = HostFindFirstMatch(pattern, mayHave, mustHave, match, wildcards); error != 0) {
        *count = 0;
        return error;
    }
    if (bufferSize < FindEntryOffset::Name + match.NameLength) {
        *count = 0;
        return PlatformError::BufferOverflow;
    }
    // One entry per call, however many were asked for: fewer is always an
    // allowed answer.
    WriteEntry(match, static_cast<std::uint8_t*>(buffer), bufferSize);
    if (*handle == CreateHandle) *handle = NextHandle++;
    *count = 1;
    return 0;
}
