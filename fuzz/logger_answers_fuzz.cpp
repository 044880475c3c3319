// The adapters' answers that the event logger parses itself: the disk lists and inquiry data of its enclosure map, the
// SES pages of the enclosures, the loop positions and port states of the link-speed check and a remote adapter's serial
// through the gateway. The simulator answers with the fuzzing system (fuzz/system.hw: built once, put back before each
// input); every answer to the command that the first byte picks is then replaced by the rest of the input (the page in
// the receive area, the others in the status area). The logger then builds its map and handles an enclosure event, or
// runs the link-speed check, or both: those of its passes that read answers of that command. A disk count in the input
// is taken modulo fuzz::kShortCounts: each serial costs the logger a few requests in each pass, and the bound on longer
// counts has a test of its own.
#include <cstdint>
#include <cstring>

#include "errlog/enclosure_map.h"
#include "errlog/linkcheck.h"
#include "errlog/logfile.h"
#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "qvxsim/inprocess.h"

namespace {

struct Target {
  uint8_t cls;
  uint16_t command;
  uint32_t service;
  bool receive;  // the answer is in the receive area
  // Which of the logger's passes read these answers: only those run, as
  // the others would cost an input half its time and read none of them.
  bool map;    // the enclosure map and the enclosure event
  bool links;  // the link-speed check
};

const Target kTargets[] = {
    {2, 101, 6, false, true, true},   // disk lists and inquiry data
    {2, 59, 16, true, true, false},   // SES pages
    {2, 93, 7, false, false, true},   // loop positions
    {2, 99, 7, false, false, true},   // port states
    {2, 154, 9, false, false, true},  // the remote adapter's serial
    {2, 32, 1, false, true, false},   // device values
};

constexpr uint8_t kFilterPresence = 1;  // the IACL requests asking whether a filter is there
constexpr uint8_t kDiskCount = 2;       // and how many disks it lists
constexpr uint32_t kCountAt = 8;        // where the count is in the answer

// Whether the answer was one the input replaces.
bool Replace(uint8_t* b, uint32_t length, const Target& t, const uint8_t* data, size_t size) {
  namespace mp = plat::miniport;
  if (!fuzz::IsRequest(b, t.cls, t.command, t.service)) return false;
  // Whether an adapter has a filter is its answer's result alone, nothing
  // parsed: left as the system gives it, the logger walks the adapters
  // there are instead of every node it may ask.
  uint32_t parmSize = 0, n = 0;
  const uint8_t* parm = mp::DescribedArea(b, length, mp::kOffParmDdr, parmSize);
  const uint8_t iacl = t.command == 101 && parm ? parm[0] : 0;  // the IACL opcode, when it is one
  if (iacl == kFilterPresence) return false;
  uint8_t* area = mp::DescribedArea(b, length, t.receive ? mp::kOffRecvDdr : mp::kOffStatDdr, n);
  if (!area) return false;
  plat::StoreLE16(b + mp::kOffApplicationResult, 0);
  fuzz::FillArea(area, n, data, size);
  if (iacl == kDiskCount && n >= kCountAt + 4)
    plat::StoreLE32(area + kCountAt, plat::LoadLE32(area + kCountAt) % fuzz::kShortCounts);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Target& target = kTargets[data[0] % (sizeof kTargets / sizeof kTargets[0])];
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  fuzz::LoadLoggerMessages();
  bool replaced = false;
  system.SetAnswerHook([&](uint8_t* b, uint32_t length) {
    replaced = Replace(b, length, target, data + 1, size - 1) || replaced;
  });
  const std::string log = system.InputDir() + "/ssaevent.log";
  LOG_Open(0, log.c_str(), 64 * 1024);

  if (target.map) {
    char id[4];
    uint8_t slot = 0;
    LookupEnclosureSlot("0004AC00000100D", id, &slot);
    LogRecord trigger;
    trigger.b[kRecKind] = 'C';
    trigger.b[kRecType] = 10;
    std::memcpy(trigger.b + kRecSerial, "S0712011       ", kSerialLength);
    const uint8_t head[3] = {0x03, 0x00, 0xC0};
    std::memcpy(trigger.b + kRecData, head, sizeof head);
    trigger.b[kRecDeviceKind] = kDeviceAdapter;
    HandleEnclosureEvent(trigger, 0);
  }
  if (target.links) LinkSpeedCheckThread();

  LOG_Close();
  ResetEnclosureStateForTest();
  if (replaced) fuzz::Reached(data, size);
  return 0;
}
