// Events and mutexes with the host's semantics: manual- or auto-reset events,
// and mutexes that the owning thread may take again, both waitable with a
// limit in milliseconds (kInfinite for none).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

class EventObject {
 public:
  EventObject(bool manualReset, bool initialState) : manual_(manualReset), word_(initialState ? kSignalled : 0) {}
  EventObject(const EventObject&) = delete;
  EventObject& operator=(const EventObject&) = delete;

  // Signals the event; every waiter wakes (manual reset) or one does and
  // takes the signal (auto reset). The signal is the last the event's memory
  // is touched by Set: a waiter that returns may destroy the event at once.
  void Set();
  void Reset();
  // True when signalled within `ms`.
  bool Wait(uint32_t ms = kInfinite);

 private:
  // One word that the waiters sleep on: the state, and whether a waiter may
  // sleep, so that a Set with nobody asleep wakes nobody, and one with
  // sleepers wakes them without a lock for them to queue on after waking.
  static constexpr uint32_t kSignalled = 1, kSleepers = 2;
  const bool manual_;
  std::atomic<uint32_t> word_;
};

class MutexObject {
 public:
  MutexObject() = default;
  MutexObject(const MutexObject&) = delete;
  MutexObject& operator=(const MutexObject&) = delete;

  // True when taken within `ms`; the owner may take it again.
  bool Lock(uint32_t ms = kInfinite);
  void Unlock() { mu_.unlock(); }

 private:
  std::recursive_timed_mutex mu_;
};

}  // namespace plat
