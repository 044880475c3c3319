// The library when the local code page has no table: SSA_ACP is 1250 for this
// program, and no CP1250.UNI lies beside the library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "codepage/cpxlate.h"

// With SSA_ACP at 1250, KXGetCodepage still reports 1250, but no mapping for it can be loaded.
TEST(MissingLocalTableTest, LocalConversionsDoNothing) {
  EXPECT_EQ(KXGetCodepage(), 1250u);
  EXPECT_EQ(KXLoadCPMapping(0), nullptr);

  const uint16_t ucs[] = {'a', 0};
  struct Case {
    const char* name;
    std::function<int(char* dst, int size, int* flag)> run;
  } cases[] = {
      {"LocalToCompUnicode", [](char* d, int n, int* f) { return KXConvertLocalToCompUnicode("a", d, n, '?', f); }},
      {"CompUnicodeToLocal", [](char* d, int n, int* f) { return KXConvertCompUnicodeToLocal("\x44", d, n, '?', f); }},
      {"LocalToUnicode",
       [](char* d, int n, int* f) {
         // The size counts 16-bit units, so the 8-byte buffer holds n / 2 of them.
         return KXConvertLocalToUnicode("a", reinterpret_cast<uint16_t*>(d), n / 2, '?', f);
       }},
      {"UnicodeToLocal", [&](char* d, int n, int* f) { return KXConvertUnicodeToLocal(ucs, d, n, '?', f); }},
      {"LocalToEBCDIC", [](char* d, int n, int* f) { return KXConvertLocalToEBCDIC("a", d, n, '?', f); }},
      {"EBCDICToLocal", [](char* d, int n, int* f) { return KXConvertEBCDICToLocal("\x81", d, n, '?', f); }},
      {"LocalCharToUnicode",
       [](char* d, int, int* f) { return KXConvertLocalCharToUnicode("a", reinterpret_cast<uint16_t*>(d), '?', f); }},
      {"UnicodeCharToLocal", [](char* d, int, int* f) { return KXConvertUnicodeCharToLocal('a', d, '?', f); }},
  };
  // Each local conversion must return 0, leave the 0xEE bytes unwritten, and leave the flag at its
  // -1.
  for (const Case& c : cases) {
    // alignas(2) lets the buffer be used as uint16_t for the UCS-2 destinations.
    alignas(2) char out[8];
    std::memset(out, 0xEE, sizeof out);
    int flag = -1;
    EXPECT_EQ(c.run(out, sizeof out, &flag), 0) << c.name;
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\xEE')) << c.name;
    EXPECT_EQ(flag, -1) << c.name;
  }

  // The built-in code pages do not depend on the local one.
  char out[4];
  // 'a' packs to one byte, and the terminator makes the count 2.
  EXPECT_EQ(KXConvertBuiltInToCompUnicode("a", out, sizeof out, '?', nullptr), 2);
}
