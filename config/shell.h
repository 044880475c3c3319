// The console shell: the process entry of the console programs. It opens
// the adapter ports, installs the request dispatcher, runs the program's
// entry and closes the ports again on every way out through CloseAndExit.
#pragma once

[[noreturn]] void CloseAndExit(int exitCode);
// Called by CloseAndExit in place of ending the process, for a harness that
// runs a program's entry again and again; it must not return (it throws).
using ExitHook = void (*)(int exitCode);
void SetExitHook(ExitHook hook);

using TaskRoutine = void (*)(void* first, void* second);
// Runs the routine at once on this thread; the stack size is not used.
// Always 1.
int StartTask(TaskRoutine routine, unsigned stackSize, void* first, void* second);

// The program's entry; its result is not used.
using ProgramEntry = int (*)(int argc, char** argv);
// The shell's main: open the ports, install the dispatcher, run the entry,
// close and exit 0.
[[noreturn]] int ShellMain(int argc, char** argv, ProgramEntry entry);
