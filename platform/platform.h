// SPDX-License-Identifier: MIT
// The platform beneath the runtime: the emx system-call entry, the OS/2
// control-program, video and keyboard services, the BIOS interrupts and the
// start-up registration. Everything above this header is written against
// these services alone and does not know what implements them.
//
// All services are reached through one table of entry points, `Platform`.
// The implementation a program links defines it, pointing at its own table;
// a test may point it at a table of its own (see fake_platform.h) without
// touching the system's code. The start-up stub's contract is beside this
// header (start_up.h).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Registers in the DOS convention. Every register is wide enough to carry a
// pointer on this machine, so that EDX or ESI can hand an address to the
// platform exactly as a 32-bit program hands over a flat address.
struct Registers {
    std::uintptr_t Eax = 0;
    std::uintptr_t Ebx = 0;
    std::uintptr_t Ecx = 0;
    std::uintptr_t Edx = 0;
    std::uintptr_t Esi = 0;
    std::uintptr_t Edi = 0;
    std::uintptr_t Ebp = 0;
    bool Carry = false;
};

constexpr std::uint8_t LowByte(std::uintptr_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
constexpr std::uint8_t HighByte(std::uintptr_t r) { return static_cast<std::uint8_t>((r >> 8) & 0xFF); }
constexpr std::uint16_t LowWord(std::uintptr_t r) { return static_cast<std::uint16_t>(r & 0xFFFF); }
constexpr std::uintptr_t WithLowByte(std::uintptr_t r, std::uint8_t b) { return (r & ~std::uintptr_t{0xFF}) | b; }
constexpr std::uintptr_t WithHighByte(std::uintptr_t r, std::uint8_t b)
{
    return (r & ~std::uintptr_t{0xFF00}) | (std::uintptr_t{b} << 8);
}
constexpr std::uintptr_t WithLowWord(std::uintptr_t r, std::uint16_t w)
{
    return (r & ~std::uintptr_t{0xFFFF}) | w;
}

// The functions of the system-call entry. The DOS functions are numbered in
// AH, and AL carries an argument (the exit status, the seek origin) or is
// free; the device query and the emx functions 7Fxxh are numbered in the
// whole of AX. Each value is the one AX takes with AL zero.
enum class SystemFunction : std::uint16_t {
    CloseHandle = 0x3E00,
    ReadHandle = 0x3F00,
    WriteHandle = 0x4000,
    MoveFilePointer = 0x4200, // AL: 0 from the start, 1 from here, 2 from the end
    DeviceInformation = 0x4400,
    Exit = 0x4C00,            // AL: the exit status
    FindFirst = 0x4E00,
    SetHandleCount = 0x6700,
    GrowDataArea = 0x7F00,
    SetDataEnd = 0x7F01,
    EmxFlags = 0x7F0A,
    MapLowMemory = 0x7F13,
    EmxOpen = 0x7F2B,
};

// AX for a call of function with AL = argument.
constexpr std::uintptr_t FunctionRegister(SystemFunction function, std::uint8_t argument = 0)
{
    return static_cast<std::uint16_t>(function) | argument;
}

// The function a caller's AX asks for: the whole of AX where it names one of
// the functions numbered in AX, else AH with AL cleared.
constexpr SystemFunction FunctionAsked(std::uintptr_t eax)
{
    const std::uint16_t ax = LowWord(eax);
    switch (static_cast<SystemFunction>(ax)) {
    case SystemFunction::DeviceInformation:
    case SystemFunction::GrowDataArea:
    case SystemFunction::SetDataEnd:
    case SystemFunction::EmxFlags:
    case SystemFunction::MapLowMemory:
    case SystemFunction::EmxOpen: return static_cast<SystemFunction>(ax);
    default: return static_cast<SystemFunction>(ax & 0xFF00);
    }
}

// The BIOS video functions (interrupt 10h, in AH) and keyboard functions
// (interrupt 16h, in AH) the console uses.
enum class VideoFunction : std::uint8_t {
    SetCursorPosition = 0x02,
    GetCursorPosition = 0x03,
    ScrollUp = 0x06,
    GetVideoMode = 0x0F,
    WriteString = 0x13, // AL: the write mode
};
enum class KeyboardFunction : std::uint8_t {
    ReadKey = 0x00,
    ReadEnhancedKey = 0x10,
};

// AX for a call of the interrupt's function with AL = argument.
constexpr std::uintptr_t FunctionRegister(VideoFunction function, std::uint8_t argument = 0)
{
    return (std::uintptr_t{static_cast<std::uint8_t>(function)} << 8) | argument;
}
constexpr std::uintptr_t FunctionRegister(KeyboardFunction function)
{
    return std::uintptr_t{static_cast<std::uint8_t>(function)} << 8;
}

// The answer of the emx open function and the other emx functions on failure.
constexpr std::uintptr_t EmxFailure = static_cast<std::uintptr_t>(-1);

// Bits of the emx flags word (SystemFunction::EmxFlags, in BX).
constexpr std::uint16_t EmxFlagOs2 = 0x0200;
constexpr std::uint16_t EmxFlagDpmi = 0x1000;

// Flags of the emx open function (SystemFunction::EmxOpen, in ECX).
constexpr std::uint32_t OpenAccessRead = 0x00;
constexpr std::uint32_t OpenAccessWrite = 0x01;
constexpr std::uint32_t OpenAccessMask = 0x07;
constexpr std::uint32_t OpenShareMask = 0x70;
constexpr std::uint32_t OpenShareDenyReadWrite = 0x10;
constexpr std::uint32_t OpenCreateIfMissing = 0x10000;
constexpr std::uint32_t OpenTruncate = 0x40000;

// Platform error numbers: one numbering for DOS and OS/2 alike.
namespace PlatformError {
constexpr std::uint16_t InvalidFunction = 1;
constexpr std::uint16_t FileNotFound = 2;
constexpr std::uint16_t PathNotFound = 3;
constexpr std::uint16_t TooManyOpenFiles = 4;
constexpr std::uint16_t AccessDenied = 5;
constexpr std::uint16_t InvalidHandle = 6;
constexpr std::uint16_t InvalidAccess = 12;
constexpr std::uint16_t WriteFault = 29; // bytes written did not reach the file
constexpr std::uint16_t NotEnoughMemory = 8;
constexpr std::uint16_t NoMoreFiles = 18;
constexpr std::uint16_t GeneralFailure = 31;
constexpr std::uint16_t SharingViolation = 32;
constexpr std::uint16_t InvalidParameter = 87;
constexpr std::uint16_t BufferOverflow = 111;
constexpr std::uint16_t FilenameExceedsRange = 206;
} // namespace PlatformError

// ---------------------------------------------------------------------------
// Records the services exchange.

// The program's memory layout, handed to the start-up registration. The
// registration fills in where the data area, and with it the heap, begins;
// from then on SetDataEnd and GrowDataArea move the end of that area.
struct MemoryLayoutTable {
    std::uintptr_t CodeStart = 0;
    std::uintptr_t CodeEnd = 0;
    std::uintptr_t DataStart = 0;
    std::uintptr_t DataEnd = 0;
    std::uintptr_t HeapBase = 0;
    std::uintptr_t HeapLimit = 0; // end of the address range reserved for the data area
};

// OS/2 thread and process information blocks, as far as the runtime reads them.
struct ThreadInfoBlock {
    void* ExceptionChain = nullptr;
    void* StackBase = nullptr;  // lowest address of the stack
    void* StackLimit = nullptr; // one past its highest address
    std::uint32_t ThreadId = 0;
};
struct ProcessInfoBlock {
    std::uint32_t ProcessId = 0;
    std::uint32_t ParentId = 0;
};

// OS/2 video mode record (VioGetMode). Length must be set by the caller.
struct VioModeInfo {
    std::uint16_t Length;
    std::uint8_t Type;
    std::uint8_t Colours;
    std::uint16_t Columns;
    std::uint16_t Rows;
    std::uint16_t HorizontalResolution;
    std::uint16_t VerticalResolution;
    std::uint8_t Reserved[22];
};
static_assert(sizeof(VioModeInfo) == 34);
static_assert(offsetof(VioModeInfo, Columns) == 4);
static_assert(offsetof(VioModeInfo, Rows) == 6);

// OS/2 keyboard record (KbdCharIn).
struct KeyInfo {
    std::uint8_t Character;
    std::uint8_t ScanCode;
    std::uint8_t Status;
    std::uint8_t NlsShift;
    std::uint16_t ShiftState;
    std::uint32_t Time;
};

// Entry of DosFindFirst at information level 1 (standard file information).
// The name follows its length byte; the entry is 28 bytes of fixed fields,
// the length byte, and the name.
namespace FindEntryOffset {
constexpr std::size_t NextEntry = 0;
constexpr std::size_t CreationDate = 4;
constexpr std::size_t CreationTime = 6;
constexpr std::size_t AccessDate = 8;
constexpr std::size_t AccessTime = 10;
constexpr std::size_t WriteDate = 12;
constexpr std::size_t WriteTime = 14;
constexpr std::size_t FileSize = 16;
constexpr std::size_t AllocatedSize = 20;
constexpr std::size_t Attributes = 24;
constexpr std::size_t NameLength = 28;
constexpr std::size_t Name = 29;
} // namespace FindEntryOffset

// The words of these records, least significant byte first whatever the
// host's own order: the host puts them, the runtime gets them.
constexpr void PutLittle16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
constexpr void PutLittle32(std::uint8_t* at, std::uint32_t value)
{
    PutLittle16(at, static_cast<std::uint16_t>(value));
    PutLittle16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
constexpr std::uint16_t GetLittle16(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
constexpr std::uint32_t GetLittle32(const std::uint8_t* at)
{
    return GetLittle16(at) | (static_cast<std::uint32_t>(GetLittle16(at + 2)) << 16);
}

// File attribute bits, DOS and OS/2 alike.
namespace FileAttribute {
constexpr std::uint8_t ReadOnly = 0x01;
constexpr std::uint8_t Hidden = 0x02;
constexpr std::uint8_t System = 0x04;
constexpr std::uint8_t Directory = 0x10;
constexpr std::uint8_t Archive = 0x20;
} // namespace FileAttribute

// ---------------------------------------------------------------------------
// The table of platform entry points.
struct PlatformServices {
    // emx start-up registration; makes the memory layout of the table usable.
    void (*RegisterProgram)(MemoryLayoutTable* layout);
    // The emx system-call entry (DOS interrupt 21h under the extender).
    void (*SystemCall)(Registers& registers);
    // BIOS video (interrupt 10h) and keyboard (interrupt 16h) services.
    void (*VideoInterrupt)(Registers& registers);
    void (*KeyboardInterrupt)(Registers& registers);

    std::uint32_t (*DosSetRelMaxFH)(std::int32_t* requestedChange, std::uint32_t* currentMaximum);
    std::uint32_t (*DosGetInfoBlocks)(ThreadInfoBlock** thread, ProcessInfoBlock** process);
    std::uint32_t (*DosFindFirst)(const char* pattern, std::uint32_t* handle, std::uint32_t attribute,
                                  void* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                                  std::uint32_t infoLevel);
    std::uint32_t (*DosSleep)(std::uint32_t milliseconds);

    std::uint16_t (*VioGetMode)(VioModeInfo* mode, std::uint16_t vio);
    std::uint16_t (*VioGetCurPos)(std::uint16_t* row, std::uint16_t* column, std::uint16_t vio);
    std::uint16_t (*VioSetCurPos)(std::uint16_t row, std::uint16_t column, std::uint16_t vio);
    std::uint16_t (*VioScrollUp)(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                                 std::uint16_t lines, const std::uint8_t* cell, std::uint16_t vio);
    std::uint16_t (*VioWrtCharStrAtt)(const char* text, std::uint16_t length, std::uint16_t row,
                                      std::uint16_t column, const std::uint8_t* attribute, std::uint16_t vio);
    std::uint16_t (*KbdCharIn)(KeyInfo* key, std::uint16_t wait, std::uint16_t kbd);

    // Where the executable was loaded: code locations in reports are taken
    // relative to it, so that they match the addresses in the executable file.
    std::uintptr_t (*LoadBase)();
};

// The table in use; the implementation's unless a test installs another one.
extern const PlatformServices* Platform;

// The services under their own names, as the runtime calls them.
inline void RegisterProgram(MemoryLayoutTable* layout) { Platform->RegisterProgram(layout); }
inline void SystemCall(Registers& registers) { Platform->SystemCall(registers); }
inline void VideoInterrupt(Registers& registers) { Platform->VideoInterrupt(registers); }
inline void KeyboardInterrupt(Registers& registers) { Platform->KeyboardInterrupt(registers); }
inline std::uint32_t DosSetRelMaxFH(std::int32_t* requestedChange, std::uint32_t* currentMaximum)
{
    return Platform->DosSetRelMaxFH(requestedChange, currentMaximum);
}
inline std::uint32_t DosGetInfoBlocks(ThreadInfoBlock** thread, ProcessInfoBlock** process)
{
    return Platform->DosGetInfoBlocks(thread, process);
}
inline std::uint32_t DosFindFirst(const char* pattern, std::uint32_t* handle, std::uint32_t attribute,
                                  void* buffer, std::uint32_t bufferSize, std::uint32_t* count,
                                  std::uint32_t infoLevel)
{
    return Platform->DosFindFirst(pattern, handle, attribute, buffer, bufferSize, count, infoLevel);
}
inline std::uint32_t DosSleep(std::uint32_t milliseconds) { return Platform->DosSleep(milliseconds); }
inline std::uint16_t VioGetMode(VioModeInfo* mode, std::uint16_t vio) { return Platform->VioGetMode(mode, vio); }
inline std::uint16_t VioGetCurPos(std::uint16_t* row, std::uint16_t* column, std::uint16_t vio)
{
    return Platform->VioGetCurPos(row, column, vio);
}
inline std::uint16_t VioSetCurPos(std::uint16_t row, std::uint16_t column, std::uint16_t vio)
{
    return Platform->VioSetCurPos(row, column, vio);
}
inline std::uint16_t VioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                                 std::uint16_t lines, const std::uint8_t* cell, std::uint16_t vio)
{
    return Platform->VioScrollUp(top, left, bottom, right, lines, cell, vio);
}
inline std::uint16_t VioWrtCharStrAtt(const char* text, std::uint16_t length, std::uint16_t row,
                                      std::uint16_t column, const std::uint8_t* attribute, std::uint16_t vio)
{
    return Platform->VioWrtCharStrAtt(text, length, row, column, attribute, vio);
}
inline std::uint16_t KbdCharIn(KeyInfo* key, std::uint16_t wait, std::uint16_t kbd)
{
    return Platform->KbdCharIn(key, wait, kbd);
}
inline std::uintptr_t PlatformLoadBase() { return Platform->LoadBase(); }
