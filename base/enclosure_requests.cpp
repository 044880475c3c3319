// The enclosure requests of the enclosure pages: the enclosures an adapter's
// disks sit in (560), one of them (570), one with its element descriptor
// page (590), and the settings written to one (580). Every request discovers
// the enclosures afresh through the adapter.
#include <cstring>
#include <memory>
#include <vector>

#include "base/enclosures.h"
#include "base/handlers.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/clock.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/status.h"
#include "ssalibrary/transaction.h"

namespace {

constexpr uint32_t kEnclosureNotFound = 600;
constexpr uint32_t kPauseAfterWriteMs = 1000;
constexpr int32_t kNoKnownDrive = 2;
constexpr int32_t kNothingToWrite = 1;  // a settings write with nothing to change
constexpr uint32_t kForcedInJ = 16;     // the forced mode "FInJ"

// The enclosure a request names by its logical identifier in field 3, copied
// out of the adapter's freshly discovered list.
uint32_t FindRequestedEnclosure(const RequestParams& p, CDrawerEnclosure& out, RequestStatus& status,
                                std::unique_ptr<Adapter>* keep = nullptr) {
  CDrawers list;
  std::unique_ptr<Adapter> adapter = DiscoverEnclosures(p, list, status);
  if (!adapter) return status.Code;
  uint8_t id[8];
  p.Block(3, id, sizeof id);
  const int32_t index = list.FindByLogicalId(id);
  if (index < 0) return kEnclosureNotFound;
  out = *list.GetEnclosure(static_cast<uint32_t>(index));
  if (keep) *keep = std::move(adapter);
  return kReqOk;
}

RequestStatus Failure(uint32_t code, const RequestStatus& status) {
  return status.Code == code ? status : StatusOf(code);
}

// The settings form offers the modes automatic, 4, 8 and 12, and no mode at
// all for a card forced to FInJ: the automatic mode the request carries for
// such a card is no wish of the user's, and the card keeps FInJ.
void KeepUnofferedModes(const CDrawerEnclosure& current, CDrawerEnclosure& wanted) {
  for (uint32_t n = 0; n < CDrawerEnclosure::kBypassCards; ++n) {
    const CDrawerBypass* now = current.GetBypass(n);
    if (now->GetForcedMode() == kForcedInJ && wanted.GetBypass(n)->GetForcedMode() == CDrawerBypass::kModeAutomatic)
      wanted.SetBypassMode(n, kForcedInJ, 0);
  }
}

bool AddPacked(CDrawerEnclosure& enclosure, ReplyFields& reply) {
  std::vector<uint8_t> packed(enclosure.PackedSize(0));
  uint32_t size = 0;
  enclosure.Pack(packed.data(), size, nullptr);
  return reply.Add(packed.data(), size);
}

}  // namespace

std::unique_ptr<Adapter> DiscoverEnclosures(const RequestParams& p, CDrawers& list, RequestStatus& status) {
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, 'D', status);
  if (!adapter) return nullptr;
  list.Clear();
  list.Discover(*adapter);
  return adapter;
}

int32_t ReadSlotDescriptors(const CDrawerEnclosure& enclosure, Adapter& adapter, uint8_t*& page) {
  page = nullptr;
  Filter* disks = adapter.GetFilter('D');
  if (!disks) return kNoKnownDrive;
  int32_t rc = kNoKnownDrive;
  for (uint32_t s = 0; s < CDrawerEnclosure::kSlots; ++s) {
    const char* serial = enclosure.GetEntity(s)->GetDriveSerialNumber();
    Resource* disk = serial ? disks->FindResource(serial, 0) : nullptr;
    if (!disk) continue;
    rc = CDrawerEnclosure::ReadDescriptorPage(page, adapter.GetAddress(), disk);
    if (rc == kTrxOk) return 0;
  }
  return rc;
}

// 560: the packed list of the adapter's enclosures, without descriptor
// pages; an adapter without enclosures gives a count of 0.
RequestStatus GetEnclosureList(const RequestParams& p, ReplyFields& reply) {
  CDrawers list;
  RequestStatus status;
  if (!DiscoverEnclosures(p, list, status)) return status;
  std::vector<uint8_t> packed(list.PackedSize(0));
  uint32_t size = 0;
  list.Pack(packed.data(), size, nullptr);
  reply.Add(packed.data(), size);
  return StatusOf(kReqOk);
}

// 570: the packed record of the enclosure with that logical identifier.
RequestStatus GetEnclosure(const RequestParams& p, ReplyFields& reply) {
  CDrawerEnclosure enclosure;
  RequestStatus status;
  if (uint32_t code = FindRequestedEnclosure(p, enclosure, status); code != kReqOk) return Failure(code, status);
  AddPacked(enclosure, reply);
  return StatusOf(kReqOk);
}

// 590: the record, then its descriptor page read through the first slot
// whose drive the adapter knows, or an empty field when none could be read.
RequestStatus GetEnclosureView(const RequestParams& p, ReplyFields& reply) {
  CDrawerEnclosure enclosure;
  RequestStatus status;
  std::unique_ptr<Adapter> adapter;
  if (uint32_t code = FindRequestedEnclosure(p, enclosure, status, &adapter); code != kReqOk)
    return Failure(code, status);
  uint8_t* page = nullptr;
  ReadSlotDescriptors(enclosure, *adapter, page);
  adapter.reset();
  AddPacked(enclosure, reply);
  reply.Add(page, page ? CDrawerEnclosure::kDescriptorPageSize : 0);
  delete[] page;
  return StatusOf(kReqOk);
}

// 580: the settings of the packed record in field 4 written to the enclosure:
// thresholds, then the control page (swap resets, bypass modes), then the
// enclosure ID, each followed by a pause when it was sent. A record that does
// not fit its field is refused before any adapter is asked. The first write
// that the enclosure or the adapter refuses (a stale generation code, a busy
// enclosure) ends the request with its result, the adapter's application
// result in Detail, and nothing after it is sent: the page shows the failure
// and reads the enclosure again.
RequestStatus SetEnclosureSettings(const RequestParams& p, ReplyFields&) {
  const auto* packed = static_cast<const uint8_t*>(p.Data(4));
  CDrawerEnclosure wanted;
  if (!packed || !wanted.Unpack(packed, packed + p.Size(4), 0)) return StatusOf(kReqMalformedRequest);

  CDrawerEnclosure current;
  RequestStatus status;
  if (uint32_t code = FindRequestedEnclosure(p, current, status); code != kReqOk) return Failure(code, status);

  uint8_t uid[8];
  p.Block(2, uid, sizeof uid);
  AdapterAddress address;
  MakeAdapterAddress(p.U32(0), p.U32(1), uid, address);
  int16_t failing = 0;
  // A write's result: 0 sent, 1 nothing to send, anything else failed.
  auto failed = [&failing](int32_t rc, RequestStatus& out) {
    if (rc == 0) plat::Sleep(kPauseAfterWriteMs);
    if (rc == 0 || rc == kNothingToWrite) return false;
    out = LibraryStatus(rc);
    if (rc == kTrxApplicationFailure || rc == kTrxNetworkFailure || rc == kTrxDsbFailure)
      out.Detail = static_cast<uint16_t>(failing);
    return true;
  };
  KeepUnofferedModes(current, wanted);
  RequestStatus result = StatusOf(kReqOk);
  // A record without an ID (the form sent none) leaves the ID as it is.
  const bool newId = wanted.GetEnclosureId()[0] != '\0';
  if (failed(current.WriteThresholds(address, wanted, &failing), result) ||
      failed(current.WriteControl(address, wanted, &failing), result))
    return result;
  if (newId) failed(current.WriteEnclosureId(address, wanted.GetEnclosureId(), &failing), result);
  return result;
}
