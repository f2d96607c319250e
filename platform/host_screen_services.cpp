// Text screen and keyboard: placeholder until the screen device is written.
#include "platform/host_internal.h"

// Answers with fixed values and touches no device; both interrupt calls leave the registers as
// they came.
void HostVideoInterrupt(Registers&) {}
void HostKeyboardInterrupt(Registers&) {}
// Returns at once, without waiting.
std::uint32_t HostDosSleep(std::uint32_t) { return 0; }
std::uint16_t HostVioGetMode(VioModeInfo* mode, std::uint16_t)
{
    // Fields other than these two keep the caller's values.
    mode->Columns = 80;
    mode->Rows = 25;
    return 0;
}
// Stays at 0, 0 even after HostVioSetCurPos; neither pointer may be null.
std::uint16_t HostVioGetCurPos(std::uint16_t* row, std::uint16_t* column, std::uint16_t)
{
    *row = 0;
    *column = 0;
    return 0;
}
std::uint16_t HostVioSetCurPos(std::uint16_t, std::uint16_t, std::uint16_t) { return 0; }
std::uint16_t HostVioScrollUp(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                              const std::uint8_t*, std::uint16_t)
{
    return 0;
}
std::uint16_t HostVioWrtCharStrAtt(const char*, std::uint16_t, std::uint16_t, std::uint16_t, const std::uint8_t*,
                                   std::uint16_t)
{
    return 0;
}
std::uint16_t HostKbdCharIn(KeyInfo* key, std::uint16_t, std::uint16_t)
{
    // Enter, on every call and without blocking.
    key->Character = 13;
    key->ScanCode = 0x1C;
    return 0;
}
std::uintptr_t HostMapLowMemory()
{
    // Static, so function 7F13h hands out the same zero-initialised page each time and writes to
    // it persist.
    alignas(4096) static std::uint8_t page[4096];
    return reinterpret_cast<std::uintptr_t>(page);
}
