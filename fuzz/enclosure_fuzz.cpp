// The enclosure data the library parses. The first byte picks the source:
//   even: the packed enclosure list that the back-end sends to the pages
//         (bit 1: with descriptor pages); it is unpacked, every query and
//         descriptor text is read, and what was read is packed and unpacked
//         again and must come back the same;
//   odd:  the SES pages an enclosure answers: the simulator serves the
//         fuzzing system (fuzz/system.hw: built once, put back before each
//         input) and every page read through a disk (page 1, 2, 5 or 7 as
//         bits 1-2 pick, or all with bit 3) is replaced by the rest of the
//         input; the library discovers the enclosures, reads the descriptor
//         page and packs the list with it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/node.h"

namespace {

void Query(CDrawerEnclosure& e) {
  for (uint32_t s = 0; s < 17; ++s) {
    if (CDrawerEntity* slot = e.GetEntity(s)) {
      slot->GetStatusCode();
      if (const char* serial = slot->GetDriveSerialNumber()) e.FindDrive(serial);
    }
    for (uint32_t p = 0; p < 2; ++p) {
      e.GetLinkStatus(s, p);
      e.GetConnection(s, p);
    }
  }
  for (uint32_t n = 0; n < 9; ++n) {
    if (CDrawerBypass* b = e.GetBypass(n)) b->GetMode(), b->GetPageOffset(), e.FindBypassIndex(b->GetNumber());
    e.GetBypassFruPartNumber(n), e.GetBypassSerialNumber(n), e.GetFanFruPartNumber(n);
    e.GetPowerFruPartNumber(n), e.GetPowerSerialNumber(n);
    e.FindEntityByAdapter(static_cast<uint8_t>(n), n);
  }
  e.GetControllerFruPartNumber(), e.GetControllerSerialNumber(), e.GetControllerCodeLevel();
  e.GetDisplayFruPartNumber(), e.GetDisplaySerialNumber();
  e.IsComplete(), e.SlotsAllClear(), e.CountReportedSlots();
  e.GetTemperature().IsCritical(), e.GetTemperature().IsWarning();
  for (uint32_t i = 0; i <= e.GetAdapterCount(); ++i) e.GetAdapterSerialNumber(i);
}

std::vector<uint8_t> Packed(CDrawers& list) {
  uint32_t size = 0;
  uint8_t* behind = list.Pack(nullptr, size, nullptr);
  if (!behind) std::abort();
  std::unique_ptr<uint8_t[]> owned(behind - size);
  return std::vector<uint8_t>(owned.get(), owned.get() + size);
}

void PackedStream(const uint8_t* data, size_t size, int32_t descriptors) {
  CDrawers list;
  if (!list.Unpack(data, data + size, descriptors)) return;
  for (uint32_t i = 0; i < list.GetCount(); ++i) Query(*list.GetEnclosure(i));
  // Without descriptor pages the list packs and unpacks to the same bytes.
  const std::vector<uint8_t> once = Packed(list);
  CDrawers again;
  if (again.Unpack(once.data(), once.data() + once.size(), 0) != once.data() + once.size()) std::abort();
  if (Packed(again) != once) std::abort();
}

// Replaces the Recv area of a RECEIVE DIAGNOSTIC RESULTS (2/59/16,
// operation 28) for the chosen pages.
// Whether the answer was a page the input replaces.
bool Replace(uint8_t* b, uint32_t length, uint8_t pick, const uint8_t* data, size_t size) {
  namespace mp = plat::miniport;
  auto area = [&](uint32_t ddr, uint32_t& n) -> uint8_t* {
    n = plat::LoadLE32(b + ddr + mp::kDdrLength);
    const uint64_t at = uint64_t(plat::LoadLE32(b + ddr + mp::kDdrAddress)) + plat::LoadLE32(b + ddr + mp::kDdrOffset);
    return n && mp::kOffData + at + n <= length ? b + mp::kOffData + at : nullptr;
  };
  if (plat::LoadLE16(b + mp::kOffCommand) != 59) return false;
  uint32_t parmSize = 0, recvSize = 0;
  const uint8_t* parm = area(mp::kOffParmDdr, parmSize);
  uint8_t* recv = area(mp::kOffRecvDdr, recvSize);
  if (!parm || parmSize < 14 || parm[8] != 28 || !recv) return false;
  static const uint8_t kPages[4] = {1, 2, 5, 7};
  if (!(pick & 4) && parm[10] != kPages[pick & 3]) return false;
  plat::StoreLE16(b + mp::kOffApplicationResult, 0);
  std::memset(recv, 0, recvSize);
  std::memcpy(recv, data, std::min<size_t>(size, recvSize));
  return true;
}

// Whether the input replaced any page.
bool SesPages(const uint8_t* data, size_t size, uint8_t pick) {
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  bool replaced = false;
  {
    Node node(11, 0);
    system.SetAnswerHook([&](uint8_t* b, uint32_t length) {
      replaced = Replace(b, length, pick, data, size) || replaced;
    });
    CDrawers list;
    list.DiscoverAll(node);
    if (Adapter* a = node.GetAdapter(0)) {
      for (uint32_t i = 0; i < list.GetCount(); ++i) {
        CDrawerEnclosure& e = *list.GetEnclosure(i);
        uint8_t* page = nullptr;
        if (e.LoadDescriptors(page, a) == 0) {
          std::unique_ptr<uint8_t[]> owned(page);
          e.SetDescriptors(page);
          Query(e);
          e.SetDescriptors(nullptr);
        }
        Query(e);
      }
      uint32_t packedSize = 0;
      uint8_t* behind = list.Pack(nullptr, packedSize, a);
      if (behind) {
        std::unique_ptr<uint8_t[]> owned(behind - packedSize);
        CDrawers back;
        if (back.Unpack(owned.get(), owned.get() + packedSize, 1) != owned.get() + packedSize) std::abort();
        for (uint32_t i = 0; i < back.GetCount(); ++i) Query(*back.GetEnclosure(i));
      }
    }
    system.SetAnswerHook(nullptr);
  }
  return replaced;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    if (SesPages(data + 1, size - 1, static_cast<uint8_t>(data[0] >> 1))) fuzz::Reached(data, size);
  } else {
    fuzz::Reached(data, size);
    PackedStream(data + 1, size - 1, (data[0] & 2) ? 1 : 0);
  }
  return 0;
}
