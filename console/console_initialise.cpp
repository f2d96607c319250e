// Placeholder until the console driver is written: the output channel stays
// the plain handle-1 channel.
#include "console/console.h"

void InitialiseConsole() {}
