// One replaceable clock for every sleep, tick count, run time and time of day,
// so that waits cost nothing in tests and their sequence can be asserted.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <vector>

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock with an arbitrary origin.
  virtual uint64_t SteadyMs() = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // Seconds since the epoch.
  virtual int64_t WallTime() = 0;
};

Clock& GetClock();
// Installs a clock for the whole process; nullptr puts the real one back.
void SetClock(Clock* clock);

void Sleep(uint32_t ms);
// True while no other clock is installed: waits that could end early on an
// outside event may then do so.
bool UsesRealClock();
uint32_t GetTickCount();
time_t Time();
// Milliseconds since the process (first) asked, on the steady clock.
uint64_t RunTimeMs();

// A clock that moves only when told to; a sleep moves it by the time slept
// and is recorded.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t wallStart = 946684800 /* 2000-01-01 */) : wall0_(wallStart) {}
  uint64_t SteadyMs() override;
  void SleepMs(uint32_t ms) override;
  int64_t WallTime() override;
  void Advance(uint64_t ms);
  std::vector<uint32_t> Sleeps();
  void ClearSleeps();

 private:
  std::mutex mu_;
  uint64_t now_ = 1000000;
  int64_t wall0_;
  std::vector<uint32_t> sleeps_;
};

// Installs a clock for the lifetime of the object.
class ScopedClock {
 public:
  explicit ScopedClock(Clock* c) { SetClock(c); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace plat
