// The console layer: the terminal of the process as a screen with a logical
// cursor, a current text attribute, text output in code page 437 and key
// input as key codes. Output collects until Con_Flush (every cell stretch
// and every key read flushes), so one stretch is one write to the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {
class TerminalDevice;
}

// Puts another terminal in place of the process's own (tests); NULL gives
// the process's terminal back.
void Con_SetDevice(plat::TerminalDevice* device);

// Takes the terminal over with a working area of columns x rows (0: the
// terminal's own size). 1 on success; 0 when there is no terminal or it is
// smaller than the area asked for.
int Con_Initialise(int columns, int rows);
void Con_Restore();
// The terminal's size as it is now; false when unknown.
bool Con_TerminalSize(int* columns, int* rows);
void Con_SetCursor(int column, int row);
void Con_ClearScreen();
void Con_SetAttribute(uint16_t attribute);
// 0 visible (block), 1 hidden, 2 visible (underline), 3 as 0.
void Con_CursorShape(int shape);
void Con_PutString(const char* text);
void Con_PutText(const uint8_t* text, size_t length);
void Con_Flush();
// Waits for the next key and gives its code. While it waits a change of the
// terminal's size is handled: the repaint routine redraws the screen, and
// while the terminal is smaller than the working area a one-line notice says
// so and keys stay unread.
int32_t Con_ReadKey();
void Con_SetRepaint(void (*repaint)());
