// The adapters' answers as storcfg reads them through its own transactions: node information and the adapter list with
// its remote adapters, resource list pages, views and component pages, candidates, the disks' inquiry data and the loop
// positions and port states of the topology screen. The simulator answers with the fuzzing system (fuzz/system.hw:
// built once, put back before each input); every answer to the request that the first byte picks (byte % 15) is then
// replaced by the rest of the input, from the start of its status (or receive) area. storcfg then builds its adapter
// list (where building it sends no such request, the list is the one built once from the system alone) and, where
// they send that request, the lists of node 11's first adapter (all five filters' when byte / 15 % 6 is 0, else the
// one it counts to), its candidates and the topology of both its loops. Error screens go to storcfg's log in the
// input's directory instead of the screen.
#include <cstdint>
#include <cstring>
#include <string>

#include "config/adapters.h"
#include "config/console.h"
#include "config/dialogs.h"
#include "config/engine.h"
#include "config/errorlog.h"
#include "config/intstack.h"
#include "config/nls.h"
#include "config/queue.h"
#include "config/resources.h"
#include "config/storcfg.h"
#include "config/topology.h"
#include "config/transaction.h"
#include "config/viewscreens.h"
#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "platform/terminal.h"

namespace {

// What storcfg reads after its adapter list, which every input builds
// first. Only the readers that send an input's request run: one whose
// answers all come from the simulator fuzzes nothing, and together they
// were most of an input's time.
enum Readers : unsigned {
  kAdapterList = 0,
  kLists = 1,       // the resource lists and each resource's components, size and inquiry data
  kCandidates = 2,  // the candidates for a new array
  kTopology = 4,    // both loops' topology and their ports' states
  kAll = kLists | kCandidates | kTopology,
};

struct Target {
  uint8_t cls;
  uint16_t command;
  uint32_t service;
  int opcode;        // the IACL opcode of class 2 command 101; -1 for another request
  bool receive;      // the answer is in the receive area
  unsigned readers;  // the readers beyond the adapter list that send it
};

const Target kTargets[] = {
    {3, 1, 1, -1, false, kAll},                  // node information
    {2, 97, 7, -1, false, kAdapterList},         // the adapter's own identity
    {2, 96, 7, -1, false, kAdapterList},
    {2, 94, 7, -1, false, kAdapterList},
    {2, 153, 9, -1, false, kAdapterList},        // remote adapters
    {2, 93, 7, -1, false, kTopology},            // loop positions
    {2, 99, 7, -1, false, kTopology},            // port states
    {2, 101, 6, 3, false, kLists | kTopology},   // a resource list page
    {2, 101, 6, 12, false, kLists},              // an entry count
    {2, 101, 6, 4, false, kLists},               // a view
    {2, 101, 6, 17, false, kLists},              // a component page
    {2, 101, 6, 5, false, kCandidates},          // candidates
    {2, 101, 6, 15, false, kLists},              // a disk's inquiry data
    {2, 101, 6, 19, false, kAdapterList},        // the adapter's VPD
    {2, 101, 6, 29, false, kAdapterList},        // a remote adapter's serial
};

constexpr unsigned kTargetCount = sizeof kTargets / sizeof kTargets[0];

// Whether the answer is one to the request of `t`.
bool Answers(const uint8_t* b, uint32_t length, const Target& t) {
  namespace mp = plat::miniport;
  if (!fuzz::IsRequest(b, t.cls, t.command, t.service)) return false;
  if (t.opcode < 0) return true;
  uint32_t n = 0;
  const uint8_t* parm = mp::DescribedArea(const_cast<uint8_t*>(b), length, mp::kOffParmDdr, n);
  return parm && n >= 4 && parm[0] == t.opcode;
}

// Whether the answer was one the input replaces.
bool Replace(uint8_t* b, uint32_t length, const Target& t, const uint8_t* data, size_t size) {
  namespace mp = plat::miniport;
  if (!Answers(b, length, t)) return false;
  uint32_t n = 0;
  uint8_t* out = mp::DescribedArea(b, length, t.receive ? mp::kOffRecvDdr : mp::kOffStatDdr, n);
  plat::StoreLE16(b + mp::kOffApplicationResult, 0);
  if (out) fuzz::FillArea(out, n, data, size);
  return true;
}

// A terminal of the usual size that shows nothing and answers every wait
// for a key with Escape.
class Nobody : public plat::TerminalDevice {
 public:
  bool Open() override { return true; }
  void Close() override {}
  bool Size(int* columns, int* rows) override {
    *columns = 80;
    *rows = 25;
    return true;
  }
  void Write(const char*, size_t) override {}
  int ReadByte(int) override { return 27; }
  void WaitForResize() override {}
};

// The resources of a list whose own answers are read: more than the
// fuzzing system holds in any list. Beyond them a list the input made long
// only repeats, resource after resource, the same reading of the same
// replaced answer.
constexpr int kResourcesRead = 8;

// The filters whose lists are read: all of them, or the one the input
// picks.
constexpr char kLetters[] = {'A', 'C', 'K', 'G', 'Y'};

void Lists(uint32_t node, unsigned readers, int pick) {
  FilteredList list{};
  Que_Init(&list.queue);
  for (int l = 0; l < static_cast<int>(sizeof kLetters); ++l) {
    if (!(readers & kLists)) break;
    if (pick > 0 && l != pick - 1) continue;
    const char letter = kLetters[l];
    GenerateResourceList(letter, node, &list);
    int read = 0;
    for (QUE* q = Que_First(&list.queue); q && q != &list.queue && read < kResourcesRead; q = Que_Next(q), ++read) {
      const auto* item = reinterpret_cast<const ResourceItem*>(q);
      FilteredList components{};
      Que_Init(&components.queue);
      BuildComponentList(item, letter, &components);
      EmptyResourceList(&components);
      SizeText(item->SerialNumber, letter, node);
      if (letter == 'A') DiskVpdText(item->SerialNumber, node);
    }
    EmptyResourceList(&list);
  }
  if (!(readers & kCandidates)) return;
  uint8_t attributes[32] = {};
  BuildCandidateList('K', node, attributes, 0, 0, nullptr, &list);
  EmptyResourceList(&list);
}

// Waiting windows open on a terminal of nobody, with a screen level each as
// storcfg's do; the message files are found beside the program, as storcfg
// finds them.
void SetUp() {
  static Nobody terminal;
  Invocation = SSA_DATA_DIR "/storcfg";
  Con_SetDevice(&terminal);
  fuzz::Require(MenuInitialise(Invocation) == 0, "storcfg's message files do not load");
  fuzz::Require(StackCreate(kScreenLevels, &UsedLevels) == 0 && StackCreate(kScreenLevels, &FreeLevels) == 0,
                "no screen levels");
  for (int32_t level = kScreenLevels; level >= 1; --level) StackPush(FreeLevels, level);
  InhibitDisplay = true;
}

// Error screens go to a log nobody reads, one for each input, so that a
// campaign's do not pile up.
void OpenLog(const fuzz::System& system) {
  const std::string log = system.InputDir() + "/ErrorLog.cfg";
  fuzz::Require(ErrorLogOpen(log.c_str()), "storcfg's error log does not open");
}

// The adapter list as the fuzzing system gives it, built once, and the
// targets whose requests building it sends. An input whose request is not
// among them would build this same list again: it takes this one.
struct KeptList {
  OperatingData data{};
  unsigned sent = 0;
};

KeptList& Kept(fuzz::System& system) {
  static KeptList* kept = [&system] {
    auto* k = new KeptList;
    fuzz::System::Input input(system);
    OpenLog(system);
    system.SetAnswerHook([k](uint8_t* b, uint32_t length) {
      for (unsigned i = 0; i < kTargetCount; ++i)
        if (Answers(b, length, kTargets[i])) k->sent |= 1u << i;
    });
    Que_Init(&k->data.adapterList.queue);
    fuzz::Require(BuildNodeList(&k->data) == 0 && BuildAdapterEntries(&k->data.adapterList) >= 0 &&
                      FindEntry(&k->data.adapterList, 0) != nullptr,
                  "the fuzzing system's adapter list does not build");
    system.SetAnswerHook(nullptr);
    ErrorLogClose();
    return k;
  }();
  return *kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const bool ready = (SetUp(), true);
  (void)ready;
  fuzz::System& system = fuzz::System::Get();
  KeptList& kept = Kept(system);
  fuzz::System::Input input(system);
  const unsigned index = data[0] % kTargetCount;
  const Target& target = kTargets[index];
  bool replaced = false;
  system.SetAnswerHook([&](uint8_t* b, uint32_t length) {
    replaced = Replace(b, length, target, data + 1, size - 1) || replaced;
  });
  OpenLog(system);

  static OperatingData operating{};
  OperatingData* od = &operating;
  const bool fresh = (kept.sent >> index) & 1;
  bool listed = true;
  if (fresh) {
    Que_Init(&operating.adapterList.queue);
    listed = BuildNodeList(&operating) == 0 && BuildAdapterEntries(&operating.adapterList) >= 0;
  } else {
    // The readers below only read the adapter list.
    od = &kept.data;
  }
  if (listed) {
    if (AdapterEntry* first = FindEntry(&od->adapterList, 0)) {
      CurrentAdapter = first;
      const uint32_t node = 11;
      Lists(node, target.readers, (data[0] / kTargetCount) % 6);
      if (target.readers & kTopology) {
        TopologyList sicA{}, sicB{};
        InitTopologyList(&sicA);
        InitTopologyList(&sicB);
        if (BuildTopologyLists(od, node, &sicA, &sicB) == 0) RefreshServiceStates(od, node, &sicA, &sicB);
        EmptyTopologyList(&sicA);
        EmptyTopologyList(&sicB);
      }
    }
  }
  if (fresh) FreeNodeList(&operating.adapterList);
  CurrentAdapter = nullptr;
  system.SetAnswerHook(nullptr);
  ErrorLogClose();
  if (replaced) fuzz::Reached(data, size);
  return 0;
}
