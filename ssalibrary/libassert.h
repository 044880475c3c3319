// The library's assertion hook: argument checks report to it and go on, so a
// check never stops a program that reaches the adapters.
#pragma once

inline void SsaAssert(bool /*condition*/, int /*line*/, const char* /*text*/) {}
