// SPDX-License-Identifier: MIT
// The platform's personality: which of the three platforms the runtime runs
// on, and every operation that differs between them, gathered in one table.
// InitialiseRuntime chooses the table once from the platform's own answer;
// from then on the code calls through the table and never asks the mode.
//
// This header sits beneath every layer of the runtime, so that each layer
// can call its own operations through the table without knowing the others.
#pragma once

#include <cstdint>

struct FindRecord;

enum class PlatformKind : std::int32_t { Dos = 0, Os2 = 1, Dpmi = 2 };

// One table per personality. The Os2 table holds the OS/2 halves of the
// operations; the Dos and Dpmi tables hold the BIOS and DOS halves, and
// differ only in the delay's calibration.
struct PersonalityOperations {
    // Text channels: the highest handle the runtime never closes (the
    // standard handles, and under DOS the auxiliary and printer devices).
    std::int32_t LastKeptHandle;
    // Raises the handle limit; false when the platform refused.
    bool (*RaiseHandleLimit)();

    // Start-up: the low-memory mapping, the handle limit and the stack base.
    void (*PrepareRuntime)();

    // The console: the screen's size, the delay's calibration (null where
    // the delay needs none), the cursor, scrolling, writing a run of
    // characters at a position, one key and the millisecond delay.
    void (*ReadScreenSize)();
    void (*CalibrateDelay)();
    void (*QueryCursor)(std::uint16_t& row, std::uint16_t& column);
    void (*PlaceCursor)(std::uint16_t row, std::uint16_t column);
    void (*ScrollWindowUp)(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                           std::uint16_t lines, const std::uint8_t* cell);
    void (*WriteRun)(const std::uint8_t* text, std::uint16_t length, std::uint16_t row, std::uint16_t column);
    void (*ReadKey)(std::uint8_t& character, std::uint8_t& scanCode);
    void (*Delay)(std::uint32_t milliseconds);

    // The directory search: the first match of a NUL-terminated name into
    // the record, the outcome in SearchError.
    void (*SearchFirst)(const char* name, std::uint16_t attribute, FindRecord& record);
};

// The mode the platform answered, and the table chosen for it. Until the
// runtime has started there is no table.
extern PlatformKind PlatformMode;
extern const PersonalityOperations* Personality;

// Where the platform mapped the first 4 KB of real-mode memory (the BIOS
// data area); 0 when it is not mapped (always under OS/2).
extern std::uintptr_t LowMemoryAddress;
