// One adapter command: a target, a command triple (class, command, service),
// four data descriptors and the three results that the adapter and the SSA
// network give back. A command for a remote adapter is wrapped into its local
// adapter's gateway command and unwrapped afterwards, unseen by the caller.
#pragma once

#include <cstdint>

#include "address.h"

// Result codes of Execute.
enum : int32_t {
  kTrxOk = 0,
  kTrxDsbFailure = 3,          // the completion code of the request (transport failures too)
  kTrxNetworkFailure = 4,      // the SSA network
  kTrxApplicationFailure = 5,  // the adapter
  kTrxOutOfMemory = 111,       // the gateway wrap found no memory; nothing was sent
};

// What a send leaves: where it went, the triple, and how it ended.
struct TransactionResult {
  uint32_t nodeNumber = 0;
  uint8_t cls = 0;
  uint16_t command = 0;
  uint32_t service = 0;
  uint32_t local = 1;  // 1 when the target had no remote id
  int32_t resultCode = 0;
  int16_t failingValue = 0;
};

#pragma pack(push, 1)
// The 15-byte summary that heads a sick-adapter record; its layout travels
// to the web pages.
struct TransactionReport {
  int16_t ApplicationResult;
  int8_t NetworkResult;
  int8_t DsbResult;
  uint8_t cls;
  uint16_t command;
  uint32_t service;
  uint32_t nodeNumber;
};

// A sick adapter: the report of the last register read and the register.
struct IPNResult {
  TransactionReport report;
  uint8_t reg[4];
};
#pragma pack(pop)
static_assert(sizeof(TransactionReport) == 15);
static_assert(sizeof(IPNResult) == 19);

class Transaction {
 public:
  // The target from the address: a remote address goes through the gateway
  // with the address's SSA UID, which must outlive the transaction.
  Transaction(const AdapterAddress& target, uint8_t cls, uint16_t command, uint32_t service);
  // remoteId: the 8-byte SSA UID of a remote target, or nullptr.
  Transaction(uint32_t nodeNumber, const uint8_t* remoteId, uint8_t cls, uint16_t command, uint32_t service);

  // Node number and remote id from the address; the id is taken also for a
  // local address, so that the command goes through the gateway.
  void SetTarget(const AdapterAddress& target);
  void SetCommand(uint16_t command) { command_ = command; }
  void SetService(uint32_t service) { service_ = service; }

  // Lengths are meant to be even; an odd one is sent as it is.
  void SetParameterDdr(const void* pointer, uint32_t length);
  void SetXmitDdr(const void* pointer, uint32_t length);
  void SetRecvDdr(void* pointer, uint32_t length);
  void SetStatusDdr(void* pointer, uint32_t length);

  // Sends the command. Gives 0, 3, 4, 5 or 111, and the failing value: the
  // completion code (3), network result (4) or application result (5); 0
  // on success.
  int32_t Execute(int16_t& failingValue);
  int32_t Execute(uint16_t& failingValue);
  int32_t Execute();

  int16_t GetApplicationResult() const { return applicationResult_; }
  int8_t GetNetworkResult() const { return networkResult_; }
  int8_t GetDsbResult() const { return dsbResult_; }
  void GetReport(TransactionReport& report) const;
  const TransactionResult& GetResult() const { return result_; }

  uint8_t GetClass() const { return class_; }
  uint16_t GetCommand() const { return command_; }
  uint32_t GetService() const { return service_; }
  uint32_t GetNodeNumber() const { return nodeNumber_; }
  const uint8_t* GetRemoteId() const { return remoteId_; }
  const void* GetParameter() const { return parameter_.pointer; }
  uint32_t GetParameterLength() const { return parameter_.length; }

  // Puts one record into the driver's proxy event queue and gives the
  // queue's sequence number from before the put.
  static int32_t ProxyPutEvent(const void* record, uint32_t length, uint32_t& sequence, int16_t& failingValue);

 private:
  friend class AnswerCache;
  struct Descriptor {
    void* pointer = nullptr;
    uint32_t length = 0;
  };

  int32_t Send();
  bool Exchange(class AnswerCache* cache);
  bool Dispatch();

  const uint8_t* remoteId_ = nullptr;
  Descriptor savedParameter_;
  uint8_t class_ = 0;
  uint16_t command_ = 0;
  uint32_t service_ = 0;
  uint32_t nodeNumber_ = 0;
  Descriptor parameter_, xmit_, recv_, status_;
  int16_t applicationResult_ = 0;
  int8_t networkResult_ = 0;
  int8_t dsbResult_ = 0;
  TransactionResult result_;
};
