/*
 * Implements the element classes declared in enclosure_elements.h: their bit queries, their
 * changes for a requested state, and their packing into and out of the enclosure stream. Every
 * Pack goes through Target, which writes at the caller's position or allocates a buffer.
 * Fixed-size records are built in a local buffer and copied out by PackFixed. Every Unpack checks
 * the bounds with Fits before it changes anything. A slot owns its drive record on the heap, and
 * copying, Reset and Unpack keep that record allocated, reused or freed to match the source.
 */
#include "enclosure_elements.h"

#include <new>

#include "platform/bytes.h"
#include "resource.h"

namespace {

// Where to pack: the caller's position, or a new buffer of `need` bytes.
uint8_t* Target(uint8_t* at, uint32_t need) { return at ? at : new (std::nothrow) uint8_t[need]; }

// A failed allocation gives null with size 0. Otherwise the n bytes are copied and the position
// behind them is returned; a 23-byte RsrcData packed at p gives p + 23.
uint8_t* PackFixed(uint8_t* at, uint32_t& size, const uint8_t* bytes, uint32_t n) {
  uint8_t* out = Target(at, n);
  size = out ? n : 0;
  if (!out) return nullptr;
  std::memcpy(out, bytes, n);
  return out + n;
}

// Null pointers or an end before at fail. Comparing the distance avoids forming at + n past end.
bool Fits(const uint8_t* at, const uint8_t* end, uint32_t n) {
  return at && end && at <= end && static_cast<size_t>(end - at) >= n;
}

const uint8_t* UnpackFixed(const uint8_t* at, const uint8_t* end, uint8_t* bytes, uint32_t n) {
  if (!Fits(at, end, n)) return nullptr;
  std::memcpy(bytes, at, n);
  return at + n;
}

// A nonzero `on` sets every bit of the mask and zero clears them all; the swap setters use it.
void SetBits(uint8_t& byte, uint8_t bits, uint32_t on) {
  byte = static_cast<uint8_t>(on ? byte | bits : byte & ~bits);
}

}  // namespace

AdpSerialNumber::AdpSerialNumber(const char* serial) { Assign(serial); }

void AdpSerialNumber::Assign(const char* serial) {
  std::memset(text, 0, sizeof text);
  // The memset keeps text[8] NUL even when the serial has eight or more characters.
  if (serial) std::strncpy(text, serial, 8);
}

bool AdpSerialNumber::Equals(const char* serial) const { return serial && std::strncmp(text, serial, 8) == 0; }

// RsrcData ---------------------------------------------------------------

void RsrcData::Assign(Resource& resource) {
  // The fast-write state is 2 only when HasFastWrite returns exactly 1; any other value gives 1.
  Set(resource.GetSerialNumber(), resource.GetUsage(), resource.HasFastWrite() == 1 ? 2 : 1);
}

void RsrcData::Set(const char* serial, uint32_t usage, uint32_t fastWrite) {
  std::memset(serial_, 0, sizeof serial_);
  // At most 15 characters are copied, so serial_[15] stays NUL from the memset.
  if (serial) std::strncpy(serial_, serial, 15);
  usage_ = usage;
  fastWrite_ = fastWrite;
}

bool RsrcData::HasSerialNumber(const char* serial) const { return serial && std::strncmp(serial_, serial, 15) == 0; }

// Layout: 15 serial bytes without their terminator, usage at 15 and fast-write state at 19, for 23
// bytes.
uint8_t* RsrcData::Pack(uint8_t* at, uint32_t& size) const {
  uint8_t b[kPackedSize];
  std::memcpy(b, serial_, 15);
  plat::StoreLE32(b + 15, usage_);
  plat::StoreLE32(b + 19, fastWrite_);
  return PackFixed(at, size, b, kPackedSize);
}

const uint8_t* RsrcData::Unpack(const uint8_t* at, const uint8_t* end) {
  uint8_t b[kPackedSize];
  const uint8_t* behind = UnpackFixed(at, end, b, kPackedSize);
  if (!behind) return nullptr;
  // The record was read into a local buffer first, so a short stream leaves this record unchanged.
  std::memset(serial_, 0, sizeof serial_);
  std::memcpy(serial_, b, 15);
  usage_ = plat::LoadLE32(b + 15);
  fastWrite_ = plat::LoadLE32(b + 19);
  return behind;
}

// CDrawerEntity ----------------------------------------------------------

CDrawerEntity::CDrawerEntity(const CDrawerEntity& other) { *this = other; }

// A drive record is reused when both slots hold one, freed when the source has none, and allocated
// when only the source has one. A failed allocation leaves this slot without a drive.
CDrawerEntity& CDrawerEntity::operator=(const CDrawerEntity& other) {
  if (this == &other) return *this;
  adapterIndex_ = other.adapterIndex_;
  std::memcpy(status_, other.status_, 4);
  if (!other.drive_) {
    delete drive_;
    drive_ = nullptr;
  } else if (drive_) {
    *drive_ = *other.drive_;
  } else {
    drive_ = new (std::nothrow) RsrcData(*other.drive_);
  }
  return *this;
}

// 128 in status byte 0 is the not-reported marker that IsReported tests.
void CDrawerEntity::Reset() {
  delete drive_;
  drive_ = nullptr;
  adapterIndex_ = kNoAdapter;
  const uint8_t initial[4] = {128, 0, 0, 0};
  std::memcpy(status_, initial, 4);
}

uint8_t CDrawerEntity::SetFromElement(const uint8_t element[4], uint8_t adapterIndex, Resource* resource) {
  std::memcpy(status_, element, 4);
  // The report bit is element byte 2 bit 0. Without it or without a resource, only the status
  // bytes change, and the earlier drive and adapter index stay.
  if ((element[2] & 0x01) && resource) {
    if (!drive_) drive_ = new (std::nothrow) RsrcData;
    if (drive_) drive_->Assign(*resource);
    adapterIndex_ = adapterIndex;
  }
  return element[1];
}

void CDrawerEntity::SetDrive(const RsrcData& drive, uint8_t adapterIndex) {
  if (!drive_) drive_ = new (std::nothrow) RsrcData;
  if (drive_) *drive_ = drive;
  adapterIndex_ = adapterIndex;
}

// Byte 0 = 0x05 with byte 3 = 0x02 gives 5 + 32 = 37, a dummy.
uint32_t CDrawerEntity::GetStatusCode() const { return (status_[0] & 0x0F) + (IsBypassed() ? 32 : 0); }

void CDrawerEntity::SetSwap(uint32_t on) { SetBits(status_[0], 0x10, on); }

// Layout: adapter index, four status bytes, then either a 23-byte drive record (29 in all) or the
// 0xFF marker (6). A slot still marked 128 packs 6 bytes even when it holds a drive.
uint8_t* CDrawerEntity::Pack(uint8_t* at, uint32_t& size) const {
  uint8_t* out = Target(at, PackedSize());
  size = 0;
  if (!out) return nullptr;
  out[0] = adapterIndex_;
  std::memcpy(out + 1, status_, 4);
  if (IsReported() && drive_) {
    uint32_t n = 0;
    drive_->Pack(out + 5, n);
    size = 5 + n;
  } else {
    out[5] = 0xFF;
    size = 6;
  }
  return out + size;
}

const uint8_t* CDrawerEntity::Unpack(const uint8_t* at, const uint8_t* end) {
  if (!Fits(at, end, 6)) return nullptr;
  // Byte 5 is either the 0xFF marker or the first serial byte of a drive record.
  if (at[5] == 0xFF) {
    adapterIndex_ = at[0];
    std::memcpy(status_, at + 1, 4);
    delete drive_;
    drive_ = nullptr;
    return at + 6;
  }
  RsrcData drive;
  const uint8_t* behind = drive.Unpack(at + 5, end);
  if (!behind) return nullptr;
  if (!drive_) drive_ = new (std::nothrow) RsrcData;
  if (!drive_) return nullptr;
  *drive_ = drive;
  adapterIndex_ = at[0];
  std::memcpy(status_, at + 1, 4);
  return behind;
}

// CDrawerBypass ----------------------------------------------------------

uint32_t CDrawerBypass::GetForcedMode() const { return (bytes_[3] & 0x10) ? 16 : (bytes_[3] & 12); }

// Byte 3 = 0x0A forces mode 8. Byte 3 = 0x02 has forced mode 0 and is bypassed, so GetMode gives
// 2.
uint32_t CDrawerBypass::GetMode() const {
  const uint32_t forced = GetForcedMode();
  if (forced != kModeAutomatic) return forced;
  return IsBypassed() ? 2 : 1;
}

uint32_t CDrawerBypass::GetCableType() const { return IsBypassed() ? 4 : (bytes_[2] & 3); }

// The table index of the card's number picks the element; number 8 is index 4, giving 84 + 16 =
// 100. An unknown number falls back to 84, the first card's offset.
uint32_t CDrawerBypass::GetPageOffset() const {
  static const uint8_t kNumbers[8] = {1, 16, 4, 5, 8, 9, 12, 13};
  for (uint32_t i = 0; i < 8; ++i)
    if (kNumbers[i] == bytes_[1]) return 84 + 4 * i;
  return 84;
}

void CDrawerBypass::SetSwap(uint32_t on) { SetBits(bytes_[0], 0x10, on); }

uint8_t* CDrawerBypass::Pack(uint8_t* at, uint32_t& size) const { return PackFixed(at, size, bytes_, kPackedSize); }

const uint8_t* CDrawerBypass::Unpack(const uint8_t* at, const uint8_t* end) {
  return UnpackFixed(at, end, bytes_, kPackedSize);
}

// CDrawerFan -------------------------------------------------------------

void CDrawerFan::SetFromElement(const uint8_t element[4]) {
  // The speed code is byte 3's low three bits, so after this call it lies in 0..7 and IsReported
  // is true. The raw byte keeps fault bit 6.
  speed_ = element[3] & 7;
  raw_ = element[3];
}

uint8_t* CDrawerFan::Pack(uint8_t* at, uint32_t& size) const {
  uint8_t b[kPackedSize];
  plat::StoreLE32(b, speed_);
  b[4] = raw_;
  return PackFixed(at, size, b, kPackedSize);
}

const uint8_t* CDrawerFan::Unpack(const uint8_t* at, const uint8_t* end) {
  uint8_t b[kPackedSize];
  const uint8_t* behind = UnpackFixed(at, end, b, kPackedSize);
  if (!behind) return nullptr;
  speed_ = plat::LoadLE32(b);
  raw_ = b[4];
  return behind;
}

// CDrawerPower -----------------------------------------------------------

void CDrawerPower::SetFromElement(const uint8_t element[4]) {
  // Byte 0 = 0x11 with byte 3 = 0x40 gives 0x51: code 1, swap bit set, faulty.
  status_ = static_cast<uint8_t>((element[0] & 15) | (element[0] & 0x18) | (element[3] & 0x40));
}

// Both bits 3 and 4 are set or cleared together, and IsSwapped tests either one.
void CDrawerPower::SetSwap(uint32_t on) { SetBits(status_, 0x18, on); }

uint8_t* CDrawerPower::Pack(uint8_t* at, uint32_t& size) const { return PackFixed(at, size, &status_, kPackedSize); }

const uint8_t* CDrawerPower::Unpack(const uint8_t* at, const uint8_t* end) {
  return UnpackFixed(at, end, &status_, kPackedSize);
}

// CDrawerTemperature -----------------------------------------------------

void CDrawerTemperature::SetFromElement(const uint8_t element[4]) {
  // Only the reading and the flags change; thresholds 2..5 come from SetThresholds.
  bytes_[0] = element[2];
  bytes_[1] = element[3];
}

// Only a zero low critical threshold disables the test. With stored reading 65, high critical 70
// and low critical 25, 65 lies strictly between them, so the result is false.
bool CDrawerTemperature::IsCritical() const {
  if (bytes_[5] == 0) return false;
  return bytes_[0] >= bytes_[2] || bytes_[0] <= bytes_[5];
}

bool CDrawerTemperature::IsWarning() const {
  if (bytes_[4] == 0) return false;
  return bytes_[0] >= bytes_[3] || bytes_[0] <= bytes_[4];
}

// -25 C gives -5 and 260 C gives 280, both stored as 0, the "not set" value.
uint8_t CDrawerTemperature::Stored(int32_t degrees) {
  const int32_t sum = degrees + 20;
  return sum >= 0 && sum <= 254 ? static_cast<uint8_t>(sum) : 0;
}

uint8_t* CDrawerTemperature::Pack(uint8_t* at, uint32_t& size) const {
  return PackFixed(at, size, bytes_, kPackedSize);
}

const uint8_t* CDrawerTemperature::Unpack(const uint8_t* at, const uint8_t* end) {
  return UnpackFixed(at, end, bytes_, kPackedSize);
}

// CDrawerController and CDrawerDisplay -----------------------------------

uint8_t* CDrawerController::Pack(uint8_t* at, uint32_t& size) const {
  return PackFixed(at, size, &status_, kPackedSize);
}

const uint8_t* CDrawerController::Unpack(const uint8_t* at, const uint8_t* end) {
  return UnpackFixed(at, end, &status_, kPackedSize);
}

void CDrawerDisplay::SetSwap(uint32_t on) { SetBits(bytes_[0], 0x10, on); }

uint8_t* CDrawerDisplay::Pack(uint8_t* at, uint32_t& size) const { return PackFixed(at, size, bytes_, kPackedSize); }

const uint8_t* CDrawerDisplay::Unpack(const uint8_t* at, const uint8_t* end) {
  return UnpackFixed(at, end, bytes_, kPackedSize);
}
