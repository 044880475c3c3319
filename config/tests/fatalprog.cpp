// Starts the screens and ends the process on one of its fatal paths, named
// by the argument, so that the tests see the terminal given back on each.
#include <cstring>

#include "config/cfgassert.h"
#include "config/engine.h"
#include "config/nls.h"
#include "config/shell.h"
#include "config/window.h"
#include "ssalibrary/inject.h"

namespace {

int Entry(int argc, char** argv) {
  if (argc < 2) return 1;
  Invocation = SSA_DATA_DIR "/storcfg";
  if (MenuInitialise(Invocation) != 0) return 1;
  const char* mode = argv[1];
  if (std::strcmp(mode, "too-many-windows") == 0) {
    for (int i = 0; i < kMaxWindows + 1; ++i) WIN_OpenWindow(i + 1, 3, 3, i, 5, 0x1F, 0);
  } else if (std::strcmp(mode, "menu-request") == 0) {
    DPB request;
    request.tcb.cls = 2;
    request.tcb.command = 80;
    WIN_Service(&request);
  } else if (std::strcmp(mode, "bad-service") == 0) {
    DPB request;
    request.DPB_Number = 99;
    Inject(&request);
  } else if (std::strcmp(mode, "screen-block") == 0) {
    CFG_ASSERT(MainMenuData.Status == InUse);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { ShellMain(argc, argv, Entry); }
