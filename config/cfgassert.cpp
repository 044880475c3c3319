/*
 * Reports a failed CFG_ASSERT on standard error after restoring the terminal, then aborts the
 * process.
 */
#include "cfgassert.h"

#include <cstdio>
#include <cstdlib>

#include "platform/terminal.h"

void CfgAssertFailed(const char* condition, const char* file, int line, const char* function) {
  plat::RestoreTerminal();
  std::fprintf(stderr, "storcfg: %s:%d: %s: Assertion `%s' failed.\n", file, line, function, condition);
  std::fflush(stderr);
  std::abort();
}
