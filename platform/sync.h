// Events and mutexes with the host's semantics: manual- or auto-reset events,
// and mutexes that the owning thread may take again, both waitable with a
// limit in milliseconds (kInfinite for none).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

class EventObject {
 public:
  EventObject(bool manualReset, bool initialState) : manual_(manualReset), state_(initialState) {}
  EventObject(const EventObject&) = delete;
  EventObject& operator=(const EventObject&) = delete;

  // Signals the event; every waiter wakes (manual reset) or one does and
  // takes the signal (auto reset). The waking happens under the event's lock,
  // so a waiter that returns may destroy the event at once.
  void Set();
  void Reset();
  // True when signalled within `ms`.
  bool Wait(uint32_t ms = kInfinite);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool manual_;
  bool state_;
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
