// The library with a double-byte local code page: SSA_ACP is 932 for this
// program, which the library serves with the table CP942.UNI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/cpxlate.h"
#include "size_check.h"

using namespace sizecheck;

TEST(DoubleByteLocalTest, TheLocalCodePageAndItsTable) {
  EXPECT_EQ(KXGetCodepage(), 942u);
  CPMapping* m = KXLoadCPMapping(932);
  ASSERT_NE(m, nullptr);
  uint16_t value = 0;
  EXPECT_EQ(KXConvertCPCharToUnicode(m, "\x82\xA0", &value, '*', nullptr), 2);
  EXPECT_EQ(value, 0x3042);
  KXFreeCPMapping(m);
}

TEST(DoubleByteLocalTest, LeadAndTrailBytesMakeOneCharacter) {
  std::vector<uint16_t> out(8, 0xEEEE);
  int flag = -1;
  EXPECT_EQ(KXConvertLocalToUnicode("A\x82\xA0"
                                    "B",
                                    out.data(), 8, '*', &flag),
            4);
  EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 4), (std::vector<uint16_t>{0x41, 0x3042, 0x42, 0}));
  EXPECT_EQ(flag, 0);

  CheckSizeAndPrefix(
      [](void* dst, int size, int* flag) {
        const uint16_t text[] = {0x3042, 0x41, 0x4E9C, 0};
        return KXConvertUnicodeToLocal(text, static_cast<char*>(dst), size, '*', flag);
      },
      1, AsBytes(std::string("\x82\xA0"
                             "A\x88\x9F",
                             6)),
      {2, 3, 5}, 0);
}

TEST(DoubleByteLocalTest, ALeadByteAtTheEndIsOneUnmappableCharacter) {
  // Allocated to its exact length: reading past the terminator would show
  // under the address sanitizer.
  const std::vector<char> src = {'A', '\x82', '\0'};
  std::vector<uint16_t> out(4, 0xEEEE);
  int flag = -1;
  EXPECT_EQ(KXConvertLocalToUnicode(src.data(), out.data(), 4, 0xFFFD, &flag), 3);
  EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 3), (std::vector<uint16_t>{0x41, 0xFFFD, 0}));
  EXPECT_EQ(flag, 1);

  // The single-character form takes one byte, so a caller stepping by its
  // result stops at the terminator.
  uint16_t value = 0;
  flag = -1;
  EXPECT_EQ(KXConvertLocalCharToUnicode(src.data() + 1, &value, '*', &flag), 1);
  EXPECT_EQ(value, '*');
  EXPECT_EQ(flag, 1);
}

TEST(DoubleByteLocalTest, SingleCharacters) {
  uint16_t value = 0;
  int flag = -1;
  EXPECT_EQ(KXConvertLocalCharToUnicode("\x88\x9F", &value, '*', &flag), 2);
  EXPECT_EQ(value, 0x4E9C);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(KXConvertLocalCharToUnicode("\x80", &value, '*', &flag), 1);  // not a character here
  EXPECT_EQ(value, '*');
  EXPECT_EQ(flag, 1);

  char out[2] = {};
  EXPECT_EQ(KXConvertUnicodeCharToLocal(0x3042, out, '*', &flag), 2);
  EXPECT_EQ(std::string(out, 2), "\x82\xA0");  // lead byte first
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(KXConvertUnicodeCharToLocal('\\', out, '*', &flag), 1);  // 0x5C is the yen sign here
  EXPECT_EQ(out[0], '*');
  EXPECT_EQ(flag, 1);
}

TEST(DoubleByteLocalTest, CompressedFormWithThreeByteValuesAndSubstitutions) {
  // U+4E9C takes three bytes; the unmappable 0x80 becomes U+FFFD, three more.
  CheckSizeAndPrefix(
      [](void* dst, int size, int* flag) {
        return KXConvertLocalToCompUnicode("\x88\x9F\x80"
                                           "A",
                                           static_cast<char*>(dst), size, 0xFFFD, flag);
      },
      1, AsBytes(std::string("\x93\x97\x04\xF7\xFF\x0C\x44\x00", 8)), {3, 6, 7}, 1);
  int flag = -1;
  char out[8];
  EXPECT_EQ(KXConvertCompUnicodeToLocal("\x93\x97\x04\x44", out, sizeof out, '*', &flag), 4);
  EXPECT_EQ(std::string(out, 4), std::string("\x88\x9F"
                                             "A\0",
                                             4));
  EXPECT_EQ(flag, 0);
}

TEST(DoubleByteLocalTest, ThroughCompressedReportsReplacementsOfBothSteps) {
  struct Case {
    const char* what;
    const char* src;
    std::string expected;
  } cases[] = {
      // The local byte 0x80 has no value: the first step writes '?' as
      // UCS-2, which EBCDIC shows as 0x6F.
      {"first step", "\x80"
                     "A",
       std::string("\x6F\xC1", 3)},
      // U+3042 has no EBCDIC byte: the second step writes the substitution.
      {"second step", "\x82\xA0", std::string("?", 2)},
  };
  for (const Case& c : cases) {
    char out[8];
    int flag = -1;
    EXPECT_EQ(KXConvertLocalToEBCDIC(c.src, out, sizeof out, '?', &flag), static_cast<int>(c.expected.size()))
        << c.what;
    EXPECT_EQ(std::string(out, c.expected.size()), c.expected) << c.what;
    EXPECT_EQ(flag, 1) << c.what;
  }

  char out[8];
  int flag = -1;
  EXPECT_EQ(KXConvertEBCDICToLocal("\xC1\x4A", out, sizeof out, '?', &flag), 4);  // "A¢"
  EXPECT_EQ(std::string(out, 4), std::string("A\x81\x91", 4));
  EXPECT_EQ(flag, 0);
}

// A long single-byte text may go through one table from byte to byte, but
// only while every character stays one byte: ¢ is two in this local code
// page, and a long text of it must come out whole as in a short one.
TEST(DoubleByteLocalTest, ALongTextWithDoubleByteCharactersComesOutWhole) {
  std::string text, expected;
  for (int i = 0; i < 300; i++) {
    text += "\xC1\x4A";  // "A¢"
    expected += "A\x81\x91";
  }
  std::string out(expected.size() + 1, '\x55');
  int flag = -1;
  EXPECT_EQ(KXConvertEBCDICToLocal(text.c_str(), out.data(), static_cast<int>(out.size()), '?', &flag),
            static_cast<int>(out.size()));
  EXPECT_EQ(out, expected + '\0');
  EXPECT_EQ(flag, 0);
}
