#include "shell.h"

#include <cstdlib>

#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

void CloseAndExit(int exitCode) {
  CloseAdapters();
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
