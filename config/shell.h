// The console shell: the process entry of the console programs. It opens
// the adapter ports, installs the request dispatcher, runs the program's
// entry and closes the ports again on every way out through CloseAndExit.
#pragma once

[[noreturn]] void CloseAndExit(int exitCode);

using TaskRoutine = void (*)(void* first, void* second);
// Runs the routine at once on this thread; the stack size is not used.
// Always 1.
int StartTask(TaskRoutine routine, unsigned stackSize, void* first, void* second);

// The program's entry; its result is not used.
using ProgramEntry = int (*)(int argc, char** argv);
// The shell's main: open the ports, install the dispatcher, run the entry,
// close and exit 0.
[[noreturn]] int ShellMain(int argc, char** argv, ProgramEntry entry);
