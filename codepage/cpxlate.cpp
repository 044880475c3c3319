// The exported conversions over the four built-in mapping objects and the
// mapping objects that callers load.
#include "codepage/cpxlate.h"

#include <new>

#include "codepage/convert.h"
#include "codepage/cpmapping.h"

using namespace cpx;

namespace {

// Built in and set up when the library is loaded; their tables load on first
// use and go when the library is unloaded.
CPMapping BuiltInMapping;
// Init(0) runs once, when the library is loaded, so it takes the local code page from SSA_ACP at
// that moment. Changing the variable later changes what KXGetCodepage reports but not this
// mapping. For example, with SSA_ACP=936, LocalCodepage gives 1381, and Init keeps 1381 because
// its own switch only rewrites 932, 934, 936 and 938.
CPMapping LocalMapping;
CPMapping EBCDICMapping;
CPMapping Latin1Mapping;

// The constructor of this static object runs during static initialization, before any export can
// be called. Init only records a code page number, so no file is opened here; each table file is
// mapped on the first conversion that uses its mapping.
struct BuiltInSetup {
  BuiltInSetup() {
    BuiltInMapping.Init(1252);
    LocalMapping.Init(0);
    EBCDICMapping.Init(37);
    Latin1Mapping.Init(819);
  }
} builtInSetup;

}  // namespace

extern "C" {

int KXConvertBuiltInToCompUnicode(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CodePageToCompressed(BuiltInMapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertCPCharToUnicode(CPMapping* mapping, const char* bytes, uint16_t* out, int subst, int* unmappable) {
  return CharToUnicode(mapping, bytes, out, subst, unmappable);
}

int KXConvertCompUnicodeToEBCDIC(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CompressedToCodePage(EBCDICMapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertCompUnicodeToLatin1(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CompressedToCodePage(Latin1Mapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertCompUnicodeToLocal(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CompressedToCodePage(LocalMapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertEBCDICToCompUnicode(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CodePageToCompressed(EBCDICMapping, src, dst, dstSize, subst, unmappable);
}

// The EBCDIC text is first decoded to compressed form and then encoded for the local code page.
// The flag is 1 if either step had to substitute.
int KXConvertEBCDICToLocal(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return ThroughCompressed(EBCDICMapping, src, LocalMapping, dst, dstSize, subst, unmappable);
}

int KXConvertLatin1ToCompUnicode(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CodePageToCompressed(Latin1Mapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertLatin1ToUnicode(const char* src, uint16_t* dst, int dstSize, int subst, int* unmappable) {
  return CodePageToUnicode(Latin1Mapping, src, dst, dstSize, subst, unmappable);
}

// This takes the address of a static object, so it is never null; the result is 0 only when the
// local table cannot be loaded.
int KXConvertLocalCharToUnicode(const char* bytes, uint16_t* out, int subst, int* unmappable) {
  return CharToUnicode(&LocalMapping, bytes, out, subst, unmappable);
}

int KXConvertLocalToCompUnicode(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return CodePageToCompressed(LocalMapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertLocalToEBCDIC(const char* src, char* dst, int dstSize, int subst, int* unmappable) {
  return ThroughCompressed(LocalMapping, src, EBCDICMapping, dst, dstSize, subst, unmappable);
}

int KXConvertLocalToUnicode(const char* src, uint16_t* dst, int dstSize, int subst, int* unmappable) {
  return CodePageToUnicode(LocalMapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertUnicodeCharToCP(CPMapping* mapping, uint16_t value, char* out, int subst, int* unmappable) {
  return CharToCode(mapping, value, out, subst, unmappable);
}

int KXConvertUnicodeCharToLocal(uint16_t value, char* out, int subst, int* unmappable) {
  return CharToCode(&LocalMapping, value, out, subst, unmappable);
}

int KXConvertUnicodeToLatin1(const uint16_t* src, char* dst, int dstSize, int subst, int* unmappable) {
  return UnicodeToCodePage(Latin1Mapping, src, dst, dstSize, subst, unmappable);
}

int KXConvertUnicodeToLocal(const uint16_t* src, char* dst, int dstSize, int subst, int* unmappable) {
  return UnicodeToCodePage(LocalMapping, src, dst, dstSize, subst, unmappable);
}

// Only pass objects from KXLoadCPMapping here: the four built-in mappings are static objects and
// must not be deleted.
int KXFreeCPMapping(CPMapping* mapping) {
  if (!mapping) return 0;
  delete mapping;  // releases the view and the index tables
  return 1;
}

// This reads the environment on every call, so it can differ from the code page that LocalMapping
// fixed when the library was loaded.
uint32_t KXGetCodepage(void) { return cpx::LocalCodepage(); }

// The loop stops at the first 0 byte, so an empty text gives 1. For example, "a~b" gives 0 because
// of the '~', and any byte from 0x7F to 0xFF also gives 0.
int KXIsAllASCII(const char* text) {
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    uint8_t c = *p;
    if (c == 0x1A || c == 0x1C || c == '\\' || c == '~' || c >= 0x7F) return 0;
  }
  return 1;
}

CPMapping* KXLoadCPMapping(uint32_t codePage) {
  // The nothrow form of new returns null instead of throwing, so a C caller gets NULL rather than
  // an exception crossing the extern "C" boundary.
  CPMapping* mapping = new (std::nothrow) CPMapping;
  if (!mapping) return nullptr;
  // Init resolves 0 to the local code page and renames the double-byte pages. For example, 932
  // becomes 942, so Load looks for CP942.UNI beside the library.
  mapping->Init(codePage);
  // If the file is missing or malformed, the half-built object is deleted here, so the caller
  // never receives a mapping that cannot convert.
  if (!mapping->Load()) {
    delete mapping;
    return nullptr;
  }
  return mapping;
}

}  // extern "C"
