// One thing an adapter manages: a physical disk, an array, a fast-write
// resource, a hot spare, a disk in host use, a free disk. A resource belongs
// to the filter that listed it and is addressed on the adapter by its
// 15-character serial. It keeps what the adapter said about it: its list
// entry, its usage, its view, its components, its size, its disk number, its
// attribute descriptors with current values, its inquiry texts and its disk
// access state.
#pragma once

#include <cstdint>
#include <vector>

#include "dynstring.h"
#include "sds.h"

class Filter;

class Resource {
 public:
#pragma pack(push, 1)
  // An entry of the lists a resource keeps for operations on it (the first
  // holds its component-exchange candidates).
  struct ResourceDetails_t {
    char serial[16];
    uint8_t bytes[4];
  };
#pragma pack(pop)

  // Disk access states (the privacy record).
  static constexpr uint32_t kAccessOwned = 0;
  static constexpr uint32_t kAccessOther = 1;
  static constexpr uint32_t kAccessNone = 2;
  static constexpr uint32_t kAccessPublic = 3;
  static constexpr uint32_t kAccessUnknown = 4;

  // Usage codes besides the filter letters.
  static constexpr uint32_t kUsageNone = 0;       // not assigned yet
  static constexpr uint32_t kUsageUnused = 1;     // nothing the library can name uses it
  static constexpr uint32_t kUsageUnresolved = 2; // no usage filter lists it

  explicit Resource(Filter* owner);
  Resource(Filter* owner, const char* serial);
  Resource(const Resource& other);
  Resource& operator=(const Resource& other);
  ~Resource();

  // Identity.
  void SetIdentity(const char* serial, const uint8_t bytes[2]);
  void SetIdentityFull(const char* serial, const uint8_t bytes[4]);
  void GetIdentity(char* serial, uint8_t bytes[2]) const;
  void GetIdentityFull(char* serial, uint8_t bytes[4]) const;
  const char* GetSerialNumber() const { return serial_; }
  bool SerialEquals(const char* text) const;
  bool operator==(const char* text) const { return SerialEquals(text); }
  bool operator==(const Resource& other) const;
  // 'X' for a resource of the 'X' filter, else the 15th serial character;
  // always 0.
  int32_t GetFilterType(char& letter) const;
  int32_t IsArray(uint32_t& flag) const;
  void SetParentSerial(const char* serial);
  const char* GetParentSerial() const { return parentSerial_; }
  uint32_t GetParentUsage() const { return parentUsage_; }
  void SetParentUsage(uint32_t usage) { parentUsage_ = usage; }
  Filter* GetFilter() const { return owner_; }
  // The check of a serial a request names: 0, 412 (length), 413 (a
  // character other than letters, digits, blank and '_'), 414 (fewer than
  // two letters or digits).
  static int32_t ValidateSerialNumber(const char* text);

  // Usage and relations.
  uint32_t GetUsage();
  void SetUsage(uint32_t usage) { usage_ = usage; }
  // As kept, without searching a disk's array; a list read whose usage is
  // still to be resolved is resolved first.
  uint32_t UsageCode() const { return KeptUsage(); }
  int32_t HasFastWrite();
  Resource* FindOwner();
  const char* GetOwnerSerial();
  char FindOtherFilterType();
  uint32_t HasPfaRecord();

  // Components.
  int32_t LoadComponents(uint32_t& total, int32_t force);
  int32_t AddComponent(const char* serial, const uint8_t bytes[2]);
  int32_t FirstComponent(char* serial, uint8_t bytes[2]);
  int32_t NextComponent(char* serial, uint8_t bytes[2]);
  int32_t GetComponent(int32_t index, Resource*& component);
  Resource* ComponentAt(int32_t index);
  int32_t GetComponentSerial(int32_t index, char* destination);
  uint32_t HasComponent(const char* serial, uint32_t whole);
  Resource* FindComponent(const char* serial, int32_t& index);
  Resource* FindComponent(const char* serial);
  void ClearComponents();
  uint32_t GetComponentCount() const { return componentCount_; }
  uint32_t GetComponentBase() const { return 0; }
  uint32_t GetComponentTotal() const { return componentTotal_; }

  // View, size and numbers.
  int32_t StoreViewData(const uint8_t* answer);
  int32_t GetViewData(uint32_t& count, uint32_t& blocks, uint8_t& state1, uint8_t& state2, float& size);
  int32_t ReadView(Filter*& filter);
  int32_t Refresh(int32_t flag);
  int32_t GetBlockSize(uint32_t& size);
  int32_t GetSize(float& size);
  const char* GetSizeText();
  int32_t GetDiskNumber(int16_t& failingValue, int32_t& number);
  int32_t DiskNumber() const { return diskNumber_; }
  int32_t ReadDeviceNumber(int32_t& number);
  uint32_t GetBlocks() const { return blocks_; }
  const uint8_t* GetStateBytes() const { return state_; }

  // Attribute blocks and descriptors.
  static uint32_t ExtractBitField(uint32_t offset, uint32_t width, const uint8_t* block);
  static int32_t InsertBitField(uint8_t* block, uint32_t offset, uint32_t width, uint32_t value);
  uint32_t GetAttributeField(uint32_t offset, uint32_t width, const uint8_t* viewAnswer) const;
  void SetSdsTable(SdsEntry* table, uint32_t size, uint32_t count);
  int32_t GetSdsTable(SdsEntry* destination) const;
  const SdsEntry* SdsTable() const { return sdsTable_; }
  uint32_t SdsFieldCount() const { return sdsCount_; }
  void SetAttributes(const uint8_t block[32]);
  void GetAttributes(uint8_t destination[32]) const;
  const uint8_t* AttributeBlock() const { return attributes_; }

  // Inquiry data and VPD text.
  int32_t ReadDiskInquiry(int16_t& failingValue);
  int32_t ReadServoLevel(int16_t& failingValue);
  int32_t ReadDriveSerial(int16_t& failingValue);
  void ClearVpd();
  uint32_t GetInquiryFlag();
  int32_t FormatVpd(int16_t& failingValue, DynString& text);
  int32_t FormatVpd(DynString& text);
  int32_t GetVpdItemCount(int16_t& failingValue, uint32_t& count);
  int32_t GetVpdItemCount(uint32_t& count);
  int32_t GetVpdItem(int16_t& failingValue, DynString& text, uint32_t& item);
  int32_t GetVpdItem(DynString& text, uint32_t& item);
  int32_t GetVpdItemPointer(int16_t& failingValue, const char*& text, uint32_t& item);
  int32_t GetVpdItemPointer(const char*& text, uint32_t& item);
  int32_t ReadNextVpdItem(int16_t& failingValue, DynString& text, uint32_t& item);
  int32_t ReadNextVpdItem(DynString& text, uint32_t& item);
  int32_t ReadNextVpdItemPointer(int16_t& failingValue, const char*& text, uint32_t& item);
  int32_t ReadNextVpdItemPointer(const char*& text, uint32_t& item);
  int32_t GetVpdItemLength(int16_t& failingValue, uint32_t& length);
  int32_t GetVpdItemLength(uint32_t& length);

  // Disk privacy record.
#pragma pack(push, 1)
  struct PrivacyRecord {
    char signature[8];
    uint8_t updateCount[4];
    uint8_t reserved[4];
    char tag[8];
    char owner[8];
  };
  struct AccessResult {
    uint32_t state;
    char owner[9];
  };
#pragma pack(pop)
  int32_t ReadPrivacy(int16_t& failingValue, char owner[9]);
  int32_t WritePrivacy(int16_t& failingValue, uint32_t state);
  static void InitPrivacyRecord(PrivacyRecord& record);
  uint32_t GetDiskAccess();
  int32_t ReadDiskAccess(int16_t& failingValue, AccessResult& result);
  int32_t ReadDiskAccess(AccessResult& result);
  int32_t SetDiskAccess(int16_t& failingValue, uint32_t state);
  int32_t SetDiskAccess(uint32_t state);

  // Service requests about one disk (resource_ops.cpp); each gives the
  // transaction's result unless said otherwise.
  // 0 when the disk passed; otherwise the adapter's verdict.
  int32_t Test();
  // Only for a disk that is free, in a list or not in use (411 otherwise);
  // a block size of 0 keeps the disk's own (512 when it cannot be read).
  int32_t Format(int16_t& failingValue, uint32_t blockSize);
  int32_t Format(uint32_t blockSize);
  int32_t Certify(int16_t& failingValue);
  int32_t Certify();
  // Service mode, for a free or listed disk only (411).
  int32_t Wrap(int16_t& failingValue);
  int32_t Wrap();
  int32_t FlashIndicator(int16_t& failingValue, uint32_t on);
  int32_t FlashOn();
  int32_t FlashOff();
  // The 16-byte op 16 answer; 101 for an owning filter other than 'D', 'B',
  // 'C' or 'A', 116 without an adapter.
  int32_t HardwareInquiry(int16_t& failingValue, uint8_t answer[16]);
  // Position on the loops: port flag 1 for port B; 255, 255, 255 and 1 when
  // the inquiry failed; 202 without an adapter.
  int32_t GetHardwareIds(uint32_t& portFlag, uint32_t& x, uint32_t& y, uint8_t& byte);
  int32_t LocateDevice(uint32_t& address);
  uint8_t QueryDeviceState();
  // 0 when the adapter refuses IACL requests, else 1.
  uint32_t AdapterAcceptsIacl();

  // Array configuration.
  int32_t ModifyAttributes(int16_t& failingValue, const uint8_t block[32]);
  int32_t ModifyAttributes(const uint8_t block[32]);
  int32_t ExchangeComponent(int16_t& failingValue, const char* oldSerial, const char* newSerial);
  int32_t ExchangeComponent(const char* oldSerial, const char* newSerial);
  // The disks that could replace a component (list 1), ended by the blank
  // entry that stands for an empty position; count includes it.
  int32_t LoadExchangeCandidates(uint32_t& count);
  int32_t GetExchangeCandidateCount(int16_t& failingValue, uint32_t& count);
  int32_t GetExchangeCandidateCount(uint32_t& count);
  int32_t GetExchangeCandidateList(int16_t& failingValue, uint32_t count);
  int32_t GetExchangeCandidateList(uint32_t count);
  int32_t ReadCandidatePages(int16_t& failingValue, class Transaction& t, uint8_t parameter[32]);
  // 9 at the end.
  int32_t FirstExchangeCandidate(char* serial, uint8_t bytes[2]);
  int32_t NextExchangeCandidate(char* serial, uint8_t bytes[2]);
  int32_t GetExchangeCandidate(char* serial, int32_t index);
  // Lists 2 and 3 (one entry each).
  int32_t LoadSecondList(uint32_t& count) { return LoadList(1, count); }
  int32_t LoadThirdList(uint32_t& count) { return LoadList(2, count); }
  int32_t GetSecondListCount(uint32_t& count) { return ListCount(1, count); }
  int32_t GetThirdListCount(uint32_t& count) { return ListCount(2, count); }
  int32_t ReadSecondList(uint32_t count) { return ReadList(1, count); }
  int32_t ReadThirdList(uint32_t count) { return ReadList(2, count); }
  int32_t FirstSecondListEntry(char* serial, uint8_t bytes[2]) { return ListEntry(1, true, serial, bytes); }
  int32_t FirstThirdListEntry(char* serial, uint8_t bytes[2]) { return ListEntry(2, true, serial, bytes); }
  int32_t NextSecondListEntry(char* serial, uint8_t bytes[2]) { return ListEntry(1, false, serial, bytes); }
  int32_t NextThirdListEntry(char* serial, uint8_t bytes[2]) { return ListEntry(2, false, serial, bytes); }
  int32_t GetSecondListEntry(char* serial, int32_t index) { return ListAt(1, serial, index); }
  int32_t GetThirdListEntry(char* serial, int32_t index) { return ListAt(2, serial, index); }
  int32_t SendSerialPair(int16_t& failingValue, const char* second);
  int32_t SendSerialPair(const char* second);
  int32_t GetCopyInfo(uint32_t& flag, uint32_t& value, uint8_t& byte, char text[104]);
  // Arrays only (351).
  int32_t LoadComponentOrder(int16_t& failingValue);
  int32_t SetComponentOrder(const char* const* serials, const uint8_t* values, uint32_t count,
                            int16_t& failingValue);
  static int32_t WriteComponentOrder(const class Adapter* adapter, const char* serial, const uint8_t* order,
                                     uint32_t count, int16_t& failingValue);
  void SetOrderBytes(const uint8_t bytes[2]) { componentOrder_[0] = bytes[0], componentOrder_[1] = bytes[1]; }
  const uint8_t* GetOrderBytes() const { return componentOrder_; }

  // The boot block of a disk: flag 1 when it carries a master boot record;
  // deleting it is for free disks only (417).
  int32_t HasMasterBootRecord(uint32_t& flag) { return CheckMasterBootRecord(flag, 0); }
  int32_t DeleteMasterBootRecord(uint32_t& flag) { return CheckMasterBootRecord(flag, 1); }
  int32_t CheckMasterBootRecord(uint32_t& flag, uint32_t erase);

 private:
  int32_t SendOwn(int16_t& failingValue, uint8_t opcode, char letter, const uint8_t* extra, uint32_t extraLength,
                  void* answer, uint32_t answerLength);
  int32_t LoadList(int list, uint32_t& count);
  int32_t ListCount(int list, uint32_t& count);
  int32_t ReadList(int list, uint32_t count);
  int32_t ListEntry(int list, bool first, char* serial, uint8_t bytes[2]);
  int32_t ListAt(int list, char* serial, int32_t index);
  int32_t AppendToList(int list, const char* serial, const uint8_t bytes[2]);

  void Init(Filter* owner);
  void CopyFrom(const Resource& other);
  // The usage code once the owning filter's list has its usage resolved.
  uint32_t KeptUsage() const;
  // The serial a request about this disk names: behind a fast-write cache
  // the 15th character is 'E'.
  void RequestSerial(char out[16]);
  const char* VpdText(uint32_t item) const;
  int32_t EnsureVpdItem(int16_t& failingValue, uint32_t item);
  int32_t NextVpdItem(int16_t& failingValue, const char*& text, uint32_t& item);
  int32_t StartVpdWalk(int16_t& failingValue);
  int32_t ReadPrivacyArea(int16_t& failingValue, const uint8_t area[4], std::vector<uint8_t>& data, uint32_t first);

  int8_t fastWrite_ = -1;
  std::vector<ResourceDetails_t> lists_[3];
  int32_t listCursors_[3] = {};
  // Inquiry texts, items 1 to 8, and the walk's cursor.
  char vendor_[9] = {};
  char product_[17] = {};
  char model_[4] = {};
  char rosLevel_[3] = {};
  char ramLevel_[3] = {};
  char date_[6] = {};
  char servo_[5] = {};
  char driveSerial_[17] = {};
  uint32_t vpdCursor_ = 0;
  Filter* owner_ = nullptr;
  char serial_[16] = {};
  char parentSerial_[16] = {};
  uint32_t parentUsage_ = 0;
  uint8_t identity_[4] = {};
  uint32_t blocks_ = 0;
  float size_ = 0;
  char sizeText_[20] = {};
  uint8_t attributes_[32] = {};
  uint8_t state_[4] = {};
  uint32_t componentCount_ = 0;
  uint32_t componentTotal_ = 0;
  std::vector<Resource*> components_;
  int32_t componentCursor_ = -1;
  int32_t diskNumber_ = -1;
  SdsEntry* sdsTable_ = nullptr;
  uint32_t sdsSize_ = 0;
  uint32_t sdsCount_ = 0;
  uint32_t usage_ = 0;
  uint32_t access_ = kAccessUnknown;
  uint32_t inquiryFlag_ = 0;
  uint8_t componentOrder_[2] = {255, 255};
};
