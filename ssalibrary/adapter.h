// One SSA adapter, in this host (local) or reached through a local adapter's
// gateway (remote): its address, its vital product data (serial number,
// level), its SSA UID and master priority, its filters (one per type letter
// 'A' to 'Z'), its physical topology and the link states of its SIC ports,
// and the commands it takes about itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "address.h"
#include "topology.h"
#include "transaction.h"

class Filter;

#pragma pack(push, 1)
// One SIC port as the adapter last reported it. State: 0 not known, 1 not
// present, 2 no link, 3 operating (speed Value1 x 20 MB/s).
struct SicPortState {
  uint32_t State;
  uint32_t Value1;
  uint32_t Value2;
  uint8_t Value3;
};
#pragma pack(pop)
static_assert(sizeof(SicPortState) == 13);

// Level codes: the two characters of the VPD keyword "*LL", the first times
// 256 plus the second.
constexpr uint32_t kLevelPair = ('1' << 8) | '0';      // "10": works in pairs with a master
constexpr uint32_t kLevelOldNoUid = ('1' << 8) | '1';  // "11": no SSA UID, no list of others
constexpr uint32_t kLevelOldest = ('0' << 8) | '3';    // "03": the same

// True for the RAID array letters F to K, O, P and T.
bool IsRaidTypeLetter(char letter);

class Adapter {
 public:
  static constexpr int kFilterSlots = 26;
  static constexpr uint32_t kVpdBlockSize = 520;  // 8-byte answer head, then the VPD

  // A local adapter when remoteUid is null; all filters.
  Adapter(uint32_t nodeNumber, const uint8_t* remoteUid);
  // All filters when loadFilters is 1, none otherwise.
  Adapter(const AdapterAddress& address, int32_t loadFilters);
  // Only the filter of that letter.
  Adapter(const AdapterAddress& address, char letter);
  Adapter(uint32_t nodeNumber, char letter, const uint8_t* remoteUid);
  ~Adapter();
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  // Forgets everything read and reads the level again; the adapter is
  // usable when that succeeds. Gives the level's status.
  int32_t Initialize();

  // Identity.
  uint32_t IsUnavailable() const { return unusable_; }
  uint32_t IsLocal() const { return address_.local; }
  uint32_t GetNodeNumber() const { return address_.nodeNumber; }
  const AdapterAddress& GetAddress() const { return address_; }
  // A new address; the VPD, serial number and level are read again.
  void SetAddress(const AdapterAddress& address);
  // The SSA UID learnt elsewhere (the node's list of adapters); what was
  // read of the adapter stays.
  void SetSsaUid(const uint8_t uid[8]) { std::memcpy(address_.ssaUid, uid, 8); }
  // 0, 201 (VPD unreadable) or 206 (no "*LL").
  int32_t GetLevelCode(uint32_t& level);
  const char* GetSerialNumber();
  bool SerialNumberEquals(const char* serial);
  // Reads the SSA UID into the address (zero for levels "11" and "03").
  int32_t GetAdapterUid();

  // VPD.
  int32_t ReadVpd();
  uint32_t LoadVpd();
  uint32_t GetVpdLength();
  // True once the VPD has been read, without reading it.
  bool HasVpd() const { return VpdLengthField() != 0; }
  // The VPD records (GetVpdLength bytes), read first when needed.
  const uint8_t* GetVpdData() {
    LoadVpd();
    return vpd_ + 8;
  }
  // 0 with the keyword's data; 201 or 206.
  int32_t FindVpdKeyword(const char* keyword, uint32_t& length, const uint8_t*& data);
  uint32_t GetVpdKeywordCount();

  // Filters.
  // 0, 2 (bad letter), 101 (the adapter has no such filter) or 111.
  int32_t CreateFilter(char letter);
  Filter* GetFilter(char letter);
  static int32_t FilterIndex(char letter);
  uint32_t CountValidFilters();
  uint32_t GetValidFilterCount() const { return validFilterCount_; }
  Filter* FirstFilter();
  Filter* NextFilter();

  PhysicalTopology& GetTopology() { return topology_; }
  // SIC 0 or 1 of the topology, read when not yet valid; null for others.
  AdapterSic* GetSic(uint32_t index) { return topology_.GetSic(index); }
  // 0 with the SIC, port and index of the topology entity of that serial;
  // 114 when there is none.
  int32_t FindTopologyEntity(const char* serial, uint32_t& sic, uint32_t& port, uint32_t& index) {
    return topology_.FindEntity(serial, sic, port, index);
  }

  // Commands about the adapter itself; each gives the transaction's result
  // code unless said otherwise.
  int32_t AsyncHealthCheck(int16_t& failingValue);
  // 0 also when the adapter returned a health report (result 5, -3): up to
  // 36 bytes of it go into `report`, zeroed first.
  int32_t SynchronousHealthCheck(int16_t& failingValue, uint8_t report[36]);
  int32_t WaitForReady(int16_t& failingValue, uint32_t timeoutMs);
  int32_t ResetAdapter(int16_t& failingValue);
  int32_t FormatCache(int16_t& failingValue);
  int32_t ResetBatteryCount();
  // Sent to the pair's master for a level "10" adapter.
  int32_t ResetServiceMode(int16_t& failingValue);
  // Where service-mode requests go: the pair's master for a level "10"
  // adapter when it can be found, else this adapter.
  AdapterAddress ServiceModeTarget();
  // Every disk's identify light off; 208 without a 'D' filter, else the
  // last failure of getting a disk of the list.
  int32_t FlashAllOff(int32_t refresh);
  // The 'C' filter's next free disk number; 208 without a 'C' filter.
  int32_t GetNextDiskNumber(int16_t& failingValue, uint32_t& number);
  // 202 unusable, 203 not level "10", 204 unreadable; cached until
  // InvalidateMasterPriority.
  int32_t GetMasterPriority(uint8_t& priority);
  void InvalidateMasterPriority() { priorityStale_ = 1; }
  // The state of SIC 0 or 1, port 0 or 1; null for others. Ports known to be
  // operating or not present are not asked again unless refresh is 1.
  SicPortState* GetSicPort(uint32_t sic, uint32_t port, uint32_t refresh);
  // 202 when unusable; see QueryBusSlot.
  int32_t GetBusSlot(int32_t values[5]);
  int32_t GetErrorRegisters(IPNResult& record);

  // The same two commands for an address without an Adapter object.
  // QueryBusSlot: on success bus, second byte, slot (-1 for 255), then 1 when
  // byte 5 is 255, then 1 when byte 6 is 255 (the adapter's own node).
  static int32_t QueryBusSlot(uint32_t nodeNumber, const uint8_t* remoteUid, int32_t values[5]);
  // 210 when the adapter reports itself sick and its error code could be
  // read, 209 when it could not; else the first read's result.
  static int32_t ReadErrorRegisters(IPNResult& record, const AdapterAddress& address);

 private:
  void LoadFilters(int32_t loadFilters, char letter);
  void DeleteFilters();
  uint32_t VpdLengthField() const;
  void SetVpdLengthField(uint32_t length);

  uint32_t validFilterCount_ = 0;
  uint32_t filterCursor_ = 0;
  Filter* filters_[kFilterSlots] = {};
  char serial_[9] = {};
  AdapterAddress address_;
  uint32_t unusable_ = 1;
  PhysicalTopology topology_;
  uint32_t priorityStale_ = 1;
  uint8_t priority_ = 0;
  uint32_t level_ = 0;
  uint8_t vpd_[kVpdBlockSize] = {};
  uint32_t vpdCursor_ = 0;
  SicPortState sicPorts_[2][2] = {};
};
