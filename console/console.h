// The console driver: the standard input and output channels on the text
// screen and keyboard.
#pragma once

// The console module's initialiser, the module table's second entry.
void InitialiseConsole();
