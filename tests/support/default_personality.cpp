// SPDX-License-Identifier: MIT
// Tests call the runtime's operations without starting it first: they get
// the program's composition, as the start-up stub would hand it over, and
// the personality a runtime that has not asked the platform would assume,
// the mode's own starting value (Dos). A test that starts the runtime, or
// chooses another personality, replaces it.
#include "lifetime/startup_state.h"

namespace {

[[maybe_unused]] const bool DefaultChosen = (InstallComposition(ProgramParts), ChoosePersonality(PlatformKind::Dos),
                                             true);

} // namespace
