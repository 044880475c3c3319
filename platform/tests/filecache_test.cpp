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
  std::string Contents(plat::FileCache& cache, const std::string& name) {
    plat::FileData data;
    if (!cache.Get(name, data)) return "(none)";
    EXPECT_EQ(data.fd, -1);
    return data.content ? *data.content : "(no contents)";
  }
  // Another modification time, the size unchanged.
  static void Retime(const std::string& name, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  }
  testsupport::TempStateDir dir;
  const std::string name = dir.path() + "/picture.gif";
};

}  // namespace

// Whatever changes on disk, the next use sends what the file holds now.
TEST_F(FileCacheTest, AFileChangedOnDiskIsReadAgain) {
  plat::FileCache cache(1024, 8, 0);  // every reading kept at once
  struct Case {
    const char* what;
    void (*change)(const std::string& name);
    const char* now;
  } cases[] = {
      {"rewritten, another size", [](const std::string& n) { testsupport::WriteFile(n, "GIF89a-longer"); },
       "GIF89a-longer"},
      {"rewritten in place, same size, another time",
       [](const std::string& n) {
         testsupport::WriteFile(n, "GIF89a-LONGER");
         Retime(n, 1000000000);
       },
       "GIF89a-LONGER"},
      {"another file put in its place",
       [](const std::string& n) {
         testsupport::WriteFile(n + ".new", "GIF89a-other!");
         ASSERT_EQ(std::rename((n + ".new").c_str(), n.c_str()), 0);
       },
       "GIF89a-other!"},
      {"removed", [](const std::string& n) { ASSERT_EQ(unlink(n.c_str()), 0); }, "(none)"},
  };
  ASSERT_TRUE(testsupport::WriteFile(name, "GIF89a"));
  Retime(name, 900000000);
  ASSERT_EQ(Contents(cache, name), "GIF89a");
  for (const Case& c : cases) {
    c.change(name);
    EXPECT_EQ(Contents(cache, name), c.now) << c.what;
    EXPECT_EQ(Contents(cache, name), c.now) << c.what << ", asked again";
  }
}

TEST_F(FileCacheTest, LargeFilesComeOpenAndOthersNotAtAll) {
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
