#include <gtest/gtest.h>

#include <cstring>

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
  ASSERT_TRUE(testsupport::WriteFile(file, "MZ-some-code" + std::string(block.begin(), block.end())));

  uint32_t handle = 0;
  uint32_t size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  ASSERT_EQ(size, block.size());
  std::vector<uint8_t> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), handle, size, data.data()));

  void* value = nullptr;
  uint32_t len = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &len));
  EXPECT_EQ(len, 4u);
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\FileVersion", &value, &len));
  EXPECT_EQ(len, 11u);  // characters with the terminator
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
  EXPECT_EQ(GetFileVersionInfoSizeA(file.c_str(), &handle), 0u);
  EXPECT_EQ(LastError(), kErrResourceTypeNotFound);
}
