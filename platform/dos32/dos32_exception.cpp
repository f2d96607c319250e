// SPDX-License-Identifier: MIT
// A processor exception in protected mode: one line on standard error with
// its number and the EIP it names (an offset in the ELF image, for
// addr2line), then the end through DOS with status 255, which gives the
// machine back on the way, so that DOS runs the next program as usual.
#include "platform/dos32/dos32_platform.h"

extern "C" std::uint32_t ExceptionVector;
extern "C" std::uint32_t ExceptionEip;

namespace {

constexpr char Digits[] = "0123456789ABCDEF";

void PutHex(char* at, std::uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = Digits[value & 0xF];
        value >>= 4;
    }
}

} // namespace

extern "C" [[noreturn]] void ReportException()
{
    char line[] = "COUNTL32: exception 00h at EIP 0x00000000\r\n";
    PutHex(line + 20, ExceptionVector, 2);
    PutHex(line + 33, ExceptionEip, 8);
    Registers write;
    write.Eax = FunctionRegister(SystemFunction::WriteHandle);
    write.Ebx = 2;
    write.Ecx = sizeof line - 1;
    write.Edx = reinterpret_cast<std::uintptr_t>(line);
    DosInterrupt21(write);
    Registers end;
    end.Eax = FunctionRegister(SystemFunction::Exit, 255);
    RealModeInterrupt(end, 0x21);
    for (;;) {
    }
}
