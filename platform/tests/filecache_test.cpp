/*
 * Tests FileCache::Get. A file within the cache's size limit comes back as text with no
 * descriptor. A larger one comes back as an open descriptor with its size, which the caller
 * closes. Pipes, directories and missing files fail. A kept reading must follow every change made
 * to the file on disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filecache.h"
#include "platform/testsupport/testsupport.h"

namespace {

class FileCacheTest : public ::testing::Test {
 protected:
  // Returns "(none)" when Get fails and "(no contents)" when it gives no text; a text answer must
  // carry fd -1, so a descriptor handed out with contents fails the test.
  std::string Contents(plat::FileCache& cache, const std::string& name) {
    plat::FileData data;
    if (!cache.Get(name, data)) return "(none)";
    EXPECT_EQ(data.fd, -1);
    return data.content ? *data.content : "(no contents)";
  }
  testsupport::TempStateDir dir;
  const std::string name = dir.path() + "/picture.gif";
};

}  // namespace

// Whatever changes on disk, the next use sends what the file holds now.
TEST_F(FileCacheTest, AFileChangedOnDiskIsReadAgain) {
  plat::FileCache cache(1024, 8, 0);  // every reading kept at once
  // Each change starts from the same freshly written file, read twice so that a kept reading
  // exists; after the change, both a first and a repeated read must show the file as it is now.
  for (const testsupport::FileChange& c : testsupport::FileChangesOnDisk()) {
    ASSERT_TRUE(testsupport::WriteKeptFile(name));
    ASSERT_EQ(Contents(cache, name), testsupport::kKeptFileText);
    ASSERT_EQ(Contents(cache, name), testsupport::kKeptFileText);
    c.apply(name);
    const std::string now = c.now ? c.now : "(none)";
    EXPECT_EQ(Contents(cache, name), now) << c.what;
    EXPECT_EQ(Contents(cache, name), now) << c.what << ", asked again";
  }
}

TEST_F(FileCacheTest, LargeFilesComeOpenAndOthersNotAtAll) {
  // A limit of 4 bytes is below this 6-byte file, so Get returns a descriptor positioned at the
  // start, which reads exactly the 6 bytes.
  plat::FileCache cache(4, 8, 0);
  ASSERT_TRUE(testsupport::WriteFile(name, "GIF89a"));
  plat::FileData data;
  ASSERT_TRUE(cache.Get(name, data));
  EXPECT_FALSE(data.content);
  EXPECT_EQ(data.size, 6u);
  char bytes[8] = {};
  ASSERT_GE(data.fd, 0);
  EXPECT_EQ(read(data.fd, bytes, sizeof bytes), 6);
  ::close(data.fd);

  const std::string fifo = dir.path() + "/pipe.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(cache.Get(fifo, data));  // without waiting for a writer
  EXPECT_FALSE(cache.Get(dir.path(), data));
  EXPECT_FALSE(cache.Get(dir.path() + "/missing.gif", data));
}
