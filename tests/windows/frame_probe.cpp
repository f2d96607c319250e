// SPDX-License-Identifier: MIT
// A procedure with a frame larger than 240 bytes, where GCC's Windows x64
// frame layout for SEH leaves RBP in the middle of the frame: the frame
// chain check must reject it when it is compiled with unwind tables.
extern void TakeCells(int* cells);

int FrameProbe(int value)
{
    int cells[400];
    cells[0] = value;
    TakeCells(cells);
    return cells[3];
}
