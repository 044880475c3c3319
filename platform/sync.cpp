#include "sync.h"

#include <chrono>

namespace plat {

void EventObject::Set() {
  std::lock_guard<std::mutex> l(mu_);
  state_ = true;
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void EventObject::Reset() {
  std::lock_guard<std::mutex> l(mu_);
  state_ = false;
}

bool EventObject::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> l(mu_);
  auto ready = [this] { return state_; };
  if (ms == kInfinite)
    cv_.wait(l, ready);
  else if (!cv_.wait_for(l, std::chrono::milliseconds(ms), ready))
    return false;
  if (!manual_) state_ = false;
  return true;
}

bool MutexObject::Lock(uint32_t ms) {
  if (ms == kInfinite) {
    mu_.lock();
    return true;
  }
  return mu_.try_lock_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
