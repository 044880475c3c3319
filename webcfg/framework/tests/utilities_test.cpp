// The framework's small pieces: the list of borrowed pointers and the log
// stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "webcfg/framework/logstream.h"
#include "webcfg/framework/ptrlist.h"

namespace {

std::string Items(const PtrList& list) {
  std::string s;
  for (int32_t i = 0; i < list.Count(); ++i) s += static_cast<const char*>(*list.At(i));
  return s;
}

TEST(PtrList, AddAndRemoveAtAnIndex) {
  PtrList list;
  const char* names[] = {"a", "b", "c", "d"};
  for (const char* n : names) EXPECT_EQ(list.Add(n), 1);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(*list.At(2), names[2]);  // the item itself, not a copy
  // The following items move up; an index not in the list removes nothing.
  struct Case {
    int32_t index;
    const char* left;
  } cases[] = {{1, "acd"}, {3, "acd"}, {-1, "acd"}, {2, "ac"}, {0, "c"}, {0, ""}, {0, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(list.RemoveAt(c.index), 0);
    EXPECT_EQ(Items(list), c.left) << c.index;
  }
  EXPECT_EQ(list.At(0), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
}

TEST(LogStream, StartsClosedAndSendsEachLineAsItEnds) {
  LogStream log("unused", 3);
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(log.Level(0), 0);
  log.SetUp();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(log.Level(i), 20);

  char path[] = "/tmp/logstreamXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  log.open(path);
  ASSERT_TRUE(log.is_open());
  auto onDisk = [&] {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  log.WriteText("disk ") << 12UL << ' ' << -3L << " of ";
  log << static_cast<const char*>(nullptr) << 'x';
  EXPECT_EQ(onDisk(), "");  // not a whole line yet
  log << '\n';
  EXPECT_EQ(onDisk(), "disk 12 -3 of x\n");
  log.close();
  std::remove(path);
}

}  // namespace
