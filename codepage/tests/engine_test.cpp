// The string conversions over tables built here, for the paths that the
// shipped tables do not reach: bytes without a value in a single-byte code
// page, and the two ways through a single-byte table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/convert.h"
#include "platform/testsupport/testsupport.h"
#include "size_check.h"
#include "unifile.h"

using namespace cpx;
using namespace sizecheck;

namespace {

// A single-byte code page with holes: bytes 0x01 to 0xFF map to U+0100 plus
// the byte, except 0x80 to 0x83, which have no value. With `full` the table
// covers all 256 bytes; without, it starts at 0x01 and the conversions take
// their general path.
std::string SingleByteWithHoles(bool full) {
  std::vector<uint16_t> values;
  for (int b = full ? 0 : 1; b < 256; b++) values.push_back(b >= 0x80 && b <= 0x83 ? 0xFFFF : 0x100 + b);
  unifile::File f;
  f.lead[0] = unifile::Table(full ? 0 : 1, values);
  f.high[0x01] = unifile::Linear(0x00, 0xFF, 0x00);
  return f.Build();
}

class EngineTest : public ::testing::Test {
 protected:
  void Load(CPMapping& m, const std::string& name, const std::string& bytes) {
    std::string path = dir_.path() + "/" + name;
    ASSERT_TRUE(testsupport::WriteFile(path, bytes));
    ASSERT_EQ(m.LoadFile(path.c_str()), 1);
  }
  testsupport::TempStateDir dir_;
};

}  // namespace

TEST_F(EngineTest, BytesWithoutAValueAreReplacedOnBothPaths) {
  CPMapping full, partial;
  Load(full, "CP1.UNI", SingleByteWithHoles(true));
  Load(partial, "CP2.UNI", SingleByteWithHoles(false));

  struct Case {
    const char* text;
    std::vector<uint16_t> expected;  // with the substitution 0x3F
    int flag;
  } cases[] = {
      {"AB", {0x141, 0x142, 0}, 0},
      {"A\x80"
       "B",
       {0x141, 0x3F, 0x142, 0},
       1},
      {"AB\x83", {0x141, 0x142, 0x3F, 0}, 1},
      {"", {0}, 0},
  };
  for (CPMapping* m : {&full, &partial}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(m == &full ? "full table: " : "general path: ") + c.text);
      std::vector<uint8_t> expected = AsBytes(c.expected);
      std::vector<size_t> ends;
      for (size_t i = 1; i < c.expected.size(); i++) ends.push_back(i);
      CheckSizeAndPrefix(
          [&](void* dst, int size, int* flag) {
            return CodePageToUnicode(*m, c.text, static_cast<uint16_t*>(dst), size, 0x3F, flag);
          },
          2, expected, ends, c.flag);
    }
  }
}

TEST_F(EngineTest, ValuesInSeveralHighSlotsBackToTheCodePage) {
  // The last high slot's record is kept decoded between characters; values
  // that jump between slots must each find their own.
  unifile::File f;
  f.lead[0] = unifile::Linear(0x20, 0x7E, 0x20);
  f.high[0x00] = unifile::Table(0x41, {0x41, 0x42});
  f.high[0x03] = unifile::Table(0x91, {0xC1});
  f.high[0x30] = unifile::Two(unifile::Table(0x42, {0x8140}), unifile::Linear(0x60, 0x62, 0x8150));
  CPMapping m;
  Load(m, "CP3.UNI", f.Build());
  // U+3043, U+4E00 and U+0043 have no code.
  CheckSizeAndPrefix(
      [&](void* dst, int size, int* flag) {
        const uint16_t text[] = {0x41, 0x3042, 0x391, 0x3061, 0x42, 0x3043, 0x4E00, 0x43, 0x3062, 0};
        return UnicodeToCodePage(m, text, static_cast<char*>(dst), size, '?', flag);
      },
      1, AsBytes(std::string("A\x81\x40\xC1\x81\x51"
                             "B???\x81\x52",
                             13)),
      {1, 3, 4, 6, 7, 8, 9, 10, 12}, 1);
}
