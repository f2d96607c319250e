// SPDX-License-Identifier: MIT
#include "platform/platform.h"
#include "textio/textio_internal.h"

namespace {

// Opens the file behind a channel and leaves either its handle or NoHandle with IoStatus set. The
// request selects both the channel's mode and the open flags; only Write creates a missing file or
// empties an existing one. When handles run out, the limit is raised and the open is tried once
// more.
constexpr std::uint32_t ReadFlags = OpenAccessRead | OpenShareDenyReadWrite;
constexpr std::uint32_t WriteFlags = OpenAccessWrite | OpenShareDenyReadWrite | OpenCreateIfMissing | OpenTruncate;
constexpr std::uint32_t AppendFlags = OpenAccessWrite | OpenShareDenyReadWrite;

// The emx open function: the handle, or -1 with the error number.
bool EmxOpen(const char* name, std::uint32_t flags, std::uint32_t& handle, std::uint16_t& error)
{
    Registers registers;
    registers.Eax = FunctionRegister(SystemFunction::EmxOpen);
    registers.Edx = reinterpret_cast<std::uintptr_t>(name);
    registers.Ecx = flags;
    SystemCall(registers);
    if (registers.Eax == EmxFailure) {
        // Failure shows in Eax rather than in Carry, and the error number then comes from Ecx.
        error = LowWord(registers.Ecx);
        return false;
    }
    handle = LowWord(registers.Eax);
    return true;
}

} // namespace

void ToBackslashes(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '/') *text = '\\';
    }
}

void PlatformOpen(TextChannel& channel, char* name, OpenRequest request)
{
    ToBackslashes(name);
    channel.Handle = NoHandle;
    // Append becomes Output here, because PassesModeTest accepts no mode but Input and Output.
    channel.Mode = request == OpenRequest::Read ? ChannelMode::Input : ChannelMode::Output;
    // The empty name stands for the standard handles.
    if (name[0] == '\0') {
        channel.Handle = channel.Mode == ChannelMode::Input ? 0 : 1;
        return;
    }
    const std::uint32_t flags =
        request == OpenRequest::Read ? ReadFlags : (request == OpenRequest::Write ? WriteFlags : AppendFlags);
    std::uint32_t handle = NoHandle;
    std::uint16_t error = 0;
    bool opened = EmxOpen(name, flags, handle, error);
    if (!opened) {
        IoStatus = error;
        // Too many open files: one more try when the limit could be raised.
        if (error == PlatformError::TooManyOpenFiles && RaiseHandleLimit()) {
            // IoStatus is sticky: without this reset, a successful second open would still look
            // like the first failure.
            IoStatus = 0;
            opened = EmxOpen(name, flags, handle, error);
            if (!opened) IoStatus = error;
        }
    }
    if (!opened) {
        channel.Handle = NoHandle;
        return;
    }
    channel.Handle = handle;
    // The limit follows the highest handle seen: handle 25 with a limit of 20 moves it to 25.
    if (static_cast<std::int32_t>(handle) > HandleLimit) HandleLimit = static_cast<std::int32_t>(handle);
    if (request == OpenRequest::Append) SeekToEnd(handle);
}
