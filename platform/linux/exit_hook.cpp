// SPDX-License-Identifier: MIT
// The process's one exit hook.
#include "platform/linux/exit_hook.h"

namespace {

ExitHook Hook = nullptr;

} // namespace

void SetExitHook(ExitHook hook) { Hook = hook; }

void RunExitHook()
{
    if (Hook != nullptr) Hook();
}
