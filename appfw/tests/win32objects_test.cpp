/*
 * Checks the wrappers' observable rules: a manual-reset event stays signalled until Reset, a mutex
 * is reentrant for its owner only, and a loader of an absent library fails quietly.
 */
#include <gtest/gtest.h>

#include <thread>

#include "appfw/win32objects.h"

TEST(Win32ObjectsTest, EventIsManualReset) {
  Event e(0);
  ASSERT_TRUE(e.IsValid());
  EXPECT_EQ(e.Wait(10), 0);
  e.Set();
  EXPECT_EQ(e.Wait(0), 1);
  EXPECT_EQ(e.Wait(), 1);  // stays signalled
  EXPECT_EQ(e.Reset(), 1);
  EXPECT_EQ(e.Wait(10), 0);
  Event on(1);
  EXPECT_EQ(on.Wait(0), 1);
}

TEST(Win32ObjectsTest, MutexIsReentrantAndExcludesOtherThreads) {
  Mutex m(1);  // owned by this thread from the start
  EXPECT_EQ(m.Lock(), 1);
  int other = -1;
  // The main thread still holds the mutex, so the other thread's 20 ms try times out.
  std::thread([&] { other = m.Lock(20); }).join();
  EXPECT_EQ(other, 0);
  m.Unlock();
  m.Unlock();
  std::thread([&] {
    other = m.Lock(1000);
    m.Unlock();
  }).join();
  EXPECT_EQ(other, 1);
}

TEST(Win32ObjectsTest, LoaderOfAMissingLibraryHasNoHandle) {
  DllLoader d("NOSUCHLIB.DLL");
  EXPECT_EQ(d.Module(), nullptr);
  EXPECT_STREQ(d.FileName(), "NOSUCHLIB.DLL");
  EXPECT_EQ(d.GetProc("anything"), nullptr);
  EXPECT_EQ(d.Release(), 1);
  EXPECT_EQ(d.Load(), 0);
}
