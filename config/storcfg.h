// storcfg's own program: options, start-up, the main-menu loop, shutdown.
#pragma once

#include <cstdint>

#include "adapterrecords.h"
#include "engine.h"


struct FilteredList {
  uint8_t Filter;
  QUE queue;
  int32_t count;
};

// The record the task body owns and every screen and action works on. The
// screen engine writes the user's choice into its screen part.
struct OperatingData {
  ScreenRecord screen;  // level, prompt mask, choice (action, item number)
  uint8_t extraLine;
  int32_t selectedItem;
  CfgList adapterList;
  FilteredList ResourceList;
  FilteredList candidateList;
  FilteredList componentList;
  uint8_t attributes[32];
  char serialNumber[16];
  uint16_t attributeWord;
};

// The version word the program carries at the end of its identification.
extern const char* VersionWord;
const char* FindVersionWord(const char* identification);

// The task entry that the console shell calls.
void TaskEntry(int* argc, char** argv);
// The program entry the console shell runs.
int StorcfgEntry(int argc, char** argv);
// 0 after the confirmed exit, -1 when the menu or the screen levels failed.
int MainMenuLoop(OperatingData* data);
