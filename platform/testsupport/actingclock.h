// A test's clock whose sleeps also let the test act, as another program
// (the event logger, say) would meanwhile.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace testsupport {

class ActingClock : public plat::ManualClock {
 public:
  void SleepMs(uint32_t ms) override {
    plat::ManualClock::SleepMs(ms);
    if (onSleep) onSleep();
  }
  std::function<void()> onSleep;
};

}  // namespace testsupport
