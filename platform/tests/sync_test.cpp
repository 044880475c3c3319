#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/sync.h"

// Two threads hand a turn back and forth through two manual-reset events, as
// a sender and the IPC library's thread hand over a reply: a wake-up lost
// between a waiter's test and its sleep would hang the exchange.
TEST(SyncTest, EventsHandTurnsBackAndForthWithoutLosingOne) {
  plat::EventObject ping(true, false), pong(true, false);
  constexpr int kRounds = 20000;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(ping.Wait(60000));
      ping.Reset();
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    ASSERT_TRUE(pong.Wait(60000));
    pong.Reset();
  }
  other.join();
}

// A waiter may destroy the event as soon as its wait returns, while the
// thread that set it is still inside Set.
TEST(SyncTest, AWaiterMayDestroyTheEventAtOnce) {
  for (int i = 0; i < 200; ++i) {
    auto* event = new plat::EventObject(true, false);
    std::thread waiter([event] {
      EXPECT_TRUE(event->Wait());
      delete event;
    });
    event->Set();
    waiter.join();
  }
}

TEST(SyncTest, AnAutoResetEventReleasesOneWaiterPerSignal) {
  plat::EventObject event(false, false);
  std::atomic<int> released{0};
  auto wait = [&] {
    if (event.Wait(60000)) ++released;
  };
  std::thread a(wait), b(wait);
  event.Set();
  while (released.load() < 1) std::this_thread::yield();
  EXPECT_FALSE(event.Wait(50));  // the signal went to one waiter only
  EXPECT_EQ(released.load(), 1);
  event.Set();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_FALSE(event.Wait(0));
}

TEST(SyncTest, AWaitWithALimitEndsUnsignalled) {
  plat::EventObject event(true, false);
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(20));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(20));  // manual reset: stays signalled
}
