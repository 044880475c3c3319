// Usage resolution: every listed resource gets the letter of the usage
// filter that lists it (free, host system, hot spare ...), and a disk that
// none lists gets the letter of the array or fast-write resource it belongs
// to.
#include <cstring>

#include "adapter.h"
#include "filter.h"
#include "resource.h"
#include "status.h"

namespace {

// The usage filters in the order they are consulted.
constexpr char kUsageOrder[] = {'A', 'C', 'Y', 'B', 'W', 'U'};
// The filters whose resources can hold a disk, in the order they are searched.
constexpr char kParentOrder[] = {'F', 'G', 'H', 'I', 'J', 'K', 'O', 'P', 'E', 'T'};

// A failure to collect a usage list stops resolution, except a missing 'U'
// filter: adapters without one still resolve.
bool Tolerated(char letter, int32_t rc) { return letter == 'U' && rc == kStatusNoSuchFilter; }

}  // namespace

int32_t Filter::AssignResourceUsage(int32_t count, Resource* const* list) {
  const char type = static_cast<char>(type_);
  if (type == 'L' || type == 'V' || type == 'Z') return kStatusNoSuchFilter;
  if (type == 'X' || count <= 0 || !list) return kStatusOk;
  if (IsDiskUsageType(type)) {
    for (int32_t i = 0; i < count; ++i)
      if (list[i]) list[i]->SetUsage(static_cast<uint8_t>(type));
    return kStatusOk;
  }
  if (count != 1) {
    StateStructure_t states[6];
    for (int k = 0; k < 6; ++k) {
      states[k].letter = static_cast<uint8_t>(kUsageOrder[k]);
      states[k].usage = static_cast<uint8_t>(kUsageOrder[k]);
      const int32_t rc = CollectStateResources(states[k], 0);
      if (rc != kStatusOk && !Tolerated(kUsageOrder[k], rc)) return rc;
    }
    for (int32_t i = 0; i < count; ++i) {
      if (!list[i]) continue;
      uint32_t usage = Resource::kUsageUnresolved;
      for (const StateStructure_t& s : states) {
        if (IsInState(s, list[i]->GetSerialNumber())) {
          usage = s.usage;
          break;
        }
      }
      list[i]->SetUsage(usage);
    }
    return kStatusOk;
  }
  // One resource: ask the usage filters one after another, stopping at the
  // first that lists it.
  Resource* r = list[0];
  if (!r) return kStatusOk;
  StateStructure_t state;
  for (char letter : kUsageOrder) {
    ClearState(state);
    state.letter = static_cast<uint8_t>(letter);
    state.usage = static_cast<uint8_t>(letter);
    const int32_t rc = CollectStateResources(state, 0);
    if (rc != kStatusOk && !Tolerated(letter, rc)) return rc;
    if (IsInState(state, r->GetSerialNumber())) {
      r->SetUsage(state.usage);
      return kStatusOk;
    }
  }
  r->SetUsage(Resource::kUsageUnresolved);
  return kStatusOk;
}

void Filter::ResolvePendingUsage() {
  if (!usagePending_) return;
  // Cleared first: resolving reads other filters' lists, never this one's
  // usage again.
  usagePending_ = false;
  AssignResourceUsage(expectedResourceCount_, resources_);
}

int32_t Filter::CollectStateResources(StateStructure_t& state, int32_t force) {
  Filter* f = state.letter == type_ ? this : (adapter_ ? adapter_->GetFilter(static_cast<char>(state.letter)) : nullptr);
  if (!f) return kStatusNoSuchFilter;
  f->RefreshResources(force);
  if (f->GetLoadedCount() == -1) return kStatusOk;
  for (int32_t i = 0; i < f->GetResourceCount(); ++i) {
    Resource* r = nullptr;
    const int32_t rc = f->GetResource(i, r);
    if (rc != kStatusOk) return rc;
    if (r) state.resources.push_back(r);
  }
  return kStatusOk;
}

uint32_t Filter::IsInState(const StateStructure_t& state, const char* serial) {
  if (!serial) return 0;
  for (const Resource* r : state.resources)
    if (std::strncmp(r->GetSerialNumber(), serial, 14) == 0) return 1;
  return 0;
}

uint32_t Filter::ResolveDiskParent(Resource* disk, int32_t force) {
  if (!disk) return 0;
  if (disk->UsageCode() != Resource::kUsageUnresolved) return disk->UsageCode();
  disk->SetUsage(Resource::kUsageUnused);  // searching
  for (char letter : kParentOrder) {
    if (disk->UsageCode() != Resource::kUsageUnused) break;
    Filter* f = adapter_ ? adapter_->GetFilter(letter) : nullptr;
    if (!f) continue;
    f->RefreshResources(force);
    for (int32_t i = 0; i < f->GetLoadedCount(); ++i) {
      Resource* parent = nullptr;
      if (f->GetResource(i, parent) != kStatusOk || !parent) break;
      if (!parent->HasComponent(disk->GetSerialNumber(), 0)) continue;
      disk->SetUsage(static_cast<uint8_t>(letter));
      disk->SetParentSerial(parent->GetSerialNumber());
      disk->SetParentUsage(parent->GetUsage());
      break;
    }
  }
  if (disk->UsageCode() == Resource::kUsageUnused) {
    // On the adapters that two hosts share, a disk in no array here may be
    // the other host's: it stays undetermined.
    uint32_t level = 0;
    if (adapter_ && adapter_->GetLevelCode(level) == kStatusOk && level == kLevelPair)
      disk->SetUsage(Resource::kUsageUnresolved);
  }
  return disk->UsageCode();
}
