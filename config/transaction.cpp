/*
 * Builds adapter requests and sends each through one device parameter block handed to Inject.
 * SendTransaction is the single path. When CurrentAdapter is set and lacks AdapterLocal, it copies
 * the parameter block behind a 16-byte gateway header and retargets the request. After sending, it
 * restores the caller's fields and frees the copy. The IACL wrappers lay out parameter blocks with
 * IaclHead and go through SendIacl, which reports a failure on the error screen only when given a
 * name. Wrap, Unwrap and the proxy calls change CurrentAdapter around their sends, so the gateway
 * decision follows that shared pointer.
 */
#include "transaction.h"

#include <cstring>
#include <string>

#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "platform/clock.h"
#include "privacy.h"
#include "ssalibrary/inject.h"

// Shared state read by every SendTransaction; while it is null nothing is wrapped.
AdapterEntry* CurrentAdapter = nullptr;

namespace {

constexpr const char* kModule = "cfgtrx";

bool CurrentIsRemote() { return CurrentAdapter != nullptr && (CurrentAdapter->flags & AdapterLocal) == 0; }

// A zero length describes no area at all and drops the address even when one was given.
void Describe(DDR& ddr, void* address, uint32_t length) {
  if (length > 0) {
    ddr.type = DT_VAddress;
    ddr.address = address;
    ddr.length = length;
  } else {
    ddr.type = DT_None;
    ddr.address = nullptr;
    ddr.length = 0;
  }
  ddr.offset = 0;
}

// Sends an IACL request with the given parameter and status areas; on
// failure the error screen names the request.
int SendIacl(uint32_t node, void* parm, uint32_t parmLength, void* stat, uint32_t statLength, const char* name,
             int line, TransactionRequest* out = nullptr) {
  TransactionRequest r;
  const int rc = SendIaclRequest(node, parm, parmLength, stat, statLength, &r);
  // The results are copied out on success too, so callers can inspect application results that
  // count as success for them.
  if (out) *out = r;
  if (rc != 0 && name) ShowTransactionError(kModule, line, name, r.ApplicationResult, r.NetworkResult, r.DsbResult);
  return rc;
}

// A request about one disk: the head with its serial, then `extra` bytes.
int SendDiskRequest(uint32_t node, uint16_t op, const char* serial, uint32_t parmLength, const char* name, int line) {
  // The buffer is larger than any length sent here; certify and init-surface send only the 20-byte
  // head.
  uint8_t parm[28] = {};
  IaclHead(parm, op, 'D', serial);
  return SendIacl(node, parm, parmLength, nullptr, 0, name, line);
}

// Wrap and Unwrap go through the other adapter of a pair when the current
// one is not its master.
bool NeedsPartner(const AdapterEntry* e) {
  return e != nullptr && (e->flags & 0x8) != 0 && (e->flags & AdapterMaster) == 0;
}

AdapterEntry* OtherEntryOfNode(AdapterEntry* current) {
  // Returns the first entry of the same node other than `current`. With no other entry it returns
  // `current` itself, and the request goes to the same adapter.
  QUE* head = &current->node->adapters.queue;
  for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q)) {
    auto* e = reinterpret_cast<AdapterEntry*>(q);
    if (e != current) return e;
  }
  return current;
}

int SendWrapOrUnwrap(uint32_t node, const char* serial, uint16_t op, const char* name, bool wrap, int line) {
  AdapterEntry* saved = CurrentAdapter;
  // The switch happens before sending because SendTransaction takes the gateway uid from
  // CurrentAdapter.
  if (NeedsPartner(saved) && saved->node != nullptr) CurrentAdapter = OtherEntryOfNode(saved);
  uint8_t parm[20] = {};
  IaclHead(parm, op, 'D', serial);
  TransactionRequest r{};
  int rc = SendIacl(node, parm, sizeof parm, nullptr, 0, nullptr, line, &r);
  // A busy loop refuses the wrap for a moment; ask again after a short
  // pause, but not for ever.
  for (int retry = 0; wrap && rc != 0 && r.NetworkResult == kNetworkBusy && retry < kWrapRetryLimit; ++retry) {
    plat::Sleep(kWrapRetryPauseMs);
    rc = SendIacl(node, parm, sizeof parm, nullptr, 0, nullptr, line, &r);
  }
  // Wrapping a disk that is already wrapped counts as success. The error is shown once, after the
  // retries end.
  if (rc != 0 && wrap && r.ApplicationResult == kAppAlreadyWrapped) rc = 0;
  if (rc != 0) ShowTransactionError(kModule, line, name, r.ApplicationResult, r.NetworkResult, r.DsbResult);
  if (NeedsPartner(CurrentAdapter)) CurrentAdapter = saved;
  return rc == 0 ? 0 : -1;
}

// Copies min(size, the answer's length at 4) bytes from answer offset 8.
void CopyIaclAnswer(const uint8_t* answer, uint32_t answerSize, void* buffer, uint32_t size) {
  uint32_t length = 0;
  // The length at offset 4 is read in host byte order. Example: a 268-byte answer claiming 300
  // bytes, copied into a 512-byte buffer, gives n = 300, clamped to 260.
  std::memcpy(&length, answer + 4, 4);
  uint32_t n = length < size ? length : size;
  // The clamp keeps the copy inside the answer area; callers pass 268 and 48, both above 8.
  if (n > answerSize - 8) n = answerSize - 8;
  std::memcpy(buffer, answer + 8, n);
}

}  // namespace

TransactionRequest MakeRequest(uint8_t cls, uint16_t command, uint32_t service, uint32_t node) {
  // Value-initialisation zeroes every area, length and result.
  TransactionRequest r{};
  r.Class = cls;
  r.Command = command;
  r.Service = service;
  r.Node = node;
  return r;
}

void IaclHead(uint8_t* parm, uint16_t op, char letter, const char* serial) {
  // The op goes into bytes 0-1 in host order and the letter into byte 2. Byte 3, and any bytes
  // past the head, keep what the caller put there, so callers start from zeroed buffers.
  std::memcpy(parm, &op, 2);
  parm[2] = static_cast<uint8_t>(letter);
  if (serial) {
    // The field is cleared first, so a short serial is zero-padded; a 16-character serial fills it
    // with no terminator.
    std::memset(parm + 4, 0, 16);
    std::strncpy(reinterpret_cast<char*>(parm + 4), serial, 16);
  }
}

int SendIaclRequest(uint32_t node, void* parm, uint32_t parmLength, void* stat, uint32_t statLength,
                    TransactionRequest* out) {
  *out = MakeRequest(2, kIaclCommand, kIaclService, node);
  out->Parm = parm;
  out->ParmLength = parmLength;
  out->Stat = stat;
  out->StatLength = statLength;
  return SendTransaction(out);
}

int SendTransaction(TransactionRequest* request) {
  // The caller's triple and parameter block are saved before any wrapping so they can be put back
  // after the send.
  const uint8_t cls = request->Class;
  const uint16_t command = request->Command;
  const uint32_t service = request->Service;
  void* const parm = request->Parm;
  const uint32_t parmLength = request->ParmLength;
  uint8_t* wrapper = nullptr;

  if (CurrentIsRemote()) {
    // Wrapper layout: uid at 0-7, low 16 bits of the service at 10, class at 13, command at 14-15,
    // zeros elsewhere, then the parameters from 16. A 20-byte IACL block gives a 36-byte wrapper.
    const uint32_t size = parmLength + kGatewayHeaderSize;
    wrapper = static_cast<uint8_t*>(MemAlloc(size, kModule, __LINE__));
    if (wrapper == nullptr) {
      const std::string text = FormatErrorItem("MemoryError", nullptr, kModule, __LINE__, "d", static_cast<int>(size));
      if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
      // Nothing is sent; the zeroed results mark a failure that carries no adapter answer.
      request->ApplicationResult = 0;
      request->NetworkResult = 0;
      request->DsbResult = 0;
      return -1;
    }
    std::memset(wrapper, 0, kGatewayHeaderSize);
    std::memcpy(wrapper, CurrentAdapter->uid, 8);
    const uint16_t service16 = static_cast<uint16_t>(service);
    std::memcpy(wrapper + 10, &service16, 2);
    wrapper[13] = cls;
    std::memcpy(wrapper + 14, &command, 2);
    if (parmLength > 0 && parm != nullptr) std::memcpy(wrapper + kGatewayHeaderSize, parm, parmLength);
    // The wrapped request goes to the same node as class 2, command 154, service 9.
    request->Class = 2;
    request->Command = 154;
    request->Service = 9;
    request->Parm = wrapper;
    request->ParmLength = size;
  }

  DPB dpb{};
  dpb.DPB_Number = DPB_Device;
  dpb.DPB_Flag = 5;
  dpb.tcb.nodeNumber = request->Node;
  dpb.tcb.service = request->Service;
  dpb.tcb.command = request->Command;
  dpb.tcb.cls = request->Class;
  dpb.tcb.ApplicationResult = 0;
  Describe(dpb.tcb.TCB_Parm, request->Parm, request->ParmLength);
  Describe(dpb.tcb.TCB_Xmit, request->Xmit, request->XmitLength);
  Describe(dpb.tcb.TCB_Recv, request->Recv, request->RecvLength);
  Describe(dpb.tcb.TCB_Stat, request->Stat, request->StatLength);
  Inject(&dpb);

  if (wrapper != nullptr) {
    // Given back whether or not the current adapter changed meanwhile, so
    // that the caller's request is never left pointing at freed memory.
    request->Class = cls;
    request->Command = command;
    request->Service = static_cast<uint16_t>(service);
    request->Parm = parm;
    request->ParmLength = parmLength;
    MemFree(wrapper);
  }

  // Network and DSB results are narrowed to 8 bits, and any non-zero result of the three makes the
  // call fail.
  request->ApplicationResult = dpb.tcb.ApplicationResult;
  request->NetworkResult = static_cast<uint8_t>(dpb.tcb.NetworkResult);
  request->DsbResult = static_cast<uint8_t>(dpb.completionCode);
  return (request->ApplicationResult != 0 || request->NetworkResult != 0 || request->DsbResult != 0) ? -1 : 0;
}

int IaclFilterPresent(uint32_t node, char letter) {
  uint8_t parm[4] = {};
  IaclHead(parm, 1, letter, nullptr);
  uint8_t stat[12] = {};
  // Any failure, not only an absent filter, gives -1.
  return SendIacl(node, parm, sizeof parm, stat, sizeof stat, nullptr, __LINE__) == 0 ? 0 : -1;
}

int IaclResourceDelete(uint32_t node, char letter, const char* serial, const void* privacy) {
  // The disk leaves the host public; a failure of that does not keep it.
  if (privacy != nullptr) WritePrivacy(serial, node, nullptr, 0);
  uint8_t parm[20] = {};
  IaclHead(parm, 8, letter, serial);
  // The waiting window lives until the function returns, so it spans the send.
  WaitingWindow waiting(kModule, __LINE__);
  return SendIacl(node, parm, sizeof parm, nullptr, 0, "IACL - Resource Delete", __LINE__);
}

int IaclResourceCreate(uint32_t node, char letter, const char* serial, const uint8_t attributes[32],
                       const char (*components)[16], uint32_t count) {
  CFG_ASSERT(count <= 16);
  if (count > 0 && components == nullptr) {
    const std::string text =
        FormatErrorItem("SoftwareError", "Component List empty - and shouldn't be.", kModule, __LINE__, "");
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return -1;
  }
  // Layout: head 0-19, attributes 20-51, count 52-55, then components from 56 at 16 bytes each.
  // Sixteen components end at 56 + 256 = 312, the buffer's size.
  uint8_t parm[312] = {};
  IaclHead(parm, 7, letter, serial);
  // Null attributes leave those 32 bytes zero.
  if (attributes) std::memcpy(parm + 20, attributes, 32);
  std::memcpy(parm + 52, &count, 4);
  // Each 16-byte field is zero-padded, or left without a terminator when the serial fills it.
  for (uint32_t i = 0; i < count; ++i) std::strncpy(reinterpret_cast<char*>(parm + 56 + 16 * i), components[i], 16);
  WaitingWindow waiting(kModule, __LINE__);
  return SendIacl(node, parm, sizeof parm, nullptr, 0, "IACL - Resource Create", __LINE__);
}

int IaclFlashIndicator(uint32_t node, char letter, const char* serial, uint32_t on, int show) {
  uint8_t parm[24] = {};
  IaclHead(parm, 14, letter, serial);
  std::memcpy(parm + 20, &on, 4);
  // Fails silently unless `show` is 1.
  return SendIacl(node, parm, sizeof parm, nullptr, 0, show == 1 ? "IACL - Flash Indicator" : nullptr, __LINE__);
}

int IaclFormat(uint32_t node, const char* serial, uint32_t blockSize, uint32_t formatFlags) {
  uint8_t parm[28] = {};
  IaclHead(parm, 25, 'D', serial);
  std::memcpy(parm + 20, &blockSize, 4);
  std::memcpy(parm + 24, &formatFlags, 4);
  return SendIacl(node, parm, sizeof parm, nullptr, 0, "IACL - Format", __LINE__);
}

int IaclCertify(uint32_t node, const char* serial) {
  return SendDiskRequest(node, 26, serial, 20, "IACL - Resource Certify", __LINE__);
}

int IaclInitSurf(uint32_t node, const char* serial) {
  return SendDiskRequest(node, 31, serial, 20, "IACL - Resource InitSurf", __LINE__);
}

int IaclWrap(uint32_t node, const char* serial) {
  return SendWrapOrUnwrap(node, serial, 21, "IACL - Resource Wrap", true, __LINE__);
}

int IaclUnwrap(uint32_t node, const char* serial) {
  return SendWrapOrUnwrap(node, serial, 22, "IACL - Resource Unwrap", false, __LINE__);
}

int IaclTest(uint32_t node, const char* serial, int16_t* applicationResult) {
  uint8_t parm[24] = {};
  IaclHead(parm, 24, 'D', serial);
  // Byte 20 is set to 1 in a 24-byte block.
  parm[20] = 1;
  TransactionRequest r{};
  const int rc = SendIacl(node, parm, sizeof parm, nullptr, 0, "IACL - Resource Test", __LINE__, &r);
  // Written whatever the outcome, because SendIacl always fills `r`.
  if (applicationResult) *applicationResult = r.ApplicationResult;
  return rc;
}

int IaclAdapterVpd(uint32_t node, void* buffer, uint32_t size) {
  std::memset(buffer, 0, size);
  uint8_t parm[4] = {};
  IaclHead(parm, 19, '[', nullptr);
  uint8_t answer[268] = {};
  if (SendIacl(node, parm, sizeof parm, answer, sizeof answer, "IACL - Adapter Vpd", __LINE__) != 0) return -1;
  // With the 268-byte answer at most 260 bytes are copied, fewer when `size` is smaller.
  CopyIaclAnswer(answer, sizeof answer, buffer, size);
  return 0;
}

int IaclHealthCheck(uint32_t node, void* buffer, uint32_t size) {
  std::memset(buffer, 0, size);
  uint8_t parm[4] = {};
  IaclHead(parm, 20, '[', nullptr);
  uint8_t answer[48] = {};
  TransactionRequest r{};
  // The return value is ignored: kAppHealthReport makes the send count as failed although it
  // carries the report.
  SendIacl(node, parm, sizeof parm, answer, sizeof answer, nullptr, __LINE__, &r);
  if (r.ApplicationResult == kAppHealthReport && r.NetworkResult == 0 && r.DsbResult == 0) {
    CopyIaclAnswer(answer, sizeof answer, buffer, size);
    return 0;
  }
  // All-zero results mean success with no report, and the caller's buffer stays zeroed.
  if (r.ApplicationResult == 0 && r.NetworkResult == 0 && r.DsbResult == 0) return 0;
  ShowTransactionError(kModule, __LINE__, "IACL - Synchronous Health Check", r.ApplicationResult, r.NetworkResult,
                       r.DsbResult);
  return -1;
}

int IaclHardwareInquiry(uint32_t node, const char* serial, void* answer16) {
  uint8_t parm[20] = {};
  IaclHead(parm, 16, 'D', serial);
  TransactionRequest r{};
  // The caller's 16 bytes serve directly as the status area.
  SendIacl(node, parm, sizeof parm, answer16, 16, nullptr, __LINE__, &r);
  // kAppNoHopCounts is accepted as success along with 0.
  if (r.NetworkResult == 0 && r.DsbResult == 0 && (r.ApplicationResult == 0 || r.ApplicationResult == kAppNoHopCounts))
    return 0;
  ShowTransactionError(kModule, __LINE__, "IACL - Hardware Inquiry", r.ApplicationResult, r.NetworkResult,
                       r.DsbResult);
  return -1;
}

int GatewayResetAdapter(uint32_t node) {
  // Class 3, command 5, service 6; it is still wrapped when the current adapter is remote.
  TransactionRequest r = MakeRequest(3, 5, 6, node);
  if (SendTransaction(&r) == 0) return 0;
  ShowTransactionError(kModule, __LINE__, "Gateway - Reset Adapter", r.ApplicationResult, r.NetworkResult,
                       r.DsbResult);
  return -1;
}

namespace {
int ReadRegister(uint16_t command, uint32_t node, void* buffer, uint32_t size) {
  TransactionRequest r = MakeRequest(3, command, 6, node);
  r.Stat = buffer;
  r.StatLength = size;
  // Returns 1 or 0, unlike the 0 or -1 of the other requests, and shows nothing.
  return SendTransaction(&r) == 0 ? 1 : 0;
}
}  // namespace

int ReadErrorRegister(uint32_t node, void* buffer, uint32_t size) { return ReadRegister(2, node, buffer, size); }
int ReadErrorCodeRegister(uint32_t node, void* buffer, uint32_t size) { return ReadRegister(3, node, buffer, size); }

int ProxyPutEvent(const void* record, uint32_t length, uint32_t* sequence) {
  CFG_ASSERT(length % 4 == 0);
  AdapterEntry* saved = CurrentAdapter;
  // A null CurrentAdapter makes CurrentIsRemote false, so proxy requests go to node 1 unwrapped.
  CurrentAdapter = nullptr;
  int result = 1;
  // The sequence number is fetched first. The event is put only when that fetch succeeded, or when
  // no sequence was asked for.
  if (sequence) {
    TransactionRequest r = MakeRequest(2, 112, 8, 1);
    r.Stat = sequence;
    r.StatLength = 4;
    if (SendTransaction(&r) != 0) {
      ShowTransactionError(kModule, __LINE__, "Proxy - Get Sequence Number", r.ApplicationResult, r.NetworkResult,
                           r.DsbResult);
      result = 2;
    }
  }
  if (result == 1) {
    TransactionRequest r = MakeRequest(2, 111, 8, 1);
    r.Parm = const_cast<void*>(record);
    r.ParmLength = length;
    if (SendTransaction(&r) != 0) {
      ShowTransactionError(kModule, __LINE__, "Proxy - Put Event", r.ApplicationResult, r.NetworkResult, r.DsbResult);
      result = 2;
    }
  }
  // Restored on every path, success or failure.
  CurrentAdapter = saved;
  return result;
}

int ProxyGetEvent(const void* parameter12, void* buffer136, int16_t* result) {
  AdapterEntry* saved = CurrentAdapter;
  CurrentAdapter = nullptr;
  TransactionRequest r = MakeRequest(2, 110, 8, 1);
  r.Parm = const_cast<void*>(parameter12);
  r.ParmLength = 12;
  r.Stat = buffer136;
  r.StatLength = 136;
  // The return value is ignored and only the DSB result decides failure. A non-zero application
  // result is handed back with a return of 1.
  SendTransaction(&r);
  CurrentAdapter = saved;
  if (r.DsbResult != 0) {
    ShowTransactionError(kModule, __LINE__, "Proxy - Get Event", r.ApplicationResult, r.NetworkResult, r.DsbResult);
    return 2;
  }
  if (result) *result = r.ApplicationResult;
  return 1;
}

// The seconds are turned into milliseconds in 32-bit arithmetic.
void Sleep(uint32_t seconds) { plat::Sleep(seconds * 1000); }
