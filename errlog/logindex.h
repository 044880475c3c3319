// The records of the event log by device and event type, kept in step with
// the log: the analysis of each new event counts only the records that can
// change its answer (its device's, of a few types, within its window), and
// finds them here instead of reading the whole log for every event.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logfile.h"
#include "logrecord.h"

// The key the analysis counts a record's device by: the 15-character serial,
// or an enclosure's 8-byte identifier (data[4..11]). It points into the
// record.
std::string_view DeviceKey(const LogRecord& record);

class DeviceIndex final : public LogListener {
  struct Entry {
    uint64_t sequence;  // the record's place in the log's order
    uint32_t offset;
    uint32_t time;
  };

  // One device's records of one type, oldest first from `head`, with the
  // latest time of each span of them: a search for the records from a time
  // on passes over every span older than that in one step, whatever order
  // the records' times come in (a clock set back leaves an older record
  // with a later time than those behind it).
  struct Chain {
    std::vector<Entry> entries;
    size_t head = 0;
    // A tree of the entries' times: `leaves` leaves from latest[leaves] on,
    // each inner node i the latest of its two children 2i and 2i + 1.
    std::vector<uint32_t> latest;
    size_t leaves = 0;

    void Push(const Entry& entry);
    // Drops the oldest entry; true when none is left.
    bool Pop();
    // The first entry from `at` on whose time reaches `from`, or the end.
    size_t FirstFrom(size_t at, int64_t from) const;

   private:
    void Rebuild();
  };

 public:
  // The records found for one request, handed out in the log's order. Valid
  // until the log changes.
  class Records {
   public:
    // The offset of the next record; false after the last.
    bool Next(uint32_t& offset);

   private:
    friend class DeviceIndex;
    struct Run {
      const Chain* chain;
      size_t at;
    };
    Run runs_[kEventTypeCount];
    size_t count_ = 0;
    int64_t from_ = 0;
  };

  // The records the analysis may count (kind 'C') of the device of `device`
  // whose event type is in `types` (bit t for type t, 1 to 23) and whose
  // time reaches `from`. After a change other than an append the index is
  // built again from one walk of the log; false when that walk fails (the
  // caller then walks the log itself, which meets the same failure where it
  // is).
  bool Find(const LogRecord& device, uint32_t types, int64_t from, Records& records);

  void Appended(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t oldest) override;
  void Replaced() override;

 private:
  // The event type, the length of the device key and the key.
  using ChainKey = std::array<char, 17>;
  struct ChainHash {
    size_t operator()(const ChainKey& key) const {
      return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
    }
  };
  using Chains = std::unordered_map<ChainKey, Chain, ChainHash>;
  // One per record of the log, in the log's order.
  struct Slot {
    uint32_t offset;
    Chains::value_type* chain;  // null for a record the analysis never counts
  };

  static ChainKey KeyOf(const LogRecord& device, uint8_t type);
  bool Build();
  void Push(uint32_t offset, const uint8_t* data, uint32_t length);
  void PopOldest();

  bool valid_ = false;
  std::deque<Slot> slots_;
  uint64_t first_ = 0;  // the sequence number of slots_.front()
  Chains chains_;
};
