// The main menu, About, message and input screens. Each Show ends with the
// screen drawn and the user's choice in the record.
#pragma once

#include "engine.h"

// Items of the main menu.
enum : int32_t {
  AdapterListItem = 4,
  AboutItem = 13,
  EventLogItem = 14,
  ServiceAidsItem = 19,
  DumpCfgItem = 25,
};

// The id (and flags) of the input screen's field.
constexpr int32_t InputValue = 24;

int ShowMainMenu(ScreenRecord* record);
void RemoveMainMenu();
int ShowAboutScreen(ScreenRecord* record);
void RemoveAboutScreen();
int ShowMessageScreen(ScreenRecord* record, const char* heading, const char* subheading, const char* text);
void RemoveMessageScreen();
// The prompt is cut to 32 characters and the default to 47, in place.
int ShowInputScreen(ScreenRecord* record, char* prompt, char* defaultText, int maximumLength);
void RemoveInputScreen();

// The build time as the About screen shows it: "HH:MM:SS" and "Mon DD YYYY".
void BuildTimeTexts(const char* compilerDate, const char* compilerTime, char time[9], char date[12]);
