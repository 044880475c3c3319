// The resource record's layout, pinned to where the replies carry each
// field: storbase packs it and the pages read it with the same constants,
// so a field moved there would pass every test that uses them on both sides.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "base/records.h"

namespace {

struct Field {
  const char* name;
  uint32_t offset;  // the constant
  uint32_t at;      // where the reply carries it
  uint32_t width;
};

// Walks the fields in order: each sits at its place and begins where the one
// before it ended (or after `gap`, the one pad byte); the last ends the record.
void ExpectContiguous(const Field* fields, size_t n, uint32_t start, uint32_t end, uint32_t gap) {
  uint32_t next = start;
  for (size_t i = 0; i < n; ++i) {
    const Field& f = fields[i];
    EXPECT_EQ(f.offset, f.at) << f.name;
    if (next == gap) ++next;
    EXPECT_EQ(f.at, next) << f.name << " does not follow the field before it";
    next = f.at + f.width;
  }
  EXPECT_EQ(next, end);
}

TEST(ResourceRecordLayout, EachFieldWhereTheRepliesCarryIt) {
  namespace r = rec::resource;
  const Field fields[] = {
      {"Size", r::kSize, 0, 4},
      {"BlockSize", r::kBlockSize, 4, 4},
      {"DiskAccess", r::kDiskAccess, 8, 4},
      {"DiskNumber", r::kDiskNumber, 12, 4},
      {"TypeCode", r::kTypeCode, 16, 4},
      {"Usage", r::kUsage, 20, 4},
      {"FastWriteState", r::kFastWriteState, 24, 4},
      {"HasBootRecord", r::kHasBootRecord, 28, 4},
      {"Serial", r::kSerial, 32, 16},
      {"ListBytes", r::kListBytes, 48, 4},
      {"ParentSerial", r::kParentSerial, 53, 16},
      {"ParentUsage", r::kParentUsage, 69, 4},
      {"PoolId", r::kPoolId, 73, 1},
      {"PoolListNumber", r::kPoolListNumber, 74, 1},
      {"OwnerSerial", r::kOwnerSerial, 75, 9},
      {"DriveLetters", r::kDriveLetters, 84, 20},
  };
  EXPECT_EQ(rec::kResourceRecord, 104u);
  ExpectContiguous(fields, std::size(fields), 0, rec::kResourceRecord, 52);
}

TEST(ResourceRecordLayout, DetailRecordAndPoolInformation) {
  const Field detail[] = {
      {"ComponentCount", rec::resource_detail::kComponentCount, 104, 4},
      {"ComponentBase", rec::resource_detail::kComponentBase, 108, 4},
      {"ComponentTotal", rec::resource_detail::kComponentTotal, 112, 4},
  };
  EXPECT_EQ(rec::kResourceDetailRecord, 116u);
  ExpectContiguous(detail, std::size(detail), rec::kResourceRecord, rec::kResourceDetailRecord, 0);

  // A pool's information takes the serial's place; its first byte 0 marks it.
  namespace r = rec::resource;
  const Field pool[] = {
      {"PoolLetter", r::kPoolLetter, 33, 1},   {"PoolNumber", r::kPoolNumber, 34, 1},
      {"Flags", r::kPoolFlags, 35, 1},         {"Minimum", r::kPoolMinimum, 36, 4},
      {"Configured", r::kPoolConfigured, 40, 4}, {"HotspareCount", r::kPoolHotspares, 44, 4},
  };
  ExpectContiguous(pool, std::size(pool), r::kSerial + 1, r::kSerial + 16, 0);
}

}  // namespace
