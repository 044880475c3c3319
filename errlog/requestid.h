// Ids of the requests a client puts into the logger's queue: unique per
// request and different from client to client (the process id and the time
// of the first request, mixed), so no client takes another's reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <unistd.h>

#include "platform/clock.h"

inline uint32_t LoggerRequestIdBase() {
  uint64_t x = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(plat::Time());
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

inline uint32_t NewLoggerRequestId() {
  static const uint32_t base = LoggerRequestIdBase();
  static std::atomic<uint32_t> next{0};
  return base + next.fetch_add(1);
}
