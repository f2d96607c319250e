// SPDX-License-Identifier: MIT
// The names of the call being served (host_internal.h).
#include "platform/linux/host/host_internal.h"

namespace {

HostCallNames Names;

} // namespace

HostCallNames& HostNamesOfThisCall() { return Names; }
