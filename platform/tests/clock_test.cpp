/*
 * Tests the manual clock that ScopedClock installs behind the tick count, the wall time and the
 * run time.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

using namespace plat;

TEST(ClockTest, ManualClockMovesOnlyBySleepsAndAdvances) {
  ManualClock clock;
  ScopedClock use(&clock);
  uint32_t t0 = GetTickCount();
  time_t w0 = Time();
  Sleep(500);
  Sleep(1500);
  clock.Advance(1000);
  // 500 ms plus 1500 ms slept plus 1000 ms advanced give 3000 ticks and three whole seconds;
  // Sleeps lists only the two sleeps.
  EXPECT_EQ(GetTickCount() - t0, 3000u);
  EXPECT_EQ(Time() - w0, 3);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{500, 1500}));
}

TEST(ClockTest, RunTimeFollowsTheInstalledClock) {
  ManualClock clock;
  uint64_t before;
  {
    ScopedClock use(&clock);
    before = RunTimeMs();
    clock.Advance(250);
    EXPECT_EQ(RunTimeMs() - before, 250u);
  }
}
