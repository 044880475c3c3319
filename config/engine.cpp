/*
 * Builds, draws and frees the configurator's screens. A screen's data block gets a MENU from
 * CreateMenu, then one control item for each requested prompt bit in table order, then read-only
 * menu items from text or from its caller. DrawMenu flattens the two queues into one buffer and
 * sends it with the menu to the window service, which writes the user's choice into the
 * ScreenRecord. A failed build step runs FailBuild, which frees the menu, marks the block Unused
 * and logs the caller's module and line; a block is InUse from a successful CreateMenu until
 * FreeScreen or FailBuild. MenuInitialise must run first: it resets every block and opens the
 * message-file sections and the window service, and MenuTerminate frees every block and shuts
 * those services down.
 */
#include "engine.h"

#include <cstring>
#include <vector>

#include "cfgassert.h"
#include "cell.h"
#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "nls.h"

ScreenData MainMenuData, AdapterListData, AdapterMenuData, ResourceMenuData, CandidateMenuData, ReportScreenData,
    EventLogMenuData, MessageScreenData, AboutScreenData, AdapterVpdScreenData, InputScreenData, FilterRdvData,
    TopologyScreenData, HelpScreenData, ErrorScreenData, StatusScreenData, QuestionScreenData;

namespace {

constexpr const char* kModule = "cfgmenu";

// Every screen block, walked by MenuInitialise to reset and by MenuTerminate to free; a block left
// out of this list gets neither.
ScreenData* const kAllScreens[] = {
    &MainMenuData,      &AdapterListData,   &AdapterMenuData,      &ResourceMenuData, &CandidateMenuData,
    &ReportScreenData,  &EventLogMenuData,  &MessageScreenData,    &AboutScreenData,  &AdapterVpdScreenData,
    &InputScreenData,   &FilterRdvData,     &TopologyScreenData,   &HelpScreenData,   &ErrorScreenData,
    &StatusScreenData,  &QuestionScreenData,
};

// One prompt of the bar: the mask bit that asks for it, the action it gives back, its key mask and
// the "Screen" item that supplies its label. In every row the key mask equals the bit.
struct PromptRow {
  uint32_t bit;
  int32_t action;
  uint32_t keyMask;
  const char* label;
};

// In the order the prompts stand on the bar.
constexpr PromptRow kPrompts[] = {
    {0x1, ActionExit, 0x1, "ExitPrompt"},
    {0x2, ActionSelect, 0x2, "SelectPrompt"},
    {0x20, ActionInsert, 0x20, "InsertPrompt"},
    {0x40, ActionDelete, 0x40, "DeletePrompt"},
    {0x100, ActionHelp, 0x100, "HelpPrompt"},
    {0x200000, ActionSetMaster, 0x200000, "SetMasterPrompt"},
    {0x4000, ActionFormat, 0x4000, "FormatPrompt"},
    {0x8000, ActionCertify, 0x8000, "CertifyPrompt"},
    {0x10000, ActionServiceMode, 0x10000, "ServiceModePrompt"},
    {0x20000, ActionDiag, 0x20000, "DiagPrompt"},
    {0x800000, ActionInitSurf, 0x800000, "InitSurfPrompt"},
    {0x1000000, ActionInitSurfCheck, 0x1000000, "InitSurfCheckPrompt"},
    {0x80, ActionInvalid, 0x80, "InvalidPrompt"},
    {0x4, ActionOkay, 0x4, "OkayPrompt"},
    {0x40000, ActionPublic, 0x40000, "PublicPrompt"},
    {0x80000, ActionPrivate, 0x80000, "PrivatePrompt"},
    {0x100000, ActionNoAccess, 0x100000, "NoAccessPrompt"},
    {0x200, ActionFlashOn, 0x200, "FlashOnPrompt"},
    {0x400, ActionFlashOff, 0x400, "FlashOffPrompt"},
    {0x800, ActionXcmp, 0x800, "XcmpPrompt"},
    {0x1000, ActionModAtt, 0x1000, "ModAttPrompt"},
    {0x2000, ActionRename, 0x2000, "RenamePrompt"},
    {0x400000, ActionRefresh, 0x400000, "RefreshPrompt"},
};

// Copies at most limit characters and always terminates, so out needs limit + 1 bytes; a null text
// gives an empty string.
void CopyText(char* out, const char* text, size_t limit) {
  size_t n = 0;
  if (text) {
    while (n < limit && text[n]) ++n;
    std::memcpy(out, text, n);
  }
  out[n] = '\0';
}

// An allocation failed: the user sees "MemoryError", the log gets its line.
void ReportMemory(const char* module, int line, size_t bytes) {
  const std::string text = FormatErrorItem("MemoryError", nullptr, module, line, "d", static_cast<int>(bytes));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(module, line);
  LogError(module, line);
}

// On failure the user and the log are told here before null is returned, so callers only need to
// return -1.
void* Allocate(size_t bytes, int line) {
  void* p = MemAlloc(bytes, __FILE__, line);
  if (!p) ReportMemory(kModule, line, bytes);
  return p;
}

// Any type but help, error or status gives null, which ShowScreen and RemoveScreen turn into -1;
// this also keeps headers[type - 1] within its three rows.
ScreenData* ScreenOfType(int type) {
  switch (type) {
    case HelpScreen:
      return &HelpScreenData;
    case ErrorScreen:
      return &ErrorScreenData;
    case StatusScreen:
      return &StatusScreenData;
    default:
      return nullptr;
  }
}

}  // namespace

// *out is cleared first so that a failed allocation leaves it null, which tells FailBuild there is
// no menu to free. The memset sets both item counts to 0.
int CreateMenu(uint32_t flags, const char* title, const char* subtitle, int32_t id, MENU** out) {
  *out = nullptr;
  auto* menu = static_cast<MENU*>(Allocate(sizeof(MENU), __LINE__));
  if (!menu) return -1;
  std::memset(menu, 0, sizeof *menu);
  menu->id = id;
  menu->flags = flags;
  CopyText(menu->title, title, MAXMENUITEMTEXT);
  CopyText(menu->subtitle, subtitle, MAXMENUITEMTEXT);
  Que_Init(&menu->ctrlItems);
  Que_Init(&menu->menuItems);
  *out = menu;
  return 0;
}

int CreateMenuItem(int32_t id, uint32_t flags, const char* text, const char* value, uint32_t fieldType,
                   uint32_t fieldLength, MENUITEM** out) {
  *out = nullptr;
  auto* item = static_cast<MENUITEM*>(Allocate(sizeof(MENUITEM), __LINE__));
  if (!item) return -1;
  std::memset(item, 0, sizeof *item);
  item->id = id;
  item->flags = flags;
  item->fieldType = fieldType;
  // The field length is clamped so it never exceeds what value can hold.
  item->fieldLength = fieldLength > MAXMENUVALUE ? MAXMENUVALUE : fieldLength;
  CopyText(item->text, text, MAXMENUITEMTEXT);
  CopyText(item->value, value, MAXMENUVALUE);
  *out = item;
  return 0;
}

int AddMenuItem(MENU* menu, MENUITEM* item) {
  Que_InsertTail(&menu->menuItems, &item->links);
  // The counts must match the queue lengths, because DrawMenu sizes its buffer from them.
  ++menu->numMenuItems;
  return 0;
}

int CreateCtrlItem(int32_t action, uint32_t keyMask, const char* label, CTRLITEM** out) {
  *out = nullptr;
  auto* item = static_cast<CTRLITEM*>(Allocate(sizeof(CTRLITEM), __LINE__));
  if (!item) return -1;
  std::memset(item, 0, sizeof *item);
  item->action = action;
  item->keyMask = keyMask;
  CopyText(item->label, label, MAXMENUITEMTEXT);
  *out = item;
  return 0;
}

int AddCtrlItem(MENU* menu, CTRLITEM* item) {
  Que_InsertTail(&menu->ctrlItems, &item->links);
  ++menu->numCtrlItems;
  return 0;
}

// Each removed link is freed as its whole item, which requires links to sit at the start of
// MENUITEM and CTRLITEM; DrawMenu copies from the same address.
void FreeMenu(MENU* menu) {
  if (!menu) return;
  while (QUE* q = Que_RemoveHead(&menu->ctrlItems)) MemFree(q);
  while (QUE* q = Que_RemoveHead(&menu->menuItems)) MemFree(q);
  MemFree(menu);
}

// Walks the table rather than the bits, so control items follow table order. For example, 0x103
// gives Exit, Select and Help and leaves 0, while 0x8 matches no row, stays in left and gives -1.
// Items added before a failure stay in the menu for the caller to free.
int AddPrompts(ScreenData* data, uint32_t promptMask) {
  uint32_t left = promptMask;
  for (const PromptRow& row : kPrompts) {
    if (!(promptMask & row.bit)) continue;
    left &= ~row.bit;
    CTRLITEM* item = nullptr;
    if (CreateCtrlItem(row.action, row.keyMask, NLS_Text("Screen", row.label, 0), &item) != 0) return -1;
    AddCtrlItem(data->pMenu, item);
  }
  if (left) {
    ErrorLogPrintf("%s:%d: Control bits left unprocessed - 0x%lx\n", kModule, __LINE__,
                   static_cast<unsigned long>(left));
    return -1;
  }
  return 0;
}

// A line ends at a newline or after MAXMENUITEMTEXT characters; a longer line continues in the
// next item, and only a newline is skipped. "ab\n\ncd" gives "ab", "" and "cd", and a trailing
// newline adds no empty item.
int AddTextLines(const char* text, ScreenData* data) {
  if (!text || !*text) text = "No Data Supplied!";
  const char* p = text;
  while (*p) {
    size_t n = 0;
    while (p[n] && p[n] != '\n' && n < static_cast<size_t>(MAXMENUITEMTEXT)) ++n;
    char line[MAXMENUITEMTEXT + 1];
    std::memcpy(line, p, n);
    line[n] = '\0';
    MENUITEM* item = nullptr;
    if (CreateMenuItem(0, 3, line, nullptr, 0, 0, &item) != 0) return -1;
    AddMenuItem(data->pMenu, item);
    p += n;
    if (*p == '\n') ++p;
  }
  return 0;
}

int DrawMenu(MENU* menu, ScreenRecord* record) {
  // Control items come first, then menu items, each copied as a whole record in queue order; the
  // service gets the menu record as parameters and this buffer as transmit data.
  std::vector<uint8_t> xmit(menu->numCtrlItems * sizeof(CTRLITEM) + menu->numMenuItems * sizeof(MENUITEM));
  size_t at = 0;
  for (QUE* q = menu->ctrlItems.next; q != &menu->ctrlItems; q = q->next) {
    std::memcpy(xmit.data() + at, q, sizeof(CTRLITEM));
    at += sizeof(CTRLITEM);
  }
  for (QUE* q = menu->menuItems.next; q != &menu->menuItems; q = q->next) {
    std::memcpy(xmit.data() + at, q, sizeof(MENUITEM));
    at += sizeof(MENUITEM);
  }
  DPB request;
  request.tcb.command = 80;
  request.tcb.cls = 2;
  request.tcb.TCB_Parm = {DT_VAddress, menu, 0, static_cast<uint32_t>(sizeof(MENU))};
  request.tcb.TCB_Xmit = {DT_VAddress, xmit.data(), 0, static_cast<uint32_t>(xmit.size())};
  request.tcb.TCB_Recv = {DT_None, nullptr, 0, 0};
  request.tcb.TCB_Stat = {DT_VAddress, &record->choice, 0, static_cast<uint32_t>(sizeof(CHOICE))};
  WIN_Service(&request);
  // A nonzero application result is shown to the user and gives -1; the menu stays built and the
  // block stays InUse.
  if (request.tcb.ApplicationResult != 0) {
    ShowTransactionError(kModule, __LINE__, "Draw Menu", request.tcb.ApplicationResult, 0, 0);
    return -1;
  }
  return 0;
}

// Closes the window on top with no data buffers; FreeScreen never closes a window, so this is a
// separate request.
int RemoveActiveWindow() {
  DPB request;
  request.tcb.command = 81;
  request.tcb.cls = 2;
  WIN_Service(&request);
  if (request.tcb.ApplicationResult != 0) {
    ShowTransactionError(kModule, __LINE__, "Remove Active Window", request.tcb.ApplicationResult, 0, 0);
    return -1;
  }
  return 0;
}

void FreeScreen(ScreenData* data) {
  // An Unused block owns no menu, so freeing one twice, or freeing one never built, does nothing.
  if (data->Status != InUse) return;
  FreeMenu(data->pMenu);
  data->pMenu = nullptr;
  data->Status = Unused;
}

// Undoes a build at any stage. The logged module and line are the caller's, so the log points at
// the screen that failed.
void FailBuild(ScreenData* data, const char* module, int line) {
  if (data->pMenu) FreeMenu(data->pMenu);
  data->pMenu = nullptr;
  data->Status = Unused;
  LogError(module, line);
}

int BuildScreen(ScreenData* data, uint32_t flags, const char* title, const char* subtitle, int32_t id,
                uint32_t promptMask, const char* module, int line) {
  data->pMenu = nullptr;
  // CreateMenu leaves pMenu null on failure, so FailBuild only marks the block Unused and logs.
  if (CreateMenu(flags, title, subtitle, id, &data->pMenu) != 0) {
    FailBuild(data, module, line);
    return -1;
  }
  // InUse is set before the prompts are added so that a later FreeScreen frees the menu.
  data->Status = InUse;
  if (AddPrompts(data, promptMask) != 0) {
    FailBuild(data, module, line);
    return -1;
  }
  return 0;
}

int AddScreenItem(ScreenData* data, int32_t id, uint32_t flags, const char* text, const char* module, int line) {
  MENUITEM* item = nullptr;
  if (CreateMenuItem(id, flags, text, nullptr, 0, 0, &item) != 0) {
    FailBuild(data, module, line);
    return -1;
  }
  AddMenuItem(data->pMenu, item);
  return 0;
}

int ShowScreen(int type, ScreenRecord* record, const char* text) {
  ScreenData* data = ScreenOfType(type);
  if (!data) {
    const std::string message = FormatErrorItem("SoftwareError", "Invalid ScreenType - %d", kModule, __LINE__, "", type);
    ShowErrorText(message.c_str());
    return -1;
  }
  // Showing a screen again replaces its earlier build instead of leaking it.
  FreeScreen(data);
  const char* headers[3][2] = {{"HelpHeader", "HelpSubHeader"}, {"ErrorHeader", "ErrorSubHeader"},
                               {"StatusHeader", "StatusSubHeader"}};
  const uint32_t flags[3] = {kHelpScreenFlags, kErrorScreenFlags, kScreenFlags};
  // The headers and flags rows are indexed by type - 1: Help 1 takes row 0, Error 2 row 1 and
  // Status 3 row 2.
  std::string title = NLS_Text("Screen", headers[type - 1][0], 0);
  std::string subtitle = NLS_Text("Screen", headers[type - 1][1], 0);
  if (BuildScreen(data, flags[type - 1], title.c_str(), subtitle.c_str(), record->level, record->promptMask, kModule,
                  __LINE__) != 0) {
    return -1;
  }
  // AddTextLines does not undo the build itself, so it is undone here.
  if (AddTextLines(text, data) != 0) {
    FailBuild(data, kModule, __LINE__);
    return -1;
  }
  return DrawMenu(data->pMenu, record);
}

int RemoveScreen(int type) {
  ScreenData* pMenuData = ScreenOfType(type);
  if (!pMenuData) return -1;
  CFG_ASSERT(pMenuData->Status == InUse);
  FreeScreen(pMenuData);
  return 0;
}

int ShowQuestionScreen(ScreenRecord* record, const char* heading, const char* subheading, const char* comment,
                       int defaultNo) {
  // There is one question block, so any earlier question is freed before it is rebuilt.
  FreeScreen(&QuestionScreenData);
  ScreenData* data = &QuestionScreenData;
  if (BuildScreen(data, kScreenFlags, heading, subheading, record->level, record->promptMask, kModule, __LINE__) !=
      0) {
    return -1;
  }
  const std::string yes = NLS_Text("Screen", "Yes", 0);
  const std::string no = NLS_Text("Screen", "No", 0);
  // defaultNo puts No first; each answer keeps its own item id whichever comes first. A failing
  // AddScreenItem has already undone the build.
  const bool ok = defaultNo ? AddScreenItem(data, kNoItem, 0, no.c_str(), kModule, __LINE__) == 0 &&
                                  AddScreenItem(data, kYesItem, 0, yes.c_str(), kModule, __LINE__) == 0
                            : AddScreenItem(data, kYesItem, 0, yes.c_str(), kModule, __LINE__) == 0 &&
                                  AddScreenItem(data, kNoItem, 0, no.c_str(), kModule, __LINE__) == 0;
  if (!ok) return -1;
  if (comment) {
    // A separator with its own id stands between the answers and the comment's lines.
    if (AddScreenItem(data, kSeparatorItem, 5, "", kModule, __LINE__) != 0) return -1;
    if (AddTextLines(comment, data) != 0) {
      FailBuild(data, kModule, __LINE__);
      return -1;
    }
  }
  return DrawMenu(data->pMenu, record);
}

int RemoveQuestionScreen() {
  CFG_ASSERT(QuestionScreenData.Status == InUse);
  FreeScreen(&QuestionScreenData);
  return 0;
}

int MenuInitialise(const char* invocation) {
  for (ScreenData* data : kAllScreens) {
    data->Status = Unused;
    data->pMenu = nullptr;
  }
  // The Error section is opened first, and its failure is written with ErrorLogPrintf, because
  // LogError takes its text from that section.
  if (NLS_Open("cfgmenu.nls", "Error", invocation) != 1) {
    ErrorLogPrintf("\n%s:%d Error from NLS_Open() for Error data\n", kModule, __LINE__);
    return -1;
  }
  if (NLS_Open("cfgmenu.nls", "Screen", invocation) != 1) {
    LogError(kModule, __LINE__);
    return -1;
  }
  // The attribute-description cache of the resource forms starts empty; it
  // has nothing to hold until adapters are read.
  if (WIN_Start() != 1) {
    LogError(kModule, __LINE__);
    return -1;
  }
  return 0;
}

// Frees every block still InUse before the windows and the window service go, then ends the cell
// layer.
void MenuTerminate() {
  for (ScreenData* data : kAllScreens) FreeScreen(data);
  WIN_CloseAll();
  WIN_Terminate();
  Cell_Terminate();
}
