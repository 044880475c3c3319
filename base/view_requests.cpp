// The requests that show an adapter's filters (120) and the resources of one
// filter on every local adapter with their host drive letters (610).
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/handlers.h"
#include "base/hotspare.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/dynstring.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/status.h"
#include "ssalibrary/topology.h"
#include "ssalibrary/transaction.h"

namespace {

constexpr uint32_t kFilterEntry = 12, kLogicalHead = 8;
constexpr uint32_t kBlockHead = 13;  // adapter serial (9) and record count
constexpr uint32_t kMostLetters = 19;
constexpr uint32_t kNoDiskNumber = 0xFFFFFFFF;

bool Listed(char letter) { return letter != 'E' && letter != 'D' && letter != 'M'; }

}  // namespace

// 120: the adapter's filters but the disk, fast-write and 'M' filters, and
// whether it has hot-spare information.
RequestStatus GetLogicalView(const RequestParams& p, ReplyFields& reply) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, '*', status);
  if (!adapter) return status;
  const uint32_t info = HotspareCfg::QueryStatus(*adapter) != HotspareCfg::kUnusable ? 4 : 0;
  std::vector<uint32_t> letters;
  uint32_t left = adapter->GetValidFilterCount();
  for (Filter* f = adapter->FirstFilter(); f && left > 0; f = adapter->NextFilter(), --left)
    if (Listed(f->GetType())) letters.push_back(static_cast<uint8_t>(f->GetType()));
  std::vector<uint8_t> record(kLogicalHead + kFilterEntry * (letters.empty() ? 1 : letters.size()), 0);
  // An adapter that sees no disks has its network checked: what it reports
  // tells why (a miswired loop, too many adapters or devices on it).
  if (Filter* disks = adapter->GetFilter('D')) {
    Transaction t(adapter->GetAddress(), 2, 101, 6);
    if (disks->QueryResourceCount(t) == 0)
      plat::StoreLE32(&record[0], static_cast<uint32_t>(CheckNetwork(adapter.get(), nullptr)));
  }
  plat::StoreLE32(&record[4], static_cast<uint32_t>(letters.size()));
  for (size_t i = 0; i < letters.size(); ++i) plat::StoreLE32(&record[kLogicalHead + kFilterEntry * i], letters[i]);
  reply.Add(record.data(), static_cast<uint32_t>(record.size()));
  reply.AddU32(info);
  return StatusOf(kReqOk);
}

// 610: for every node's local adapter that has the filter, its serial and its
// resources' records with their drive letters.
RequestStatus GetAllResources(const RequestParams& p, ReplyFields& reply) {
  const char letter = RequestLetter(p, 0);
  // The blocks are of the local adapters alone: no node is asked for the
  // others it sees.
  std::unique_ptr<SSA> root(NewSsaRoot(1, true));
  if (!root) return StatusOf(kReqNoMemory);
  std::vector<Adapter*> usable;
  uint32_t total = 0;
  for (uint32_t i = 0; i < root->GetNodeCount(); ++i) {
    Node* node = root->GetNode(i);
    Adapter* a = node ? node->AdapterAt(0) : nullptr;
    if (!a) continue;
    if (a->IsUnavailable()) {
      GetAdapterFailureStatus(*a);
      continue;
    }
    usable.push_back(a);
    Filter* f = a->GetFilter(letter);
    if (f && f->IsPresent()) {
      const int32_t n = f->RefreshResources(0);
      if (n > 0) total += static_cast<uint32_t>(n);
    }
  }
  reply.AddU32(static_cast<uint32_t>(usable.size()));
  if (usable.empty()) {
    reply.Add(nullptr, 0);
    return StatusOf(kReqOk);
  }
  std::vector<uint8_t> blocks(kBlockHead * usable.size() + rec::kResourceRecord * total, 0);
  Drvmap& drives = root->GetDriveMap();
  size_t at = 0;
  uint32_t room = total;
  for (Adapter* a : usable) {
    Filter* f = a->GetFilter(letter);
    if (!f || !f->IsPresent()) continue;
    const char* serial = a->GetSerialNumber();
    std::strncpy(reinterpret_cast<char*>(&blocks[at]), serial ? serial : "", 8);
    const size_t countAt = at + 9;
    at += kBlockHead;
    uint32_t written = 0;
    for (int32_t i = 0; i < f->GetLoadedCount() && room > 0; ++i) {
      Resource* r = nullptr;
      if (f->GetResource(i, r) != kStatusOk || !r) continue;
      if (!r->AdapterAcceptsIacl()) break;
      uint8_t* record = &blocks[at];
      PackResourceRecords(letter, *r, *a, record, nullptr);
      const uint32_t number = plat::LoadLE32(record + rec::resource::kDiskNumber);
      DynString text;
      if (number != kNoDiskNumber && drives.GetDriveLetters(static_cast<uint8_t>(number), text) == kStatusOk &&
          std::strcmp(text.CStr(), "-") != 0)
        std::memcpy(record + rec::resource::kDriveLetters, text.CStr(), strnlen(text.CStr(), kMostLetters));
      at += rec::kResourceRecord;
      ++written;
      --room;
    }
    plat::StoreLE32(&blocks[countAt], written);
  }
  reply.Add(blocks.data(), static_cast<uint32_t>(blocks.size()));
  return StatusOf(kReqOk);
}
