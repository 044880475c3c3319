// The records of the event log by device, kept in step with the log: the
// analysis of each new event counts only that device's records, and finds
// them here instead of reading the whole log for every event.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "logfile.h"
#include "logrecord.h"

// The key the analysis counts a record's device by: the 15-character serial,
// or an enclosure's 8-byte identifier (data[4..11]).
std::string DeviceKey(const LogRecord& record);

class DeviceIndex final : public LogListener {
 public:
  // The offsets of the device's records that the analysis may count (kind
  // 'C', event types 1 to 23), oldest first, as the log holds them now.
  // After a change other than an append the index is built again from one
  // walk of the log; false when that walk fails (the caller then walks the
  // log itself, which meets the same failure where it is).
  bool RecordsOf(const std::string& key, std::vector<uint32_t>& offsets);

  void Appended(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t oldest) override;
  void Replaced() override;

 private:
  static constexpr uint64_t kNone = UINT64_MAX;
  struct Chain {
    uint64_t head = kNone, tail = kNone;  // sequence numbers of its records
  };
  using Chains = std::unordered_map<std::string, Chain>;
  // One per record of the log, in the log's order.
  struct Slot {
    uint32_t offset;
    uint64_t next;              // the device's next record, or kNone
    Chains::value_type* chain;  // null for a record the analysis never counts
  };

  bool Build();
  void Push(uint32_t offset, const uint8_t* data, uint32_t length);
  void PopOldest();
  Slot& At(uint64_t sequence) { return slots_[static_cast<size_t>(sequence - first_)]; }

  bool valid_ = false;
  std::deque<Slot> slots_;
  uint64_t first_ = 0;  // the sequence number of slots_.front()
  Chains chains_;
};
