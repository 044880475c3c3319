#include "linkcheck.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>

#include "enclosure_map.h"
#include "logger_io.h"
#include "logrecord.h"
#include "platform/bytes.h"
#include "ssalibrary/dpb.h"

namespace {

constexpr uint32_t kTopologyService = 7;
constexpr uint8_t kRemoteAdapterBits = 0x70;
constexpr uint8_t kPort1Operating = 0x80, kPort2Operating = 0x40;
constexpr uint8_t kLastOfOpenString = 0x01;
constexpr uint32_t kSpeedCountAt = 4, kBestSpeedAt = 16, kCurrentSpeedAt = 18;
constexpr uint16_t kFastestExpected = 2;
constexpr uint8_t kLinkErrorType = 6;
constexpr size_t kThreadStack = 64 * 1024;

std::atomic<bool> g_running{false};
std::mutex g_mu;
std::condition_variable g_ended;

DDR Area(void* p, uint32_t n) { return DDR{DT_VAddress, p, 0, n}; }

bool PortOperating(const uint8_t* answer, uint8_t port) {
  return answer[24] & (port == 1 ? kPort1Operating : kPort2Operating);
}

uint8_t OtherPort(uint8_t port) { return port == 1 ? 2 : 1; }

// One topology answer: with `probe` about the adapter's own port, else
// about the device at `position` of the port's walk. The transaction class.
int TopologyHop(uint32_t node, uint8_t sic, uint8_t port, bool probe, uint32_t position, uint8_t answer[32]) {
  uint8_t parm[8] = {sic, port, static_cast<uint8_t>(probe ? 1 : 0), 0};
  plat::StoreBE32(parm + 4, position);
  std::memset(answer, 0, 32);
  DPB d;
  d.tcb.TCB_Parm = Area(parm, sizeof parm);
  d.tcb.TCB_Stat = Area(answer, 32);
  return IPN_Transaction(node, kTopologyService, 2, 93, d);
}

// The walk's first device: the adapter itself, as the probe answers it. Its
// port toward the loop is the port walked from, read with the first-query
// mark; the walk comes back to it, when the loop is closed, through its
// other port.
void RecordAdapter(uint32_t node, uint8_t sic, uint8_t port, const uint8_t* answer, LoopWalk& walk) {
  LoopDevice d;
  std::snprintf(d.serial, sizeof d.serial, "%s", SerialFromUid(answer + 16).c_str());
  d.arrivalPort = OtherPort(port);
  d.portValid[port - 1] = ReadPortState(node, sic, port, 0, port, d.port[port - 1], true);
  walk.devices.push_back(d);
}

// Records the device of a counted answer at `position`: its serial and the
// state of the port it was reached through, and of its other port when the
// walk goes on past it.
void RecordLoopDevice(uint32_t node, uint8_t sic, uint8_t port, uint32_t position, const uint8_t* answer,
                      LoopWalk& walk) {
  LoopDevice d;
  d.arrivalPort = answer[8];
  const uint8_t* id = answer + 16;
  d.remoteAdapter = answer[12] & kRemoteAdapterBits;
  if (!d.remoteAdapter || !ReadRemoteAdapterSerial(node, id, d.serial))
    std::snprintf(d.serial, sizeof d.serial, "%s", SerialFromUid(id).c_str());
  const uint8_t arrival = d.arrivalPort;
  d.portValid[arrival - 1] = ReadPortState(node, sic, port, position, arrival, d.port[arrival - 1], false);
  const uint8_t other = OtherPort(arrival);
  if ((answer[3] & kLastOfOpenString) && !PortOperating(answer, other)) walk.goesOn = false;
  if (!walk.devices.empty() && std::strncmp(d.serial, walk.devices.front().serial, 8) == 0) walk.goesOn = false;
  if (walk.goesOn) d.portValid[other - 1] = ReadPortState(node, sic, port, position, other, d.port[other - 1], false);
  walk.devices.push_back(d);
}

}  // namespace

uint16_t BestSpeed(const uint8_t* record) {
  return plat::LoadLE32(record + kSpeedCountAt) <= 20 ? 1 : plat::LoadLE16(record + kBestSpeedAt);
}

uint16_t CurrentSpeed(const uint8_t* record) {
  return plat::LoadLE32(record + kSpeedCountAt) <= 20 ? 1 : plat::LoadLE16(record + kCurrentSpeedAt);
}

std::string SerialFromUid(const uint8_t id[8]) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X00D", id[2], id[3], id[4], id[5], id[6], id[7]);
  return text;
}

bool ReadPortState(uint32_t node, uint8_t sic, uint8_t port, uint32_t hop, uint8_t devicePort, uint8_t out[32],
                   bool own) {
  uint8_t parm[12] = {sic, port, static_cast<uint8_t>(own ? 1 : 0), devicePort};
  plat::StoreBE32(parm + 4, hop);
  std::memset(out, 0, kPortRecordSize);
  DPB d;
  d.tcb.TCB_Parm = Area(parm, sizeof parm);
  d.tcb.TCB_Stat = Area(out, kPortRecordSize);
  return IPN_Transaction(node, kTopologyService, 2, 99, d) == 0;
}

bool ReadRemoteAdapterSerial(uint32_t node, const uint8_t id[8], char serial[16]) {
  uint8_t parm[20] = {};
  std::memcpy(parm, id, 8);
  parm[7] &= 0xFE;
  plat::StoreLE16(parm + 10, 6);
  parm[13] = 2;
  plat::StoreLE16(parm + 14, 101);
  parm[16] = 29;
  parm[18] = '[';
  uint8_t stat[8 + kRemoteSerialRoom] = {};
  DPB d;
  d.tcb.TCB_Parm = Area(parm, sizeof parm);
  d.tcb.TCB_Stat = Area(stat, sizeof stat);
  if (IPN_Transaction(node, 9, 2, 154, d) != 0) return false;
  // The text has room for 8 characters; a longer length is cut there.
  uint32_t length = plat::LoadLE32(stat + 4);
  if (length > kRemoteSerialRoom) length = kRemoteSerialRoom;
  const size_t n = strnlen(reinterpret_cast<const char*>(stat + 8), length);
  std::memcpy(serial, stat + 8, n);
  serial[n] = '\0';
  return true;
}

int WalkLoop(uint32_t node, uint8_t sic, uint8_t port, LoopWalk& walk) {
  walk = LoopWalk{};
  uint8_t answer[32];
  // The first question, with the first-query mark, is answered by the
  // adapter about its own port; the positions of the walk follow, from 0,
  // so that the link into position 0 and the one behind it are judged too.
  const int cls = TopologyHop(node, sic, port, true, 0, answer);
  if (cls != 0) return cls;
  if (!PortOperating(answer, port)) return 0;
  RecordAdapter(node, sic, port, answer, walk);
  for (uint32_t position = 0; walk.goesOn && walk.devices.size() < kMaxLoopDevices; ++position) {
    if (TopologyHop(node, sic, port, false, position, answer) != 0) break;
    const uint8_t arrival = answer[8];
    if ((arrival != 1 && arrival != 2) || !PortOperating(answer, arrival)) break;
    RecordLoopDevice(node, sic, port, position, answer, walk);
  }
  return 0;
}

int PostLinkSpeedEvent(const LoopWalk& walk) {
  int posted = 0;
  for (size_t i = 0; i + 1 < walk.devices.size(); ++i) {
    const LoopDevice& a = walk.devices[i];
    const LoopDevice& b = walk.devices[i + 1];
    const int aPort = OtherPort(a.arrivalPort) - 1, bPort = b.arrivalPort - 1;
    if (!a.portValid[aPort] || !b.portValid[bPort]) continue;
    const uint8_t* ar = a.port[aPort];
    const uint8_t* br = b.port[bPort];
    uint16_t expected = BestSpeed(ar) < BestSpeed(br) ? BestSpeed(ar) : BestSpeed(br);
    if (expected > kFastestExpected) expected = kFastestExpected;
    if (expected <= CurrentSpeed(ar) && expected <= CurrentSpeed(br)) continue;
    uint8_t ev[kAdapterEventSize] = {};
    ev[kEvDeviceKind] = b.remoteAdapter ? kDeviceAdapter : kDeviceDisk;
    ev[kEvType] = kLinkErrorType;
    std::memset(ev + kEvSerial, ' ', kSerialLength);
    std::memcpy(ev + kEvSerial, b.serial, strnlen(b.serial, kSerialLength));
    plat::StoreLE32(ev + kEvDataLength, 9);
    const uint8_t head[4] = {0x0D, 0x6F, 0xFF, 0};
    std::memcpy(ev + kEvData, head, sizeof head);
    plat::StoreLE16(ev + kEvData + 4, CurrentSpeed(br));
    plat::StoreLE16(ev + kEvData + 6, BestSpeed(br));
    if (IPN_PostEvent(ev) == 0) ++posted;
  }
  return posted;
}

void LinkSpeedCheckThread() {
  for (uint32_t node = 11; node <= 62; ++node) {
    if (!IsFilterPresent(node, 'A')) continue;
    // Both loops of the adapter, each from port 1 of its SIC.
    for (uint8_t sic = 0; sic < 2; ++sic) {
      LoopWalk walk;
      if (WalkLoop(node, sic, 1, walk) == 0) PostLinkSpeedEvent(walk);
    }
  }
}

bool StartLinkCheckThread() {
  bool idle = false;
  if (!g_running.compare_exchange_strong(idle, true)) return false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void*) -> void* {
        LinkSpeedCheckThread();
        std::lock_guard<std::mutex> l(g_mu);
        g_running = false;
        g_ended.notify_all();
        return nullptr;
      },
      nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) g_running = false;
  return rc == 0;
}

bool LinkCheckRunning() { return g_running; }

void WaitForLinkCheck() {
  std::unique_lock<std::mutex> l(g_mu);
  g_ended.wait(l, [] { return !g_running; });
}
