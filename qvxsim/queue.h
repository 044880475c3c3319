// The driver's proxy event queue on node 1: a numbered sequence of items,
// each an adapter event (kind 1, 64 bytes) or a record put by a program
// (kind 16, up to 136 bytes), which the event logger reads in order and its
// clients use to reach it.
//
// Numbering starts at 1 and never goes back, also across a restart of the
// daemon (the counter is kept in the state directory); the ring keeps the
// newest items up to its capacity.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "command.h"

namespace qvxsim {

class Engine;

constexpr uint32_t kQueueNode = 1;
constexpr uint8_t kItemAdapterEvent = 1;
constexpr uint8_t kItemRecord = 16;
constexpr uint32_t kItemBytes = 136;
constexpr uint32_t kAdapterEventBytes = 64;

// Results of Get Event.
constexpr int16_t kQueueNoItemYet = -399;
constexpr int16_t kQueueItemsLost = -400;
constexpr int16_t kQueueBadParameter = -2;

struct QueueItem {
  int32_t seq = 0;
  uint8_t kind = 0;
  std::array<uint8_t, kItemBytes> data{};
};

class ProxyQueue {
 public:
  explicit ProxyQueue(size_t capacity = 1024) : capacity_(capacity < 256 ? 256 : capacity) {}
  ~ProxyQueue();
  ProxyQueue(const ProxyQueue&) = delete;
  ProxyQueue& operator=(const ProxyQueue&) = delete;

  // Keeps the counter in `path` from now on, continuing from the number found
  // there. False when the file cannot be used (the queue then still works).
  bool Persist(const std::string& path);

  // Appends an item (zero-padded to 136 bytes); gives its number.
  int32_t Put(uint8_t kind, const uint8_t* data, uint32_t length);
  // The first item numbered at or after `wanted` whose kind is in `mask`:
  // 0; -399 when there is none yet; -400 with the oldest retained match when
  // items up to `wanted` were dropped.
  int16_t Get(int32_t wanted, uint8_t mask, QueueItem& out) const;
  // Forgets every retained item numbered up to `seq` (they count as lost).
  void DropThrough(int32_t seq);

  int32_t Newest() const { return newest_; }
  int32_t Oldest() const { return items_.empty() ? 0 : items_.front().seq; }
  size_t Size() const { return items_.size(); }
  size_t Capacity() const { return capacity_; }
  const std::deque<QueueItem>& Items() const { return items_; }

 private:
  void Save();

  size_t capacity_;
  std::deque<QueueItem> items_;
  int32_t newest_ = 0;   // number of the newest item ever put
  int32_t dropped_ = 0;  // highest number dropped or lost across a restart
  int fd_ = -1;
};

// Commands on node 1 (Get Event 2/110/8, Put Event 2/111/8, Get Sequence
// 2/112/8, put as an adapter 2/20/1).
void DispatchQueue(Engine& engine, Command& cmd);

// The adapter commands the event logger sends: serial number 3/8/1,
// notification 3/9/1, asynchronous health check 2/30/1.
void RegisterLoggerCommands(HandlerTable& table);

// Control commands of the queue ("queue", "event", "notified"); an empty
// reply when the command is not one of them. Runs with the engine locked.
std::string QueueControl(Engine& engine, const std::vector<std::string>& words);
extern const char kQueueHelp[];

}  // namespace qvxsim
