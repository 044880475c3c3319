/*
 * Tests the per-thread message queue, which does not exist until the thread first calls
 * GetMessageA or PeekMessageA. A post to a thread with no queue returns 0 and is dropped, and a
 * post to a thread that has ended also returns 0. WM_QUIT, whether posted or sent through
 * PostQuitMessage, makes GetMessageA return 0 and so ends the thread's loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/threadmsg.h"

using namespace plat;

TEST(ThreadMessageTest, PostToAThreadWithoutQueueFails) {
  std::atomic<uint32_t> tid{0};
  std::atomic<bool> go{false};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    while (!go) std::this_thread::yield();
  });
  while (tid == 0) std::this_thread::yield();
  // The thread is alive but has never read a message, so it has no queue and the post is refused.
  EXPECT_EQ(PostThreadMessageA(tid, 0x4EA, 0, 0), 0);
  go = true;
  t.join();
}

TEST(ThreadMessageTest, QueueStartsWithTheFirstReadAndEndsWithTheThread) {
  std::atomic<uint32_t> tid{0};
  std::atomic<int> got{0};
  std::thread t([&] {
    tid = GetCurrentThreadId();
    MSG msg;
    while (GetMessageA(&msg) != 0) got = static_cast<int>(msg.message);
  });
  while (tid == 0) std::this_thread::yield();
  // The queue exists once the thread waits in its first read.
  while (PostThreadMessageA(tid, 0x4EA, 1, 2) == 0) std::this_thread::yield();
  while (got != 0x4EA) std::this_thread::yield();
  EXPECT_EQ(PostThreadMessageA(tid, WM_QUIT, 0, 0), 1);
  t.join();
  // The queue ended with the thread, so the same thread id takes no more posts.
  EXPECT_EQ(PostThreadMessageA(tid, 0x4EA, 0, 0), 0);
}

TEST(ThreadMessageTest, QuitEndsTheOwnLoop) {
  std::thread([] {
    PostThreadMessageA(GetCurrentThreadId(), 0x4EA, 0, 0);  // no queue yet: dropped
    PostQuitMessage(3);
    MSG msg;
    // The earlier post was dropped, so the first message read is the quit, and its exit code
    // arrives in wParam.
    EXPECT_EQ(GetMessageA(&msg), 0);
    EXPECT_EQ(msg.wParam, 3u);
  }).join();
}

TEST(ThreadMessageTest, PeekCreatesTheQueueWithoutWaiting) {
  std::thread([] {
    MSG msg;
    // The queue is empty, so the peek returns 0, but it creates the queue without blocking.
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE), 0);
    EXPECT_EQ(PostThreadMessageA(GetCurrentThreadId(), 0x4EA, 0, 0), 1);  // kept now
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 1);
    EXPECT_EQ(msg.message, 0x4EAu);
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
  }).join();
}
