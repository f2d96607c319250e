// SPDX-License-Identifier: MIT
#include "lifetime/lifetime_internal.h"
#include "lifetime/startup_state.h"
#include "lifetime/stops.h"
#include "textio/formatted_io.h"

namespace {

void WriteRunErrorReport()
{
    static constexpr ShortString heading = MakeShortString("Runtime error ");
    static constexpr ShortString at = MakeShortString(" at 0x");
    TextChannel& out = StdOutChannel;
    WriteText(out, heading, 0);
    WriteInteger(out, RunErrorNumber, 0);
    WriteText(out, at, 0);
    WriteText(out, FormatHex(RunErrorAddress, 8), 0);
    WriteLineEnd(out);
    WriteText(out, FormatCodeAddress(RunErrorAddress), 0);
    WriteLineEnd(out);
    WriteStackDump(out, RunErrorFrame);
    WriteLineEnd(out);
}

} // namespace

// Nothing here flushes or closes a channel: console text is already on the
// screen, standard output is written out at each line end, and what a stop
// leaves in a disk channel's buffer is lost.
void TerminateProgram()
{
    while (ExitHandler != nullptr) {
        IoStatus = 0;
        const ModuleProcedure handler = ExitHandler;
        ExitHandler = nullptr;
        handler();
    }
    FinaliseModules();
    if (RunErrorAddress != 0) WriteRunErrorReport();
    ExitToPlatform(static_cast<std::uint8_t>(ExitStatus & 0xFF));
}
