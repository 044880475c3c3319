// The conversions behind the exports, for any mapping object. Sizes, results,
// substitution and flag follow the contract in cpxlate.h: the result is the
// size of the whole converted text with its terminator, 0 (nothing written,
// flag untouched) when a mapping cannot be loaded.
#pragma once

#include <cstdint>

#include "codepage/cpmapping.h"

namespace cpx {

int CodePageToCompressed(CPMapping& map, const char* src, char* dst, int size, int subst, int* unmappable);
int CodePageToUnicode(CPMapping& map, const char* src, uint16_t* dst, int size, int subst, int* unmappable);
int CompressedToCodePage(CPMapping& map, const char* src, char* dst, int size, int subst, int* unmappable);
int UnicodeToCodePage(CPMapping& map, const uint16_t* src, char* dst, int size, int subst, int* unmappable);
// From one code page to another through a compressed copy of the text; the
// flag reports a replacement in either step.
int ThroughCompressed(CPMapping& from, const char* src, CPMapping& to, char* dst, int size, int subst,
                      int* unmappable);

// One character: the bytes written (1 or 2) or taken (1 or 2); 0 when the
// mapping is null or cannot be loaded.
int CharToCode(CPMapping* map, uint16_t value, char* out, int subst, int* unmappable);
int CharToUnicode(CPMapping* map, const char* bytes, uint16_t* out, int subst, int* unmappable);

}  // namespace cpx
