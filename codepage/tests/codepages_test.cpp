// Every byte and every UCS-2 value of the three single-byte code pages that
// the library carries, against Python's codecs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "codec_reference.h"
#include "codepage/compressed.h"
#include "codepage/cpxlate.h"

namespace {

// Bytes that 1252 leaves undefined. Python rejects them; the library maps
// each to the control character of the same number and back, so that such
// bytes survive a round trip through UCS-2.
constexpr uint8_t kUndefinedIn1252[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

// decode is indexed by byte and holds 0xFFFF where the reference rejects the byte. encode maps a
// UCS-2 value to its byte. exceptions lists the bytes that the library maps to themselves.
struct CodePage {
  uint32_t number;
  const uint16_t* decode;
  std::map<uint16_t, uint8_t> encode;
  std::vector<uint8_t> exceptions;
};

// This is the std::map range constructor: when two pairs share a value, only the first is kept.
template <size_t N>
std::map<uint16_t, uint8_t> EncodeMap(const std::pair<uint16_t, uint8_t> (&pairs)[N]) {
  return std::map<uint16_t, uint8_t>(std::begin(pairs), std::end(pairs));
}

// Keep this order, because the round-trip test takes entries [0], [1] and [2] as 1252, 37 and 819.
std::vector<CodePage> CodePages() {
  return {
      {1252, reference::kCp1252Decode, EncodeMap(reference::kCp1252Encode),
       std::vector<uint8_t>(std::begin(kUndefinedIn1252), std::end(kUndefinedIn1252))},
      {37, reference::kCp37Decode, EncodeMap(reference::kCp37Encode), {}},
      {819, reference::kCp819Decode, EncodeMap(reference::kCp819Encode), {}},
  };
}

bool IsException(const CodePage& cp, unsigned byte) {
  return std::find(cp.exceptions.begin(), cp.exceptions.end(), byte) != cp.exceptions.end();
}

// The library's view: a byte (or an exception byte) to its UCS-2 value.
uint16_t Expected(const CodePage& cp, unsigned byte) { return IsException(cp, byte) ? byte : cp.decode[byte]; }

// All 255 non-zero bytes as one text.
std::string AllBytes() {
  // The text starts at byte 1 because a 0 byte would end it: 255 bytes plus the terminator make
  // 256.
  std::string text;
  for (int b = 1; b < 256; b++) text += static_cast<char>(b);
  return text;
}

}  // namespace

// For 37 and 819 the exception list is empty, so no entry of their reference decode tables may be
// 0xFFFF.
TEST(CodePagesTest, TheExceptionsAreExactlyTheBytesPythonRejects) {
  for (const CodePage& cp : CodePages()) {
    for (unsigned b = 0; b < 256; b++) {
      EXPECT_EQ(cp.decode[b] == 0xFFFF, IsException(cp, b)) << cp.number << " byte " << b;
    }
  }
}

TEST(CodePagesTest, EveryByteToUnicode) {
  for (const CodePage& cp : CodePages()) {
    CPMapping* m = KXLoadCPMapping(cp.number);
    ASSERT_NE(m, nullptr) << cp.number;
    for (unsigned b = 0; b < 256; b++) {
      // Each byte is followed by a terminator, so a character that reads two bytes would show up
      // as a result of 2.
      const char bytes[2] = {static_cast<char>(b), 0};
      uint16_t value = 0;
      // The flag starts at -1, so the test can tell whether the call wrote it.
      int flag = -1;
      EXPECT_EQ(KXConvertCPCharToUnicode(m, bytes, &value, '*', &flag), 1) << cp.number << " byte " << b;
      EXPECT_EQ(value, Expected(cp, b)) << cp.number << " byte " << b;
      EXPECT_EQ(flag, 0) << cp.number << " byte " << b;
    }
    KXFreeCPMapping(m);
  }
}

TEST(CodePagesTest, EveryUnicodeValueToTheCodePage) {
  for (const CodePage& cp : CodePages()) {
    CPMapping* m = KXLoadCPMapping(cp.number);
    ASSERT_NE(m, nullptr) << cp.number;
    std::map<uint16_t, uint8_t> encode = cp.encode;
    // Adding the exceptions makes values such as U+0081 expect byte 0x81 in 1252, matching the
    // library's round trip.
    for (uint8_t b : cp.exceptions) encode[b] = b;
    for (unsigned v = 0; v <= 0xFFFF; v++) {
      char out[2] = {};
      int flag = -1;
      int n = KXConvertUnicodeCharToCP(m, static_cast<uint16_t>(v), out, '*', &flag);
      // A single-byte code page always yields one byte, even when it substitutes. ASSERT stops the
      // 65536-value loop at the first failure instead of reporting every value.
      ASSERT_EQ(n, 1) << cp.number << " value " << v;
      auto it = encode.find(static_cast<uint16_t>(v));
      if (it == encode.end()) {
        ASSERT_EQ(flag, 1) << cp.number << " value " << v;
        ASSERT_EQ(out[0], '*') << cp.number << " value " << v;
      } else {
        ASSERT_EQ(flag, 0) << cp.number << " value " << v;
        ASSERT_EQ(static_cast<uint8_t>(out[0]), it->second) << cp.number << " value " << v;
      }
    }
    KXFreeCPMapping(m);
  }
}

TEST(CodePagesTest, TheBuiltInMappingsConvertEveryByteBothWays) {
  const std::string text = AllBytes();
  const CodePage cp1252 = CodePages()[0], cp37 = CodePages()[1], cp819 = CodePages()[2];

  // Latin-1 to UCS-2 and back.
  std::vector<uint16_t> ucs(256, 0xEEEE);
  int flag = -1;
  // 256 units means 255 values plus the terminator. A result of 256 with dstSize 256 means the
  // whole text, terminator included, was written.
  ASSERT_EQ(KXConvertLatin1ToUnicode(text.c_str(), ucs.data(), 256, '*', &flag), 256);
  EXPECT_EQ(flag, 0);
  // The index is b - 1 because the text starts at byte 1.
  for (unsigned b = 1; b < 256; b++) EXPECT_EQ(ucs[b - 1], Expected(cp819, b)) << b;
  EXPECT_EQ(ucs[255], 0);
  std::string back(256, '\xEE');
  ASSERT_EQ(KXConvertUnicodeToLatin1(ucs.data(), back.data(), 256, '*', &flag), 256);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(back, text + '\0');

  // 1252 (built in) and EBCDIC to compressed, and each back through
  // compressed: the compressed text is the packed form of the values.
  struct Route {
    const CodePage& cp;
    int (*toCompressed)(const char*, char*, int, int, int*);
    // The 1252 route comes back through KXConvertCompUnicodeToLocal, so it matches only when the
    // local code page is 1252, for example when SSA_ACP is unset.
    int (*fromCompressed)(const char*, char*, int, int, int*);
  } routes[] = {
      {cp1252, KXConvertBuiltInToCompUnicode, KXConvertCompUnicodeToLocal},
      {cp37, KXConvertEBCDICToCompUnicode, KXConvertCompUnicodeToEBCDIC},
      {cp819, KXConvertLatin1ToCompUnicode, KXConvertCompUnicodeToLatin1},
  };
  for (const Route& r : routes) {
    std::string expected;
    for (unsigned b = 1; b < 256; b++) {
      uint8_t packed[3];
      // PackCompressed writes 1 to 3 bytes and returns how many. The expected text is these packed
      // forms one after another, followed by the 0 byte.
      expected.append(reinterpret_cast<char*>(packed), cpx::PackCompressed(Expected(r.cp, b), packed));
    }
    expected += '\0';
    // The buffer is exactly the expected size and is filled with 0xEE, so any byte the conversion
    // leaves unwritten or writes wrongly shows up in the comparison.
    std::string compressed(expected.size(), '\xEE');
    ASSERT_EQ(r.toCompressed(text.c_str(), compressed.data(), static_cast<int>(compressed.size()), '*', &flag),
              static_cast<int>(expected.size()))
        << r.cp.number;
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(compressed, expected) << r.cp.number;
    std::string bytes(256, '\xEE');
    ASSERT_EQ(r.fromCompressed(compressed.c_str(), bytes.data(), 256, '*', &flag), 256) << r.cp.number;
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(bytes, text + '\0') << r.cp.number;
  }
}
