/*
 * Runs a console program: opens the adapters, installs Inject as the service entry and runs the
 * entry inline. Every way out goes through CloseAndExit, which closes the adapters before the hook
 * or std::exit.
 */
#include "shell.h"

#include <cstdlib>

#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

namespace {

ExitHook g_exitHook = nullptr;

}  // namespace

void SetExitHook(ExitHook hook) { g_exitHook = hook; }

void CloseAndExit(int exitCode) {
  CloseAdapters();
  if (g_exitHook) g_exitHook(exitCode);
  std::exit(exitCode);
}

int StartTask(TaskRoutine routine, unsigned /*stackSize*/, void* first, void* second) {
  routine(first, second);
  return 1;
}

int ShellMain(int argc, char** argv, ProgramEntry entry) {
  OpenAdapters();
  SetServiceEntry(Inject);
  entry(argc, argv);
  CloseAndExit(0);
}
