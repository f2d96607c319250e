// SPDX-License-Identifier: MIT
// What the host's system calls answer from the other parts of this
// implementation: the one place that ties them to the host.
#include "platform/linux/host/host_internal.h"
#include "platform/emulation/services/screen_services.h"

const HostElsewhere HostOtherParts = {
    .MapLowMemory = HostMapLowMemory,
};
