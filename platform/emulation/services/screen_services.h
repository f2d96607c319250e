// SPDX-License-Identifier: MIT
// The text screen and keyboard services of the platform's entry table
// (on Linux host_platform.cpp), over the screen device.
#pragma once

#include "platform/platform.h"

struct ScreenDevice;

// The device as every service opens it: the first of the host's back
// ends that is there (the terminal on Linux), or else the in-memory
// screen, as large as the services of this build's mode can describe
// (services_screen.cpp).
ScreenDevice& OpenServicesScreen();

// The BIOS video and keyboard interrupts (bios_services.cpp).
void HostVideoInterrupt(Registers& registers);
void HostKeyboardInterrupt(Registers& registers);
// The OS/2 Vio and Kbd services (os2_services.cpp).
std::uint16_t HostVioGetMode(VioModeInfo* mode, std::uint16_t vio);
std::uint16_t HostVioGetCurPos(std::uint16_t* row, std::uint16_t* column, std::uint16_t vio);
std::uint16_t HostVioSetCurPos(std::uint16_t row, std::uint16_t column, std::uint16_t vio);
std::uint16_t HostVioScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                              std::uint16_t lines, const std::uint8_t* cell, std::uint16_t vio);
std::uint16_t HostVioWrtCharStrAtt(const char* text, std::uint16_t length, std::uint16_t row,
                                   std::uint16_t column, const std::uint8_t* attribute, std::uint16_t vio);
std::uint16_t HostKbdCharIn(KeyInfo* key, std::uint16_t wait, std::uint16_t kbd);
// 7F13h: the emulated lowest 4 KB of memory (BIOS data area). Answers the
// page's address; the same page on every call (bios_data_area.cpp).
std::uintptr_t HostMapLowMemory();
