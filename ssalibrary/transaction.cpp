/*
 * Sends one command (class, command, service) to a node, with up to four caller-owned buffers:
 * parameter, transmit, receive and status. Send first lets the active answer cache recall an
 * earlier answer; otherwise Exchange dispatches the command through Inject. For a remote target,
 * Exchange first wraps the parameter in a 16-byte gateway header and sends the gateway command
 * instead. Send then folds the DSB, network and application results into one result code and
 * failing value. The buffers must be set before Execute and must have even lengths.
 */
#include "transaction.h"

#include <cstdlib>
#include <cstring>

#include "answercache.h"
#include "dpb.h"
#include "inject.h"
#include "libassert.h"
#include "platform/bytes.h"

namespace {

// The gateway command and the header it puts in front of the wrapped
// command's parameter: {SSA UID[8], 0 (16-bit), service (16-bit), 0, class,
// command (16-bit)}.
constexpr uint8_t kGatewayClass = 2;
constexpr uint16_t kGatewayCommand = 154;
constexpr uint32_t kGatewayService = 9;
constexpr uint32_t kGatewayHeader = 16;

constexpr uint32_t kProxyQueueNode = 1;

}  // namespace

// A local target leaves remoteId_ null, so Exchange sends the command straight to the node instead
// of wrapping it for the gateway.
Transaction::Transaction(const AdapterAddress& target, uint8_t cls, uint16_t command, uint32_t service)
    : remoteId_(target.local ? nullptr : target.ssaUid),
      class_(cls),
      command_(command),
      service_(service),
      nodeNumber_(target.nodeNumber) {}

Transaction::Transaction(uint32_t nodeNumber, const uint8_t* remoteId, uint8_t cls, uint16_t command,
                         uint32_t service)
    : remoteId_(remoteId), class_(cls), command_(command), service_(service), nodeNumber_(nodeNumber) {}

void Transaction::SetTarget(const AdapterAddress& target) {
  nodeNumber_ = target.nodeNumber;
  remoteId_ = target.ssaUid;
}

// Only the pointer and length are kept, so the buffer must stay alive until Execute returns.
void Transaction::SetParameterDdr(const void* pointer, uint32_t length) {
  SsaAssert(length % 2 == 0, __LINE__, "Parameter DDR is ODD!!");
  parameter_ = {const_cast<void*>(pointer), length};
}

void Transaction::SetXmitDdr(const void* pointer, uint32_t length) {
  SsaAssert(length % 2 == 0, __LINE__, "Xmit DDR is ODD!!");
  xmit_ = {const_cast<void*>(pointer), length};
}

void Transaction::SetRecvDdr(void* pointer, uint32_t length) {
  SsaAssert(length % 2 == 0, __LINE__, "Recv DDR is ODD!!");
  recv_ = {pointer, length};
}

void Transaction::SetStatusDdr(void* pointer, uint32_t length) {
  SsaAssert(length % 2 == 0, __LINE__, "Status DDR is ODD!!");
  status_ = {pointer, length};
}

int32_t Transaction::Execute(int16_t& failingValue) {
  int32_t rc = Send();
  // On failure the value is the DSB, network or application result that Send picked.
  failingValue = rc == kTrxOk ? 0 : result_.failingValue;
  return rc;
}

int32_t Transaction::Execute(uint16_t& failingValue) {
  // The unsigned overload reinterprets the bits, so -1 comes back as 65535.
  int16_t v = 0;
  int32_t rc = Execute(v);
  failingValue = static_cast<uint16_t>(v);
  return rc;
}

int32_t Transaction::Execute() { return Send(); }

void Transaction::GetReport(TransactionReport& report) const {
  report.ApplicationResult = applicationResult_;
  report.NetworkResult = networkResult_;
  report.DsbResult = dsbResult_;
  report.cls = class_;
  report.command = command_;
  report.service = service_;
  report.nodeNumber = nodeNumber_;
}

// Builds the device request block and hands it to the dispatcher; true when
// all three results are 0.
bool Transaction::Dispatch() {
  DPB d;
  d.DPB_Number = DPB_Device;
  d.DPB_Flag = 5;
  d.tcb.nodeNumber = nodeNumber_;
  d.tcb.service = service_;
  d.tcb.command = command_;
  d.tcb.cls = class_;
  // A zero-length buffer is described as DT_None with a null pointer rather than as an empty
  // address.
  auto describe = [](DDR& ddr, const Descriptor& desc) {
    if (desc.length != 0) {
      ddr = DDR{DT_VAddress, desc.pointer, 0, desc.length};
    } else {
      ddr = DDR{DT_None, nullptr, 0, 0};
    }
  };
  describe(d.tcb.TCB_Parm, parameter_);
  describe(d.tcb.TCB_Xmit, xmit_);
  describe(d.tcb.TCB_Recv, recv_);
  describe(d.tcb.TCB_Stat, status_);
  Inject(&d);
  applicationResult_ = d.tcb.ApplicationResult;
  networkResult_ = d.tcb.NetworkResult;
  dsbResult_ = d.completionCode;
  return applicationResult_ == 0 && networkResult_ == 0 && dsbResult_ == 0;
}

// Sends the command to the driver, through the gateway for a remote target;
// true when all three results are 0. Out of memory for the gateway's
// parameter, nothing is sent and the result is already set.
bool Transaction::Exchange(AnswerCache* cache) {
  uint8_t* wrap = nullptr;
  if (remoteId_) {
    // A parameter so long that the header cannot be added is as good as no
    // memory for it.
    const uint64_t size = uint64_t(parameter_.length) + kGatewayHeader;
    // For example, a parameter of 4294967290 bytes needs 4294967306, which is more than 32 bits
    // can hold.
    if (size <= UINT32_MAX) wrap = static_cast<uint8_t*>(std::malloc(size));
    if (!wrap) {
      // The zeroed results and the out-of-memory code make Send return kTrxOutOfMemory at once,
      // and nothing goes to the cache.
      applicationResult_ = 0;
      networkResult_ = 0;
      dsbResult_ = 0;
      result_.nodeNumber = nodeNumber_;
      result_.cls = class_;
      result_.command = command_;
      result_.service = service_;
      result_.resultCode = kTrxOutOfMemory;
      return false;
    }
    // Layout: UID at 0–7, zero at 8, the low 16 bits of the service at 10 (0x12345 is sent as
    // 0x2345), zero at 12, class at 13, command at 14, then the caller's parameter from 16.
    std::memcpy(wrap, remoteId_, 8);
    plat::StoreLE16(wrap + 8, 0);
    plat::StoreLE16(wrap + 10, static_cast<uint16_t>(service_));
    wrap[12] = 0;
    wrap[13] = class_;
    plat::StoreLE16(wrap + 14, command_);
    if (parameter_.length) std::memcpy(wrap + kGatewayHeader, parameter_.pointer, parameter_.length);
    // Kept so that the caller's own descriptor is put back after the dispatch.
    savedParameter_ = parameter_;
    parameter_ = {wrap, parameter_.length + kGatewayHeader};
    class_ = kGatewayClass;
    command_ = kGatewayCommand;
    service_ = kGatewayService;
  }

  const bool ok = Dispatch();

  // This restore runs whether the dispatch succeeded or not, so the cache and the report see the
  // wrapped command's triple and not the gateway's.
  if (wrap) {
    // The triple comes back from the header, the service as the 16 bits that
    // were sent.
    service_ = plat::LoadLE16(wrap + 10);
    class_ = wrap[13];
    command_ = plat::LoadLE16(wrap + 14);
    std::free(wrap);
    parameter_ = savedParameter_;
    savedParameter_ = {};
  }

  if (cache) cache->Remember(*this);
  return ok;
}

int32_t Transaction::Send() {
  result_ = TransactionResult{};
  result_.local = remoteId_ == nullptr ? 1 : 0;
  AnswerCache* cache = AnswerCache::Active();
  // When the cache recalls an answer, success is judged from the three result fields as they stand
  // afterwards; otherwise the answer comes from a real exchange.
  const bool ok = cache && cache->Recall(*this) ? applicationResult_ == 0 && networkResult_ == 0 && dsbResult_ == 0
                                                 : Exchange(cache);
  if (result_.resultCode == kTrxOutOfMemory) return kTrxOutOfMemory;

  result_.nodeNumber = nodeNumber_;
  result_.cls = class_;
  result_.command = command_;
  result_.service = service_;
  if (ok) {
    result_.resultCode = kTrxOk;
  } else if (dsbResult_ != 0) {
    result_.resultCode = kTrxDsbFailure;
    result_.failingValue = dsbResult_;
  } else if (networkResult_ != 0) {
    result_.resultCode = kTrxNetworkFailure;
    result_.failingValue = networkResult_;
  } else {
    result_.resultCode = kTrxApplicationFailure;
    result_.failingValue = applicationResult_;
  }
  return result_.resultCode;
}

// Two local commands go to queue node 1. Command 112 returns the sequence number through the
// status buffer, and only if it succeeds does command 111 send the record. The record's length
// must be even.
int32_t Transaction::ProxyPutEvent(const void* record, uint32_t length, uint32_t& sequence, int16_t& failingValue) {
  Transaction t(kProxyQueueNode, nullptr, 2, 112, 8);
  t.SetStatusDdr(&sequence, sizeof sequence);
  int32_t rc = t.Execute(failingValue);
  if (rc != kTrxOk) return rc;
  t.SetCommand(111);
  t.SetParameterDdr(record, length);
  // The status buffer is cleared so that the second command does not overwrite the sequence
  // number.
  t.SetStatusDdr(nullptr, 0);
  return t.Execute(failingValue);
}
