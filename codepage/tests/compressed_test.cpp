#include <gtest/gtest.h>

#include <vector>

#include "codepage/compressed.h"

using namespace cpx;

namespace {

std::vector<uint8_t> Pack(uint16_t value) {
  uint8_t out[3];
  int n = PackCompressed(value, out);
  return std::vector<uint8_t>(out, out + n);
}

}  // namespace

TEST(CompressedTest, WorkedExamplesAndSizeBoundaries) {
  struct Case {
    uint16_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0x0041, {0x44}},              // 'A'
      {0x00E9, {0xE6, 0x04}},        // e acute
      {0xFFFF, {0xFF, 0xFF, 0x0C}},  // bits 14 and 15 in bits 2 and 3 of the third byte
      {0x0001, {0x04}},              // the low pairs trade places
      {0x0004, {0x01}},
      {0x007F, {0x7F}},              // the largest one-byte value
      {0x0080, {0x80, 0x04}},        // the smallest two-byte value
      {0x3FFF, {0xFF, 0x7F}},        // the largest two-byte value
      {0x4000, {0x80, 0x80, 0x04}},  // the smallest three-byte value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Pack(c.value), c.bytes);
    EXPECT_EQ(CompressedSize(c.value), static_cast<int>(c.bytes.size()));
    std::vector<uint8_t> text = c.bytes;
    text.push_back(0);
    Unpacked u = UnpackCompressed(text.data());
    EXPECT_EQ(u.value, c.value);
    EXPECT_EQ(u.size, static_cast<int>(c.bytes.size()));
    EXPECT_TRUE(u.complete);
  }
}

TEST(CompressedTest, EveryValueRoundTripsWithoutAZeroByte) {
  for (unsigned v = 1; v <= 0xFFFF; v++) {
    uint8_t text[4] = {};
    int n = PackCompressed(static_cast<uint16_t>(v), text);
    ASSERT_EQ(n, CompressedSize(static_cast<uint16_t>(v))) << v;
    // A 0 byte ends the text, so no value may contain one.
    for (int i = 0; i < n; i++) ASSERT_NE(text[i], 0) << v;
    // Only the last byte of a value leaves bit 7 clear.
    for (int i = 0; i < n; i++) ASSERT_EQ((text[i] & 0x80) != 0, i < n - 1) << v;
    Unpacked u = UnpackCompressed(text);
    ASSERT_EQ(u.value, v);
    ASSERT_EQ(u.size, n);
    ASSERT_TRUE(u.complete);
  }
}

TEST(CompressedTest, TheEndOfTheTextInsideAValueStopsTheRead) {
  // A byte with bit 7 set promises another byte; when the terminator comes
  // instead the read stops before it.
  const uint8_t afterFirst[] = {0x80, 0x00, 0x44};
  const uint8_t afterSecond[] = {0x80, 0x80, 0x00, 0x44};
  Unpacked u = UnpackCompressed(afterFirst);
  EXPECT_FALSE(u.complete);
  EXPECT_EQ(u.size, 1);
  u = UnpackCompressed(afterSecond);
  EXPECT_FALSE(u.complete);
  EXPECT_EQ(u.size, 2);
}

TEST(CompressedTest, AThirdByteNeverPullsInAFourth) {
  const uint8_t text[] = {0xFF, 0xFF, 0x8C, 0x44, 0x00};
  Unpacked u = UnpackCompressed(text);
  EXPECT_EQ(u.size, 3);
  EXPECT_EQ(u.value, 0xFFFF);  // cut to 16 bits
}
