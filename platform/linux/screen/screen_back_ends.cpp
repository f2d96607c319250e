// SPDX-License-Identifier: MIT
// The screens the emulation's services try on Linux: the user's terminal,
// and the in-memory screen when the process has none.
#include "platform/emulation/host_supplies.h"
#include "platform/emulation/screen/screen_back_end.h"
#include "platform/linux/screen/terminal/screen_terminal.h"

namespace {

constexpr const ScreenBackEnd* TerminalThenMemory[] = {&TerminalBackEnd, &MemoryScreenBackEnd};

} // namespace

std::span<const ScreenBackEnd* const> HostScreenBackEnds() { return TerminalThenMemory; }
