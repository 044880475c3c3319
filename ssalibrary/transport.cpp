/*
 * Carries device parameter blocks to the SSA adapter driver through the SCSI miniport interface.
 * OpenAdapters fills AdapterHandles with one device handle per port whose driver is qvxssa and
 * then asks each port for its adapter number. SendDPB picks a port by node number through
 * FindAdapterHandle, lays the block and its data areas into one buffer with Serialise, and copies
 * the driver's answer back into the block. The build setting only changes how many spare bytes
 * each buffer gets.
 */
#include "transport.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/registry.h"

namespace mp = plat::miniport;

// Indexed by SCSI port number: slot n holds the handle of "Scsi Port n" when OpenAdapters found
// the SSA driver there, else an invalid handle and number 0.
AdapterHandleSlot AdapterHandles[kAdapterPortCount];

namespace {

// Read only through SpareBytes; SetTransportBuild changes it, and it stays Standard when that is
// never called.
TransportBuild g_build = TransportBuild::Standard;

// Bytes allocated beyond the data areas, and the adapter-number query size.
uint32_t SpareBytes() { return g_build == TransportBuild::Standard ? 141 : 144; }

// Every field is little-endian at a fixed offset; `length` counts the bytes after the header.
void WriteHeader(uint8_t* b, uint32_t control, uint32_t length) {
  plat::StoreLE32(b + mp::kOffHeaderLength, mp::kHeaderLength);
  std::memcpy(b + mp::kOffSignature, mp::kSignature, mp::kSignatureLength);
  plat::StoreLE32(b + mp::kOffTimeout, mp::kTimeout);
  plat::StoreLE32(b + mp::kOffControlCode, control);
  plat::StoreLE32(b + mp::kOffLength, length);
}

// Only a virtual-address descriptor has an area to carry; any other type counts as zero bytes, so
// it is neither given room nor copied.
uint32_t AreaLength(const DDR& d) { return d.type == DT_VAddress ? d.length : 0; }

const uint8_t* AreaData(const DDR& d) { return static_cast<const uint8_t*>(d.address) + d.offset; }

// Lays the block, its descriptors rewritten as offsets into the data part,
// and the data areas into `b` (140 + P + R + X + S bytes).
void Serialise(const DPB& d, uint8_t* b) {
  const TCB& t = d.tcb;
  uint32_t P = AreaLength(t.TCB_Parm), R = AreaLength(t.TCB_Recv), X = AreaLength(t.TCB_Xmit),
           S = AreaLength(t.TCB_Stat);
  WriteHeader(b, mp::kControlExecuteDpb, mp::kDpbSize + P + R + X + S);
  b[mp::kOffDpbNumber] = d.DPB_Number;
  b[mp::kOffDpbFlag] = d.DPB_Flag;
  b[mp::kOffCompletion] = static_cast<uint8_t>(d.completionCode);
  plat::StoreLE32(b + mp::kOffNode, t.nodeNumber);
  plat::StoreLE32(b + mp::kOffService, t.service);
  plat::StoreLE16(b + mp::kOffCommand, t.command);
  b[mp::kOffClass] = t.cls;
  // In the copy each descriptor points into the data part by offset rather than by address. The
  // areas lie as Parm, Recv, Xmit, Stat, so with P=4, R=8, X=2 and S=6 the offsets are 0, 4, 12
  // and 14.
  auto ddr = [&](uint32_t at, uint32_t offset, uint32_t len) {
    b[at + mp::kDdrType] = DT_VAddress;
    plat::StoreLE32(b + at + mp::kDdrAddress, offset);
    plat::StoreLE32(b + at + mp::kDdrOffset, 0);
    plat::StoreLE32(b + at + mp::kDdrLength, len);
  };
  ddr(mp::kOffParmDdr, 0, P);
  ddr(mp::kOffRecvDdr, P, R);
  ddr(mp::kOffXmitDdr, P + R, X);
  ddr(mp::kOffStatDdr, P + R + X, S);
  plat::StoreLE16(b + mp::kOffApplicationResult, static_cast<uint16_t>(t.ApplicationResult));
  b[mp::kOffNetworkResult] = static_cast<uint8_t>(t.NetworkResult);
  b[mp::kOffResultSpare] = t.resultSpare;
  uint8_t* data = b + mp::kOffData;
  // The receive and status areas are copied in as well, so the driver starts from their present
  // contents.
  if (P) std::memcpy(data, AreaData(t.TCB_Parm), P);
  if (R) std::memcpy(data + P, AreaData(t.TCB_Recv), R);
  if (X) std::memcpy(data + P + R, AreaData(t.TCB_Xmit), X);
  if (S) std::memcpy(data + P + R + X, AreaData(t.TCB_Stat), S);
}

}  // namespace

void SetTransportBuild(TransportBuild build) { g_build = build; }

// A port is skipped when its registry key or its Driver value cannot be read, or when the driver
// is not qvxssa; its slot stays invalid.
void OpenAdapters() {
  for (auto& slot : AdapterHandles) slot = AdapterHandleSlot{};
  for (int n = 0; n < kAdapterPortCount; ++n) {
    plat::RegKey key;
    if (plat::RegKey::Open("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(n), key) != 0) continue;
    char driver[16] = {};
    uint32_t type = 0, length = sizeof driver;
    if (key.QueryValue("Driver", &type, driver, &length) != 0) continue;
    // The value may fill all 16 bytes without a terminator, so one is forced before the compare.
    driver[sizeof driver - 1] = '\0';
    if (std::strcmp(driver, "qvxssa") != 0) continue;
    AdapterHandles[n].handle = plat::OpenDevice("\\\\.\\Scsi" + std::to_string(n) + ":");
  }
  QueryAdapterNumbers();
}

namespace {

// Asks the port behind `handle` for its adapter number; false when the
// driver does not answer.
bool AskAdapterNumber(plat::Handle handle, int32_t* number) {
  // The query buffer is exactly SpareBytes long, so its size follows the build.
  const uint32_t size = SpareBytes();
  std::vector<uint8_t> buffer(size, 0);
  WriteHeader(buffer.data(), mp::kControlAdapterNumber, size - mp::kHeaderLength);
  uint32_t returned = 0;
  if (!plat::DeviceIoControl(handle, plat::IOCTL_SCSI_MINIPORT, buffer.data(), size, &returned)) return false;
  *number = static_cast<int8_t>(buffer[mp::kOffAdapterNumber]);
  return true;
}

}  // namespace

// A slot whose query fails keeps the number it had, which is 0 right after OpenAdapters.
void QueryAdapterNumbers() {
  for (auto& slot : AdapterHandles) {
    if (slot.handle == plat::kInvalidHandle) continue;
    int32_t number = 0;
    if (AskAdapterNumber(slot.handle, &number)) slot.adapterNumber = number;
  }
}

// Stops at the first port that answers; the number it gives is thrown away.
bool AdapterDriverAnswers() {
  for (const auto& slot : AdapterHandles) {
    int32_t number = 0;
    if (slot.handle != plat::kInvalidHandle && AskAdapterNumber(slot.handle, &number)) return true;
  }
  return false;
}

void CloseAdapters() {
  for (auto& slot : AdapterHandles) {
    if (slot.handle != plat::kInvalidHandle) plat::CloseDevice(slot.handle);
    slot = AdapterHandleSlot{};
  }
}

int OpenAdapterPortCount() {
  int n = 0;
  for (const auto& slot : AdapterHandles) n += slot.handle != plat::kInvalidHandle;
  return n;
}

bool AnyAdapterPortOpen() { return OpenAdapterPortCount() > 0; }

// Pairs the two ranges ten apart: 13 gives 23 and 25 gives 15, while 19, 20 and every other number
// give -1.
int32_t AlternateNodeNumber(uint32_t n) {
  if (n >= 11 && n <= 18) return static_cast<int32_t>(n + 10);
  if (n >= 21 && n <= 28) return static_cast<int32_t>(n - 10);
  return -1;
}

// The first slot whose adapter number is n or its alternate wins. Without one, a request goes to
// the first slot that reported any nonzero number, so a node no adapter claims still reaches some
// adapter.
plat::Handle FindAdapterHandle(uint32_t n) {
  const int32_t alternate = AlternateNodeNumber(n);
  for (auto& slot : AdapterHandles) {
    if (slot.adapterNumber == static_cast<int32_t>(n) || slot.adapterNumber == alternate) return slot.handle;
  }
  for (auto& slot : AdapterHandles)
    if (slot.adapterNumber != 0) return slot.handle;
  return plat::kInvalidHandle;
}

// The return value is always 0; a missing port gives kCompletionNoPort, and a request too large
// for 32 bits, a failed allocation or a failed device call give kCompletionTransportFailure.
int32_t SendDPB(DPB* d) {
  TCB& t = d->tcb;
  const uint32_t P = AreaLength(t.TCB_Parm), R = AreaLength(t.TCB_Recv), X = AreaLength(t.TCB_Xmit),
                 S = AreaLength(t.TCB_Stat);
  plat::Handle h = FindAdapterHandle(t.nodeNumber);
  if (h == plat::kInvalidHandle) {
    d->completionCode = kCompletionNoPort;
    return 0;
  }
  // The four lengths are summed in 64 bits so that their total cannot wrap.
  const uint64_t areas = uint64_t(P) + R + X + S;
  const uint64_t passed = mp::kOffData + areas;
  // The device call takes the passed length as 32 bits, and the allocation adds the spare bytes on
  // top, so both must fit.
  if (passed > UINT32_MAX - SpareBytes()) {
    d->completionCode = kCompletionTransportFailure;
    return 0;
  }
  // A request of the usual size goes out of a buffer the thread keeps from
  // one request to the next, zeroed for each; a new block for every request
  // cost more than the rest of its way to the driver.
  constexpr uint64_t kKeptBytes = 16384;
  thread_local std::unique_ptr<uint8_t[]> kept;
  const uint64_t total = SpareBytes() + areas;
  uint8_t* buffer = nullptr;
  if (total <= kKeptBytes) {
    // The kept buffer is made once per thread on first use; when that allocation fails it stays
    // empty and the next small request tries again.
    if (!kept) kept.reset(new (std::nothrow) uint8_t[kKeptBytes]);
    buffer = kept.get();
    if (buffer) std::memset(buffer, 0, total);
  } else {
    buffer = static_cast<uint8_t*>(std::calloc(1, total));
  }
  if (!buffer) {
    d->completionCode = kCompletionTransportFailure;
    return 0;
  }
  Serialise(*d, buffer);
  uint32_t returned = 0;
  // Only the results, the receive area and the status area are copied back, each from its offset
  // in the data part; the parameter and transmit areas are left as the caller gave them.
  if (plat::DeviceIoControl(h, plat::IOCTL_SCSI_MINIPORT, buffer, static_cast<uint32_t>(passed), &returned)) {
    d->completionCode = static_cast<int8_t>(buffer[mp::kOffCompletion]);
    t.ApplicationResult = static_cast<int16_t>(plat::LoadLE16(buffer + mp::kOffApplicationResult));
    t.NetworkResult = static_cast<int8_t>(buffer[mp::kOffNetworkResult]);
    t.resultSpare = buffer[mp::kOffResultSpare];
    const uint8_t* data = buffer + mp::kOffData;
    if (R) std::memcpy(static_cast<uint8_t*>(t.TCB_Recv.address) + t.TCB_Recv.offset, data + P, R);
    if (S) std::memcpy(static_cast<uint8_t*>(t.TCB_Stat.address) + t.TCB_Stat.offset, data + P + R + X, S);
  } else {
    // The application and network results are left as they were before the call.
    d->completionCode = kCompletionTransportFailure;
  }
  // The kept buffer stays with the thread for the next request; only a buffer from calloc is
  // freed.
  if (buffer != kept.get()) std::free(buffer);
  return 0;
}
