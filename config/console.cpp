/*
 * Presents the terminal as a text screen, drawn with escape sequences. All output is appended to
 * one buffer in g_con and reaches the device only through Con_Flush. The cached terminal cursor
 * position and the last attribute sent let Con_PutText skip cursor moves and attribute changes
 * that are already in effect. Con_Initialise must succeed before output means anything.
 * Con_ReadKey flushes before it waits and handles resize notices, calling the registered repaint
 * routine once the terminal is large enough again.
 */
#include "console.h"

#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/terminal.h"

namespace {

namespace pc = plat::console;

// The logical cursor and attribute say where and how the next text goes. The phys and sent fields
// mirror the terminal, with -1 meaning unknown, so the next output sends a move or an attribute
// whatever it is.
struct ConsoleState {
  plat::TerminalDevice* device = nullptr;
  bool initialised = false;
  int columns = 0;
  int rows = 0;
  int cursorColumn = 0;
  int cursorRow = 0;
  uint8_t attribute = 7;
  bool cursorVisible = true;
  // What the terminal shows now, so that unchanged state is not sent again.
  int physColumn = -1;
  int physRow = -1;
  int sentAttribute = -1;
  std::string out;
  void (*repaint)() = nullptr;
  pc::KeyDecoder keys;
};

ConsoleState g_con;

plat::TerminalDevice& Device() {
  // Used whenever no device has been set with Con_SetDevice.
  static plat::TtyDevice tty;
  return g_con.device ? *g_con.device : tty;
}

void SendCursorShape() {
  g_con.out += g_con.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
}

// Clears the whole terminal, also outside the working area.
void ClearTerminal() {
  g_con.out += "\x1b[0m\x1b[2J";
  // Resetting the cached state forces the next text to send a cursor move and its attribute again
  // after the clear.
  g_con.sentAttribute = -1;
  g_con.physColumn = g_con.physRow = -1;
}

bool TooSmall(int columns, int rows) { return columns < g_con.columns || rows < g_con.rows; }

// The terminal shrank below the working area: say so on its first line and
// wait until it is large enough again, then redraw everything.
void HandleResize() {
  int columns = 0, rows = 0;
  for (;;) {
    // A size that cannot be read counts as large enough and ends the wait.
    if (!Device().Size(&columns, &rows) || !TooSmall(columns, rows)) break;
    ClearTerminal();
    char notice[160];
    const int n = std::snprintf(notice, sizeof notice,
                                "Terminal too small: %d x %d needed, now %d x %d. Enlarge it to go on.",
                                g_con.columns, g_con.rows, columns, rows);
    // The notice is cut to the terminal's width so that it stays on the first line.
    const int shown = n < columns ? n : columns;
    g_con.out += "\x1b[H\x1b[?25l";
    g_con.out.append(notice, static_cast<size_t>(shown > 0 ? shown : 0));
    Con_Flush();
    Device().WaitForResize();
  }
  ClearTerminal();
  SendCursorShape();
  Con_Flush();
  // The terminal was cleared, so the caller's own copy of the screen must be drawn again in full.
  if (g_con.repaint) g_con.repaint();
}

}  // namespace

void Con_SetDevice(plat::TerminalDevice* device) { g_con.device = device; }

int Con_Initialise(int columns, int rows) {
  // Also 0 when already initialised; Con_Restore must come first before the terminal can be taken
  // again with another size.
  if (g_con.initialised) return 0;
  if (!Device().Open()) return 0;
  int termColumns = 0, termRows = 0;
  if (!Device().Size(&termColumns, &termRows)) {
    Device().Close();
    return 0;
  }
  const int wantColumns = columns > 0 ? columns : termColumns;
  const int wantRows = rows > 0 ? rows : termRows;
  if (termColumns < wantColumns || termRows < wantRows) {
    Device().Close();
    return 0;
  }
  g_con.initialised = true;
  g_con.columns = wantColumns;
  g_con.rows = wantRows;
  g_con.out.clear();
  g_con.physColumn = g_con.physRow = -1;
  g_con.sentAttribute = -1;
  g_con.keys = pc::KeyDecoder();
  // Block cursor, attribute 7 and a blank screen are the known starting state that the cell
  // layer's blank shadow assumes.
  Con_CursorShape(0);
  Con_SetAttribute(7);
  Con_ClearScreen();
  Con_Flush();
  return 1;
}

void Con_Restore() {
  if (!g_con.initialised) return;
  Con_Flush();
  Device().Close();
  g_con.initialised = false;
  g_con.out.clear();
}

bool Con_TerminalSize(int* columns, int* rows) { return Device().Size(columns, rows); }

void Con_SetCursor(int column, int row) {
  g_con.cursorColumn = column;
  g_con.cursorRow = row;
}

void Con_ClearScreen() {
  std::string blanks(static_cast<size_t>(g_con.columns), ' ');
  for (int r = 0; r < g_con.rows; ++r) {
    Con_SetCursor(0, r);
    Con_PutText(reinterpret_cast<const uint8_t*>(blanks.data()), blanks.size());
  }
  Con_SetCursor(0, 0);
}

void Con_SetAttribute(uint16_t attribute) { g_con.attribute = static_cast<uint8_t>(attribute & 0xFF); }

void Con_CursorShape(int shape) {
  switch (shape) {
    case 1:
      g_con.cursorVisible = false;
      g_con.out += "\x1b[?25l";
      break;
    case 2:
      g_con.cursorVisible = true;
      g_con.out += "\x1b[?25h\x1b[4 q";
      break;
    default:
      g_con.cursorVisible = true;
      g_con.out += "\x1b[?25h\x1b[2 q";
      break;
  }
}

void Con_PutString(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  Con_PutText(reinterpret_cast<const uint8_t*>(text), n);
}

void Con_PutText(const uint8_t* text, size_t length) {
  // Text past the last row is dropped. A cursor past the last column first moves to column 0 of
  // the next row.
  while (length > 0 && g_con.cursorRow < g_con.rows) {
    if (g_con.cursorColumn >= g_con.columns) {
      g_con.cursorColumn = 0;
      ++g_con.cursorRow;
      continue;
    }
    if (g_con.physColumn != g_con.cursorColumn || g_con.physRow != g_con.cursorRow) {
      pc::AppendCursorMove(g_con.out, g_con.cursorColumn, g_con.cursorRow);
    }
    // The top bit of the attribute is dropped before it is compared or sent.
    const uint8_t attribute = g_con.attribute & 0x7F;
    if (g_con.sentAttribute != attribute) {
      pc::AppendSgr(g_con.out, attribute);
      g_con.sentAttribute = attribute;
    }
    size_t room = static_cast<size_t>(g_con.columns - g_con.cursorColumn);
    size_t take = length < room ? length : room;
    // Printable ASCII is the same in code page 437 and UTF-8: it goes out
    // a run at a time.
    for (size_t i = 0; i < take;) {
      size_t n = 0;
      while (i + n < take && text[i + n] >= 0x20 && text[i + n] < 0x7F) ++n;
      if (n > 0) {
        g_con.out.append(reinterpret_cast<const char*>(text + i), n);
        i += n;
      } else {
        // Each other byte, a control code or one from the upper half, is converted on its own from
        // code page 437.
        g_con.out += pc::Cp437ToUtf8(text[i++]);
      }
    }
    text += take;
    length -= take;
    g_con.cursorColumn += static_cast<int>(take);
    g_con.physRow = g_con.cursorRow;
    // Without line wrap the terminal's cursor stays on the last column.
    g_con.physColumn = g_con.cursorColumn < g_con.columns ? g_con.cursorColumn : -1;
  }
}

void Con_Flush() {
  if (g_con.out.empty()) return;
  Device().Write(g_con.out.data(), g_con.out.size());
  g_con.out.clear();
}

int32_t Con_ReadKey() {
  for (;;) {
    // The terminal's cursor is moved to the logical position only when it is visible, and just
    // before the wait, so the user sees it where input goes.
    if (g_con.cursorVisible && (g_con.physColumn != g_con.cursorColumn || g_con.physRow != g_con.cursorRow)) {
      pc::AppendCursorMove(g_con.out, g_con.cursorColumn, g_con.cursorRow);
      g_con.physColumn = g_con.cursorColumn;
      g_con.physRow = g_con.cursorRow;
    }
    Con_Flush();
    const int32_t key = g_con.keys.Next([](int timeoutMs) { return Device().ReadByte(timeoutMs); });
    if (key == pc::kResized) {
      HandleResize();
      continue;
    }
    // The decoder's other negative codes are not keys and are skipped.
    if (key < 0) continue;
    return key;
  }
}

void Con_SetRepaint(void (*repaint)()) { g_con.repaint = repaint; }
