// Command 80 of the window service: shows a menu with its prompts, runs the
// keyboard dialogue and writes the user's choice back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cell.h"
#include "platform/console.h"
#include "ssalibrary/inject.h"
#include "window.h"

namespace {

namespace pc = plat::console;

// Reports the failed condition text and line under "cfgwin". The do/while makes it one statement
// after an if.
#define WIN_ASSERT(condition) \
  do {                        \
    if (!(condition)) AssertFailed("cfgwin", __LINE__, #condition); \
  } while (0)

struct KeyRow {
  uint32_t mask;
  const char* text;
};

// The keys a control item may name, in the order in which a shared key
// looks for its mask.
constexpr KeyRow kKeyTable[] = {
    {0x1, "<ESCAPE> "},     {0x2, "<ENTER> "},    {0x4, "<ENTER> "},    {0x8, "<N> "},
    {0x10, "<Y> "},         {0x20, "<INSERT> "},  {0x40, "<DELETE> "},  {0x100, "<F1> "},
    {0x200, "<F9> "},       {0x400, "<F10> "},    {0x800, "<F7> "},     {0x1000, "<F8> "},
    {0x2000, "<F6> "},      {0x4000, "<F2> "},    {0x8000, "<F3> "},    {0x10000, "<F4> "},
    {0x20000, "<F5> "},     {0x40000, "<F6> "},   {0x80000, "<F7> "},   {0x100000, "<F8> "},
    {0x200000, "<F2> "},    {0x400000, "<F11> "}, {0x800000, "<F6> "},  {0x1000000, "<F7> "},
};

const char* PromptKeyText(uint32_t mask) {
  for (const KeyRow& row : kKeyTable) {
    if (row.mask == mask) return row.text;
  }
  return "< ?? > ";
}

// The masks a function key raises, first present wins.
std::vector<uint32_t> MasksOfFunctionKey(int32_t key) {
  switch (key) {
    case pc::kKeyF1:
      return {0x100};
    case pc::kKeyF1 + 0x100:
      return {0x4000, 0x200000};
    case pc::kKeyF1 + 0x200:
      return {0x8000};
    case pc::kKeyF1 + 0x300:
      return {0x10000};
    case pc::kKeyF1 + 0x400:
      return {0x20000};
    case pc::kKeyF1 + 0x500:
      return {0x2000, 0x40000, 0x800000};
    case pc::kKeyF1 + 0x600:
      return {0x800, 0x80000, 0x1000000};
    case pc::kKeyF1 + 0x700:
      return {0x1000, 0x100000};
    case pc::kKeyF1 + 0x800:
      return {0x200};
    case pc::kKeyF1 + 0x900:
      return {0x400};
    case pc::kKeyF11:
    case pc::kKeyF1 + pc::kModCtrl:
      return {0x400000};
    default:
      return {};
  }
}

// Swaps the foreground and background nibbles and drops the top bit, e.g. 0x1F gives 0x71.
uint8_t Reverse(uint8_t attribute) {
  return static_cast<uint8_t>(((attribute & 0x0F) << 4 | (attribute & 0x70) >> 4) & 0x7F);
}

// Keeps the background and sets foreground 14, the same value window.cpp uses for an active frame.
uint8_t Highlight(uint8_t attribute) { return static_cast<uint8_t>((attribute & 0xF0) | 14); }

// Length up to the first NUL, but never more than `limit`, so arrays that lack a terminator stay
// bounded.
int TextLength(const char* text, int limit) {
  int n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

// `position` indexes the cursor within `text`, which holds fieldLength characters and a NUL, 48 at
// most.
struct Edit {
  int position = 0;
  char text[48] = {};
};

// Runs one menu: items_ and ctrls_ are WIN_Menu's copies, and edits_ parallels items_ by index.
// present_ collects the control masks found in kKeyTable. h_ is the number of visible item rows,
// width_ the widest line, and window_ the menu window.
class MenuDialogue {
 public:
  MenuDialogue(const MENU& menu, std::vector<CTRLITEM>& ctrls, std::vector<MENUITEM>& items)
      : menu_(menu), ctrls_(ctrls), items_(items), edits_(items.size()) {}

  void Run(CHOICE* choice);

 private:
  bool IsField(int i) const { return (items_[i].flags & kItemField) != 0; }
  int Count() const { return static_cast<int>(items_.size()); }
  void Layout();
  void OpenWindows();
  void DrawTitles();
  void DrawItem(int index, bool marked, bool chosen);
  void DrawItems();
  void ScrollTo(int index);
  bool Present(uint32_t mask) const { return (present_ & mask) != 0; }
  int32_t ActionOf(uint32_t mask) const;
  bool FunctionKey(int32_t key, int32_t* action) const;
  void TypeCharacter(int32_t key);
  // Takes the character at `at` out of a field: the rest moves left and a
  // blank comes in at the end.
  void RemoveCharacter(int item, int at);

  const MENU& menu_;
  std::vector<CTRLITEM>& ctrls_;
  std::vector<MENUITEM>& items_;
  std::vector<Edit> edits_;
  uint32_t present_ = 0;
  int h_ = 0;
  int width_ = 0;
  WINDOW* window_ = nullptr;
  bool editing_ = false;
  bool insertMode_ = false;
};

// Action of the first control whose mask equals `mask`; -1 when none does.
int32_t MenuDialogue::ActionOf(uint32_t mask) const {
  for (const CTRLITEM& c : ctrls_) {
    if (c.keyMask == mask) return c.action;
  }
  return -1;
}

// The first listed mask that is present decides. For example, the key giving 0x2000, 0x40000 and
// 0x800000 with only the last two present takes the action of 0x40000.
bool MenuDialogue::FunctionKey(int32_t key, int32_t* action) const {
  for (uint32_t mask : MasksOfFunctionKey(key)) {
    if (Present(mask)) {
      *action = ActionOf(mask);
      return true;
    }
  }
  return false;
}

// h_ is the item count capped at lines - 15; kMenuFullHeight forces the cap even with fewer items.
// On 25 lines that is 10 rows. width_ is the longest title, label or item text, counting a field's
// length or a value's text.
void MenuDialogue::Layout() {
  const int lines = WIN_NumLines();
  h_ = Count();
  if (h_ > lines - 15) h_ = lines - 15;
  if (menu_.flags & kMenuFullHeight) h_ = lines - 15;
  WIN_ASSERT(h_ <= WIN_NumLines() - 15);
  int w = std::max(TextLength(menu_.title, 63), TextLength(menu_.subtitle, 63));
  for (const CTRLITEM& c : ctrls_) w = std::max(w, TextLength(c.label, 63));
  for (const MENUITEM& m : items_) {
    int n = TextLength(m.text, 63);
    if (m.flags & kItemField) {
      n += static_cast<int>(m.fieldLength);
    } else if (m.flags & kItemValue) {
      n += TextLength(m.value, 47);
    }
    w = std::max(w, n);
  }
  width_ = w;
}

// A current window with this menu's id and list size is reused, and it keeps its current and
// firstVisible. Otherwise the menu opens 6 columns and 3 rows from the stored position, and goes
// back to column 6 or row 3 when it would run too far. With 25 lines and h_ = 10, any row above 3
// goes back to 3.
void MenuDialogue::OpenWindows() {
  WINDOW* top = WIN_CurrentWindowPtr();
  if (top && top->id == menu_.id && top->listWidth == width_ && top->listHeight == h_) {
    window_ = top;
    return;
  }
  int column = 0, row = 0;
  WIN_MenuPosition(&column, &row);
  if (top && top->id == menu_.id) {
    // Same screen, other size: it goes and comes back at the same place.
    WIN_CloseMenu(&column, &row);
  }
  const int lines = WIN_NumLines();
  const int columns = WIN_NumColumns();
  column += 6;
  row += 3;
  if (column + width_ + 4 >= columns) column = 6;
  if (row + h_ + 7 > lines - 5) row = 3;
  if (!(row + h_ + 7 < lines)) AssertFailed("cfgwin", __LINE__, "*prow + height + 7 < WIN_NumLines()");
  if (!(column + width_ + 4 < columns)) AssertFailed("cfgwin", __LINE__, "*pcol + width < WIN_NumColumns()");
  // Normal menus use 0x1F; error menus 0x4F and help menus 0x20, the same values as
  // kErrorBoxAttribute and kPromptAttribute.
  uint8_t attribute = 0x1F;
  if (menu_.flags & kMenuErrorColours) {
    attribute = 0x4F;
  } else if (menu_.flags & kMenuHelpColours) {
    attribute = 0x20;
  }
  WIN_OpenWindow(menu_.id, h_ + 7, width_ + 4, column, row, attribute, 0);
  WIN_SetMenuPosition(column, row);
  window_ = WIN_CurrentWindowPtr();
  window_->listWidth = width_;
  window_->listHeight = h_;
  window_->current = 0;
  window_->firstVisible = 0;

  // The prompt window on the bottom five rows.
  const int promptColumn = (columns - 70) / 2;
  const int promptRow = lines - 5;
  WIN_OpenPromptWindow(5, 70, promptColumn, promptRow);
  int x = 0, y = 0;
  for (const CTRLITEM& c : ctrls_) {
    std::string text = std::string(PromptKeyText(c.keyMask)) + std::string(c.label, TextLength(c.label, 63));
    const int length = static_cast<int>(text.size());
    if (x > 0 && x + 3 + length > 67) {
      x = 0;
      ++y;
    }
    if (x > 0) x += 3;
    if (y < 3) Cell_WriteText(text.c_str(), std::min(length, 68 - x), promptRow + 1 + y, promptColumn + 1 + x,
                              kPromptAttribute);
    x += length;
  }
  // The prompt window is now on top; WIN_CurrentWindowPtr skips it and returns the menu again.
  window_ = WIN_CurrentWindowPtr();
}

// The title is centred on row 1, above the separator on row 2; the subtitle starts at the left of
// row 3.
void MenuDialogue::DrawTitles() {
  const WINDOW& w = *window_;
  const uint8_t blank[2] = {' ', w.attribute};
  Cell_Fill(blank, w.width - 2, w.row + 1, w.column + 1);
  Cell_Fill(blank, w.width - 2, w.row + 3, w.column + 1);
  const int titleLength = TextLength(menu_.title, 63);
  Cell_WriteText(menu_.title, titleLength, w.row + 1, w.column + (w.width - titleLength) / 2, w.attribute);
  Cell_WriteText(menu_.subtitle, TextLength(menu_.subtitle, 63), w.row + 3, w.column + 1, w.attribute);
}

// Item rows start at row 5, below the row with the up mark, and an item scrolled out of view is
// skipped. Dimmed clears bit 0x08 (0x1F gives 0x17), chosen uses Highlight, and a marked non-field
// gets the reversed bar.
void MenuDialogue::DrawItem(int index, bool marked, bool chosen) {
  const WINDOW& w = *window_;
  const int line = index - w.firstVisible;
  if (line < 0 || line >= h_) return;
  const int row = w.row + 5 + line;
  const int inner = w.width - 2;  // from column + 1 to the frame
  const MENUITEM& item = items_[index];
  uint8_t attribute = w.attribute;
  if (item.flags & kItemDimmed) attribute &= static_cast<uint8_t>(~0x08);
  if (chosen) attribute = Highlight(w.attribute);
  const bool bar = marked && !(item.flags & kItemNoBar) && !IsField(index);
  if (bar) attribute = Reverse(w.attribute);

  std::vector<uint8_t> cells(static_cast<size_t>(inner) * 2);
  for (int c = 0; c < inner; ++c) {
    cells[2 * c] = ' ';
    cells[2 * c + 1] = attribute;
  }
  const int textLength = TextLength(item.text, 63);
  const uint8_t textAttribute = IsField(index) && !chosen ? Highlight(w.attribute) : attribute;
  for (int c = 0; c < textLength && 1 + c < inner; ++c) {
    cells[2 * (1 + c)] = static_cast<uint8_t>(item.text[c]);
    cells[2 * (1 + c) + 1] = textAttribute;
  }
  // Field text is drawn reversed after the item text; a value keeps the row's attribute.
  if (IsField(index)) {
    const Edit& e = edits_[index];
    for (int c = 0; c < static_cast<int>(item.fieldLength) && 1 + textLength + c < inner; ++c) {
      cells[2 * (1 + textLength + c)] = static_cast<uint8_t>(e.text[c]);
      cells[2 * (1 + textLength + c) + 1] = Reverse(w.attribute);
    }
  } else if (item.flags & kItemValue) {
    const int valueLength = TextLength(item.value, 47);
    for (int c = 0; c < valueLength && 1 + textLength + c < inner; ++c) {
      cells[2 * (1 + textLength + c)] = static_cast<uint8_t>(item.value[c]);
    }
  }
  Cell_Write(cells.data(), inner * 2, row, w.column + 1);
}

// Rows past the last item are blanked. Marks above and below the list show whether items lie out
// of view in that direction.
void MenuDialogue::DrawItems() {
  const WINDOW& w = *window_;
  const uint8_t blank[2] = {' ', w.attribute};
  for (int line = 0; line < h_; ++line) {
    const int index = w.firstVisible + line;
    if (index < Count()) {
      DrawItem(index, false, false);
    } else {
      Cell_Fill(blank, w.width - 2, w.row + 5 + line, w.column + 1);
    }
  }
  const uint8_t up[2] = {static_cast<uint8_t>(w.firstVisible > 0 ? 0x1E : ' '), w.attribute};
  const uint8_t down[2] = {static_cast<uint8_t>(w.firstVisible + h_ < Count() ? 0x1F : ' '), w.attribute};
  Cell_Fill(up, 1, w.row + 4, w.column + 2);
  Cell_Fill(down, 1, w.row + 5 + h_, w.column + 2);
}

// Scrolls just enough to show `index`, e.g. h_ = 10, first 0 and index 12 give first 3. Rows are
// redrawn only when the first visible item changes.
void MenuDialogue::ScrollTo(int index) {
  WINDOW& w = *window_;
  int first = w.firstVisible;
  if (index < first) first = index;
  if (index >= first + h_) first = index - h_ + 1;
  if (first < 0) first = 0;
  w.current = index;
  if (first != w.firstVisible) {
    w.firstVisible = first;
    DrawItems();
  }
}

// Digit fields accept only 0 to 9, others printable ASCII. At the end of the field typing stops.
// Insert mode shifts the rest right and drops the last character; otherwise the character
// overwrites.
void MenuDialogue::TypeCharacter(int32_t key) {
  WINDOW& w = *window_;
  const int i = w.current;
  if (!IsField(i) || (items_[i].flags & kItemInactive)) return;
  const bool ok = items_[i].fieldType == kFieldDigits ? (key >= '0' && key <= '9') : (key >= 0x20 && key < 0x7F);
  if (!ok) return;
  Edit& e = edits_[i];
  const int length = static_cast<int>(items_[i].fieldLength);
  if (e.position >= length) return;
  if (insertMode_) {
    for (int c = length - 1; c > e.position; --c) e.text[c] = e.text[c - 1];
  }
  e.text[e.position++] = static_cast<char>(key);
  editing_ = true;
}

void MenuDialogue::RemoveCharacter(int item, int at) {
  Edit& e = edits_[item];
  const int length = static_cast<int>(items_[item].fieldLength);
  if (at < 0 || at >= length) return;
  for (int c = at; c < length - 1; ++c) e.text[c] = e.text[c + 1];
  e.text[length - 1] = ' ';
}

// Only masks that match a table row exactly count as present; a combined mask is ignored.
void MenuDialogue::Run(CHOICE* choice) {
  for (const CTRLITEM& c : ctrls_) {
    for (const KeyRow& row : kKeyTable) {
      if (row.mask == c.keyMask) present_ |= c.keyMask;
    }
  }
  Layout();
  OpenWindows();
  DrawTitles();

  WINDOW& w = *window_;
  choice->CHOICE_ControlAction = -1;
  // A reused window may keep a current index from a longer list, so it is clamped to this one.
  if (w.current >= Count()) w.current = Count() - 1;
  if (w.current < 0) w.current = 0;
  if (w.firstVisible > w.current) w.firstVisible = w.current;
  // Lengths are capped at 47 so text and NUL fit the 48 bytes, and the cap is stored back for the
  // loops below. A value "4096" in a field of 10 becomes "4096" and six blanks.
  for (int i = 0; i < Count(); ++i) {
    if (!IsField(i)) continue;
    Edit& e = edits_[i];
    const int length = std::min(static_cast<int>(items_[i].fieldLength), 47);
    items_[i].fieldLength = static_cast<uint32_t>(length);
    int n = TextLength(items_[i].value, length);
    std::memcpy(e.text, items_[i].value, static_cast<size_t>(n));
    for (int c = n; c < length; ++c) e.text[c] = ' ';
    e.text[length] = '\0';
    e.position = 0;
  }
  DrawItems();

  int32_t action = -1;
  // The selection bar shows only when Enter, Insert or Delete can act on the current item.
  const bool marks = Present(0x2) || Present(0x20) || Present(0x40);
  // With no controls the loop never runs: the items are only drawn, and the action stays -1.
  while (!ctrls_.empty() && action == -1) {
    const int cur = w.current;
    if (Count() > 0) {
      DrawItem(cur, marks, false);
      if (IsField(cur) && !(items_[cur].flags & kItemInactive)) {
        const int textLength = TextLength(items_[cur].text, 63);
        // Cursor column: column + 1 starts the inner area, item text starts one further, and the
        // edit position is added to that.
        Cell_SetCursor(w.row + 5 + (cur - w.firstVisible), w.column + 2 + textLength + edits_[cur].position);
        Cell_Cursor(2);
      } else {
        Cell_Cursor(0);
      }
    }
    const int32_t key = Cell_ReadKey();
    const int last = Count() - 1;
    bool moved = false;
    int next = cur;
    switch (key) {
      case 13: {
        // One Enter accepts a field: on the last field it chooses, typed
        // into or not; on any other the selection moves on to the next.
        const bool lastField = Count() > 0 && IsField(cur) && cur == last;
        if ((!editing_ || lastField) && Count() > 0) {
          if (Present(0x2) && !(items_[cur].flags & kItemInactive) && (!IsField(cur) || cur == last)) {
            action = ActionOf(0x2);
          }
        } else if (!editing_ && Present(0x2) && Count() == 0) {
          action = ActionOf(0x2);
        }
        // Set after the 0x2 test, so with both Enter masks present 0x4 decides.
        if ((!editing_ || lastField) && Present(0x4)) action = ActionOf(0x4);
        // Enter that chooses nothing moves down one item and stays on the last.
        if (action == -1) {
          if (cur < last) next = cur + 1;
          moved = true;
        }
        break;
      }
      case 27:
        if (Present(0x1)) action = ActionOf(0x1);
        break;
      case 'Y':
      case 'N': {
        // Y and N act only when their masks are present; otherwise they are typed into a field.
        const uint32_t mask = key == 'Y' ? 0x10 : 0x8;
        if (Present(mask)) {
          action = ActionOf(mask);
        } else {
          TypeCharacter(key);
        }
        break;
      }
      case pc::kKeyUp:
        if (cur > 0) next = cur - 1;
        moved = true;
        break;
      case pc::kKeyDown:
        if (cur < last) next = cur + 1;
        moved = true;
        break;
      case pc::kKeyPageUp:
      case pc::kKeyPageDown:
        // Moves the list by h_ rows and selects its first visible item; does nothing when all
        // items fit. With h_ = 10 and 25 items, first goes 0, 10, 20 and then stays at 20.
        if (Count() > h_) {
          int first = w.firstVisible;
          if (key == pc::kKeyPageUp) {
            first = first - h_ < 0 ? 0 : first - h_;
          } else if (first + h_ < Count()) {
            first += h_;
          }
          DrawItem(cur, false, false);
          if (first != w.firstVisible) {
            w.firstVisible = first;
            DrawItems();
          }
          w.current = first;
          edits_[cur].position = 0;
          editing_ = false;
        }
        break;
      case pc::kKeyHome:
        next = 0;
        moved = true;
        break;
      case pc::kKeyEnd:
        next = last < 0 ? 0 : last;
        moved = true;
        break;
      case pc::kKeyLeft:
        if (Count() > 0 && edits_[cur].position > 0) --edits_[cur].position;
        break;
      case pc::kKeyRight:
        if (Count() > 0 && IsField(cur) && edits_[cur].position < static_cast<int>(items_[cur].fieldLength)) {
          ++edits_[cur].position;
        }
        break;
      case pc::kKeyInsert:
        if (Present(0x20)) {
          action = ActionOf(0x20);
        } else {
          // Without an Insert control, Insert toggles insert mode for every field.
          insertMode_ = !insertMode_;
        }
        break;
      case pc::kKeyDelete:
        if (Present(0x40)) {
          action = ActionOf(0x40);
        } else if (Count() > 0 && IsField(cur) && !(items_[cur].flags & kItemInactive)) {
          RemoveCharacter(cur, edits_[cur].position);
          editing_ = true;
        }
        break;
      // Backspace removes the character left of the cursor and moves the cursor onto it.
      case 8:
        if (Count() > 0 && IsField(cur) && !(items_[cur].flags & kItemInactive) && edits_[cur].position > 0) {
          RemoveCharacter(cur, --edits_[cur].position);
          editing_ = true;
        }
        break;
      default: {
        int32_t fnAction = -1;
        // A function key whose masks are not present does nothing, and other keys are offered to
        // the current field.
        if (FunctionKey(key, &fnAction)) {
          action = fnAction;
        } else if (Count() > 0) {
          TypeCharacter(key);
        }
        break;
      }
    }
    // Leaving an item resets its cursor and editing_, so the next Enter is judged as if nothing
    // had been typed.
    if (moved && Count() > 0) {
      DrawItem(cur, false, false);
      edits_[cur].position = 0;
      editing_ = false;
      ScrollTo(next);
    }
  }

  w.current = std::max(0, std::min(w.current, Count() - 1));
  // The item the dialogue ends on is drawn in the chosen colour.
  if (Count() > 0) DrawItem(w.current, false, true);
  if (!ctrls_.empty() && action == -1) AssertFailed("cfgwin", __LINE__, "choice->CHOICE_ControlAction != -1");
  choice->CHOICE_ControlAction = action;
  choice->hasItems = Count() > 0 ? 1 : 0;
  // With no items, hasItems and itemId are both 0.
  choice->itemId = Count() > 0 ? items_[w.current].id : 0;
  int parms = 0;
  // One parameter per field in item order, at most 32. Each carries exactly the field's
  // characters, blanks included, followed by zeros.
  for (int i = 0; i < Count() && parms < 32; ++i) {
    if (!IsField(i)) continue;
    PARM& p = choice->CHOICE_Parameters[parms++];
    p.PARM_ITEM_OrdinalValue = items_[i].id;
    std::memset(p.text, 0, sizeof p.text);
    std::memcpy(p.text, edits_[i].text, items_[i].fieldLength);
  }
  choice->CHOICE_ParameterCount = parms;
  Cell_Cursor(0);
}

}  // namespace

// The parameter data holds the MENU up to its queue heads. The transmit data holds numCtrlItems
// CTRLITEMs followed by numMenuItems MENUITEMs, and the assertions require the full sizes. The
// CHOICE is copied out only when the status length equals sizeof(CHOICE); otherwise an error box
// shows and nothing is written.
void WIN_Menu(DPB* request) {
  TCB& tcb = request->tcb;
  WIN_ASSERT(Ddr_Type(&tcb.TCB_Parm) == DT_VAddress);
  WIN_ASSERT(Ddr_Type(&tcb.TCB_Xmit) == DT_VAddress);
  WIN_ASSERT(Ddr_Type(&tcb.TCB_Stat) == DT_VAddress);
  const auto* parm = static_cast<const uint8_t*>(tcb.TCB_Parm.address) + tcb.TCB_Parm.offset;
  MENU menu{};
  WIN_ASSERT(tcb.TCB_Parm.length >= kMenuSentBytes);
  std::memcpy(&menu, parm, kMenuSentBytes);
  // Forcing the last byte to NUL keeps the text reads within each array.
  menu.title[63] = '\0';
  menu.subtitle[63] = '\0';

  const auto* xmit = static_cast<const uint8_t*>(tcb.TCB_Xmit.address) + tcb.TCB_Xmit.offset;
  const size_t numctrlbytes = static_cast<size_t>(menu.numCtrlItems) * sizeof(CTRLITEM);
  const size_t nummenubytes = static_cast<size_t>(menu.numMenuItems) * sizeof(MENUITEM);
  size_t fetched = std::min<size_t>(tcb.TCB_Xmit.length, numctrlbytes);
  WIN_ASSERT(fetched == numctrlbytes);
  fetched = std::min<size_t>(tcb.TCB_Xmit.length - numctrlbytes, nummenubytes);
  WIN_ASSERT(fetched == nummenubytes);
  std::vector<CTRLITEM> ctrls(menu.numCtrlItems);
  std::vector<MENUITEM> items(menu.numMenuItems);
  if (numctrlbytes) std::memcpy(ctrls.data(), xmit, numctrlbytes);
  if (nummenubytes) std::memcpy(items.data(), xmit + numctrlbytes, nummenubytes);
  for (CTRLITEM& c : ctrls) c.label[63] = '\0';
  for (MENUITEM& m : items) {
    m.text[63] = '\0';
    m.value[47] = '\0';
  }

  CHOICE choice{};
  MenuDialogue(menu, ctrls, items).Run(&choice);

  if (tcb.TCB_Stat.length != sizeof(CHOICE)) {
    char message[64];
    std::snprintf(message, sizeof message, "Bad status length (l=%ld)\n", static_cast<long>(tcb.TCB_Stat.length));
    WIN_ErrorBox(message);
    return;
  }
  std::memcpy(static_cast<uint8_t*>(tcb.TCB_Stat.address) + tcb.TCB_Stat.offset, &choice, sizeof choice);
}
