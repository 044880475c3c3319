// The screen-cell layer: a shadow copy of the screen as two-byte cells
// (code page 437 character, attribute). Every change goes into the copy and
// the changed stretch to the terminal at once, in runs of one attribute.
#pragma once

#include <cstdint>

// Accepted working sizes; a larger terminal gets an 80 x 25 area at its top
// left, a smaller one is refused.
constexpr int kCellMinColumns = 80;
constexpr int kCellMaxColumns = 132;
constexpr int kCellMinRows = 25;
constexpr int kCellMaxRows = 60;

// 0 success; 1 no terminal; 2 the terminal is too small (a message on
// standard error names the sizes); 3 no memory for the shadow copy.
constexpr int kCellNoTerminal = 1;
constexpr int kCellTooSmall = 2;
int Cell_Initialise();
// The result of the last Cell_Initialise.
int Cell_InitialiseResult();
void Cell_Terminate();
void Cell_Geometry(int* columns, int* rows);
void Cell_SetCursor(int row, int column);
// Byte counts are twice the number of cells.
void Cell_Read(uint8_t* buffer, int byteCount, int row, int column);
void Cell_Write(const uint8_t* cells, int byteCount, int row, int column);
void Cell_Fill(const uint8_t cell[2], int count, int row, int column);
void Cell_SetAttribute(uint8_t attribute, int count, int row, int column);
void Cell_WriteText(const char* text, int length, int row, int column, uint8_t attribute);
// 0 hides the cursor, 1 shows it as a block, 2 as an underline.
void Cell_Cursor(int mode);
int32_t Cell_ReadKey();
// Sends the whole shadow copy to the terminal again.
void Cell_Repaint();
