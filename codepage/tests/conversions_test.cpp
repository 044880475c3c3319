// The contract of the exported conversions, with 1252 as the local code page.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codepage/cpxlate.h"
#include "size_check.h"

using namespace sizecheck;

// Each destination form goes through CheckSizeAndPrefix. It receives the conversion as a (dst,
// size, flag) call, the width in bytes of one destination unit, the expected output with its
// terminator, the unit counts at which each character ends, and the expected flag.
TEST(ConversionsTest, SizeAndPrefixOfEveryDestinationForm) {
  // "Aé€" and a terminator in each form.
  const char* local = "A\xE9\x80";
  const std::vector<uint16_t> ucs = {0x0041, 0x00E9, 0x20AC, 0};
  // Built with an explicit length because the text holds its own 0 terminator. 'A' packs to one
  // byte and é and € to two each, so the characters end after 1, 3 and 5 bytes and the whole text
  // is 6.
  const std::string compressed("\x44\xE6\x04\xA3\x44\x00", 6);

  // The unit width is 2 here, so the ends 1, 2 and 3 count UCS-2 values rather than bytes.
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        return KXConvertLocalToUnicode(local, static_cast<uint16_t*>(dst), size, '*', flag);
      },
      2, AsBytes(ucs), {1, 2, 3}, 0);
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        return KXConvertLocalToCompUnicode(local, static_cast<char*>(dst), size, '*', flag);
      },
      1, AsBytes(compressed), {1, 3, 5}, 0);
  // std::string(local, 4) takes the three characters and the 0 after them, because the expected
  // output carries its terminator.
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        return KXConvertUnicodeToLocal(ucs.data(), static_cast<char*>(dst), size, '*', flag);
      },
      1, AsBytes(std::string(local, 4)), {1, 2, 3}, 0);
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        return KXConvertCompUnicodeToLocal(compressed.c_str(), static_cast<char*>(dst), size, '*', flag);
      },
      1, AsBytes(std::string(local, 4)), {1, 2, 3}, 0);
  // Through the compressed form and back out.
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        return KXConvertLocalToEBCDIC("Hi!", static_cast<char*>(dst), size, '*', flag);
      },
      1, AsBytes(std::string("\xC8\x89\x5A", 4)), {1, 2, 3}, 0);
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        return KXConvertEBCDICToLocal("\xC8\x89\x5A", static_cast<char*>(dst), size, '*', flag);
      },
      1, AsBytes(std::string("Hi!", 4)), {1, 2, 3}, 0);
}

// Each case converts into a 16-byte buffer and compares three things: the returned count, which
// includes the terminator, the written prefix, and the flag. A flag of 1 marks the cases where the
// euro sign was replaced by '?'.
TEST(ConversionsTest, EachExportUsesItsOwnCodePages) {
  // "é€ß" in every form; Latin-1 has no euro sign and EBCDIC 37 has none
  // either, so those destinations substitute it.
  const std::string compressed("\xE6\x04\xA3\x44\xDF\x04", 7);
  const std::vector<uint16_t> ucs = {0x00E9, 0x20AC, 0x00DF, 0};
  // In the Latin-1 source case, 0x80 is U+0080, which packs to 0x80 0x04. The EBCDIC source holds
  // only é and ß, which gives five bytes.
  struct Case {
    const char* name;
    std::function<int(char*, int, int*)> run;
    std::string expected;
    int flag;
  } cases[] = {
      {"BuiltInToCompUnicode",
       [](char* d, int n, int* f) { return KXConvertBuiltInToCompUnicode("\xE9\x80\xDF", d, n, '?', f); },
       compressed, 0},
      {"LocalToCompUnicode",
       [](char* d, int n, int* f) { return KXConvertLocalToCompUnicode("\xE9\x80\xDF", d, n, '?', f); }, compressed,
       0},
      {"Latin1ToCompUnicode (0x80 is a control there)",
       [](char* d, int n, int* f) { return KXConvertLatin1ToCompUnicode("\xE9\x80\xDF", d, n, '?', f); },
       std::string("\xE6\x04\x80\x04\xDF\x04", 7), 0},
      {"EBCDICToCompUnicode",
       [](char* d, int n, int* f) { return KXConvertEBCDICToCompUnicode("\x51\x59", d, n, '?', f); },
       std::string("\xE6\x04\xDF\x04", 5), 0},
      {"CompUnicodeToLocal",
       [&](char* d, int n, int* f) { return KXConvertCompUnicodeToLocal(compressed.c_str(), d, n, '?', f); },
       std::string("\xE9\x80\xDF", 4), 0},
      {"CompUnicodeToLatin1",
       [&](char* d, int n, int* f) { return KXConvertCompUnicodeToLatin1(compressed.c_str(), d, n, '?', f); },
       std::string("\xE9?\xDF", 4), 1},
      {"CompUnicodeToEBCDIC",
       [&](char* d, int n, int* f) { return KXConvertCompUnicodeToEBCDIC(compressed.c_str(), d, n, '?', f); },
       std::string("\x51?\x59", 4), 1},
      {"UnicodeToLocal",
       [&](char* d, int n, int* f) { return KXConvertUnicodeToLocal(ucs.data(), d, n, '?', f); },
       std::string("\xE9\x80\xDF", 4), 0},
      {"UnicodeToLatin1",
       [&](char* d, int n, int* f) { return KXConvertUnicodeToLatin1(ucs.data(), d, n, '?', f); },
       std::string("\xE9?\xDF", 4), 1},
      {"LocalToEBCDIC", [](char* d, int n, int* f) { return KXConvertLocalToEBCDIC("\xE9\x80\xDF", d, n, '?', f); },
       std::string("\x51?\x59", 4), 1},
      {"EBCDICToLocal", [](char* d, int n, int* f) { return KXConvertEBCDICToLocal("\x51\x59", d, n, '?', f); },
       std::string("\xE9\xDF", 3), 0},
  };
  // The buffer starts filled with kSentinel and the flag starts at -1. A conversion that writes
  // nothing, or never sets the flag, therefore cannot match the expected bytes or the expected 0
  // or 1.
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, kSentinel, sizeof out);
    int flag = -1;
    int n = c.run(out, sizeof out, &flag);
    EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.name;
    EXPECT_EQ(std::string(out, c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
  }

  // The UCS-2 destinations do not fit the char cases. The capacity 8 here counts 16-bit units, and
  // each result of 4 is three values plus the terminator.
  std::vector<uint16_t> out(8, 0xEEEE);
  int flag = -1;
  EXPECT_EQ(KXConvertLocalToUnicode("\xE9\x80\xDF", out.data(), 8, '?', &flag), 4);
  EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 4), ucs);
  // Latin-1 turns each byte into the value of the same number, so 0x80 comes back as U+0080, where
  // 1252 gave U+20AC.
  EXPECT_EQ(KXConvertLatin1ToUnicode("\xE9\x80\xDF", out.data(), 8, '?', &flag), 4);
  EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + 4), (std::vector<uint16_t>{0xE9, 0x80, 0xDF, 0}));
}

TEST(ConversionsTest, UnmappableValuesAreSubstitutedAndFlagged) {
  // A value that 1252 cannot show becomes the substitution byte.
  const uint16_t text[] = {'a', 0x0100, 'b', 0};
  char out[8];
  int flag = -1;
  // U+0100 has no byte in 1252, so it becomes 0xBF; the count 4 is three characters plus the
  // terminator.
  EXPECT_EQ(KXConvertUnicodeToLocal(text, out, sizeof out, 0xBF, &flag), 4);
  EXPECT_STREQ(out, "a\xBF"
                    "b");
  EXPECT_EQ(flag, 1);
  // The flag is optional, and it is cleared when nothing was replaced.
  EXPECT_EQ(KXConvertUnicodeToLocal(text, out, sizeof out, 0xBF, nullptr), 4);
  const uint16_t plain[] = {'a', 0};
  // This reuses the flag that the previous call set to 1, which shows that a conversion with no
  // replacement writes 0 rather than leaving the old value.
  EXPECT_EQ(KXConvertUnicodeToLocal(plain, out, sizeof out, 0xBF, &flag), 2);
  EXPECT_EQ(flag, 0);

  char one[2];
  // The single-character forms return how many bytes they wrote or read. U+4E00 is unmappable and
  // gives one '*'; U+20AC gives 0x80.
  EXPECT_EQ(KXConvertUnicodeCharToLocal(0x4E00, one, '*', &flag), 1);
  EXPECT_EQ(one[0], '*');
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(KXConvertUnicodeCharToLocal(0x20AC, one, '*', &flag), 1);
  EXPECT_EQ(one[0], '\x80');
  EXPECT_EQ(flag, 0);
  uint16_t value;
  // In 1252 the byte 0x9F stands for U+0178, and it is read as one byte.
  EXPECT_EQ(KXConvertLocalCharToUnicode("\x9F", &value, '*', &flag), 1);
  EXPECT_EQ(value, 0x0178);
  EXPECT_EQ(flag, 0);
}

TEST(ConversionsTest, WorkedExamplesOfTheCompressedForm) {
  char out[8];
  // Packing a one-byte value swaps bits 0-1 with bits 2-3. 'A' (0x41) becomes 0x44 and 'B' (0x42)
  // becomes 0x48; the 0 terminator follows, for three bytes.
  EXPECT_EQ(KXConvertLocalToCompUnicode("AB", out, sizeof out, '*', nullptr), 3);
  EXPECT_EQ(std::string(out, 3), std::string("\x44\x48\x00", 3));
  int flag = -1;
  // 0xE6 has bit 7 set, so 0x04 completes the value U+00E9, which is 0xE9 in 1252; the count 2
  // covers it and the terminator.
  EXPECT_EQ(KXConvertCompUnicodeToLocal("\xE6\x04", out, sizeof out, '*', &flag), 2);
  EXPECT_EQ(std::string(out, 2), std::string("\xE9\x00", 2));
  EXPECT_EQ(flag, 0);
}

TEST(ConversionsTest, CompressedTextCutShortEndsWithASubstitution) {
  // The source is allocated to its exact length, so a read past the
  // terminator would show under the address sanitizer.
  for (const std::string& cut : {std::string("\x44\x80", 3), std::string("\x44\xFF\xFF", 4)}) {
    // Both 0x80 alone and 0xFF 0xFF promise a further byte but meet the terminator instead. The
    // cut value comes out as one '?' after 'A', the flag is set, and the count is 3. The literal
    // lengths include the 0, so the vector ends exactly at the terminator.
    std::vector<char> src(cut.begin(), cut.end());
    char out[8];
    int flag = -1;
    EXPECT_EQ(KXConvertCompUnicodeToLocal(src.data(), out, sizeof out, '?', &flag), 3);
    EXPECT_EQ(std::string(out, 3), std::string("A?\0", 3));
    EXPECT_EQ(flag, 1);
  }
}

TEST(ConversionsTest, MappingObjects) {
  // Mappings from KXLoadCPMapping are released with KXFreeCPMapping, which returns 1 for a mapping
  // and 0 for nullptr.
  CPMapping* m = KXLoadCPMapping(0);  // the local one: 1252
  ASSERT_NE(m, nullptr);
  char out[2];
  EXPECT_EQ(KXConvertUnicodeCharToCP(m, 0x20AC, out, '*', nullptr), 1);
  EXPECT_EQ(out[0], '\x80');
  EXPECT_EQ(KXFreeCPMapping(m), 1);
  EXPECT_EQ(KXFreeCPMapping(nullptr), 0);

  EXPECT_EQ(KXLoadCPMapping(4711), nullptr);  // no table for it

  uint16_t value = 0x1234;
  int flag = -1;
  // With a null mapping, both single-character calls return 0 and touch neither the value nor the
  // flag.
  EXPECT_EQ(KXConvertUnicodeCharToCP(nullptr, 'a', out, '*', &flag), 0);
  EXPECT_EQ(KXConvertCPCharToUnicode(nullptr, "a", &value, '*', &flag), 0);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(flag, -1);
}

TEST(ConversionsTest, KXGetCodepageGivesTheLocalCodePage) { EXPECT_EQ(KXGetCodepage(), 1252u); }

// The cases pin down the accepted set. The empty text counts as all ASCII. Backslash, tilde, 0x1A,
// 0x1C, 0x7F and any byte from 0x80 up do not count, while 0x1B, 0x1D, the braces and the bar do.
TEST(ConversionsTest, IsAllASCII) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", 1},        {"Abc 123 xyz", 1}, {"a\\b", 0}, {"a~b", 0},   {"\x1A", 0}, {"\x1C", 0},
      {"\x7F", 0},    {"\x80", 0},        {"\xFF", 0}, {"\x1B\x1D", 1}, {"{|}", 1}, {"ok\xE9", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KXIsAllASCII(c.text), c.expected) << c.text;
}

// A long text from 1252 to 37 takes the library's table road; it must give,
// character for character, what a text of each character alone gives, and
// keep the size and prefix contract (a short text per character cannot).
TEST(ConversionsTest, LongTextsToEBCDICAsEachCharacterAlone) {
  // Bytes 1 to 255, three times over, make 765 characters; c_str supplies the terminator.
  std::string text;
  for (int round = 0; round < 3; round++)
    for (int b = 1; b < 256; b++) text += static_cast<char>(b);  // every byte, also the undefined ones
  std::string expected;
  int expectedFlag = 0;
  std::vector<size_t> ends;
  // Each character converted alone must give one byte plus the terminator. ends collects the
  // running totals, 1 to 765, and expectedFlag is the OR of every replacement.
  for (char c : text) {
    const char one[2] = {c, 0};
    char out[4] = {};
    int flag = -1;
    ASSERT_EQ(KXConvertLocalToEBCDIC(one, out, sizeof out, '?', &flag), 2);
    expected += out[0];
    expectedFlag |= flag;
    ends.push_back(expected.size());
  }
  EXPECT_EQ(expectedFlag, 1);  // 0x81 has no value in 1252, 0x80 (the euro) none in 37
  // The expected full output appends the terminator, which makes 766 bytes.
  std::vector<uint8_t> full = AsBytes(expected);
  full.push_back(0);
  CheckSizeAndPrefix([&](void* d, int n, int* f) { return KXConvertLocalToEBCDIC(text.c_str(), static_cast<char*>(d), n, '?', f); },
                     1, full, ends, 1);

  // Without a replacement the flag stays clear.
  const std::string plain(600, 'x');
  // 600 characters and the terminator need exactly 601 bytes, the capacity given; each 'x' comes
  // out as 0xA7.
  std::string out(601, '\0');
  int flag = -1;
  EXPECT_EQ(KXConvertLocalToEBCDIC(plain.c_str(), out.data(), 601, '?', &flag), 601);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out, std::string(600, '\xA7') + '\0');
}
