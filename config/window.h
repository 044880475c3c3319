// The text-window library: banner, desktop, a stack of framed windows that
// save the cells beneath them, and the window service whose command 80 shows
// a menu and runs its keyboard dialogue, and whose command 81 removes the
// menu on top.
#pragma once

#include <cstddef>
#include <cstdint>

#include "queue.h"
#include "ssalibrary/dpb.h"

constexpr int MAXMENUITEMTEXT = 63;
constexpr int MAXMENUVALUE = 47;

// MENU flags the window service reads.
enum : uint32_t {
  kMenuFullHeight = 0x40,
  kMenuErrorColours = 0x80,
  kMenuHelpColours = 0x100,
};

// MENUITEM flags.
enum : uint32_t {
  kItemInactive = 0x1,
  kItemDimmed = 0x2,
  kItemNoBar = 0x4,
  kItemField = 0x8,
  kItemValue = 0x10,
};

enum : uint32_t { kFieldPrintable = 1, kFieldDigits = 2 };

// The parameter data of command 80. Everything before the queue heads is
// what the service reads.
struct MENU {
  int32_t id;
  uint32_t flags;
  char title[64];
  char subtitle[64];
  uint32_t numCtrlItems;
  uint32_t numMenuItems;
  QUE ctrlItems;  // MENUNOTUSED: the queue heads stay with the caller
  QUE menuItems;
};
constexpr size_t kMenuSentBytes = offsetof(MENU, ctrlItems);

struct CTRLITEM {
  QUE links;
  int32_t action;
  uint32_t keyMask;
  char label[64];
};

struct MENUITEM {
  QUE links;
  int32_t id;
  uint32_t flags;
  uint32_t fieldType;
  uint32_t fieldLength;
  char text[64];
  char value[48];
};

#pragma pack(push, 1)
struct PARM {
  int32_t PARM_ITEM_OrdinalValue;
  char text[48];
};

// The status data of command 80: what the user chose.
struct CHOICE {
  int32_t CHOICE_ControlAction;
  int32_t hasItems;
  int32_t itemId;
  uint8_t reserved[508];
  int32_t CHOICE_ParameterCount;
  PARM CHOICE_Parameters[32];
};
#pragma pack(pop)
static_assert(sizeof(PARM) == 52);
static_assert(sizeof(CHOICE) == 2188);
static_assert(offsetof(CHOICE, CHOICE_ParameterCount) == 520);

inline uint8_t Ddr_Type(const DDR* ddr) { return ddr->type; }

struct WINDOW {
  uint8_t* save;
  int height;
  int width;
  int column;
  int row;
  uint8_t attribute;
  int32_t id;
  int current;
  int firstVisible;
  int listWidth;
  int listHeight;
  int style;  // 1 double frame with a title separator, 2 single frame
};

constexpr int kMaxWindows = 38;
constexpr int kSaveAreaBytes = 60000;

// Attributes.
constexpr uint8_t kBannerAttribute = 0x31;
constexpr uint8_t kDesktopCharacter = 0xB0;
constexpr uint8_t kDesktopAttribute = 0x70;
constexpr uint8_t kPromptAttribute = 0x20;
constexpr uint8_t kErrorBoxAttribute = 0x4F;

int WIN_NumLines();
int WIN_NumColumns();
// The window on top, not counting the prompt window of a menu; NULL when
// none is open.
WINDOW* WIN_CurrentWindowPtr();
int WIN_WindowCount();

// 1, or 0 when the screen could not be started.
int WIN_Start();
int WIN_Initialise(const char* title, const char* description);
void WIN_OpenWindow(int32_t id, int height, int width, int column, int row, uint8_t attribute, int singleFrame);
// Closes the menu window on top together with the prompt window above it;
// false when no menu is open. The position is that of the window two
// entries below the menu, as WIN_CloseWindow gives it.
bool WIN_CloseMenu(int* column, int* row);
// A menu's prompt window: single frame, id 0, and the menu below it keeps
// its active frame.
void WIN_OpenPromptWindow(int height, int width, int column, int row);
void WIN_CloseWindow(int* column, int* row);
void WIN_CloseAll();
void WIN_Terminate();
// Executes a window request (class 2, command 80 or 81); the result goes to
// the block's ApplicationResult.
int32_t WIN_Service(DPB* request);
void WIN_Menu(DPB* request);
void WIN_RemoveActiveWindow(DPB* request);
void WIN_ErrorBox(const char* message);
[[noreturn]] void WIN_Fatal(const char* text);

// The version word the banner shows.
extern const char* VersionWord;

// The menu position, for the menu dialogue.
void WIN_MenuPosition(int* column, int* row);
void WIN_SetMenuPosition(int column, int row);
// Recolours the frame of the top double-framed window as the active one.
void WIN_MarkActive();
