// SPDX-License-Identifier: MIT
// Steps the lifetime module's own files share.
#pragma once

#include <cstdint>

// Ends the process with status through the platform's exit function.
[[noreturn]] void ExitToPlatform(std::uint8_t status);
