// SPDX-License-Identifier: MIT
// Functions 3Fh read, 40h write, 3Eh close, 42h seek and 4400h device
// information. A read or a seek first carries out a cut the handle owes its
// file; the device query does not look at the file's bytes and leaves it.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int HandleOf(const Registers& registers) { return static_cast<int>(LowWord(registers.Ebx)); }
std::size_t CountOf(const Registers& registers) { return static_cast<std::uint32_t>(registers.Ecx); }

// A write the disk cannot hold completes short, as DOS answers it.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

} // namespace

void HostRead(Registers& registers)
{
    void* buffer = reinterpret_cast<void*>(registers.Edx);
    if (!HostMayRead(HandleOf(registers))) return FailWith(registers, HostErrorNumber(EBADF));
    if (const HostOr<> settled = HostSettleCut(HandleOf(registers)); settled.Failed()) {
        return FailWith(registers, settled.Error);
    }
    const ssize_t n = HostRetryOnInterrupt([&] { return read(HandleOf(registers), buffer, CountOf(registers)); });
    if (n < 0) return FailWith(registers, HostErrorNumber(errno));
    HostNoteRead(HandleOf(registers), buffer, static_cast<std::size_t>(n));
    Succeed(registers, static_cast<std::uintptr_t>(n));
}

void HostWrite(Registers& registers)
{
    // Only handles the host did not open itself as disk files can be pipes.
    if (HostKnownKind(HandleOf(registers)) != HandleKind::Disk) HostIgnoreBrokenPipes();
    const void* bytes = reinterpret_cast<const void*>(registers.Edx);
    const std::size_t count = CountOf(registers);
    HostWritten written{0, 0};
    if (count == 0) {
        // A write of 0 bytes still reaches the system: it is how a closing
        // channel with an empty buffer shows up, and it reports a bad handle.
        if (HostRetryOnInterrupt([&] { return write(HandleOf(registers), bytes, 0); }) < 0) written.Error = errno;
    } else {
        written = HostWriteAll(HandleOf(registers), bytes, count);
    }
    // A store that fails part-way leaves no mixture of new and old bytes.
    if (written.Count < count) written.Count = HostSettleShortWrite(HandleOf(registers), bytes, count, written.Count);
    // Once some bytes went, or when the disk is full, the write completes short.
    if (written.Count == 0 && written.Error != 0 && !IsDiskFull(written.Error)) {
        HostNoteWrite(HandleOf(registers), bytes, count, 0);
        return FailWith(registers, HostErrorNumber(written.Error));
    }
    HostNoteWrite(HandleOf(registers), bytes, count, written.Count);
    Succeed(registers, written.Count);
}

// A failed close is of no account, except where it tells that a store did
// not go: the run must not end as if the count were stored.
void HostClose(Registers& registers)
{
    const HostClosing closing = HostCloseRecord(HandleOf(registers));
    const bool closed = close(HandleOf(registers)) == 0;
    const int error = errno;
    // A handle the host never opened (or no longer knows) is an invalid one;
    // one it opened cannot be, whatever the close says.
    if (!closed && error == EBADF && !closing.Recorded) return FailWith(registers, PlatformError::InvalidHandle);
    if (closing.Outcome.Failed()) return FailWith(registers, closing.Outcome.Error);
    if (!closed && closing.Unchecked && HostLostAtClose(error)) return FailWith(registers, PlatformError::WriteFault);
    Succeed(registers, 0);
}

void HostDeviceInformation(Registers& registers)
{
    const HandleKind known = HostKnownKind(HandleOf(registers));
    if (known != HandleKind::Unknown) {
        registers.Edx = known == HandleKind::Device ? 0x80 : 0x00;
        return Succeed(registers, registers.Edx);
    }
    struct stat status;
    if (fstat(HandleOf(registers), &status) != 0) return FailWith(registers, HostErrorNumber(errno));
    registers.Edx = S_ISCHR(status.st_mode) ? 0x80 : 0x00;
    Succeed(registers, registers.Edx);
}

void HostSeek(Registers& registers)
{
    static constexpr int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const std::uint8_t origin = LowByte(registers.Eax);
    if (origin > 2) return FailWith(registers, PlatformError::InvalidFunction);
    const auto offset = static_cast<std::int32_t>((LowWord(registers.Ecx) << 16) | LowWord(registers.Edx));
    if (const HostOr<> settled = HostSettleCut(HandleOf(registers)); settled.Failed()) {
        return FailWith(registers, settled.Error);
    }
    HostNoteSeek(HandleOf(registers));
    const off_t position = lseek(HandleOf(registers), offset, origins[origin]);
    if (position < 0) return FailWith(registers, HostErrorNumber(errno));
    const auto low = static_cast<std::uint32_t>(position);
    registers.Edx = low >> 16;
    Succeed(registers, low & 0xFFFF);
}
