/*
 * Exercises the version-information calls against files written into a temporary state directory.
 * A block made by BuildVersionInfo is placed after other bytes, sized by GetFileVersionInfoSizeA,
 * copied out by GetFileVersionInfoA and walked by VerQueryValueA. Failures are read through
 * LastError. Damaged node lengths must make lookups fail without reading outside the block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/fileversion.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

using namespace plat;

TEST(FileVersionTest, FindsTheBlockAndItsValues) {
  testsupport::TempStateDir state;
  EnsureStateDir();
  auto block = BuildVersionInfo({{"CompanyName", "x"}, {"FileVersion", "build 2.31"}});
  std::string file = StatePath("image.sys");
  // The block sits behind leading bytes, so the size call has to locate it inside the file, not at
  // its start.
  ASSERT_TRUE(testsupport::WriteFile(file, "MZ-some-code" + std::string(block.begin(), block.end())));

  uint32_t handle = 0;
  uint32_t size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  // The size returned is the block's own length, not the file's; the handle is passed back
  // unchanged to the copy call.
  ASSERT_EQ(size, block.size());
  std::vector<uint8_t> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), handle, size, data.data()));

  void* value = nullptr;
  uint32_t len = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &len));
  EXPECT_EQ(len, 4u);
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &len));
  EXPECT_EQ(len, 11u);  // characters with the terminator
  // The value is stored as UTF-16. "build 2.31" is 10 characters, so 11 with the terminator, and
  // its first five characters are compared as 10 bytes.
  EXPECT_EQ(0, std::memcmp(value, "b\0u\0i\0l\0d\0", 10));
  EXPECT_FALSE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\ProductName", &value, &len));
}

TEST(FileVersionTest, MissingFilesAndFilesWithoutABlock) {
  testsupport::TempStateDir state;
  EnsureStateDir();
  uint32_t handle;
  EXPECT_EQ(GetFileVersionInfoSizeA(StatePath("none").c_str(), &handle), 0u);
  EXPECT_EQ(LastError(), kErrFileNotFound);
  std::string file = StatePath("plain");
  testsupport::WriteFile(file, "no version here");
  // A readable file without a block fails with a different error than a missing file does.
  EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), &handle), 0u);
  EXPECT_EQ(LastError(), kErrResourceTypeNotFound);
}

TEST(FileVersionTest, NodeLengthsThatRunPastTheirBlockAreRefused) {
  testsupport::TempStateDir state;
  EnsureStateDir();
  const auto good = BuildVersionInfo({{"FileVersion", "build 2.31"}});
  const std::string file = StatePath("image.sys");
  uint32_t handle = 0;

  // The root claims more than the file holds: no block.
  std::vector<uint8_t> cut(good.begin(), good.end() - 8);
  // Dropping the last 8 bytes leaves the root claiming more than the file holds. The size query
  // then fails with kErrInvalidData, and the copy call refuses as well.
  ASSERT_TRUE(testsupport::WriteFile(file, std::string(cut.begin(), cut.end())));
  EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), &handle), 0u);
  EXPECT_EQ(LastError(), kErrInvalidData);
  std::vector<uint8_t> data(good.size());
  EXPECT_FALSE(GetFileVersionInfoA(file.c_str(), handle, static_cast<uint32_t>(data.size()), data.data()));

  // A whole block into a buffer shorter than the block: refused.
  ASSERT_TRUE(testsupport::WriteFile(file, std::string(good.begin(), good.end())));
  std::vector<uint8_t> small(good.size() / 2);
  // With a buffer half the block's size, the copy is refused with kErrInsufficientBuffer rather
  // than filled in part.
  EXPECT_FALSE(GetFileVersionInfoA(file.c_str(), handle, static_cast<uint32_t>(small.size()), small.data()));
  EXPECT_EQ(LastError(), kErrInsufficientBuffer);

  // A child longer than its parent, and a value longer than its node: not
  // found, and nothing read outside the block.
  const size_t stringInfo = 92;  // the first child of the root, behind the fixed part
  // Pins the offset before bytes are changed: 6 bytes into the node is its key, which must begin
  // with the UTF-16 'S' of StringFileInfo.
  ASSERT_EQ(plat::LoadLE16(&good[stringInfo + 6]), 'S');
  struct Case {
    const char* what;
    size_t at;
    uint16_t value;
    const char* query;
  } cases[] = {
      {"child past its parent", stringInfo, 0xFFF0, "\\StringFileInfo\\040904b0\\FileVersion"},
      {"value past its node", stringInfo + 2, 0x7FFF, "\\StringFileInfo"},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> bad = good;
    // Each case overwrites one little-endian 16-bit field on a copy. At offset 0 is the node's
    // length, where 0xFFF0 reaches past the root. At offset 2 is its value length, where 0x7FFF
    // reaches past the node.
    plat::StoreLE16(&bad[c.at], c.value);
    void* value = nullptr;
    uint32_t len = 0;
    EXPECT_FALSE(VerQueryValueA(bad.data(), c.query, &value, &len)) << c.what;
  }
}
