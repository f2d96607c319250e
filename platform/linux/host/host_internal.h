// SPDX-License-Identifier: MIT
// Pieces of the host implementation that the host's own files share.
// Nothing outside platform/ (and the platform's own tests) includes this.
#pragma once

#include "platform/emulation/dos_answers.h"
#include "platform/emulation/find/find_services.h"
#include "platform/linux/host/host_result.h"
#include "platform/linux/host_mode.h"
#include "platform/platform.h"

#include <span>
#include <sys/stat.h>

// A platform name ('\' separators) as a host path ('/'), NUL-terminated.
// Fails with 206 when the name does not fit `size` bytes (host_path_name.cpp).
HostOr<> HostPathFromName(const char* name, char* path, std::size_t size);

// DOS attribute bits of a file: directory from its type, read-only when no
// write permission bit is set, hidden, system and archive from the
// user.DOSATTRIB extended attribute (or the FAT attribute byte); without
// either, a regular file counts as archived.
std::uint8_t HostDosAttributes(int fd, const struct stat& status);
std::uint8_t HostDosAttributesOfPath(const char* path, const struct stat& status);

// Entries of the table, one group per file.
void HostRegisterProgram(MemoryLayoutTable* layout);               // host_startup.cpp
void HostSystemCall(Registers& registers);                        // host_system_call.cpp
std::uintptr_t HostLoadBase();                                     // host_startup.cpp
std::uint32_t HostDosSetRelMaxFH(std::int32_t* requestedChange, std::uint32_t* currentMaximum); // host_handles.cpp
std::uint32_t HostDosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process);      // host_startup.cpp

// System-call functions, one per file where they are not trivial.
void HostOpen(Registers& registers);            // 7F2Bh, host_open.cpp
void HostRead(Registers& registers);            // 3Fh, host_read_write.cpp
void HostWrite(Registers& registers);           // 40h, host_read_write.cpp
void HostClose(Registers& registers);           // 3Eh, host_read_write.cpp
void HostDeviceInformation(Registers& registers); // 4400h, host_read_write.cpp
void HostSeek(Registers& registers);           // 42h, host_read_write.cpp
void HostSetHandleCount(Registers& registers);  // 6700h, host_handles.cpp
void HostSetDataEnd(Registers& registers);      // 7F01h, host_memory.cpp
void HostGrowDataArea(Registers& registers);    // 7F00h, host_memory.cpp
void HostExit(Registers& registers);            // 4Ch, host_system_call.cpp

// The directory search, DosFindFirst and function 4Eh, is the emulation's
// (platform/emulation/find/find_services.h, included above for the system
// call and the entry table); this host supplies its search of the files
// (host/find/).

// DosSleep (host_sleep.cpp).
std::uint32_t HostDosSleep(std::uint32_t milliseconds);

// What the system calls answer from other parts of this implementation,
// given by host_other_parts.cpp, so that the host names none of them. The
// screen's part at the exit goes through the exit hook (exit_hook.h).
struct HostElsewhere {
    // 7F13h: the emulated lowest 4 KB of memory (the BIOS data area).
    std::uintptr_t (*MapLowMemory)();
};
extern const HostElsewhere HostOtherParts;

// The data area (heap) of the program: an address range reserved once, of
// which the part below the current end is usable.
struct HostDataArea {
    std::uintptr_t Base;
    std::uintptr_t End;
    std::uintptr_t Limit;
};
HostDataArea& HostReserveDataArea(); // host_memory.cpp

// Reserved for the data area: enough for any heap this runtime grows.
constexpr std::uintptr_t HostDataAreaBytes = std::uintptr_t{16} << 20;


// Opening a name: the last part of it is never followed through a symbolic
// link that neither the running user nor the superuser owns, and a missing
// name is looked for in any ASCII case before it is created
// (host_open_name.cpp). `Path` holds the host path to open; `flags` are
// open(2) flags; `lock` a flock(2) operation or 0. On success `Fd` is the
// handle, `Created` tells that this open made the file, `Locked` that the
// lock is held already, and `Path` holds the name actually opened (where a
// link led, the stored spelling). On failure `Path` holds the name that
// failed, and the error tells a missing directory on its way (3) from a
// missing file (2).
struct HostOpenedName {
    int Fd;
    bool Created;
    bool Locked;        // the lock is held already (a file created)
    struct stat Status; // of a created file only
    int Reservation;    // a created file: the locked directory, until the file has its name (-1: none)
    // The small fields first: an open that creates nothing touches only
    // the page they share with the start of Path.
    char Path[4096];
    // A created file's own name until it takes Path; empty when it has
    // none. Set only when Created.
    char Staging[4096];
};
// spellingsMissing: the search just before found the name in no spelling
// at all (its directory read): the open reads the directory no second time.
HostOr<> HostOpenName(int flags, bool create, int lock, HostOpenedName& opened, bool spellingsMissing = false);

// The names of the call being served, outside every frame: in a frame they
// would push every call below it pages further down the stack. A search
// and an open each use them only until they return, and no call is served
// within another, so all the calls of a run name their files on the same
// pages (host_call_names.cpp).
union HostCallNames {
    char SearchPath[4096]; // a search's pattern as a host path (host_find_search.cpp)
    HostOpenedName Open;   // an open's name and what it opened (host_open.cpp)
};
HostCallNames& HostNamesOfThisCall();
// The part of them past a search's path (at least 4096 bytes): room for
// what a search does on its way and is done with before it returns (the
// zone of the file times, read on the first conversion).
std::span<char> HostCallNamesSpare();

// Whether a symbolic link of this owner may be followed: the running
// user's own links and the superuser's.
bool HostMayFollowLink(const struct stat& link);
// The effective user, asked once.
uid_t HostEffectiveUser();
// Whether a file of this type is something other than a file or a device
// to the runtime: a FIFO, a socket or a block device.
constexpr bool HostIsNoFile(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISBLK(mode); }

// Looks in `directory` for an entry whose name equals `name` in ASCII
// case-insensitively (the lowest such name in byte order when several do)
// and copies its spelling to `found` (at least 256 bytes). For names
// carried over from systems whose names ignore case (host_case_fold.cpp).
bool HostFindNameInAnyCase(const char* directory, const char* name, char* found);

// The host's record of each handle it opened (host_handle_record.cpp):
// what it knows of the handle and what the writes on it owe its file.
//
// Its kind does not change while it is open, so asking the system again is
// not needed.
//
// A write-only open that would empty an existing file does not: the cut is
// owed, the writes go in place from the start, and the close cuts the file
// at the end of what was written when that is shorter than it was; after a
// failed or short write it cuts nothing, and the old bytes the run read go
// back over what the writes left. A file the handle created, unnamed or
// under a staging name of its own, gets the asked name at the close, once
// the file system has said its bytes reached it, and only while that name
// is free; after a failed or short write it never gets one, and its staging
// name goes at the close.
enum class HandleKind : std::uint8_t { Unknown, Disk, Device, Other };
// The open's steps, in order: a handle just opened owes nothing yet (fails
// only when no memory for its record can be had); a cut owed; the file it
// created (fails the same way); its kind, once the open has succeeded.
HostOr<> HostOpenRecord(int fd);
void HostOweCut(int fd, off_t size);
// The created file's names and reservation are the record's from here on,
// also when noting them fails.
HostOr<> HostNoteCreated(int fd, const HostOpenedName& created);
// A file created for an open that then failed before its record took it:
// its staging name and its reservation go.
void HostAbandonCreated(const HostOpenedName& created);
// `fromEmpty`: the handle's writes begin an empty file; `name` the host
// path it was opened by.
void HostNoteKind(int fd, const struct stat& status, bool fromEmpty, const char* name);
// A hash of a host path, to tell names apart.
std::uint64_t HostNameHash(const char* name); // host_last_seen.cpp
// Unknown for a handle the host did not open itself.
HandleKind HostKnownKind(int fd);
// After a write: what it achieved.
void HostNoteWrite(int fd, const void* bytes, std::size_t asked, std::size_t written);

// The old bytes a store writes over in place, as the run read them just
// before (host_store_back.cpp): the file's first `Count` bytes, of `Size`.
struct HostOldBytes {
    bool Known = false;
    std::uint32_t Count = 0;
    off_t Size = 0;
    std::uint8_t Bytes[64] = {}; // as many as HostSeenFile keeps
};
// For an open that stores in place over the very file the run read.
void HostKeepOldBytes(int fd, const HostOldBytes& old);
// Whether the file already holds `bytes` at `at`, by what the run read.
bool HostOldBytesHold(const HostOldBytes& old, off_t at, const std::uint8_t* bytes, std::size_t count);
// Writes the old bytes back over the first `end` bytes and cuts off what
// went past the old end.
HostOr<> HostPutBackOldBytes(int fd, const HostOldBytes& old, off_t end);
// A write that came short (`written` of `asked`): the count to answer. The
// whole count when the bytes that did not go are already there; else the old
// bytes go back over what went, where the run read them, and the count
// stays short.
std::size_t HostSettleShortWrite(int fd, const void* bytes, std::size_t asked, std::size_t written);

// Whether the bytes written through a handle reached the file: asked of the
// file system through a second handle, whose close answers as the last one
// would. Unknown when there is no handle to spare.
enum class HostReached : std::uint8_t { Yes, Lost, Unknown };
HostReached HostBytesReached(int fd);
// The failures of a close that tell of bytes lost on the way.
bool HostLostAtClose(int error);
// unlink, once more after a failure; true when the name is gone.
bool HostUnlinkAgainOnce(const char* path);
// A handle asked for writing only that the system opened to read as well
// (to read its file's first bytes back): the caller's reads are refused,
// as the system refuses them on a write-only handle.
void HostRefuseReads(int fd);
bool HostMayRead(int fd);
// After a read: the bytes it gave. Before a seek: the handle no longer
// goes through its file from the start.
void HostNoteRead(int fd, const void* bytes, std::size_t count);
void HostNoteSeek(int fd);
// Before any other use of the handle (a seek, a read): the owed cut now.
HostOr<> HostSettleCut(int fd);
// At the close, before the handle goes: whether the bytes stored reached
// the file, what the writes owe (the cut, the name of a file created), what
// the run saw of the file remembered, then the record forgotten. Fails when
// a store turns out not to have gone (29, its old bytes put back), or when
// the cut, the name or the removal of a staging name fails (their own
// numbers). `Unchecked`: a store whose arrival could not be asked about, for
// the close itself to answer.
struct HostClosing {
    HostOr<> Outcome;
    bool Unchecked = false;
    bool Recorded = false; // the host opened the handle: it is no unknown one
};
HostClosing HostCloseRecord(int fd);
// A refused open: the record goes, owing nothing (a created file stays
// without its name).
void HostForgetRecord(int fd);

// What the run last saw of a disk file, from the close of the handle that
// read or wrote it until the run's next open (host_last_seen.cpp).
struct HostSeenFile {
    std::uint64_t NameHash = 0; // of the name it was opened by: a new file may get a removed one's inode
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    bool TimesKnown = false; // the times are those the file had when the run read it
    struct timespec Modified{};
    struct timespec Changed{};
    std::uint32_t ByteCount = 0; // the file's first bytes, as read or written
    std::uint8_t Bytes[64] = {};
};
void HostRememberSeen(const HostSeenFile& seen);
// Every open takes the memory, whether it uses it or not: false when there
// is none.
bool HostTakeSeen(HostSeenFile& seen);
// For an open, locked, that writes an existing file: false when it is the
// file seen and has changed since (another run stored in between).
bool HostUnchangedSinceSeen(int fd, const struct stat& status, const HostSeenFile& seen, const char* name);

// What a search of one exact name found out, kept until the run's next open
// (host_missing_name.cpp): the name missing, or the look-up failed with a
// number other than "not found". That open takes the note, which tells of
// the very name it opens only.
struct HostLookupNote {
    bool FoundMissing = false;
    std::uint16_t Failure = 0; // the look-up's own failure; 0: none
    bool SpellingsMissing = false; // missing in every spelling: the directory was read for it
};
void HostNoteNameMissing(const char* path, bool spellingsMissing);
void HostNoteLookupFailed(const char* path, std::uint16_t number);
HostLookupNote HostTakeLookupNote(const char* path);

// Writes to a pipe whose reader has gone must fail, not end the process;
// called before the first write to a handle that may be one.
void HostIgnoreBrokenPipes(); // host_broken_pipes.cpp
