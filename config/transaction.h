// Every request of the configurator to an adapter goes through
// SendTransaction, which hands a device parameter block to Inject and wraps
// the request in a gateway header when the current adapter is reached
// through the loop of a local one. The named wrappers build the adapter's
// parameter blocks and report their failures on the error screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapterrecords.h"

struct TransactionRequest {
  uint8_t Class;
  uint8_t unused;
  uint16_t Command;
  uint32_t Service;
  uint32_t Node;
  void* Parm;
  uint32_t ParmLength;
  void* Xmit;
  uint32_t XmitLength;
  void* Recv;
  uint32_t RecvLength;
  void* Stat;
  uint32_t StatLength;
  int16_t ApplicationResult;
  uint8_t NetworkResult;
  uint8_t DsbResult;
};

// The adapter entry the user chose; requests go to it. Null while the
// adapter list is built.
extern AdapterEntry* CurrentAdapter;

constexpr uint32_t kGatewayHeaderSize = 16;
constexpr uint8_t kNetworkBusy = 225;         // the loop is busy: send again
constexpr uint8_t kNetworkMasterChange = 230;  // the master of a pair is changing
constexpr int16_t kAppAlreadyWrapped = -481;
constexpr int16_t kAppHealthReport = -3;
constexpr int16_t kAppNoHopCounts = -14;

// How Wrap repeats a request that the loop refuses as busy.
constexpr uint32_t kWrapRetryPauseMs = 100;
constexpr int kWrapRetryLimit = 20;

// 0 when all three results are 0, else -1. The caller's triple and parameter
// block are its own again afterwards.
int SendTransaction(TransactionRequest* request);

// A request with the caller's triple and areas; every other field cleared.
TransactionRequest MakeRequest(uint8_t cls, uint16_t command, uint32_t service, uint32_t node);

// The IACL parameter head: operation, filter letter and (when given) the
// 16-byte serial field at 4, copied bounded.
constexpr uint16_t kIaclCommand = 101;
constexpr uint32_t kIaclService = 6;
void IaclHead(uint8_t* parm, uint16_t op, char letter, const char* serial);
// An IACL request with the given parameter and status areas; 0 or -1, the
// results in *out. Nothing is shown.
int SendIaclRequest(uint32_t node, void* parm, uint32_t parmLength, void* stat, uint32_t statLength,
                    TransactionRequest* out);

// The named requests; 0 success, -1 failure (shown) unless said otherwise.
int IaclFilterPresent(uint32_t node, char letter);  // 0 the adapter has it, -1 not; silent
// A disk whose item carries a privacy record (`privacy` not null) has the
// record rewritten without an owner first.
int IaclResourceDelete(uint32_t node, char letter, const char* serial, const void* privacy = nullptr);
// `components` holds `count` serial fields of 16 bytes (at most 16).
int IaclResourceCreate(uint32_t node, char letter, const char* serial, const uint8_t attributes[32],
                       const char (*components)[16], uint32_t count);
// show: 1 shows a failure, anything else fails silently.
int IaclFlashIndicator(uint32_t node, char letter, const char* serial, uint32_t on, int show);
int IaclFormat(uint32_t node, const char* serial, uint32_t blockSize, uint32_t formatFlags);
int IaclCertify(uint32_t node, const char* serial);
int IaclInitSurf(uint32_t node, const char* serial);
int IaclWrap(uint32_t node, const char* serial);
int IaclUnwrap(uint32_t node, const char* serial);
// The adapter's result goes to *applicationResult on success and failure.
int IaclTest(uint32_t node, const char* serial, int16_t* applicationResult);
// The caller's buffer is zeroed, then filled with up to `size` bytes.
int IaclAdapterVpd(uint32_t node, void* buffer, uint32_t size);
int IaclHealthCheck(uint32_t node, void* buffer, uint32_t size);
int IaclHardwareInquiry(uint32_t node, const char* serial, void* answer16);
int GatewayResetAdapter(uint32_t node);
// 1 answered, 0 not; silent.
int ReadErrorRegister(uint32_t node, void* buffer, uint32_t size);
int ReadErrorCodeRegister(uint32_t node, void* buffer, uint32_t size);
// 1 success, 2 failure (shown).
int ProxyPutEvent(const void* record, uint32_t length, uint32_t* sequence);
int ProxyGetEvent(const void* parameter12, void* buffer136, int16_t* result);

// The caller's thread sleeps on the clock seam.
void Sleep(uint32_t seconds);
