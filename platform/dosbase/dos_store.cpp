// SPDX-License-Identifier: MIT
// A file opened for writing, stored so that a machine stopped at any
// moment (a reset, a power cut, a write the disk refuses) leaves either the
// old count or the new one, never an empty or a half-written file.
//
// An existing file is not emptied at the open: it is written in place and
// cut at the end of what was written when its handle is closed, after
// writes that all went through. Its first bytes are kept at the open, so
// that a write the disk refuses part-way puts them back over what went
// through: the old count stays, not a mixture of old and new digits. A new file is written whole under a
// staging name in the same directory and takes its own name only when it
// is complete and closed; a stale staging file of a stopped run is simply
// written over by the next one. The program stores one file at a time, so
// one record is enough.
#include "platform/dosbase/dos_store.h"

#include <cstddef>

namespace {

constexpr std::uintptr_t ExtendedOpen = 0x6C00;
constexpr std::uintptr_t GetAttributes = 0x4300;
constexpr std::uintptr_t DeleteFile = 0x4100;
constexpr std::uintptr_t RenameFile = 0x5600;
constexpr std::uintptr_t ReadAccessWrite = 0x02;

// Actions of the extended open (DX).
constexpr std::uint16_t FailIfMissing = 0x00;
constexpr std::uint16_t CreateIfMissing = 0x10;
constexpr std::uint16_t OpenIfExists = 0x01;
constexpr std::uint16_t TruncateIfExists = 0x02;

// DOS names a file in at most 128 bytes, its terminating zero included.
constexpr std::size_t NameRoom = 128;
constexpr char StagingName[] = "COUNTL$$.TMP";
// A count's line is at most 12 bytes; a file's first bytes kept for it.
constexpr std::size_t SavedRoom = 64;

struct StoreRecord {
    bool Active;
    bool Created;     // written under the staging name, to be renamed
    bool WriteFailed; // a write was refused or short: no cut, no rename
    std::uint16_t Handle;
    std::uint16_t Written;    // bytes written from the start of the file
    std::uint16_t SavedCount; // the file's first bytes, as the open found them
    std::uint8_t Saved[SavedRoom];
    char Name[NameRoom];
    char Staging[NameRoom];
};

StoreRecord Store;

Registers OpenAs(std::uintptr_t mode, std::uint16_t action, const char* name)
{
    Registers dos;
    dos.Eax = ExtendedOpen;
    dos.Ebx = mode;
    dos.Ecx = 0; // a new file gets no attributes
    dos.Edx = action;
    dos.Esi = reinterpret_cast<std::uintptr_t>(name);
    DosInterrupt21(dos);
    return dos;
}

// Copies the name; false when it is longer than DOS allows.
bool CopyName(char* to, const char* from)
{
    for (std::size_t at = 0; at < NameRoom; ++at) {
        to[at] = from[at];
        if (from[at] == '\0') return true;
    }
    return false;
}

// The staging name: the directory part of the name (through its last '\'
// or drive colon) and the staging file's own name.
void MakeStagingName()
{
    std::size_t directory = 0;
    for (std::size_t at = 0; Store.Name[at] != '\0'; ++at) {
        if (Store.Name[at] == '\\' || Store.Name[at] == ':') directory = at + 1;
    }
    std::size_t at = 0;
    for (; at < directory; ++at) Store.Staging[at] = Store.Name[at];
    for (std::size_t i = 0; i < sizeof StagingName; ++i) {
        if (at + i >= NameRoom - 1) {
            Store.Staging[at + i] = '\0';
            return;
        }
        Store.Staging[at + i] = StagingName[i];
    }
}

void Fail(Registers& registers, std::uintptr_t number)
{
    registers.Eax = EmxFailure;
    registers.Ecx = LowWord(number);
}

Registers OnHandle(std::uintptr_t function, std::uintptr_t count, const void* bytes)
{
    Registers dos;
    dos.Eax = function;
    dos.Ebx = Store.Handle;
    dos.Ecx = count;
    dos.Edx = reinterpret_cast<std::uintptr_t>(bytes);
    DosInterrupt21(dos);
    return dos;
}

// Keeps the file's first bytes, then goes back to its start.
void SaveFirstBytes()
{
    const Registers read = OnHandle(FunctionRegister(SystemFunction::ReadHandle), SavedRoom, Store.Saved);
    Store.SavedCount = read.Carry ? 0 : LowWord(read.Eax);
    OnHandle(FunctionRegister(SystemFunction::MoveFilePointer, 0), 0, nullptr);
}

// After a refused write: the kept bytes back over what went through, and
// the file cut at its old end where all of it was kept.
void PutBackFirstBytes()
{
    const bool whole = Store.SavedCount < SavedRoom;
    const std::uint16_t back = Store.Written < Store.SavedCount ? Store.Written : Store.SavedCount;
    OnHandle(FunctionRegister(SystemFunction::MoveFilePointer, 0), 0, nullptr);
    // A write of no bytes would cut the file at its start.
    if (back != 0) OnHandle(FunctionRegister(SystemFunction::WriteHandle), back, Store.Saved);
    if (whole && Store.Written > Store.SavedCount) OnHandle(FunctionRegister(SystemFunction::WriteHandle), 0, nullptr);
}

void RemoveStaging()
{
    Registers dos;
    dos.Eax = DeleteFile;
    dos.Edx = reinterpret_cast<std::uintptr_t>(Store.Staging);
    DosInterrupt21(dos);
}

} // namespace

void OpenStore(Registers& registers, std::uintptr_t mode, bool createIfMissing)
{
    const char* name = reinterpret_cast<const char*>(registers.Edx);
    Store.Active = false;
    if (!CopyName(Store.Name, name)) {
        Fail(registers, PlatformError::PathNotFound);
        return;
    }
    // What a create over the file would refuse, the store refuses too: a
    // read-only, hidden or system file, or a directory, is left as it is.
    Registers look;
    look.Eax = GetAttributes;
    look.Edx = reinterpret_cast<std::uintptr_t>(Store.Name);
    DosInterrupt21(look);
    const bool missing = look.Carry && LowWord(look.Eax) == PlatformError::FileNotFound;
    if (look.Carry && !(missing && createIfMissing)) {
        Fail(registers, look.Eax);
        return;
    }
    constexpr std::uint8_t Kept =
        FileAttribute::ReadOnly | FileAttribute::Hidden | FileAttribute::System | FileAttribute::Directory;
    if (!look.Carry && (LowByte(look.Ecx) & Kept) != 0) {
        Fail(registers, PlatformError::AccessDenied);
        return;
    }
    Registers dos;
    if (missing) {
        MakeStagingName();
        dos = OpenAs(mode, CreateIfMissing | TruncateIfExists, Store.Staging);
    } else {
        // Read as well as written: the first bytes are kept.
        dos = OpenAs((mode & ~OpenAccessMask) | ReadAccessWrite, FailIfMissing | OpenIfExists, Store.Name);
    }
    if (dos.Carry) {
        Fail(registers, dos.Eax);
        return;
    }
    Store.Active = true;
    Store.Created = missing;
    Store.WriteFailed = false;
    Store.Handle = LowWord(dos.Eax);
    Store.Written = 0;
    Store.SavedCount = 0;
    if (!missing) SaveFirstBytes();
    registers.Eax = Store.Handle;
}

void WriteStored(Registers& registers)
{
    const std::uintptr_t asked = LowWord(registers.Ecx);
    const bool stored = Store.Active && LowWord(registers.Ebx) == Store.Handle;
    DosInterrupt21(registers);
    if (!stored) return;
    if (!registers.Carry) Store.Written = static_cast<std::uint16_t>(Store.Written + LowWord(registers.Eax));
    if (!Store.WriteFailed && (registers.Carry || LowWord(registers.Eax) != asked)) {
        Store.WriteFailed = true;
        if (!Store.Created) PutBackFirstBytes();
    }
}

void CloseStored(Registers& registers)
{
    if (!Store.Active || LowWord(registers.Ebx) != Store.Handle) {
        DosInterrupt21(registers);
        return;
    }
    Store.Active = false;
    std::uintptr_t failure = 0;
    // A write of no bytes cuts the file at the handle's position: the end
    // of what was written, since the writes go on from the open.
    if (!Store.Created && !Store.WriteFailed) {
        Registers cut;
        cut.Eax = FunctionRegister(SystemFunction::WriteHandle);
        cut.Ebx = Store.Handle;
        cut.Ecx = 0;
        DosInterrupt21(cut);
        if (cut.Carry) failure = LowWord(cut.Eax);
    }
    DosInterrupt21(registers);
    if (registers.Carry && failure == 0) failure = LowWord(registers.Eax);
    if (Store.Created) {
        if (Store.WriteFailed || failure != 0) {
            RemoveStaging();
        } else {
            Registers rename;
            rename.Eax = RenameFile;
            rename.Edx = reinterpret_cast<std::uintptr_t>(Store.Staging);
            rename.Edi = reinterpret_cast<std::uintptr_t>(Store.Name);
            DosInterrupt21(rename);
            if (rename.Carry) {
                failure = LowWord(rename.Eax);
                RemoveStaging();
            }
        }
    }
    registers.Carry = failure != 0;
    if (failure != 0) registers.Eax = failure;
}
