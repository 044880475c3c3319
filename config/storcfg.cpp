/*
 * Runs the console configurator: TaskBody reads the options, checks the state directory, opens the
 * error log, starts the menus, fills the free screen-level stack and opens the help texts, then
 * hands a zeroed OperatingData to MainMenuLoop. Each start-up failure undoes what was already set
 * up and ends in CloseAndExit(-1). MainMenuLoop holds one screen level for its whole run and
 * dispatches each selected item to its action; an action's failure is logged and the menu stays.
 * After the confirmed exit, the identify lights are switched off while the node list still exists,
 * then the list, screens, level stacks, help texts and log are released and the process exits 0.
 */
#include "storcfg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "adapters.h"
#include "cell.h"
#include "dialogs.h"
#include "errorlog.h"
#include "dump.h"
#include "eventlog.h"
#include "nls.h"
#include "platform/statedir.h"
#include "resources.h"
#include "screens.h"
#include "shell.h"
#include "transaction.h"

namespace {

// Passed with __LINE__ to every error-log call here, so each logged error names this module and
// its line.
constexpr const char* kModule = "cfgmain";
// FindVersionWord takes the last space-separated word of this text as VersionWord.
constexpr char kIdentification[] = "storcfg console configurator 2.31 20000502";

// Empties the queue and zeroes the count; the Filter byte is left as it was.
void ClearList(FilteredList* list) {
  Que_Init(&list->queue);
  list->count = 0;
}

// Only prints; the caller ends the process.
void Usage(const char* argument) {
  std::fprintf(stderr, "\nInput parameter error (\"%s\" unknown).\n", argument);
  std::fprintf(stderr, "\n QVX SSA Configurator\n");
  std::fprintf(stderr, "\n Usage:  storcfg <-l> <-e>");
  std::fprintf(stderr, "\n  -l     Display long resource names\n");
  std::fprintf(stderr, "\n  -e     Display full error messages\n");
}

void CloseScreens() { MenuTerminate(); }

// Both pointers are set to null after destruction, so nothing later can reach the destroyed stacks
// through them.
void FreeLevelStacks() {
  StackDestroy(FreeLevels);
  StackDestroy(UsedLevels);
  FreeLevels = UsedLevels = nullptr;
}

// Takes a screen level of its own and shows the about screen until Exit. A failing help screen is
// logged and the loop goes on, but a failing about screen ends it with -1. The about screen is
// removed and the level given back on both paths. The data argument is not used.
int RunAbout(OperatingData* data) {
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) return -1;
  ScreenRecord record{};
  record.level = level;
  record.promptMask = PromptExit | PromptHelp;
  int result = 0;
  for (;;) {
    if (ShowAboutScreen(&record) != 0) {
      result = -1;
      break;
    }
    const int32_t action = record.choice.CHOICE_ControlAction;
    if (action == ActionExit) break;
    if (action == ActionHelp && ShowHelp(HelpAboutScreen) != 0) LogError(kModule, __LINE__);
  }
  // The active window is removed only when the loop ended through Exit; after a failed show it is
  // left alone.
  if (result == 0) RemoveActiveWindow();
  RemoveAboutScreen();
  GiveScreenLevel();
  (void)data;
  return result;
}

// The message text comes from the "Error" section of the texts; the result of showing it is the
// caller's result.
int ShowNoAdapters() {
  const std::string text = NLS_Text("Error", "NoAdapters", 0);
  return ShowErrorText(text.c_str());
}

// Probes the host's adapters and lists them; with none found, says so.
int RunAdapterList(OperatingData* data) {
  // A failed build returns 0, so the main menu does not log it a second time.
  if (BuildNodeList(data) != 0) return 0;
  if (data->adapterList.count == 0) return ShowNoAdapters();
  return AdapterListAction(data);
}

// The dump of the adapters listed, the list built first while it is empty;
// with no adapter there is nothing to dump, and the user is told so before
// a file is asked for.
int RunDump(OperatingData* data) {
  // The list is built only while it is empty, so a list that already exists is dumped as it
  // stands. A failed build is logged here and 0 returned.
  if (data->adapterList.count == 0 && BuildNodeList(data) != 0) {
    LogError(kModule, __LINE__);
    return 0;
  }
  // Checked again after building, because a successful build can still find no adapter.
  if (data->adapterList.count == 0) return ShowNoAdapters();
  DumpConfiguration(data);  // its outcome is on the screen
  return 0;
}

// No identify light is left on: every disk of every adapter in the list
// is switched off, silently.
void LightsOff(OperatingData* data) {
  // The queues are circular with their head as sentinel, so each walk stops on reaching the head
  // or on a null link.
  QUE* nodes = &data->adapterList.queue;
  for (QUE* n = Que_First(nodes); n != nullptr && n != nodes; n = Que_Next(n)) {
    auto* node = reinterpret_cast<NodeRecord*>(n);
    QUE* entries = &node->adapters.queue;
    for (QUE* e = Que_First(entries); e != nullptr && e != entries; e = Que_Next(e)) {
      // Each entry of the node is made current while its disks are listed and their lights
      // switched off.
      CurrentAdapter = reinterpret_cast<AdapterEntry*>(e);
      // An entry whose disk list cannot be built is skipped, and the walk moves on to the next
      // entry.
      if (GenerateResourceList('D', node->nodeNumber, &data->ResourceList) != 0) continue;
      FilteredList* disks = &data->ResourceList;
      for (QUE* q = Que_First(&disks->queue); q != nullptr && q != &disks->queue; q = Que_Next(q))
        IaclFlashIndicator(node->nodeNumber, 'D', reinterpret_cast<ResourceItem*>(q)->SerialNumber, 0, 2);
      // Emptied per entry, so the next adapter's list starts without the previous disks.
      EmptyResourceList(disks);
    }
  }
  // Cleared so that no later request runs with an entry of this walk still current.
  CurrentAdapter = nullptr;
}

// The arguments arrive as untyped pointers from StartTask: argc as the address of an int, argv as
// the array itself.
void TaskBody(void* argcHolder, void* argvHolder) {
  const int argc = *static_cast<int*>(argcHolder);
  char** argv = static_cast<char**>(argvHolder);

  NLS_Define("WIN");
  NLS_Define("PC");
  // Options may come in any order and may repeat. "-h" also switches the hidden actions on, and
  // "-fe" sets a higher error detail than "-e". Any other argument prints the usage and ends the
  // process with -1 before anything is opened.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-l") == 0) {
      ShortNames = 0;
    } else if (std::strcmp(a, "-h") == 0) {
      NotHidden = 0;
      NLS_Define("HIDDEN");
    } else if (std::strcmp(a, "-e") == 0) {
      ErrorDetailLevel = 1;
    } else if (std::strcmp(a, "-fe") == 0) {
      ErrorDetailLevel = 2;
    } else {
      Usage(a);
      CloseAndExit(-1);
    }
  }

  // Without the state directory no adapter can be reached, and the adapter
  // list would only say that none was found.
  if (!plat::RequireStateDir("storcfg")) CloseAndExit(-1);

  // A log that cannot be opened is not fatal: the program says so on stderr and runs on without
  // logging.
  if (!ErrorLogOpen("./ErrorLog.cfg")) {
    std::fprintf(stderr, "\n%s:%d: Error opening ./ErrorLog for write - %s\n", kModule, __LINE__,
                 std::strerror(errno));
    std::fprintf(stderr, "Program will continue without logging errors...\n");
  }

  Invocation = argv[0];
  // Zero-initialised, and every list head is made an empty queue before any code walks it.
  OperatingData data{};
  Que_Init(&data.adapterList.queue);
  ClearList(&data.ResourceList);
  ClearList(&data.candidateList);
  ClearList(&data.componentList);

  // A terminal is missing only when the cell layer reports kCellNoTerminal and one of the standard
  // streams is no tty. For example, with input on a terminal and output redirected, the message
  // names "output". A terminal that is too small ends the process here without a further message.
  // Any other failure prints an error and waits for a line, so the message stays on the screen
  // before the exit.
  if (MenuInitialise(argv[0]) != 0) {
    // Without a terminal there are no screens and no key to wait for: that is
    // all there is to say. A terminal too small for the screens has been told
    // so, with the sizes.
    const int cells = Cell_InitialiseResult();
    const bool noTerminal = cells == kCellNoTerminal && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO));
    if (noTerminal)
      std::fprintf(stderr, "storcfg: its screens need a terminal, and its standard %s is not one.\n",
                   isatty(STDIN_FILENO) ? "output" : "input");
    if (noTerminal || cells == kCellTooSmall) {
      ErrorLogClose();
      CloseAndExit(-1);
    }
    std::fprintf(stderr, "\n%s:%d: Error from MenuInitialise.\n", kModule, __LINE__);
    std::fprintf(stderr, "\nHit any key...");
    std::fflush(stderr);
    char line[16];
    // Only the wait for the key matters; what fgets read, or whether it read anything, is ignored.
    [[maybe_unused]] char* ignored = std::fgets(line, sizeof line, stdin);
    ErrorLogClose();
    CloseAndExit(-1);
  }

  // Both stacks hold kScreenLevels entries, and the second is created only when the first
  // succeeded.
  int rc = StackCreate(kScreenLevels, &UsedLevels);
  if (rc == 0) rc = StackCreate(kScreenLevels, &FreeLevels);
  if (rc != 0) {
    LogErrorWithRc(kModule, __LINE__, rc);
    CloseScreens();
    NLS_Close();
    FreeLevelStacks();
    ErrorLogClose();
    CloseAndExit(-1);
  }
  // Every level from kScreenLevels down to 1 is made free, with level 1 pushed last.
  for (int32_t level = kScreenLevels; level >= 1; --level) StackPush(FreeLevels, level);

  // NLS_Open returns 1 on success. Without help texts the program still runs once the user has
  // seen the message; it ends only when even that message cannot be shown.
  if (NLS_Open("cfghelp.nls", "Help", argv[0]) != 1) {
    LogErrorWithComment(kModule, __LINE__, "Help section");
    const std::string text = NLS_Text("Error", "NoHelpError", 1, "cfghelp.nls");
    if (ShowErrorText(text.c_str()) != 0) {
      LogDisplayError(kModule, __LINE__);
      CloseScreens();
      NLS_Close();
      FreeLevelStacks();
      ErrorLogClose();
      CloseAndExit(-1);
    }
  }

  if (MainMenuLoop(&data) != 0) {
    LogError(kModule, __LINE__);
    CloseScreens();
    NLS_Close();
    FreeLevelStacks();
    ErrorLogClose();
    CloseAndExit(-1);
  }

  // The lights are switched off before FreeNodeList, because LightsOff walks the adapter list and
  // its entries.
  LightsOff(&data);
  FreeNodeList(&data.adapterList);
  CloseScreens();
  FreeLevelStacks();
  NLS_Close();
  ErrorLogClose();
  CloseAndExit(0);
}

}  // namespace

// Set during static initialisation; this is safe because kIdentification is a constant array and
// needs no run-time initialisation.
const char* VersionWord = FindVersionWord(kIdentification);

// Walks back from the terminator to just after the last space. For "a b 7" it returns "7". A text
// without a space is returned whole, and one ending in a space gives the empty string at its end.
const char* FindVersionWord(const char* identification) {
  const char* end = identification + std::strlen(identification);
  const char* p = end;
  while (p > identification && p[-1] != ' ') --p;
  return p;
}

int MainMenuLoop(OperatingData* data) {
  int32_t level = 0;
  // The menu keeps this one level for its whole run and gives it back only after the confirmed
  // exit.
  if (TakeScreenLevel(&level) != 0) {
    LogErrorWithRc(kModule, __LINE__, -1);
    return -1;
  }
  data->screen.level = level;
  bool shown = false;
  for (;;) {
    // Flushed on every pass, so the log holds the last action's errors while the menu waits for a
    // key.
    ErrorLogFlush();
    // Written again on every pass, because the actions are given the whole data record and may
    // leave another level in its screen part.
    data->screen.level = level;
    if (ShowMainMenu(&data->screen) != 0) {
      // shown records whether a menu exists to remove; a failure on the very first show has
      // nothing to take down.
      if (shown) {
        RemoveMainMenu();
        RemoveActiveWindow();
      }
      return -1;
    }
    shown = true;
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    const int32_t item = data->screen.choice.itemId;
    int result = 0;
    if (action == ActionSelect) {
      switch (item) {
        case AboutItem:
          result = RunAbout(data);
          break;
        case ServiceAidsItem:
          // This item only shows the help for problems and service aids.
          result = ShowHelp(HelpProbsAndServiceAid);
          break;
        case AdapterListItem:
          result = RunAdapterList(data);
          break;
        case EventLogItem:
          result = EventLogAction(data);
          break;
        case DumpCfgItem:
          result = RunDump(data);
          break;
        default:
          break;
      }
    } else if (action == ActionHelp) {
      result = ShowHelp(HelpMainScreen);
    } else if (action == ActionExit) {
      // An answer of 1 confirms. A "no" answer, or a question that could not be asked, keeps the
      // menu running, and a failed question is logged below.
      const std::string heading = NLS_Text("Screen", "ConfirmExit", 0);
      const std::string comment = NLS_Text("Screen", "ConfirmExitComments", 0);
      int answer = 0;
      result = AskYesNo(heading.c_str(), comment.c_str(), 0, &answer);
      if (result == 0 && answer == 1) break;
    }
    // Any action's failure is logged, and the menu is shown again.
    if (result != 0) LogError(kModule, __LINE__);
  }
  RemoveMainMenu();
  RemoveActiveWindow();
  if (GiveScreenLevel() != 0) LogError(kModule, __LINE__);
  return 0;
}

// StartTask runs TaskBody at once on this thread and does not use the stack size.
void TaskEntry(int* argc, char** argv) { StartTask(TaskBody, 0xF000, argc, argv); }

// argc is passed by address because the task takes untyped pointers. The return is not reached,
// because every path of TaskBody ends in CloseAndExit.
int StorcfgEntry(int argc, char** argv) {
  TaskEntry(&argc, argv);
  return 0;
}
