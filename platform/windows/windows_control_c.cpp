// SPDX-License-Identifier: MIT
// Ctrl-C and Ctrl-Break are held off while a run works: the run goes on to
// its end, which is milliseconds away, and ends as it would have, its count
// stored whole and its exit status telling what became of it. Left to
// Windows, the keys end the process from another thread at whatever point
// the run has reached; its file would still be whole (the store writes in
// place and cuts at the close), but a run could be ended after storing its
// count, or ended under wine with status 0 before storing it, and the
// count would no longer equal the runs that ended 0. Closing the console,
// logging off and shutting down still end the process as Windows does.
#include "platform/windows/windows_internal.h"

namespace {

BOOL WINAPI HoldOff(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE; }

} // namespace

void WindowsHoldOffControlC() { SetConsoleCtrlHandler(HoldOff, TRUE); }
