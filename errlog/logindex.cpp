#include "logindex.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

std::string_view DeviceKey(const LogRecord& r) {
  if (r.DeviceKind() == kDeviceEnclosure) return std::string_view(reinterpret_cast<const char*>(r.Data() + 4), 8);
  return std::string_view(r.Serial(), kSerialLength);
}

DeviceIndex::ChainKey DeviceIndex::KeyOf(const LogRecord& device, uint8_t type) {
  const std::string_view key = DeviceKey(device);
  ChainKey k{};
  k[0] = static_cast<char>(type);
  k[1] = static_cast<char>(key.size());
  std::memcpy(k.data() + 2, key.data(), key.size());
  return k;
}

bool DeviceIndex::Find(const LogRecord& device, uint32_t types, int64_t from, Records& records) {
  records.count_ = 0;
  if (!valid_ && !Build()) return false;
  for (int type = 1; type <= kEventTypeCount; ++type) {
    if (!(types >> type & 1)) continue;
    auto it = chains_.find(KeyOf(device, static_cast<uint8_t>(type)));
    if (it == chains_.end()) continue;
    const std::vector<Entry>& entries = it->second.entries;
    const Entry* end = entries.data() + entries.size();
    const Entry* begin = std::partition_point(entries.data() + it->second.head, end,
                                              [from](const Entry& e) { return e.latest < from; });
    if (begin != end) records.runs_[records.count_++] = Records::Run{begin, end};
  }
  return true;
}

bool DeviceIndex::Records::Next(uint32_t& offset) {
  if (count_ == 0) return false;
  size_t first = 0;
  for (size_t i = 1; i < count_; ++i)
    if (runs_[i].at->sequence < runs_[first].at->sequence) first = i;
  offset = runs_[first].at->offset;
  if (++runs_[first].at == runs_[first].end) runs_[first] = runs_[--count_];
  return true;
}

void DeviceIndex::Replaced() {
  valid_ = false;
  slots_.clear();
  slots_.shrink_to_fit();
  chains_.clear();
  first_ = 0;
}

void DeviceIndex::Appended(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t oldest) {
  if (!valid_) return;
  if (oldest == offset) {
    while (!slots_.empty()) PopOldest();
  } else {
    while (!slots_.empty() && slots_.front().offset != oldest) PopOldest();
    // The oldest record the log names must be one the index holds.
    if (slots_.empty()) return Replaced();
  }
  Push(offset, data, length);
}

void DeviceIndex::Push(uint32_t offset, const uint8_t* data, uint32_t length) {
  const LogRecord r = RecordFromData(data, length);
  Chains::value_type* chain = nullptr;
  if (r.Kind() == 'C' && r.Type() >= 1 && r.Type() <= kEventTypeCount) {
    chain = &*chains_.try_emplace(KeyOf(r, r.Type())).first;
    std::vector<Entry>& entries = chain->second.entries;
    // A chain in the index is never empty.
    const uint32_t latest = entries.empty() ? r.Time() : std::max(entries.back().latest, r.Time());
    entries.push_back(Entry{first_ + slots_.size(), offset, latest});
  }
  slots_.push_back(Slot{offset, chain});
}

void DeviceIndex::PopOldest() {
  if (Chains::value_type* chain = slots_.front().chain) {
    // A chain's records are in the log's order: its oldest is this one.
    Chain& c = chain->second;
    if (++c.head == c.entries.size()) {
      const ChainKey key = chain->first;
      chains_.erase(key);
    } else if (c.head >= 64 && c.head * 2 >= c.entries.size()) {
      c.entries.erase(c.entries.begin(), c.entries.begin() + static_cast<std::ptrdiff_t>(c.head));
      c.head = 0;
    }
  }
  slots_.pop_front();
  ++first_;
}

bool DeviceIndex::Build() {
  Replaced();
  if (!LOG_IsOpen()) return false;
  const LogFileHeader h = LOG_Header();
  if (h.highWater != kLogHeaderSize) {
    // A chain that never comes back to the newest record is damage: no more
    // records than the log has room for are read.
    const uint64_t bound = (h.highWater - kLogHeaderSize) / 9 + 1;
    uint32_t at = h.oldest;
    for (uint64_t steps = 0;; ++steps) {
      uint32_t prev = 0, next = 0, length = 0;
      const uint8_t* data = nullptr;
      if (steps >= bound || LOG_ReadAt(at, &prev, &next, &length, &data).cls) {
        Replaced();
        return false;
      }
      Push(at, data, length);
      if (at == h.newest) break;
      at = next;
    }
  }
  valid_ = true;
  return true;
}
