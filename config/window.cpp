/*
 * Keeps the text screen: a desktop fill, a three-row banner and a stack of up to kMaxWindows
 * framed windows. Opening a window copies the cells it covers into the next slice of one save
 * area, then blanks the window and draws its frame. Closing writes the copy back and gives the
 * slice up, so windows must close in the reverse order of opening. The top double-framed window
 * has the active frame colour and the others are recoloured inactive, apart from cells that
 * windows above them cover. WIN_Initialise must run first, because it allocates the save area and
 * the row buffer that drawing uses.
 */
#include "window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cell.h"
#include "memory.h"

namespace {

// Frame characters: top-left, top-right, bottom-left, bottom-right,
// vertical, horizontal, left tee, right tee.
constexpr uint8_t kDoubleFrame[8] = {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCC, 0xB9};
constexpr uint8_t kSingleFrame[8] = {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC3, 0xB4};

constexpr uint8_t kActiveFrame = 14;   // yellow
constexpr uint8_t kInactiveFrame = 15; // white

// saveUsed is the first free byte of saveArea. work is one screen of character/attribute pairs
// used for each row drawn. The menu position starts at column 6, row 3.
struct WindowState {
  WINDOW stack[kMaxWindows];
  int count = 0;
  uint8_t* saveArea = nullptr;
  uint8_t* work = nullptr;
  int saveUsed = 0;
  int menuColumn = 6;
  int menuRow = 3;
};

WindowState g_win;

// Keeps the background nibble and replaces the foreground, e.g. 0x1F with 14 gives 0x1E.
uint8_t FrameAttribute(uint8_t attribute, uint8_t foreground) {
  return static_cast<uint8_t>((attribute & 0xF0) | foreground);
}

// Looks only at windows above `index`; rectangles include row and column but exclude row + height
// and column + width.
bool Covered(int index, int row, int column) {
  for (int i = index + 1; i < g_win.count; ++i) {
    const WINDOW& w = g_win.stack[i];
    if (row >= w.row && row < w.row + w.height && column >= w.column && column < w.column + w.width) return true;
  }
  return false;
}

// The border cells, plus row 2 of a double-framed window, where its title separator runs.
bool IsFrameCell(const WINDOW& w, int r, int c) {
  if (r == 0 || r == w.height - 1 || c == 0 || c == w.width - 1) return true;
  return w.style == 1 && r == 2;
}

// Changes the foreground of a window's frame, leaving the cells that windows
// above it cover alone.
void RecolourFrame(int index, uint8_t foreground) {
  // Consecutive uncovered frame cells of a row go to one Cell_SetAttribute call. For example, a
  // 40-wide top row with columns 10 to 19 covered gives two calls, of 10 and 20 cells. An index of
  // -1 from TopDoubleFrame changes nothing.
  if (index < 0 || index >= g_win.count) return;
  const WINDOW& w = g_win.stack[index];
  const uint8_t attribute = FrameAttribute(w.attribute, foreground);
  for (int r = 0; r < w.height; ++r) {
    int c = 0;
    while (c < w.width) {
      if (!IsFrameCell(w, r, c) || Covered(index, w.row + r, w.column + c)) {
        ++c;
        continue;
      }
      int n = 1;
      while (c + n < w.width && IsFrameCell(w, r, c + n) && !Covered(index, w.row + r, w.column + c + n)) ++n;
      Cell_SetAttribute(attribute, n, w.row + r, w.column + c);
      c += n;
    }
  }
}

// Index of the highest window with style 1, or -1 when none is open.
int TopDoubleFrame() {
  for (int i = g_win.count - 1; i >= 0; --i) {
    if (g_win.stack[i].style == 1) return i;
  }
  return -1;
}

// Builds the whole row as pairs in the work buffer and writes it in one call. The buffer holds a
// full screen, so any width fits.
void DrawHorizontal(const WINDOW& w, int r, uint8_t left, uint8_t fill, uint8_t right, uint8_t attribute) {
  uint8_t* cells = g_win.work;
  for (int c = 0; c < w.width; ++c) {
    cells[2 * c] = c == 0 ? left : c == w.width - 1 ? right : fill;
    cells[2 * c + 1] = attribute;
  }
  Cell_Write(cells, 2 * w.width, w.row + r, w.column);
}

// A new frame is always drawn in the active colour; the window below is recoloured separately. The
// separator is drawn only when a double frame has rows below it.
void DrawFrame(const WINDOW& w) {
  const uint8_t* f = w.style == 2 ? kSingleFrame : kDoubleFrame;
  const uint8_t attribute = FrameAttribute(w.attribute, kActiveFrame);
  DrawHorizontal(w, 0, f[0], f[5], f[1], attribute);
  const uint8_t side[2] = {f[4], attribute};
  for (int r = 1; r < w.height - 1; ++r) {
    Cell_Fill(side, 1, w.row + r, w.column);
    Cell_Fill(side, 1, w.row + r, w.column + w.width - 1);
  }
  if (w.style == 1 && w.height > 3) DrawHorizontal(w, 2, f[6], f[5], f[7], attribute);
  DrawHorizontal(w, w.height - 1, f[2], f[5], f[3], attribute);
}

// Title at column 2, and the version text ends three columns before the right edge. For example,
// with 80 columns, a 7-character title and a 15-character version text, from = 11, rightStart = 62
// and room = 49. A 33-character description then starts at column 19.
void DrawBanner(const char* title, const char* description) {
  const int columns = WIN_NumColumns();
  WINDOW banner{};
  banner.width = columns;
  banner.height = 3;
  banner.attribute = kBannerAttribute;
  banner.style = 2;
  const uint8_t* f = kSingleFrame;
  DrawHorizontal(banner, 0, f[0], f[5], f[1], kBannerAttribute);
  DrawHorizontal(banner, 1, f[4], ' ', f[4], kBannerAttribute);
  DrawHorizontal(banner, 2, f[2], f[5], f[3], kBannerAttribute);

  const std::string right = std::string(VersionWord) + " Windows NT";
  const int titleLength = static_cast<int>(std::strlen(title));
  const int rightStart = columns - 3 - static_cast<int>(right.size());
  Cell_WriteText(title, titleLength, 1, 2, kBannerAttribute);
  Cell_WriteText(right.c_str(), static_cast<int>(right.size()), 1, rightStart, kBannerAttribute);
  // The description is centred in the room between the other two, with at
  // least two blanks on either side.
  const int from = 2 + titleLength + 2;
  const int room = rightStart - 2 - from;
  int length = static_cast<int>(std::strlen(description));
  if (length > room) length = room > 0 ? room : 0;
  Cell_WriteText(description, length, 1, from + (room - length) / 2, kBannerAttribute);
}

// The desktop starts below the three banner rows.
void FillDesktop() {
  const uint8_t cell[2] = {kDesktopCharacter, kDesktopAttribute};
  for (int r = 3; r < WIN_NumLines(); ++r) Cell_Fill(cell, WIN_NumColumns(), r, 0);
}

}  // namespace

// The geometry is asked for on every call.
int WIN_NumLines() {
  int columns = 0, rows = 0;
  Cell_Geometry(&columns, &rows);
  return rows;
}

int WIN_NumColumns() {
  int columns = 0, rows = 0;
  Cell_Geometry(&columns, &rows);
  return columns;
}

WINDOW* WIN_CurrentWindowPtr() {
  if (g_win.count == 0) return nullptr;
  WINDOW* top = &g_win.stack[g_win.count - 1];
  // A menu's prompt window rides on top of it; the menu counts as the top.
  if (top->style == 2 && top->id == 0 && g_win.count >= 2) return &g_win.stack[g_win.count - 2];
  return top;
}

int WIN_WindowCount() { return g_win.count; }

int WIN_Start() { return WIN_Initialise("STORCFG", "SSA Configurator and Service Aids"); }

// Returns 0 only when the cell layer cannot start. Allocation failures end the program through
// WIN_Fatal. Stack and menu position are reset, so a second initialise starts empty.
int WIN_Initialise(const char* title, const char* description) {
  if (Cell_Initialise() != 0) return 0;
  Cell_Cursor(0);
  g_win.saveArea = static_cast<uint8_t*>(MemAlloc(kSaveAreaBytes, __FILE__, __LINE__));
  if (!g_win.saveArea) WIN_Fatal("FATAL_WINDOW_ERROR - malloc1 failed\n");
  g_win.work = static_cast<uint8_t*>(
      MemAlloc(static_cast<size_t>(WIN_NumColumns()) * WIN_NumLines() * 2, __FILE__, __LINE__));
  if (!g_win.work) WIN_Fatal("FATAL_WINDOW_ERROR - malloc2 failed\n");
  g_win.count = 0;
  g_win.saveUsed = 0;
  g_win.menuColumn = 6;
  g_win.menuRow = 3;
  FillDesktop();
  DrawBanner(title, description);
  return 1;
}

namespace {

// A bad position, a full stack or a full save area ends the program. Each window needs height ×
// width × 2 bytes, e.g. 17 × 44 takes 1496 of the 60000.
void OpenWindow(int32_t id, int height, int width, int column, int row, uint8_t attribute, bool singleFrame,
                bool recolourBelow) {
  if (column < 0 || row < 0 || height < 2 || width < 2 || column + width > WIN_NumColumns() ||
      row + height > WIN_NumLines()) {
    WIN_Fatal("ERROR_0123");
  }
  if (g_win.count >= kMaxWindows) WIN_Fatal("ERROR_0124");
  const int bytes = height * width * 2;
  if (g_win.saveUsed + bytes > kSaveAreaBytes) WIN_Fatal("FATAL_WINDOW_ERROR - no room for copy");
  // Prompt windows keep their colour; the menu under one is the window below.
  if (recolourBelow) RecolourFrame(TopDoubleFrame(), kInactiveFrame);

  // Zeroing clears current, firstVisible and the list sizes; the menu dialogue sets these after
  // opening.
  WINDOW& w = g_win.stack[g_win.count++];
  w = WINDOW{};
  w.save = g_win.saveArea + g_win.saveUsed;
  g_win.saveUsed += bytes;
  w.height = height;
  w.width = width;
  w.column = column;
  w.row = row;
  w.attribute = attribute;
  w.id = id;
  w.style = singleFrame ? 2 : 1;
  // Cells are saved before they are blanked; the other order would save the blanks.
  for (int r = 0; r < height; ++r) Cell_Read(w.save + r * width * 2, width * 2, row + r, column);
  const uint8_t blank[2] = {' ', attribute};
  for (int r = 0; r < height; ++r) Cell_Fill(blank, width, row + r, column);
  DrawFrame(w);
}

}  // namespace

// A nonzero singleFrame gives style 2, and the highest double-framed window below turns inactive.
void WIN_OpenWindow(int32_t id, int height, int width, int column, int row, uint8_t attribute, int singleFrame) {
  OpenWindow(id, height, width, column, row, attribute, singleFrame != 0, true);
}

// Id 0 with a single frame is what WIN_CurrentWindowPtr and WIN_CloseWindow use to tell a prompt
// window apart.
void WIN_OpenPromptWindow(int height, int width, int column, int row) {
  OpenWindow(0, height, width, column, row, kPromptAttribute, true, false);
}

// Resetting saveUsed to the window's own save start gives its slice back; this holds because the
// top window's slice is the last one handed out. The reported position is that of the window two
// entries below the closed one, e.g. closing index 3 reports stack[1], or 6,3 with fewer below.
void WIN_CloseWindow(int* column, int* row) {
  if (g_win.count == 0) WIN_Fatal("ERROR_0125");
  const int index = g_win.count - 1;
  WINDOW& w = g_win.stack[index];
  for (int r = 0; r < w.height; ++r) Cell_Write(w.save + r * w.width * 2, w.width * 2, w.row + r, w.column);
  g_win.saveUsed = static_cast<int>(w.save - g_win.saveArea);
  --g_win.count;
  RecolourFrame(TopDoubleFrame(), kActiveFrame);
  if (index >= 2) {
    *column = g_win.stack[index - 2].column;
    *row = g_win.stack[index - 2].row;
  } else {
    *column = 6;
    *row = 3;
  }
}

// Closes from the top down, so each saved copy goes back in the right order.
void WIN_CloseAll() {
  int column = 0, row = 0;
  while (g_win.count > 0) WIN_CloseWindow(&column, &row);
  g_win.menuColumn = 6;
  g_win.menuRow = 3;
}

// Releases both buffers but does not write saved cells back to the screen.
void WIN_Terminate() {
  MemFree(g_win.saveArea);
  MemFree(g_win.work);
  g_win.saveArea = nullptr;
  g_win.work = nullptr;
  g_win.count = 0;
  g_win.saveUsed = 0;
}

// Class 2 command 80 runs WIN_Menu and command 81 runs WIN_RemoveActiveWindow. Anything else gives
// -1. The handlers may set ApplicationResult themselves, e.g. -3 when no menu is open.
int32_t WIN_Service(DPB* request) {
  TCB& tcb = request->tcb;
  tcb.ApplicationResult = 0;
  if (tcb.cls == 2 && tcb.command == 80) {
    WIN_Menu(request);
  } else if (tcb.cls == 2 && tcb.command == 81) {
    WIN_RemoveActiveWindow(request);
  } else {
    tcb.ApplicationResult = -1;
  }
  return tcb.ApplicationResult;
}

// Returns false when the current window has id 0. Otherwise it closes every window above the menu,
// its prompt window included, and then the menu.
bool WIN_CloseMenu(int* column, int* row) {
  WINDOW* menu = WIN_CurrentWindowPtr();
  if (!menu || menu->id == 0) return false;
  while (g_win.count > 0 && &g_win.stack[g_win.count - 1] != menu) WIN_CloseWindow(column, row);
  WIN_CloseWindow(column, row);
  return true;
}

// The next menu opens relative to whatever window is now current; OpenWindows adds 6 and 3 to this
// position.
void WIN_RemoveActiveWindow(DPB* request) {
  int column = 6, row = 3;
  if (!WIN_CloseMenu(&column, &row)) {
    request->tcb.ApplicationResult = -3;
    return;
  }
  WINDOW* top = WIN_CurrentWindowPtr();
  if (top) {
    g_win.menuColumn = top->column;
    g_win.menuRow = top->row;
  } else {
    g_win.menuColumn = 6;
    g_win.menuRow = 3;
  }
}

// A double-framed 7 × 35 box at column 25, row 10, whose id 0 keeps WIN_CloseMenu from treating it
// as a menu. Trailing line ends are dropped, at most 31 characters show, and only key 13 or 10
// closes it.
void WIN_ErrorBox(const char* message) {
  WIN_OpenWindow(0, 7, 35, 25, 10, kErrorBoxAttribute, 0);
  Cell_WriteText("ERROR MESSAGE", 13, 11, 28, kErrorBoxAttribute);
  int length = static_cast<int>(std::strlen(message));
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) --length;
  Cell_WriteText(message, length > 31 ? 31 : length, 13, 27, kErrorBoxAttribute);
  Cell_WriteText("(Press RETURN)", 14, 15, 31, kErrorBoxAttribute);
  for (;;) {
    const int32_t key = Cell_ReadKey();
    if (key == 13 || key == 10) break;
  }
  int column = 0, row = 0;
  WIN_CloseWindow(&column, &row);
}

// Ends the cell layer before printing, so the message reaches the restored console; exits with
// status 1.
void WIN_Fatal(const char* text) {
  Cell_Terminate();
  std::fprintf(stderr, "WIN_ERROR - %s\n", text);
  std::exit(1);
}

void WIN_MenuPosition(int* column, int* row) {
  *column = g_win.menuColumn;
  *row = g_win.menuRow;
}

void WIN_SetMenuPosition(int column, int row) {
  g_win.menuColumn = column;
  g_win.menuRow = row;
}

// Used after the dialogue, whose prompt window leaves the menu's frame colour as it was.
void WIN_MarkActive() { RecolourFrame(TopDoubleFrame(), kActiveFrame); }
