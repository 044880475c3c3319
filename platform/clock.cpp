/*
 * Sends every sleep, tick count, run time and time-of-day query through one process-wide Clock
 * pointer. The pointer starts at a clock backed by std::chrono and time(), and SetClock can swap
 * in another, such as a ManualClock in tests. A ManualClock moves only when slept on or advanced,
 * and it records each sleep. A mutex guards its state so that several threads can share it.
 */
#include "clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {

class RealClock : public Clock {
 public:
  uint64_t SteadyMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int64_t WallTime() override { return static_cast<int64_t>(::time(nullptr)); }
};

RealClock g_real;
// SetClock turns nullptr back into &g_real, so this pointer is never null and GetClock can
// dereference it without a check.
std::atomic<Clock*> g_clock{&g_real};

}  // namespace

Clock& GetClock() { return *g_clock.load(); }
void SetClock(Clock* clock) { g_clock.store(clock ? clock : &g_real); }

void Sleep(uint32_t ms) { GetClock().SleepMs(ms); }
bool UsesRealClock() { return g_clock.load() == &g_real; }
// Keeps the low 32 bits of the milliseconds, so the count wraps about every 49.7 days.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetClock().SteadyMs()); }
time_t Time() { return static_cast<time_t>(GetClock().WallTime()); }

uint64_t RunTimeMs() {
  // The function-local static is set once, on the first call, from whichever clock is installed
  // then, so that first call returns 0.
  static const uint64_t start = GetClock().SteadyMs();
  return GetClock().SteadyMs() - start;
}

uint64_t ManualClock::SteadyMs() {
  std::lock_guard<std::mutex> l(mu_);
  return now_;
}

void ManualClock::SleepMs(uint32_t ms) {
  std::lock_guard<std::mutex> l(mu_);
  now_ += ms;
  // Sleeps are kept in call order, so a test can assert the exact sequence of waits.
  sleeps_.push_back(ms);
}

int64_t ManualClock::WallTime() {
  std::lock_guard<std::mutex> l(mu_);
  // now_ starts at 1000000, so the wall time starts at wall0_ and gains one second per 1000 ms;
  // after Advance(2500) it is wall0_ + 2.
  return wall0_ + static_cast<int64_t>((now_ - 1000000) / 1000);
}

void ManualClock::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> l(mu_);
  now_ += ms;
}

std::vector<uint32_t> ManualClock::Sleeps() {
  std::lock_guard<std::mutex> l(mu_);
  return sleeps_;
}

void ManualClock::ClearSleeps() {
  std::lock_guard<std::mutex> l(mu_);
  sleeps_.clear();
}

}  // namespace plat
