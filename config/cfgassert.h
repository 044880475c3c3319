// The configurator's own assertion: like the C library's, but the terminal
// is given back first so that the message is seen and the shell usable.
#pragma once

[[noreturn]] void CfgAssertFailed(const char* condition, const char* file, int line, const char* function);

#define CFG_ASSERT(condition) ((condition) ? (void)0 : CfgAssertFailed(#condition, __FILE__, __LINE__, __func__))
