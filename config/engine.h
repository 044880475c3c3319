// The screen engine: every screen is a menu record with queues of control
// and menu items, built from message-file texts, drawn through the window
// service and removed again. Each screen has one data block that is Unused
// until it is built and InUse until it is removed.
#pragma once

#include <cstdint>

#include "window.h"

enum : uint8_t { Unused = 0, InUse = 1 };

struct ScreenData {
  uint8_t Status;
  MENU* pMenu;
};

// The first fields of every record a screen is shown with: the screen level
// (the window id), the prompts wanted and the user's choice.
struct ScreenRecord {
  int32_t level;
  uint32_t promptMask;
  CHOICE choice;
};

// Action codes a screen gives back.
enum : int32_t {
  ActionInvalid = 0,
  ActionSelect = 1,
  ActionHelp = 2,
  ActionExit = 3,
  ActionInsert = 4,
  ActionDelete = 5,
  ActionOkay = 7,
  ActionFlashOn = 8,
  ActionFlashOff = 9,
  ActionXcmp = 10,
  ActionModAtt = 11,
  ActionRename = 12,
  ActionSetMaster = 13,
  ActionFormat = 14,
  ActionCertify = 15,
  ActionServiceMode = 16,
  ActionDiag = 17,
  ActionInitSurf = 18,
  ActionInitSurfCheck = 19,
  ActionPublic = 20,
  ActionPrivate = 21,
  ActionNoAccess = 22,
  ActionRefresh = 23,
};

// Prompt mask bits.
enum : uint32_t {
  PromptExit = 0x1,
  PromptSelect = 0x2,
  PromptOkay = 0x4,
  PromptHelp = 0x100,
  PromptSetMaster = 0x200000,
  PromptRefresh = 0x400000,
};

// Screen flags.
constexpr uint32_t kScreenFlags = 9;
constexpr uint32_t kErrorScreenFlags = 9 | kMenuErrorColours;
constexpr uint32_t kHelpScreenFlags = 9 | kMenuHelpColours;

enum ScreenType { HelpScreen = 1, ErrorScreen = 2, StatusScreen = 3 };

// Item ids of the question screen.
constexpr int32_t kYesItem = 5;
constexpr int32_t kNoItem = 6;
constexpr int32_t kSeparatorItem = 0x7fff;

// The screen data blocks.
extern ScreenData MainMenuData, AdapterListData, AdapterMenuData, ResourceMenuData, CandidateMenuData,
    ReportScreenData, EventLogMenuData, MessageScreenData, AboutScreenData, AdapterVpdScreenData, InputScreenData,
    FilterRdvData, TopologyScreenData, HelpScreenData, ErrorScreenData, StatusScreenData, QuestionScreenData;

int CreateMenu(uint32_t flags, const char* title, const char* subtitle, int32_t id, MENU** out);
int CreateMenuItem(int32_t id, uint32_t flags, const char* text, const char* value, uint32_t fieldType,
                   uint32_t fieldLength, MENUITEM** out);
int AddMenuItem(MENU* menu, MENUITEM* item);
int CreateCtrlItem(int32_t action, uint32_t keyMask, const char* label, CTRLITEM** out);
int AddCtrlItem(MENU* menu, CTRLITEM* item);
void FreeMenu(MENU* menu);
// One control item per bit, labelled from the "Screen" section; -1 for bits
// that name no prompt.
int AddPrompts(ScreenData* data, uint32_t promptMask);
// Read-only lines of at most 63 characters, split at newlines.
int AddTextLines(const char* text, ScreenData* data);
int DrawMenu(MENU* menu, ScreenRecord* record);
int RemoveActiveWindow();

// The common steps of a screen's build: the menu with its texts, InUse, the
// prompts. On failure everything is undone, "Error" logged, -1.
int BuildScreen(ScreenData* data, uint32_t flags, const char* title, const char* subtitle, int32_t id,
                uint32_t promptMask, const char* module, int line);
// Adds one item; on failure the build is undone (FailBuild) and -1 given.
int AddScreenItem(ScreenData* data, int32_t id, uint32_t flags, const char* text, const char* module, int line);
void FailBuild(ScreenData* data, const char* module, int line);
// Frees the block when it is InUse; the window stays.
void FreeScreen(ScreenData* data);

// The help, error and status screens.
int ShowScreen(int type, ScreenRecord* record, const char* text);
int RemoveScreen(int type);
int ShowQuestionScreen(ScreenRecord* record, const char* heading, const char* subheading, const char* comment,
                       int defaultNo);
int RemoveQuestionScreen();

int MenuInitialise(const char* invocation);
void MenuTerminate();
