/*
 * Hands the command line to the shell, which then runs StorcfgEntry.
 */
#include "shell.h"
#include "storcfg.h"

int main(int argc, char** argv) { ShellMain(argc, argv, StorcfgEntry); }
