// SPDX-License-Identifier: MIT
// The process's one exit hook.
#include "platform/windows/windows_internal.h"

namespace {

ExitHook Hook = nullptr;

} // namespace

void SetExitHook(ExitHook hook) { Hook = hook; }

void RunExitHook()
{
    if (Hook != nullptr) Hook();
}
