// Whole-file writes on a file system that runs full: the file is written
// whole or not at all, and the failure is reported.
#include <gtest/gtest.h>

#include <string>

#include "platform/atomicfile.h"
#include "platform/testsupport/testsupport.h"

namespace {

TEST(AtomicFileTest, AFullFileSystemKeepsTheOldFileWhateverTheWriteSize) {
  testsupport::SmallFileSystem fs(256);
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  const std::string path = fs.path() + "/kept.dat";
  ASSERT_TRUE(testsupport::WriteFile(path, "an earlier file\n"));
  ASSERT_TRUE(fs.Fill());
  // Below the stream's buffer, about it, and many times it in one write.
  for (size_t size : {100u, 4096u, 8192u, 63133u, 1u << 20}) {
    std::string error;
    EXPECT_FALSE(plat::WriteFileAtomic(path, std::string(size, 'x'), error)) << size;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << size << ": " << error;
    EXPECT_EQ(testsupport::ReadFile(path), "an earlier file\n") << size;

    // Through the stream, written piece by piece after the failure.
    plat::AtomicFile file;
    ASSERT_TRUE(file.Open(path, plat::AtomicFileOptions{})) << file.ErrorText();
    for (int i = 0; i < 8; ++i) std::fwrite(std::string(size, 'y').data(), 1, size, file.Stream());
    EXPECT_FALSE(file.Commit()) << size;
    EXPECT_EQ(file.Error(), ENOSPC) << size;
    EXPECT_EQ(testsupport::ReadFile(path), "an earlier file\n") << size;
  }
  fs.Unfill();
  std::string error;
  ASSERT_TRUE(plat::WriteFileAtomic(path, std::string(63133, 'z'), error)) << error;
  EXPECT_EQ(testsupport::ReadFile(path), std::string(63133, 'z'));
}

}  // namespace
