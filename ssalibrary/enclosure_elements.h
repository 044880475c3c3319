// The elements of an SES drawer enclosure: sixteen drive slots, eight bypass
// cards, three fans, two power supplies, a temperature sensor, a controller
// and an operator panel. Each keeps its element's status bytes nearly as the
// enclosure's status page gave them and answers questions about single bits;
// each writes itself into and reads itself from the packed enclosure stream
// that the back-end sends to the web pages.
//
// Status byte 0 of an element: status code in bits 0-3 (1 OK, 3 fault,
// 5 not installed), swap bit 4, predictive-failure bit 6; 128 means not
// reported yet.
//
// Pack(at, size) writes the packed form at `at` (a new buffer of PackedSize
// bytes, delete[]d by the caller, when `at` is null) and gives the position
// behind it, with the bytes written in `size`; null when no buffer could be
// had. Unpack(at, end) reads from `at` and gives the position behind what it
// read, or null, with the record unchanged, when fewer bytes than the record
// needs lie before `end`. All integers are least significant byte first.
#pragma once

#include <cstdint>
#include <cstring>

class Resource;

// An adapter's 8-character serial number, terminated.
struct AdpSerialNumber {
  char text[9] = {};
  AdpSerialNumber() = default;
  explicit AdpSerialNumber(const char* serial);
  // Up to 8 characters of the text (fewer when it ends sooner), terminated.
  void Assign(const char* serial);
  bool Equals(const char* serial) const;
};

// The resource that occupies a slot: its serial, usage code and fast-write
// state (2 when the adapter's fast-write filter knows it, else 1).
class RsrcData {
 public:
  static constexpr uint32_t kPackedSize = 23;

  RsrcData() = default;
  void Assign(Resource& resource);
  void Set(const char* serial, uint32_t usage, uint32_t fastWrite);

  const char* GetSerialNumber() const { return serial_; }
  uint32_t GetUsage() const { return usage_; }
  uint32_t GetFastWriteState() const { return fastWrite_; }
  // The first 15 characters equal the serial.
  bool HasSerialNumber(const char* serial) const;
  bool operator==(const RsrcData& other) const { return HasSerialNumber(other.serial_); }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  char serial_[16] = {};
  uint32_t usage_ = 0;
  uint32_t fastWrite_ = 0;
};

// One drive slot: the device element of the status page and the drive that
// was reported in it.
class CDrawerEntity {
 public:
  static constexpr uint8_t kNoAdapter = 0xFF;

  CDrawerEntity() = default;
  CDrawerEntity(const CDrawerEntity& other);
  CDrawerEntity& operator=(const CDrawerEntity& other);
  ~CDrawerEntity() { delete drive_; }

  // No drive, no adapter, not reported.
  void Reset();
  // Copies the element; when its report bit is set the resource becomes the
  // slot's drive, reported through the adapter at `adapterIndex` of the
  // enclosure's list. Gives the slot number the element names.
  uint8_t SetFromElement(const uint8_t element[4], uint8_t adapterIndex, Resource* resource);

  // Status code, plus 32 when the slot is bypassed: 1 drive, 5 empty,
  // 37 dummy.
  uint32_t GetStatusCode() const;
  uint32_t IsSwapped() const { return status_[0] & 0x10; }
  uint32_t IsPfa() const { return status_[0] & 0x40; }
  uint32_t IsIdentifying() const { return status_[2] & 0x02; }
  uint32_t IsFaulty() const { return status_[2] & 0x40; }
  uint32_t IsBypassed() const { return status_[3] & 0x02; }
  uint32_t HasStatusBit2() const { return status_[1] & 0x04; }
  uint8_t GetSlotNumber() const { return status_[1]; }
  bool IsReported() const { return status_[0] != 128; }
  uint8_t GetAdapterIndex() const { return adapterIndex_; }
  const RsrcData* GetDriveData() const { return drive_; }
  const char* GetDriveSerialNumber() const { return drive_ ? drive_->GetSerialNumber() : nullptr; }
  bool HoldsDrive(const char* serial) const { return drive_ && drive_->HasSerialNumber(serial); }
  const uint8_t* GetStatusBytes() const { return status_; }
  void SetSwap(uint32_t on);
  // Gives the slot a drive record of its own (tests and the pages' forms).
  void SetDrive(const RsrcData& drive, uint8_t adapterIndex);

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  // Reserves room for a drive record and its marker byte.
  uint32_t PackedSize() const { return drive_ ? 29 : 6; }

 private:
  uint8_t adapterIndex_ = kNoAdapter;
  RsrcData* drive_ = nullptr;
  uint8_t status_[4] = {128, 0, 0, 0};
};

// A bypass card: byte 1 is its number, the number of the slot next to it.
class CDrawerBypass {
 public:
  static constexpr uint32_t kPackedSize = 4;
  static constexpr uint32_t kModeAutomatic = 0;
  static constexpr uint32_t kModeInvalid = 255;  // stored as 28

  void SetFromElement(const uint8_t element[4]) { std::memcpy(bytes_, element, 4); }
  uint32_t GetStatusCode() const { return bytes_[0] & 0x0F; }
  uint32_t IsSwapped() const { return bytes_[0] & 0x10; }
  uint32_t IsFaulty() const { return bytes_[3] & 0x40; }
  uint32_t IsBypassed() const { return bytes_[3] & 0x02; }
  uint8_t GetNumber() const { return bytes_[1]; }
  // 16, or 0 (automatic), 4, 8 or 12.
  uint32_t GetForcedMode() const;
  // The forced mode; in automatic mode 2 when bypassed, else 1.
  uint32_t GetMode() const;
  // 4 when bypassed, else 0 "20MB Copper", 1 "20MB Optical", 2 "40MB
  // Copper", 3 "40MB Optical".
  uint32_t GetCableType() const;
  // 0 or 32 single, 64 or 96 double, 128 or 160 double pass-through.
  uint32_t GetCardType() const { return bytes_[2] & 0xE0; }
  // Offset of this card's element in the status and control pages.
  uint32_t GetPageOffset() const;
  bool IsInstalled() const { return bytes_[0] != 128 && GetStatusCode() != 5; }
  bool IsReported() const { return bytes_[0] != 128; }
  void SetSwap(uint32_t on);
  void SetForcedMode(uint32_t mode) { bytes_[3] = static_cast<uint8_t>(mode & 0x1C); }
  uint8_t GetForcedModeByte() const { return bytes_[3] & 0x1C; }
  const uint8_t* GetBytes() const { return bytes_; }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  uint8_t bytes_[4] = {128, 0, 0, 0};
};

class CDrawerFan {
 public:
  static constexpr uint32_t kPackedSize = 5;

  void SetFromElement(const uint8_t element[4]);
  uint32_t GetSpeedCode() const { return speed_; }
  uint32_t IsFaulty() const { return raw_ & 0x40; }
  bool IsReported() const { return speed_ != 128; }
  void SetSpeedCode(uint32_t code) { speed_ = code; }
  uint8_t GetRawByte() const { return raw_; }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  uint32_t speed_ = 128;
  uint8_t raw_ = 0;
};

// A power supply: element byte 0 bits 0-4 with element byte 3 bit 6.
class CDrawerPower {
 public:
  static constexpr uint32_t kPackedSize = 1;

  void SetFromElement(const uint8_t element[4]);
  bool IsOk() const { return (status_ & 0x0F) == 1; }
  // Bits 3 and 4: also true for status codes 8 to 15.
  uint32_t IsSwapped() const { return status_ & 0x18; }
  uint32_t IsFaulty() const { return status_ & 0x40; }
  bool IsReported() const { return status_ != 128; }
  void SetSwap(uint32_t on);
  uint8_t GetStatus() const { return status_; }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  uint8_t status_ = 128;
};

// The temperature sensor: temperature and the four thresholds, each kept
// as degrees C + 20 (255: no temperature; 0: threshold not set).
class CDrawerTemperature {
 public:
  static constexpr uint32_t kPackedSize = 6;

  void SetFromElement(const uint8_t element[4]);
  int32_t GetTemperature() const { return bytes_[0] - 20; }
  int32_t GetHighCriticalThreshold() const { return bytes_[2] - 20; }
  int32_t GetHighWarningThreshold() const { return bytes_[3] - 20; }
  int32_t GetLowWarningThreshold() const { return bytes_[4] - 20; }
  int32_t GetLowCriticalThreshold() const { return bytes_[5] - 20; }
  bool IsCritical() const;
  bool IsWarning() const;
  bool IsReported() const { return bytes_[0] < 255; }
  bool HasThresholds() const { return GetHighCriticalThreshold() >= 1 && GetHighWarningThreshold() > 0; }
  uint32_t HasFlag7() const { return bytes_[1] & 0x80; }
  uint32_t HasFlag6() const { return bytes_[1] & 0x40; }
  uint32_t HasFlag5() const { return bytes_[1] & 0x20; }
  uint32_t HasFlag4() const { return bytes_[1] & 0x10; }
  uint8_t GetFlags() const { return bytes_[1]; }
  // High critical, high warning, low warning, low critical, as stored.
  void SetThresholds(const uint8_t thresholds[4]) { std::memcpy(bytes_ + 2, thresholds, 4); }
  const uint8_t* GetThresholdBytes() const { return bytes_ + 2; }
  void SetHighCriticalThreshold(int32_t degrees) { bytes_[2] = Stored(degrees); }
  void SetHighWarningThreshold(int32_t degrees) { bytes_[3] = Stored(degrees); }
  void SetLowWarningThreshold(int32_t degrees) { bytes_[4] = Stored(degrees); }
  void SetLowCriticalThreshold(int32_t degrees) { bytes_[5] = Stored(degrees); }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  // degrees + 20 when that lies in 0..254, else 0.
  static uint8_t Stored(int32_t degrees);
  uint8_t bytes_[6] = {255, 0, 0, 0, 0, 0};
};

class CDrawerController {
 public:
  static constexpr uint32_t kPackedSize = 1;

  void SetFromElement(const uint8_t element[4]) { status_ = element[0]; }
  bool IsFaulty() const { return (status_ & 0x0F) != 1; }
  bool IsReported() const { return (status_ & 0x80) == 0; }
  uint32_t IsSwapped() const { return status_ & 0x10; }
  uint8_t GetStatus() const { return status_; }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  uint8_t status_ = 128;
};

// The operator panel.
class CDrawerDisplay {
 public:
  static constexpr uint32_t kPackedSize = 4;

  void SetFromElement(const uint8_t element[4]) { std::memcpy(bytes_, element, 4); }
  uint32_t GetStatusCode() const { return bytes_[0] & 0x0F; }
  uint32_t IsSwapped() const { return bytes_[0] & 0x10; }
  bool IsFaulty() const { return GetStatusCode() == 3; }
  bool IsNotInstalled() const { return GetStatusCode() == 5; }
  void SetSwap(uint32_t on);
  const uint8_t* GetBytes() const { return bytes_; }

  uint8_t* Pack(uint8_t* at, uint32_t& size) const;
  const uint8_t* Unpack(const uint8_t* at, const uint8_t* end);
  uint32_t PackedSize() const { return kPackedSize; }

 private:
  uint8_t bytes_[4] = {};
};
