/*
 * Builds a filter by asking its adapter whether it has that type, and answers the filter's
 * presence and resource-view requests as IACL transactions to the adapter's address. Present 'D'
 * filters share one predictive-failure object through a process-wide count: the first creates it,
 * the last one destroyed frees it, and GetPfaFile hands it out. Other questions go to the adapter
 * the filter was built with.
 */
#include "filter.h"

#include <cstring>
#include <new>

#include "adapter.h"
#include "iacl.h"
#include "pfa.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

constexpr uint8_t kPresenceOpcode = 1;
constexpr uint8_t kViewOpcode = 4;
constexpr uint32_t kViewParameterSize = 20;

// One predictive-failure file object for the whole process, shared by the
// live present 'D' filters.
Pfa* g_sharedPfa = nullptr;
// Counts the live present 'D' filters; the shared object lives while this count is above zero.
uint32_t g_liveDiskFilters = 0;

}  // namespace

Filter::Filter(Adapter* adapter, char type, const char* name) { Construct(adapter, type, name); }

Filter::Filter(Adapter* adapter, char type) { Construct(adapter, type, nullptr); }

void Filter::Construct(Adapter* adapter, char type, const char* name) {
  adapter_ = adapter;
  type_ = static_cast<uint8_t>(type);
  // At most 19 characters are copied; name_ starts zeroed, so the name stays terminated.
  if (name) std::strncpy(name_, name, sizeof name_ - 1);
  uint32_t value = 0;
  // Presence is asked at construction; it sets present_ and decides whether this filter joins the
  // shared count.
  present_ = CheckPresence(value) == kTrxOk ? 1 : 0;
  if (!present_ || type != 'D') return;
  // If the allocation fails, the count still rises, and GetPfaFile reports no file until the last
  // 'D' filter goes.
  if (g_liveDiskFilters == 0) g_sharedPfa = new (std::nothrow) Pfa();
  ++g_liveDiskFilters;
}

Filter::~Filter() {
  FreeResources();
  FreeCandidates();
  delete[] sds_;
  // The same test as in Construct, so only filters that counted themselves release the shared
  // object.
  if (!present_ || type_ != 'D') return;
  if (g_liveDiskFilters > 0 && --g_liveDiskFilters == 0) {
    delete g_sharedPfa;
    g_sharedPfa = nullptr;
  }
}

int32_t Filter::CheckPresenceWithStatus(uint32_t& value, int16_t& failingValue) {
  uint8_t parameter[4];
  IaclHead(parameter, kPresenceOpcode, static_cast<char>(type_));
  uint8_t status[12] = {};
  int32_t rc = SendIacl(GetAdapterTarget(), parameter, sizeof parameter, status, sizeof status, failingValue);
  // The data word is little-endian at bytes 8 to 11 of the answer.
  value = rc == kTrxOk ? plat::LoadLE32(status + 8) : 0;
  return rc;
}

int32_t Filter::CheckPresence(uint32_t& value) {
  int16_t failing = 0;
  return CheckPresenceWithStatus(value, failing);
}

int32_t Filter::GetResourceDetailsWithStatus(int16_t& failingValue, const char* serial, void* buffer,
                                             uint32_t length) {
  failingValue = 0;
  if (!serial || serial[0] == '\0') return kStatusNoSuchResource;
  uint8_t parameter[kViewParameterSize] = {};
  IaclHead(parameter, kViewOpcode, static_cast<char>(type_));
  // At most 15 characters go into bytes 4 to 19; because the parameter starts zeroed, its last
  // byte stays a terminator.
  std::strncpy(reinterpret_cast<char*>(parameter + 4), serial, 15);
  const int32_t rc = SendIacl(GetAdapterTarget(), parameter, sizeof parameter, buffer, length, failingValue);
  // Only an application failure is mapped by its failing value; any other result passes through
  // unchanged.
  if (rc != kTrxApplicationFailure) return rc;
  switch (failingValue) {
    case -495: return kStatusNoSuchResource;
    case -24: return kStatusResourceOffline;
    case -17: return kStatusInTransition;
    default: return rc;
  }
}

int32_t Filter::GetResourceDetails(const char* serial, void* buffer, uint32_t length) {
  int16_t failing = 0;
  return GetResourceDetailsWithStatus(failing, serial, buffer, length);
}

const AdapterAddress& Filter::GetAdapterTarget() const { return adapter_->GetAddress(); }

int32_t Filter::GetFilterOfType(char letter, Filter*& filter) {
  // A request for this filter's own letter returns this filter without asking the adapter.
  if (static_cast<uint8_t>(letter) == type_) {
    filter = this;
    return kStatusOk;
  }
  filter = adapter_ ? adapter_->GetFilter(letter) : nullptr;
  return filter ? kStatusOk : kStatusNoSuchFilter;
}

int32_t Filter::GetAdapterType(uint32_t& code) {
  code = 0;
  if (!adapter_) return kStatusNoAdapter;
  return adapter_->GetLevelCode(code);
}

const char* Filter::GetAdapterSerialNumber() {
  if (!adapter_) return nullptr;
  const char* serial = adapter_->GetSerialNumber();
  // An empty serial is returned as null, the same as a missing one.
  return serial && serial[0] ? serial : nullptr;
}

uint32_t Filter::GetAdapterNodeNumber() const { return adapter_ ? adapter_->GetNodeNumber() : 0; }

bool Filter::IsArrayFilter() const { return IsRaidTypeLetter(static_cast<char>(type_)); }

bool Filter::IsDiskUsageType(char letter) {
  return letter == 'A' || letter == 'B' || letter == 'C' || letter == 'U' || letter == 'W' || letter == 'Y';
}

int32_t Filter::GetPfaFile(Pfa*& pfa) const {
  if (type_ != 'D') return kStatusNoSuchFilter;
  // pfa is left unchanged on every failure.
  if (!g_sharedPfa || g_sharedPfa->GetErrorFlag()) return kStatusNoPfaFile;
  pfa = g_sharedPfa;
  return kStatusOk;
}
