// One device request as the engine sees it: the target, the command triple,
// the four data areas inside the caller's buffer, and the three results.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/bytes.h"

namespace qvxsim {

// A data area of the request buffer.
struct Area {
  uint8_t* data = nullptr;
  uint32_t size = 0;

  // Writes `n` bytes at `offset`, as far as the area reaches; an answer longer
  // than the caller's area is cut, as the adapters do.
  void Write(uint32_t offset, const void* src, uint32_t n) const {
    if (offset >= size) return;
    if (n > size - offset) n = size - offset;
    std::memcpy(data + offset, src, n);
  }
  void Put8(uint32_t offset, uint8_t v) const { Write(offset, &v, 1); }
  void Put16(uint32_t offset, uint16_t v) const {
    uint8_t b[2];
    plat::StoreLE16(b, v);
    Write(offset, b, 2);
  }
  void Put32(uint32_t offset, uint32_t v) const {
    uint8_t b[4];
    plat::StoreLE32(b, v);
    Write(offset, b, 4);
  }
  uint8_t Get8(uint32_t offset) const { return offset < size ? data[offset] : 0; }
  uint16_t Get16(uint32_t offset) const { return offset + 2 <= size ? plat::LoadLE16(data + offset) : 0; }
  uint32_t Get32(uint32_t offset) const { return offset + 4 <= size ? plat::LoadLE32(data + offset) : 0; }
  void Clear() const {
    if (size) std::memset(data, 0, size);
  }
};

struct Command {
  int port = 0;
  uint32_t node = 0;
  uint32_t service = 0;
  uint16_t command = 0;
  uint8_t cls = 0;
  Area parm, xmit, recv, stat;
  // The connection the command came on (0: none named): what it opens is
  // let go when that client goes.
  uint64_t client = 0;

  int8_t completion = 0;
  int16_t application = 0;
  int8_t network = 0;
  uint32_t delayMs = 0;  // how long the answer takes, waited outside the engine's lock
  // The engine's lock that the command runs under; long work releases it
  // between its steps (Engine::LetOthersIn). Null when nothing else can run.
  std::unique_lock<std::mutex>* engineLock = nullptr;
};

class Engine;
struct World;
struct SimAdapter;

// Answers one command addressed to an adapter.
using AdapterHandler = void (*)(Engine& engine, World& world, SimAdapter& adapter, Command& cmd);

struct Triple {
  uint8_t cls;
  uint16_t command;
  uint32_t service;
  bool operator<(const Triple& o) const {
    return std::tie(cls, command, service) < std::tie(o.cls, o.command, o.service);
  }
};

using HandlerTable = std::map<Triple, AdapterHandler>;

}  // namespace qvxsim
