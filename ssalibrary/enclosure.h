// SES drawer enclosures: each is read through a disk that offers enclosure
// services, with RECEIVE DIAGNOSTIC RESULTS for its pages 1 (configuration),
// 2 (status), 5 (thresholds) and 7 (element descriptors), and changed with
// SEND DIAGNOSTIC (pages 2, 4 and 5). CDrawers is the list of enclosures
// seen through the adapters of a node. Both pack into the stream that the
// back-end sends to the web pages.
//
// Offsets in the SES pages as this code uses them (bytes):
//   page 1 (112): 12 logical identifier (8), 20 vendor (8), 28 product (16),
//     44 revision (4), 48 FRU part number (8)
//   page 2 (172): 1 enclosure status, 3 page length 168, 4 generation code,
//     12..43 slots 0-7, 48..79 slots 8-15, 84..115 bypass cards 0-7,
//     120..131 fans 0-2, 136..143 power supplies 0-1, 144 temperature,
//     152 controller, 160 operator panel (4 bytes each)
//   page 4 (12): 0 4, 3 8, 4 30, 8 new enclosure ID (4)
//   page 5 (172): as page 2; 144..147 the thresholds high critical, high
//     warning, low warning, low critical (degrees C + 20)
//   page 7 (772): element descriptor texts at fixed offsets (see the
//     descriptor readers)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "address.h"
#include "enclosure_elements.h"

class Adapter;
class Node;
class Resource;

// Lengths of the pages when the caller gives none.
uint32_t SesPageLength(uint8_t page);

class CDrawerEnclosure {
 public:
  static constexpr uint32_t kSlots = 16;
  static constexpr uint32_t kBypassCards = 8;
  static constexpr uint32_t kFans = 3;
  static constexpr uint32_t kPowerSupplies = 2;
  static constexpr uint32_t kDescriptorPageSize = 772;
  static constexpr uint32_t kNoBypass = 8;
  static constexpr uint32_t kNoDrive = 17;

  CDrawerEnclosure() = default;

  // The packed record; with an adapter, page 7 is read straight into the
  // stream behind its length word. With `at` null a new buffer of
  // PackedSize bytes is made (delete[] by the caller). Gives the position
  // behind the record and its size; null when no buffer could be had.
  uint8_t* Pack(uint8_t* at, uint32_t& size, Adapter* adapter);
  // Reads a packed record, bounded by `end`: the enclosure is marked not
  // valid, its adapters and slots are cleared and the fields are read in
  // order; with `descriptors` set a non-zero length word must be 772 and
  // makes the descriptor page point into the buffer. Null when the stream
  // ends early or a count or length does not fit in it.
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end, int32_t descriptors);
  uint32_t PackedSize(int32_t descriptors) const;

  // Identity.
  const uint8_t* GetLogicalId() const { return logicalId_; }
  const char* GetVendorId() const { return vendor_; }
  const char* GetProductId() const { return product_; }
  const char* GetRevisionLevel() const { return revision_; }
  const char* GetFruPartNumber() const { return fru_; }
  // The last four characters of the product identification.
  const char* GetEnclosureId() const { return product_ + 12; }
  const uint8_t* GetThresholdBytes() const { return temperature_.GetThresholdBytes(); }
  char GetModelLetter() const { return revision_[0]; }
  bool HasLogicalId(const uint8_t id[8]) const;
  bool HasSameLogicalId(const CDrawerEnclosure& other) const { return HasLogicalId(other.logicalId_); }
  uint8_t GetStatus() const { return status_; }
  const uint8_t* GetGenerationCode() const { return generation_; }

  // The enclosure status byte.
  uint32_t HasTroubleStatus() const { return status_ & 0x06; }
  uint32_t HasSevereStatus() const { return status_ & 0x40; }
  uint32_t HasStatusBit4() const { return status_ & 0x10; }
  uint32_t HasStatusBit5() const { return status_ & 0x20; }
  uint32_t HasStatusBit7() const { return status_ & 0x80; }

  // The adapters through which the enclosure was seen.
  bool HasAdapter(const char* serial) const { return GetAdapterIndex(serial) >= 0; }
  int32_t FindAdapter(const char* serial) const;      // from the end
  int32_t GetAdapterIndex(const char* serial) const;  // from the start
  const char* GetAdapterSerialNumber(uint32_t index) const;
  uint32_t GetAdapterCount() const { return static_cast<uint32_t>(adapters_.size()); }

  // Elements; null outside their ranges.
  CDrawerEntity* GetEntity(uint32_t n);
  const CDrawerEntity* GetEntity(uint32_t n) const;
  CDrawerFan* GetFan(uint32_t n) { return n < kFans ? &fans_[n] : nullptr; }
  CDrawerPower* GetPowerSupply(uint32_t n) { return n < kPowerSupplies ? &power_[n] : nullptr; }
  // The same element; the downloaders' helper reads a power supply through it.
  CDrawerPower* GetPowerSupplyCopy(uint32_t n) { return GetPowerSupply(n); }
  CDrawerBypass* GetBypass(uint32_t n) { return n < kBypassCards ? &bypass_[n] : nullptr; }
  const CDrawerBypass* GetBypass(uint32_t n) const { return n < kBypassCards ? &bypass_[n] : nullptr; }
  CDrawerTemperature& GetTemperature() { return temperature_; }
  const CDrawerTemperature& GetTemperature() const { return temperature_; }
  CDrawerController& GetController() { return controller_; }
  CDrawerDisplay& GetDisplay() { return display_; }
  const CDrawerDisplay& GetDisplay() const { return display_; }
  // Index 0..7 of the card with that bypass number; 8 when none.
  uint32_t FindBypassIndex(uint8_t number) const;
  uint32_t FindBypassIndexCopy(uint8_t number) const { return FindBypassIndex(number); }
  CDrawerBypass* GetBypassByNumber(uint8_t number);
  // The k-th slot (from 0), counting from slot 15 down, reported through
  // the adapter at that index.
  CDrawerEntity* FindEntityByAdapter(uint8_t adapterIndex, uint32_t k);
  // Slot index + 1 of the slot holding that drive, 17 when none.
  uint32_t FindDrive(const char* serial, CDrawerEntity** slot = nullptr);
  uint32_t CountReportedSlots() const;
  bool IsValid() const { return valid_ != 0; }
  void Invalidate() { valid_ = 0; }
  bool IsComplete() const;
  // True when no reported slot has a status code sharing a bit with 37.
  bool SlotsAllClear() const;

  // Descriptor texts (page 7): the caller's page, else the attached one;
  // each read up to its first NUL within its field (FRU part numbers 8
  // characters, serial numbers 12, the panel's 24, the code level 9). Empty
  // texts and 0 without a page and for slots, ports or elements out of range.
  bool HasDescriptors() const { return descriptors_ != nullptr; }
  const uint8_t* GetDescriptors() const { return descriptors_; }
  void SetDescriptors(const uint8_t* page) { descriptors_ = page; }
  // '0' not operating, '1' 20 MB/s, '2' 40 MB/s, 'F' no report.
  char GetLinkStatus(uint32_t slot, uint32_t port, const uint8_t* page = nullptr) const;
  // 1..16 the bypass card, 17 another drive, 18 an empty or dummy drive,
  // 0 anything else.
  uint32_t GetConnection(uint32_t slot, uint32_t port, const uint8_t* page = nullptr) const;
  std::string GetBypassFruPartNumber(uint32_t n, const uint8_t* page = nullptr) const;
  std::string GetBypassSerialNumber(uint32_t n, const uint8_t* page = nullptr) const;
  std::string GetFanFruPartNumber(uint32_t n, const uint8_t* page = nullptr) const;
  std::string GetPowerFruPartNumber(uint32_t n, const uint8_t* page = nullptr) const;
  std::string GetPowerSerialNumber(uint32_t n, const uint8_t* page = nullptr) const;
  std::string GetControllerFruPartNumber(const uint8_t* page = nullptr) const;
  std::string GetControllerSerialNumber(const uint8_t* page = nullptr) const;
  std::string GetControllerCodeLevel(const uint8_t* page = nullptr) const;
  std::string GetDisplayFruPartNumber(const uint8_t* page = nullptr) const;
  std::string GetDisplaySerialNumber(const uint8_t* page = nullptr) const;

  // Taking pages.
  void SetConfiguration(const uint8_t page1[112], const char* adapterSerial);
  void SetStatus(Resource* reporter, const uint8_t page2[172], const char* adapterSerial);
  void SetThresholdsFromPage(const uint8_t page5[172]) { temperature_.SetThresholds(page5 + 144); }

  // Local changes for a requested state.
  void SetSlotSwap(uint32_t n, uint32_t on);
  void SetBypassSwap(uint32_t n, uint32_t on, int32_t alsoPaired);
  // Modes 0, 4, 8, 12 and 16 are kept; any other becomes 255 (stored 28).
  void SetBypassMode(uint32_t n, uint32_t mode, int32_t alsoPaired);
  static uint32_t GetPairedBypass(uint32_t n) { return n ^ 1; }
  void SetFanSpeeds(uint32_t code);
  void SetEnclosureId(const char id[4]);
  void ClearSlots();
  void AddAdapter(const char* serial);

  // Sending changes through the adapter at `address`, against the requested
  // state: 1 nothing to change, 0 sent, 400 no slot with a drive or that
  // disk not found, 208 the adapter has no disk filter, 202 the adapter
  // cannot be read, or the diagnostic command's result, with the adapter's
  // application result in `failing` when given.
  int32_t WriteEnclosureId(const AdapterAddress& address, const char newId[4], int16_t* failing = nullptr);
  int32_t WriteThresholds(const AdapterAddress& address, const CDrawerEnclosure& requested,
                          int16_t* failing = nullptr);
  int32_t WriteControl(const AdapterAddress& address, const CDrawerEnclosure& requested, int16_t* failing = nullptr);

  // A new page 7 (delete[] by the caller) read through the disk: 0, 111 or
  // the command's result (no page then).
  static int32_t ReadDescriptorPage(uint8_t*& page, const AdapterAddress& address, Resource* disk);
  // Page 7 into `page` (a new one, delete[] by the caller, when null)
  // through a disk of a slot reported through the adapter: 0; 202 when the
  // adapter is not in the list; 2 when no slot reported through it, the
  // adapter has no disk filter or the disk is not found; 111; or the read's
  // result, after which a page made here is freed and a given one gets 0
  // in its first byte.
  int32_t LoadDescriptors(uint8_t*& page, Adapter* adapter);

 private:
  // The page through the first slot's disk (from slot 0 that has a drive);
  // the writes that call it have cleared `failing`.
  int32_t SendThroughFirstDrive(const AdapterAddress& address, uint8_t page, uint8_t* buffer, uint32_t length,
                                int16_t* failing);
  std::string Text(const uint8_t* page, uint32_t offset, uint32_t width) const;

  CDrawerTemperature temperature_;
  CDrawerController controller_;
  CDrawerDisplay display_;
  uint8_t valid_ = 0;
  uint8_t status_ = 0;
  uint8_t generation_[4] = {};
  uint8_t logicalId_[8] = {};
  char vendor_[9] = {};
  char product_[17] = {};
  char revision_[5] = {};
  char fru_[9] = {};
  CDrawerPower power_[kPowerSupplies];
  CDrawerFan fans_[kFans];
  CDrawerEntity slots_[kSlots];
  CDrawerBypass bypass_[kBypassCards];
  std::vector<AdpSerialNumber> adapters_;
  const uint8_t* descriptors_ = nullptr;  // not owned
};

class CDrawers {
 public:
  // The packed list: a count, then every valid enclosure's record.
  uint8_t* Pack(uint8_t* at, uint32_t& size, Adapter* adapter);
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end, int32_t descriptors);
  uint32_t PackedSize(int32_t descriptors) const;

  // Clears the list and discovers every adapter of the node.
  void DiscoverAll(Node& node);
  // The enclosures of the adapter's enclosure-services disks, with their
  // status and thresholds; nothing when the list already holds enclosures
  // seen through this adapter or it has no disk filter.
  void Discover(Adapter& adapter) { Discover(adapter, true); }
  // The same with the configuration pages alone.
  void DiscoverConfiguration(Adapter& adapter) { Discover(adapter, false); }

  uint32_t GetCount() const { return static_cast<uint32_t>(list_.size()); }
  CDrawerEnclosure* GetEnclosure(uint32_t index) { return index < list_.size() ? &list_[index] : nullptr; }
  void Clear() { list_.clear(); }
  void Assign(const CDrawers& other) { list_ = other.list_; }
  // Enclosures whose adapter list holds the serial; all without one.
  uint32_t CountForAdapter(const char* serial) const;
  // The k-th such enclosure (from 0) counting from the end.
  CDrawerEnclosure* FindForAdapter(const char* serial, uint32_t k);
  int32_t FindIndexForAdapter(const char* serial, uint32_t k) const;
  int32_t FindByLogicalId(const uint8_t id[8]) const;
  // 0 with the enclosure ID (terminated) and slot index 0..15 of the first
  // slot holding the drive; 114 when none.
  int32_t FindEnclosureOfDrive(const char* serial, char id[5], uint32_t& slot);

 private:
  void Discover(Adapter& adapter, bool withStatus);
  std::vector<CDrawerEnclosure> list_;
};

// SES commands through a disk: RECEIVE DIAGNOSTIC RESULTS (operation 28)
// and SEND DIAGNOSTIC (29). The disk is located, opened (2/50/16), sent the
// command (2/59/16, up to 9 attempts with doubling waits from 1 s) and
// closed (2/51/16). A length of 0 is the page's own. Gives the result of the
// last attempt (the transaction's result code), with the adapter's
// application result in `failing` when given.
int32_t RunDiagnosticCommand(uint8_t operation, uint8_t page, uint8_t* buffer, const AdapterAddress& address,
                             Resource* disk, uint32_t length, int16_t* failing = nullptr);
int32_t ReceiveDiagnosticPage(uint8_t page, uint8_t* buffer, const AdapterAddress& address, Resource* disk,
                              uint32_t length);
// A bound on the waits between the attempts of every diagnostic command
// that this thread sends while the object lives: a wait that would end
// after `ms` from now is not waited, and the command gives its last result.
// Without one a command waits up to 511 s in all; a request that someone
// waits for (a page waits 60 s) sets one.
class SesRetryBudget {
 public:
  explicit SesRetryBudget(uint32_t ms);
  ~SesRetryBudget();
  SesRetryBudget(const SesRetryBudget&) = delete;
  SesRetryBudget& operator=(const SesRetryBudget&) = delete;

 private:
  uint64_t saved_;
};
int32_t SendDiagnosticPage(uint8_t page, uint8_t* buffer, const AdapterAddress& address, Resource* disk,
                           uint32_t length);
// Element offsets in the status and control pages: slot 0..15, and bypass
// card n: 84 + 4n for n in 0..7, else 84.
uint32_t SlotElementOffset(uint32_t slot);
uint32_t BypassElementOffset(uint32_t n);
// The slot number of the first device element, in slot order, whose report
// bit is set; -1 when none or without a page.
int32_t FindReportingSlot(const uint8_t* page2);
