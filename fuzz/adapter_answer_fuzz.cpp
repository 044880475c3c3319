// The adapters' answers that the library parses: resource counts and list pages, views and component pages, the SDS and
// the RDV blocks laid out by it, inquiry data and VPD pages, privacy records, candidate counts and pages with the
// hardware positions that order them, exchange candidates, component order, copy labels and boot blocks, components
// read in bulk, and the hop counts that place the disks in the topology. The simulator answers with the fuzzing system (fuzz/system.hw: built
// once, put back before each input); every answer to the IACL opcode that the first byte picks is then replaced, from
// its length word on, by the rest of the input (the pages of candidates come with a count of one page, and a count the
// library would take is kept below three pages). The library then lists its resources and makes the reads that send
// that opcode.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/listpage.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/transaction.h"

namespace {

const uint8_t kOpcodes[] = {2, 3, 4, 10, 12, 15, 16, 27, 45, 5, 6, 17, 18, 35, 40};

// Replaces the answer's Status area from offset 4 (length word, data);
// whether it was an answer to the opcode.
bool Replace(uint8_t* b, uint32_t length, uint8_t opcode, const uint8_t* data, size_t size) {
  namespace mp = plat::miniport;
  uint32_t parmSize = 0, statSize = 0;
  const uint8_t* parm = mp::DescribedArea(b, length, mp::kOffParmDdr, parmSize);
  uint8_t* stat = mp::DescribedArea(b, length, mp::kOffStatDdr, statSize);
  if (!parm || parmSize < 4 || plat::LoadLE16(b + mp::kOffCommand) != 101) return false;
  // The pages of a list of candidates are asked for only when their count
  // is not 0: the count says one page.
  if ((opcode == 6 && parm[0] == 5) || (opcode == 18 && parm[0] == 17)) {
    if (stat && statSize >= 12) plat::StoreLE32(stat + 8, 16);
    return false;
  }
  if (parm[0] != opcode) return false;
  plat::StoreLE16(b + mp::kOffApplicationResult, 0);
  if (stat && statSize > 4) fuzz::FillArea(stat + 4, statSize - 4, data, size);
  // A count the library takes (up to 4096) has it read and ask about that
  // many resources or candidates, each with requests of its own: longer
  // counts than fuzz::kShortCounts are taken modulo it. A count above 4096,
  // which the library refuses, stays as the input gives it.
  if ((opcode == 2 || opcode == 5 || opcode == 17) && stat && statSize >= 12) {
    const uint32_t count = plat::LoadLE32(stat + 8);
    if (count > fuzz::kShortCounts && count <= kMostResources) plat::StoreLE32(stat + 8, count % fuzz::kShortCounts);
  }
  return true;
}


// Drives what reads the answers of the opcode, and only that: the walks it
// needs run as well (the resource lists, which every later read walks, and
// the SDS before the candidates), but no read that sends another opcode,
// so that an input costs a few exchanges rather than the whole adapter's.
void Exercise(Adapter& a, uint8_t opcode) {
  auto is = [opcode](std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes)
      if (c == opcode) return true;
    return false;
  };
  const bool lists = is({2, 3});
  for (Filter* f = a.FirstFilter(); f; f = a.NextFilter()) {
    f->RefreshResources(1);
    if (is({12, 5, 6, 16}) && f->LoadSds(1) == 0) {
      uint8_t block[32] = {};
      f->FillDefaultRdvs(block);
      int16_t failing = 0;
      f->ValidateRdvs(failing, block);
      int32_t count = 0, portA = 0;
      if (is({5, 6, 16}) && f->IsArrayFilter() && f->GetCandidates(block, count) == 0) f->SortCandidatesByPosition(portA);
    }
    Resource* r = nullptr;
    for (f->RewindResources(); f->NextResource(r) == 0 && r;) {
      int16_t failing = 0;
      if (is({10})) {
        uint32_t total = 0;
        r->LoadComponents(total, 1);
      }
      if (is({45}) && f->IsArrayFilter()) {
        Resource bulk(f, r->GetSerialNumber());
        Transaction t(f->GetAdapterTarget(), 2, 101, 6);
        uint32_t count = 0;
        f->ReadBulkComponents(t, &bulk, count);
      }
      if (lists || is({4})) {
        r->GetUsage();
        r->GetSizeText();
        int32_t number = 0;
        r->GetDiskNumber(failing, number);
        f->LoadResourceDetails(r);
      }
      if (is({15}) && f->GetType() == 'D') {
        DynString text;
        r->FormatVpd(text);
      }
      uint32_t flag = 0;
      if (is({27}) && f->GetType() == 'C') {
        char owner[9];
        r->ReadPrivacy(failing, owner);
      }
      if (is({27}) && f->GetType() == 'A') r->HasMasterBootRecord(flag);
      if (is({17, 18, 35, 40}) && f->IsArrayFilter()) {
        uint32_t count = 0, value = 0;
        uint8_t byte = 0;
        char label[104];
        if (is({17, 18})) r->LoadExchangeCandidates(count);
        if (is({35})) r->LoadComponentOrder(failing);
        if (is({40})) r->GetCopyInfo(flag, value, byte, label);
      }
    }
  }
  // The disks' hop counts place them in the topology: their lists and
  // hardware inquiries.
  if (lists || is({16})) {
    a.GetSic(0);
    a.GetSic(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  bool replaced = false;
  {
    Adapter a(11, nullptr);
    const uint8_t opcode = kOpcodes[data[0] % sizeof kOpcodes];
    system.SetAnswerHook([&](uint8_t* b, uint32_t length) {
      replaced = Replace(b, length, opcode, data + 1, size - 1) || replaced;
    });
    Exercise(a, opcode);
    system.SetAnswerHook(nullptr);
  }
  if (replaced) fuzz::Reached(data, size);
  return 0;
}
