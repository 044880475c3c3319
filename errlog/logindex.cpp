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
  records.from_ = from;
  if (!valid_ && !Build()) return false;
  for (int type = 1; type <= kEventTypeCount; ++type) {
    if (!(types >> type & 1)) continue;
    auto it = chains_.find(KeyOf(device, static_cast<uint8_t>(type)));
    if (it == chains_.end()) continue;
    const Chain& chain = it->second;
    const size_t at = chain.FirstFrom(chain.head, from);
    if (at != chain.entries.size()) records.runs_[records.count_++] = Records::Run{&chain, at};
  }
  return true;
}

bool DeviceIndex::Records::Next(uint32_t& offset) {
  if (count_ == 0) return false;
  size_t first = 0;
  for (size_t i = 1; i < count_; ++i)
    if (runs_[i].chain->entries[runs_[i].at].sequence < runs_[first].chain->entries[runs_[first].at].sequence)
      first = i;
  Run& run = runs_[first];
  offset = run.chain->entries[run.at].offset;
  run.at = run.chain->FirstFrom(run.at + 1, from_);
  if (run.at == run.chain->entries.size()) run = runs_[--count_];
  return true;
}

void DeviceIndex::Chain::Push(const Entry& entry) {
  entries.push_back(entry);
  if (entries.size() > leaves) return Rebuild();
  // A new leaf only raises the latest times above it.
  for (size_t node = leaves + entries.size() - 1; node > 0 && latest[node] < entry.time; node /= 2)
    latest[node] = entry.time;
}

bool DeviceIndex::Chain::Pop() {
  if (++head == entries.size()) return true;
  // The dropped entries are freed once they make up half of them.
  if (head >= 64 && head * 2 >= entries.size()) {
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
    Rebuild();
  }
  return false;
}

void DeviceIndex::Chain::Rebuild() {
  leaves = 1;
  while (leaves < entries.size()) leaves *= 2;
  latest.assign(2 * leaves, 0);
  for (size_t i = 0; i < entries.size(); ++i) latest[leaves + i] = entries[i].time;
  for (size_t node = leaves - 1; node > 0; --node) latest[node] = std::max(latest[2 * node], latest[2 * node + 1]);
}

size_t DeviceIndex::Chain::FirstFrom(size_t at, int64_t from) const {
  if (at >= entries.size()) return entries.size();
  // Up and to the right, span by span, until one holds a time that recent;
  // then down to its first leaf that does. Leaves past the last entry hold
  // 0, which only a window reaching back before 1970 takes in.
  size_t node = leaves + at;
  while (latest[node] < from) {
    while (node % 2 == 1) node /= 2;
    if (node == 0) return entries.size();
    ++node;
  }
  while (node < leaves) node = latest[2 * node] >= from ? 2 * node : 2 * node + 1;
  return std::min(node - leaves, entries.size());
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
    chain->second.Push(Entry{first_ + slots_.size(), offset, r.Time()});
  }
  slots_.push_back(Slot{offset, chain});
}

void DeviceIndex::PopOldest() {
  // A chain's records are in the log's order: its oldest is this one.
  if (Chains::value_type* chain = slots_.front().chain; chain && chain->second.Pop()) {
    const ChainKey key = chain->first;
    chains_.erase(key);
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
