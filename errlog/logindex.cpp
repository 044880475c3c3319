#include "logindex.h"

std::string DeviceKey(const LogRecord& r) {
  if (r.DeviceKind() == kDeviceEnclosure) return std::string(reinterpret_cast<const char*>(r.Data() + 4), 8);
  return std::string(r.Serial(), kSerialLength);
}

bool DeviceIndex::RecordsOf(const std::string& key, std::vector<uint32_t>& offsets) {
  offsets.clear();
  if (!valid_ && !Build()) return false;
  auto it = chains_.find(key);
  if (it == chains_.end()) return true;
  for (uint64_t s = it->second.head; s != kNone; s = At(s).next) offsets.push_back(At(s).offset);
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
  const uint64_t sequence = first_ + slots_.size();
  if (r.Kind() == 'C' && r.Type() >= 1 && r.Type() <= kEventTypeCount) {
    chain = &*chains_.try_emplace(DeviceKey(r)).first;
    if (chain->second.tail == kNone)
      chain->second.head = sequence;
    else
      At(chain->second.tail).next = sequence;
    chain->second.tail = sequence;
  }
  slots_.push_back(Slot{offset, kNone, chain});
}

void DeviceIndex::PopOldest() {
  const Slot& slot = slots_.front();
  if (slot.chain) {
    // A device's records are in the log's order: its oldest is this one.
    slot.chain->second.head = slot.next;
    if (slot.next == kNone) {
      const std::string key = slot.chain->first;
      chains_.erase(key);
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
