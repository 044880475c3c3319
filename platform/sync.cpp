/*
 * Events and mutexes, where each event is one futex word and each mutex is a standard recursive
 * timed mutex. A waiter sets the sleepers bit before it sleeps, so Set calls into the kernel only
 * when that bit is set. The kernel puts a waiter to sleep only while the word still holds the
 * value it read, so a Set that lands between the read and the sleep is not lost.
 */
#include "sync.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

uint32_t* Address(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// Sleeps while the word holds `expected` (at most `limit` when given).
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* limit) {
  // The result is ignored because Wait reads the word again after every return, whether woken,
  // timed out, interrupted or turned away because the word had changed.
  syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

// Only the address is handed over, no memory is read: the event may already
// be gone, which wakes nobody.
void FutexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

void EventObject::Set() {
  if (manual_) {
    // The exchange leaves only the signal and clears the sleepers bit, so a waiter that has to
    // sleep again sets it anew.
    if (word_.exchange(kSignalled, std::memory_order_acq_rel) & kSleepers) FutexWake(word_, INT_MAX);
  } else if (word_.fetch_or(kSignalled, std::memory_order_acq_rel) & kSleepers) {
    FutexWake(word_, 1);
  }
}

void EventObject::Reset() { word_.fetch_and(~kSignalled, std::memory_order_acq_rel); }

bool EventObject::Wait(uint32_t ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms == kInfinite ? 0 : ms);
  for (;;) {
    uint32_t v = word_.load(std::memory_order_acquire);
    if (v & kSignalled) {
      // An auto-reset waiter takes the signal by clearing it; a failed exchange means the word
      // changed, so the loop reads it again.
      if (manual_ || word_.compare_exchange_weak(v, v & ~kSignalled, std::memory_order_acq_rel)) return true;
      continue;
    }
    if (!(v & kSleepers)) {
      if (!word_.compare_exchange_weak(v, v | kSleepers, std::memory_order_acq_rel)) continue;
      v |= kSleepers;
    }
    if (ms == kInfinite) {
      FutexWait(word_, v, nullptr);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    // The kernel takes a relative limit, so what is left is split into seconds and nanoseconds:
    // 1,500,000,000 ns becomes {1, 500000000}.
    const timespec limit{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    FutexWait(word_, v, &limit);
  }
}

bool MutexObject::Lock(uint32_t ms) {
  if (ms == kInfinite) {
    mu_.lock();
    return true;
  }
  return mu_.try_lock_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
