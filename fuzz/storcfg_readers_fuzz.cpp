// The adapters' answers as storcfg reads them through its own transactions: node information and the adapter list with
// its remote adapters, resource list pages, views and component pages, candidates, the disks' inquiry data and the loop
// positions and port states of the topology screen. The simulator answers with the fuzzing system (fuzz/system.hw:
// built once, put back before each input); every answer to the request that the first byte picks is then replaced by
// the rest of the input, from the start of its status (or receive) area. storcfg then builds its adapter list and,
// where they send that request, the lists of node 11's first adapter, its candidates and the topology of both its
// loops. Error screens go to storcfg's log in the input's directory instead of the screen.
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

// Whether the answer was one the input replaces.
bool Replace(uint8_t* b, uint32_t length, const Target& t, const uint8_t* data, size_t size) {
  namespace mp = plat::miniport;
  if (!fuzz::IsRequest(b, t.cls, t.command, t.service)) return false;
  uint32_t n = 0;
  if (t.opcode >= 0) {
    const uint8_t* parm = mp::DescribedArea(b, length, mp::kOffParmDdr, n);
    if (!parm || n < 4 || parm[0] != t.opcode) return false;
  }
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

void Lists(uint32_t node, unsigned readers) {
  FilteredList list{};
  Que_Init(&list.queue);
  for (char letter : {'A', 'C', 'K', 'G', 'Y'}) {
    if (!(readers & kLists)) break;
    GenerateResourceList(letter, node, &list);
    for (QUE* q = Que_First(&list.queue); q && q != &list.queue; q = Que_Next(q)) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  const Target& target = kTargets[data[0] % (sizeof kTargets / sizeof kTargets[0])];
  bool replaced = false;
  system.SetAnswerHook([&](uint8_t* b, uint32_t length) {
    replaced = Replace(b, length, target, data + 1, size - 1) || replaced;
  });
  // Error screens go to a log nobody reads, one for each input, so that a
  // campaign's do not pile up; waiting windows open on a terminal of
  // nobody, with a screen level each as storcfg's do. The message files
  // are found beside the program, as storcfg finds them.
  const std::string log = system.InputDir() + "/ErrorLog.cfg";
  fuzz::Require(ErrorLogOpen(log.c_str()), "storcfg's error log does not open");
  static Nobody terminal;
  static const bool ready = [] {
    Invocation = SSA_DATA_DIR "/storcfg";
    Con_SetDevice(&terminal);
    fuzz::Require(MenuInitialise(Invocation) == 0, "storcfg's message files do not load");
    fuzz::Require(StackCreate(kScreenLevels, &UsedLevels) == 0 && StackCreate(kScreenLevels, &FreeLevels) == 0,
                  "no screen levels");
    for (int32_t level = kScreenLevels; level >= 1; --level) StackPush(FreeLevels, level);
    return true;
  }();
  (void)ready;
  InhibitDisplay = true;

  static OperatingData operating{};
  Que_Init(&operating.adapterList.queue);
  if (BuildNodeList(&operating) == 0 && BuildAdapterEntries(&operating.adapterList) >= 0) {
    if (AdapterEntry* first = FindEntry(&operating.adapterList, 0)) {
      CurrentAdapter = first;
      const uint32_t node = 11;
      Lists(node, target.readers);
      if (target.readers & kTopology) {
        TopologyList sicA{}, sicB{};
        InitTopologyList(&sicA);
        InitTopologyList(&sicB);
        if (BuildTopologyLists(&operating, node, &sicA, &sicB) == 0)
          RefreshServiceStates(&operating, node, &sicA, &sicB);
        EmptyTopologyList(&sicA);
        EmptyTopologyList(&sicB);
      }
    }
  }
  FreeNodeList(&operating.adapterList);
  CurrentAdapter = nullptr;
  system.SetAnswerHook(nullptr);
  ErrorLogClose();
  if (replaced) fuzz::Reached(data, size);
  return 0;
}
