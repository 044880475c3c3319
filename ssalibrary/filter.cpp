#include "filter.h"

#include <cstring>
#include <new>

#include "adapter.h"
#include "iacl.h"
#include "pfa.h"
#include "platform/bytes.h"
#include "status.h"

namespace {

constexpr uint8_t kPresenceOpcode = 1;

// One predictive-failure file object for the whole process, shared by the
// live present 'D' filters.
Pfa* g_sharedPfa = nullptr;
uint32_t g_liveDiskFilters = 0;

}  // namespace

Filter::Filter(Adapter* adapter, char type, const char* name) { Construct(adapter, type, name); }

Filter::Filter(Adapter* adapter, char type) { Construct(adapter, type, nullptr); }

void Filter::Construct(Adapter* adapter, char type, const char* name) {
  adapter_ = adapter;
  type_ = static_cast<uint8_t>(type);
  if (name) std::strncpy(name_, name, sizeof name_ - 1);
  uint32_t value = 0;
  present_ = CheckPresence(value) == kTrxOk ? 1 : 0;
  if (!present_ || type != 'D') return;
  if (g_liveDiskFilters == 0) g_sharedPfa = new (std::nothrow) Pfa();
  ++g_liveDiskFilters;
}

Filter::~Filter() {
  delete[] sds_;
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
  value = rc == kTrxOk ? plat::LoadLE32(status + 8) : 0;
  return rc;
}

int32_t Filter::CheckPresence(uint32_t& value) {
  int16_t failing = 0;
  return CheckPresenceWithStatus(value, failing);
}

const AdapterAddress& Filter::GetAdapterTarget() const { return adapter_->GetAddress(); }

bool Filter::IsArrayFilter() const { return IsRaidTypeLetter(static_cast<char>(type_)); }

bool Filter::IsDiskUsageType(char letter) {
  return letter == 'A' || letter == 'B' || letter == 'C' || letter == 'U' || letter == 'W' || letter == 'Y';
}

int32_t Filter::GetPfaFile(Pfa*& pfa) const {
  if (type_ != 'D') return kStatusNoSuchFilter;
  if (!g_sharedPfa || g_sharedPfa->GetErrorFlag()) return kStatusNoPfaFile;
  pfa = g_sharedPfa;
  return kStatusOk;
}
