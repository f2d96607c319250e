// SPDX-License-Identifier: MIT
// One record for each handle the host opened: its kind, which does not
// change while it is open, so that the device query of a freshly opened
// file needs no second look at it; the cut that emptying it at the open
// would have made; the name of a file the handle made, given only once
// the file's bytes are known to have reached it; the old bytes a store
// writes over, to put back when it fails; and what the handle saw of its file, which
// its close leaves for the run's next open (host_last_seen.cpp). The open,
// write, settle and close steps of a handle are all here.
//
// Emptying a file when it is opened leaves it empty until the close writes
// it again: a run that is killed, or whose write is refused, loses what the
// file held. So the open keeps the old bytes, the writes overwrite them from
// the start, and only the close cuts off what is left of them. A store that
// fails part-way would leave new digits over old ones, a count nobody
// stored; where the run read the old bytes it writes them back.
#include "platform/linux/posix_helpers.h"
#include "platform/linux/host/host_internal.h"
#include "platform/linux/host/host_record_pool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The name of a file a handle created, kept only while such a handle is
// open. The names lie apart from the small records, so that looking for a
// handle's record touches no more memory than the records take.
struct FreshName {
    bool InUse = false;
    bool Named = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    char Path[4096]{};
    char Staging[4096]{}; // its own name until it takes Path; empty for an unnamed file
    // The directory locked until the file has its name. Every field's
    // default is zero, so the pool's first block takes no room in the file.
    bool Reserved = false;
    int Reservation = 0;
};
// Both pools are laid out by the compiler, not by start-up code: a run
// touches their pages only when it uses them.
constinit HostRecordPool<FreshName, 2> FreshNames;

// What the writes on a handle owe its file.
struct HandleWrites {
    bool CutOwed = false;
    bool WriteFailed = false; // a write on the handle failed or came short
    bool Written = false;     // a write of at least one byte was made
    off_t OldSize = 0;
    off_t End = 0;               // the end of what was written, from the start of the file
    FreshName* Fresh = nullptr;  // the handle created the file: its name
    HostOldBytes Old;            // what the writes go over, where the run read it
};

struct HandleRecord {
    bool InUse = false;
    int Fd = -1;
    HandleKind Kind = HandleKind::Unknown;
    HandleWrites Writes;
    // What the handle saw of its file; SeenWhole while the bytes kept are
    // its first ones and, after writes, all there is of it.
    bool SeenWhole = false;
    bool FromEmpty = false; // the writes begin an empty file (created or emptied at the open)
    bool ReadsRefused = false; // asked for writing only, though the system's handle may read
    HostSeenFile Seen;
};

// One record for each open handle the host opened, however high its number.
// A run has one or two files open at once: a first block of four stays
// among the small variables, on the pages a run writes anyway, where one of
// sixteen (4.5 KiB) took a page of its own, read and then written.
constinit HostRecordPool<HandleRecord, 3> Records;

// The one place that finds a handle's record: a handle without one is
// treated as one the host knows nothing of.
HandleRecord* RecordOf(int fd)
{
    return Records.Find([fd](const HandleRecord& record) { return record.Fd == fd; });
}

bool Cut(int fd, off_t length)
{
    return HostRetryOnInterrupt([&] { return ftruncate(fd, length); }) == 0;
}

bool Link(int fd, const char* path)
{
    if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    // Without the right to link by handle, through the handle's name.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

// The staging name a file was made under goes to the asked name, only
// while that is free.
bool Rename(const char* from, const char* to)
{
    constexpr unsigned noReplace = 1; // RENAME_NOREPLACE
    if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, noReplace) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system without that rename: a second name, which is refused
    // when the name is taken, then the first one goes. A first name that
    // will not go would be left behind: the second goes again instead.
    if (link(from, to) != 0) return false;
    if (HostUnlinkAgainOnce(from)) return true;
    const int error = errno;
    static_cast<void>(HostUnlinkAgainOnce(to));
    errno = error;
    return false;
}

bool GiveName(int fd, FreshName& entry)
{
    if (entry.Staging[0] == '\0') return Link(fd, entry.Path);
    if (!Rename(entry.Staging, entry.Path)) return false;
    entry.Staging[0] = '\0';
    return true;
}

// Only while the name still refers to the very file the handle made: a name
// that someone replaced in the meantime is theirs. False with errno when the
// name stays.
bool RemoveStagingName(const char* staging, const struct stat& made)
{
    struct stat named;
    if (staging[0] == '\0' || fstatat(AT_FDCWD, staging, &named, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (named.st_dev != made.st_dev || named.st_ino != made.st_ino) return true;
    return HostUnlinkAgainOnce(staging);
}
bool RemoveStagingName(const FreshName& entry)
{
    struct stat made{};
    made.st_dev = entry.Device;
    made.st_ino = entry.Inode;
    return RemoveStagingName(entry.Staging, made);
}

void EndReservation(FreshName& entry)
{
    if (entry.Reserved) close(entry.Reservation);
    entry.Reserved = false;
}

// A file gets its name at its close, once its bytes are known to have
// reached it; one whose bytes did not all go never gets it: the next opener
// finds no file rather than an empty or partial one. A failure to name it
// tells its own cause (32 when someone else made the name meanwhile, 2 in a
// directory that was removed).
HostOr<> NameAtClose(int fd, FreshName& entry)
{
    if (GiveName(fd, entry)) {
        entry.Named = true;
        EndReservation(entry);
        return {};
    }
    if (errno == EEXIST) return HostError{PlatformError::SharingViolation};
    return HostFailure(errno, entry.Path);
}

// The record goes; a file it made that never took its name leaves no
// staging name behind. Fails when that name will not go.
HostOr<> Forget(HandleRecord& record)
{
    HostOr<> outcome;
    if (FreshName* entry = record.Writes.Fresh) {
        if (!entry->Named && !RemoveStagingName(*entry)) outcome = HostFailure(errno);
        EndReservation(*entry);
        FreshNames.Give(*entry);
    }
    Records.Give(record);
    return outcome;
}

} // namespace

HostOr<> HostOpenRecord(int fd)
{
    // A record left by a handle closed behind the host's back owes nothing
    // to the file this one is.
    if (HandleRecord* stale = RecordOf(fd)) static_cast<void>(Forget(*stale));
    HandleRecord* record = Records.Take();
    if (record == nullptr) return HostError{PlatformError::NotEnoughMemory};
    record->Fd = fd;
    return {};
}

void HostOweCut(int fd, off_t size)
{
    HandleRecord* record = RecordOf(fd);
    record->Writes.CutOwed = true;
    record->Writes.OldSize = size;
}

void HostKeepOldBytes(int fd, const HostOldBytes& old)
{
    if (HandleRecord* record = RecordOf(fd)) record->Writes.Old = old;
}

void HostAbandonCreated(const HostOpenedName& created)
{
    static_cast<void>(RemoveStagingName(created.Staging, created.Status)); // the open's own failure is the answer
    if (created.Reservation >= 0) close(created.Reservation);
}

HostOr<> HostNoteCreated(int fd, const HostOpenedName& created)
{
    FreshName* entry = FreshNames.Take();
    if (entry == nullptr) {
        HostAbandonCreated(created);
        return HostError{PlatformError::NotEnoughMemory};
    }
    static_assert(sizeof entry->Path == sizeof created.Path && sizeof entry->Staging == sizeof created.Staging);
    entry->Device = created.Status.st_dev;
    entry->Inode = created.Status.st_ino;
    std::strcpy(entry->Path, created.Path);
    std::strcpy(entry->Staging, created.Staging);
    entry->Reserved = created.Reservation >= 0;
    entry->Reservation = created.Reservation;
    RecordOf(fd)->Writes.Fresh = entry;
    return {};
}

void HostNoteKind(int fd, const struct stat& status, bool fromEmpty, const char* name)
{
    HandleRecord* record = RecordOf(fd);
    if (record == nullptr) return;
    record->Kind = S_ISREG(status.st_mode) ? HandleKind::Disk
                   : S_ISCHR(status.st_mode) ? HandleKind::Device
                                             : HandleKind::Other;
    record->SeenWhole = true;
    record->FromEmpty = fromEmpty;
    HostSeenFile& seen = record->Seen;
    seen.NameHash = HostNameHash(name);
    seen.Device = status.st_dev;
    seen.Inode = status.st_ino;
    seen.Size = status.st_size;
    seen.TimesKnown = true;
    seen.Modified = status.st_mtim;
    seen.Changed = status.st_ctim;
}

namespace {

// Keeps what fits of the file's first bytes.
void See(HandleRecord& record, const void* bytes, std::size_t count)
{
    HostSeenFile& seen = record.Seen;
    const std::size_t room = sizeof seen.Bytes - seen.ByteCount;
    const std::size_t kept = count < room ? count : room;
    std::memcpy(seen.Bytes + seen.ByteCount, bytes, kept);
    seen.ByteCount += static_cast<std::uint32_t>(kept);
}

} // namespace

HandleKind HostKnownKind(int fd)
{
    const HandleRecord* record = RecordOf(fd);
    return record != nullptr ? record->Kind : HandleKind::Unknown;
}

void HostRefuseReads(int fd)
{
    if (HandleRecord* record = RecordOf(fd)) record->ReadsRefused = true;
}

bool HostMayRead(int fd)
{
    const HandleRecord* record = RecordOf(fd);
    return record == nullptr || !record->ReadsRefused;
}

void HostNoteRead(int fd, const void* bytes, std::size_t count)
{
    HandleRecord* record = RecordOf(fd);
    if (record != nullptr && record->SeenWhole) See(*record, bytes, count);
}

void HostNoteSeek(int fd)
{
    if (HandleRecord* record = RecordOf(fd)) {
        record->SeenWhole = false;
        record->Writes.Old.Known = false; // the writes no longer go from the start
    }
}

std::size_t HostSettleShortWrite(int fd, const void* bytes, std::size_t asked, std::size_t written)
{
    HandleRecord* record = RecordOf(fd);
    if (record == nullptr || !record->Writes.Old.Known) return written;
    const HostOldBytes& old = record->Writes.Old;
    const off_t at = record->Writes.End; // where this write began
    const auto* rest = static_cast<const std::uint8_t*>(bytes) + written;
    if (HostOldBytesHold(old, at + static_cast<off_t>(written), rest, asked - written)) return asked;
    static_cast<void>(HostPutBackOldBytes(fd, old, at + static_cast<off_t>(written))); // the write's failure is the answer
    return written;
}

void HostNoteWrite(int fd, const void* bytes, std::size_t asked, std::size_t written)
{
    HandleRecord* record = RecordOf(fd);
    if (record == nullptr) return;
    HandleWrites& writes = record->Writes;
    if (record->SeenWhole) {
        // Only writes that make the whole file from the start tell what it holds.
        if (!record->FromEmpty) {
            record->SeenWhole = false;
        } else {
            if (!writes.Written) record->Seen.ByteCount = 0;
            record->Seen.TimesKnown = false;
            See(*record, bytes, written);
        }
    }
    if (written < asked) writes.WriteFailed = true;
    writes.End += static_cast<off_t>(written);
    if (asked != 0) writes.Written = true;
}

HostOr<> HostSettleCut(int fd)
{
    HandleRecord* record = RecordOf(fd);
    if (record == nullptr || !record->Writes.CutOwed) return {};
    HandleWrites& writes = record->Writes;
    writes.CutOwed = false;
    if (writes.End >= writes.OldSize || Cut(fd, writes.End)) return {};
    return HostError{HostErrorNumber(errno)};
}

namespace {

// A store that turned out not to have gone: the old bytes go back where the
// run read them, and a file the handle made is never named.
void UndoStore(int fd, HandleWrites& writes)
{
    writes.WriteFailed = true;
    if (writes.Old.Known) static_cast<void>(HostPutBackOldBytes(fd, writes.Old, writes.End));
}

} // namespace

HostClosing HostCloseRecord(int fd)
{
    HostClosing closing;
    HandleRecord* record = RecordOf(fd);
    if (record == nullptr) return closing;
    closing.Recorded = true;
    HandleWrites& writes = record->Writes;
    HostOr<>& outcome = closing.Outcome;
    // Bytes a file system keeps back until the close (network file systems
    // write them out then) are not stored until it says so.
    if (writes.Written && !writes.WriteFailed && record->Kind == HandleKind::Disk) {
        const HostReached reached = HostBytesReached(fd);
        closing.Unchecked = reached == HostReached::Unknown;
        if (reached == HostReached::Lost) {
            outcome = HostError{PlatformError::WriteFault};
            UndoStore(fd, writes);
        }
    }
    // After a failed write the file keeps the old bytes, put back over what
    // the writes left, and nothing is cut.
    if (writes.CutOwed && !writes.WriteFailed && writes.End < writes.OldSize && !Cut(fd, writes.End)) {
        outcome = HostFailure(errno);
        UndoStore(fd, writes);
    }
    bool named = true;
    if (FreshName* entry = writes.Fresh) {
        // Closed without a byte written: an empty file, as asked for.
        if (!entry->Named && !writes.WriteFailed) outcome = NameAtClose(fd, *entry);
        named = entry->Named;
    }
    // What the run saw of the file, for its next open of it.
    if (record->Kind == HandleKind::Disk && named && record->SeenWhole && !writes.WriteFailed) {
        if (record->FromEmpty) {
            record->Seen.Size = writes.End;
            record->Seen.TimesKnown = false;
            if (!writes.Written) record->Seen.ByteCount = 0;
        }
        HostRememberSeen(record->Seen);
    }
    const HostOr<> forgotten = Forget(*record);
    if (!outcome.Failed() && forgotten.Failed()) outcome = forgotten;
    return closing;
}

void HostForgetRecord(int fd)
{
    if (HandleRecord* record = RecordOf(fd)) static_cast<void>(Forget(*record));
}
