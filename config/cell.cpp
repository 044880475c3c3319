/*
 * Keeps a row-major shadow copy of the working area, two bytes per cell (character, attribute),
 * and mirrors every change to the console layer at once. Initialise sizes and blanks the shadow
 * and registers Cell_Repaint, so that a resize can redraw the screen from the shadow. Every writer
 * first clips its stretch, then updates the shadow, then sends that stretch through SendStretch,
 * which places the console cursor and flushes. Cell_Terminate frees the shadow and gives the
 * terminal back.
 */
#include "cell.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "memory.h"

namespace {

// Null until Initialise succeeds and again after Cell_Terminate; Clip and Cell_Repaint do nothing
// while it is null.
uint8_t* g_shadow = nullptr;
int g_columns = 0;
int g_rows = 0;

// Clips a stretch to the screen; the number of cells that remain.
int Clip(int row, int column, int count) {
  if (!g_shadow || row < 0 || column < 0 || row >= g_rows || column >= g_columns || count <= 0) return 0;
  // A stretch may run past its row into the rows below, but never past the last cell: on 80 x 25,
  // row 24 column 70 leaves 10 cells, so a count of 20 becomes 10.
  const int left = (g_rows - row) * g_columns - column;
  return count < left ? count : left;
}

uint8_t* At(int row, int column) { return g_shadow + 2 * (row * g_columns + column); }

// Sends a stretch of the shadow copy: one attribute change per run of equal
// attributes, or the first cell's attribute for all when `single`.
void SendStretch(int row, int column, int count, bool single, bool flush = true) {
  const uint8_t* cells = At(row, column);
  Con_SetCursor(column, row);
  // At most 132 cells, the widest accepted row, go to the console per call; a longer stretch is
  // sent in pieces, and the console wraps them to the next row.
  uint8_t run[2 * 132];
  int i = 0;
  while (i < count) {
    const uint8_t attribute = cells[2 * i + 1];
    const int most = count - i < 132 ? count - i : 132;
    int n = 1;
    if (single) {
      n = most;
    } else {
      while (n < most && cells[2 * (i + n) + 1] == attribute) ++n;
    }
    for (int k = 0; k < n; ++k) run[k] = cells[2 * (i + k)];
    // With single, every cell of the stretch takes the first cell's attribute. That holds for the
    // fill, attribute and text writers, which set one attribute for all cells.
    Con_SetAttribute(single ? cells[1] : attribute);
    Con_PutText(run, static_cast<size_t>(n));
    i += n;
  }
  if (flush) Con_Flush();
}

int Initialise() {
  if (!Con_Initialise(0, 0)) return kCellNoTerminal;
  int columns = 0, rows = 0;
  Con_TerminalSize(&columns, &rows);
  // A terminal outside the accepted range is released; if it is only too large, it is taken again
  // with an 80 x 25 working area.
  if (columns < kCellMinColumns || columns > kCellMaxColumns || rows < kCellMinRows || rows > kCellMaxRows) {
    Con_Restore();
    if (columns < kCellMinColumns || rows < kCellMinRows) {
      std::fprintf(stderr, "The terminal is too small: it needs at least %d x %d (columns x rows) and is %d x %d.\n",
                   kCellMinColumns, kCellMinRows, columns, rows);
      return kCellTooSmall;
    }
    if (!Con_Initialise(kCellMinColumns, kCellMinRows)) return 1;
    columns = kCellMinColumns;
    rows = kCellMinRows;
  }
  g_shadow = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(columns) * rows * 2, __FILE__, __LINE__));
  if (!g_shadow) {
    Con_Restore();
    return 3;
  }
  g_columns = columns;
  g_rows = rows;
  for (int i = 0; i < columns * rows; ++i) {
    g_shadow[2 * i] = ' ';
    // Attribute 7 is the one Con_Initialise sets, so the blank shadow matches the cleared screen.
    g_shadow[2 * i + 1] = 7;
  }
  Con_SetRepaint(Cell_Repaint);
  return 0;
}

int g_initialised = 0;  // the result of the last Cell_Initialise

}  // namespace

int Cell_Initialise() { return g_initialised = Initialise(); }

int Cell_InitialiseResult() { return g_initialised; }

void Cell_Terminate() {
  MemFree(g_shadow);
  g_shadow = nullptr;
  g_columns = g_rows = 0;
  Con_SetRepaint(nullptr);
  Con_Restore();
}

void Cell_Geometry(int* columns, int* rows) {
  *columns = g_columns;
  *rows = g_rows;
}

void Cell_SetCursor(int row, int column) { Con_SetCursor(column, row); }

void Cell_Read(uint8_t* buffer, int byteCount, int row, int column) {
  // Only the clipped cells are copied; the rest of the buffer is left as it was.
  const int n = Clip(row, column, byteCount / 2);
  std::memcpy(buffer, At(row, column), static_cast<size_t>(n) * 2);
}

void Cell_Write(const uint8_t* cells, int byteCount, int row, int column) {
  const int n = Clip(row, column, byteCount / 2);
  if (n == 0) return;
  std::memcpy(At(row, column), cells, static_cast<size_t>(n) * 2);
  SendStretch(row, column, n, false);
}

void Cell_Fill(const uint8_t cell[2], int count, int row, int column) {
  const int n = Clip(row, column, count);
  if (n == 0) return;
  uint8_t* p = At(row, column);
  for (int i = 0; i < n; ++i) {
    p[2 * i] = cell[0];
    p[2 * i + 1] = cell[1];
  }
  SendStretch(row, column, n, true);
}

void Cell_SetAttribute(uint8_t attribute, int count, int row, int column) {
  const int n = Clip(row, column, count);
  if (n == 0) return;
  uint8_t* p = At(row, column);
  for (int i = 0; i < n; ++i) p[2 * i + 1] = attribute;
  SendStretch(row, column, n, true);
}

void Cell_WriteText(const char* text, int length, int row, int column, uint8_t attribute) {
  const int n = Clip(row, column, length);
  if (n == 0) return;
  uint8_t* p = At(row, column);
  for (int i = 0; i < n; ++i) {
    p[2 * i] = static_cast<uint8_t>(text[i]);
    p[2 * i + 1] = attribute;
  }
  SendStretch(row, column, n, true);
}

void Cell_Cursor(int mode) {
  // Cell modes map to console shapes: 0 to 1 (hidden), 2 to 2 (underline), anything else to 0
  // (block).
  Con_CursorShape(mode == 0 ? 1 : mode == 2 ? 2 : 0);
  Con_Flush();
}

int32_t Cell_ReadKey() { return Con_ReadKey(); }

void Cell_Repaint() {
  if (!g_shadow) return;
  // Rows are sent without flushing, and the whole screen goes out in one flush at the end.
  for (int r = 0; r < g_rows; ++r) SendStretch(r, 0, g_columns, false, false);
  Con_Flush();
}
