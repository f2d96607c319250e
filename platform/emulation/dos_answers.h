// SPDX-License-Identifier: MIT
// How a service of the system call answers in the registers, as DOS
// answers: the carry flag tells a failure, AX holds its number.
#pragma once

#include "platform/platform.h"

// A failure: carry set, the number in AX.
inline void FailWith(Registers& registers, std::uint16_t number)
{
    registers.Carry = true;
    registers.Eax = number;
}
// Success: carry clear, the answer in EAX.
inline void Succeed(Registers& registers, std::uintptr_t eax)
{
    registers.Carry = false;
    registers.Eax = eax;
}
