// The enclosure model: taking the SES pages, the queries of the pages, the
// descriptor texts and the packed stream. The SES commands, discovery and
// the settings writes are in enclosure_ses.cpp.
#include "enclosure.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/bytes.h"

namespace {

// Bytes of the identity at the head of each packed enclosure: the valid and status bytes, 4
// generation, 8 logical id, then vendor 9, product 17, revision 5 and FRU 9, each text with its
// NUL, so 1 + 1 + 4 + 8 + 9 + 17 + 5 + 9 = 54.
constexpr uint32_t kIdentitySize = 54;  // valid .. FRU part number
constexpr uint8_t kNoAdapterIndex = CDrawerEntity::kNoAdapter;

// True when n bytes lie between at and end; a null pointer on either side, or at past end, fails.
bool Fits(const uint8_t* at, const uint8_t* end, uint64_t n) {
  return at && end && at <= end && static_cast<uint64_t>(end - at) >= n;
}

// The destination needs n + 1 bytes; the source is copied as it is, NULs included, and cut at n.
void CopyText(char* to, const uint8_t* from, size_t n) {
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

// Expected byte length of each SES page the model reads; 0 for any other page number.
uint32_t SesPageLength(uint8_t page) {
  switch (page) {
    case 0: return 11;
    case 1: return 112;
    case 2:
    case 5: return 172;
    case 7: return CDrawerEnclosure::kDescriptorPageSize;
    case 8: return 4;
    default: return 0;
  }
}

// Offset of a slot's 4-byte element in page 2: slots 0 to 7 start at 12 and slots from 8 at 48, so
// slot 7 is at 40 and slot 8 at 48.
uint32_t SlotElementOffset(uint32_t slot) { return slot < 8 ? 12 + 4 * slot : 48 + 4 * (slot - 8); }

// Numbers 8 and above fall back to the first bypass element, at 84.
uint32_t BypassElementOffset(uint32_t n) { return n < 8 ? 84 + 4 * n : 84; }

// Scans the slot elements in order and gives byte 1 of the first one with bit 0 of byte 2 set; -1
// for a null page or when none is set.
int32_t FindReportingSlot(const uint8_t* page2) {
  if (!page2) return -1;
  for (uint32_t s = 0; s < CDrawerEnclosure::kSlots; ++s) {
    const uint8_t* e = page2 + SlotElementOffset(s);
    if (e[2] & 0x01) return e[1];
  }
  return -1;
}

// Identity and queries ------------------------------------------------

bool CDrawerEnclosure::HasLogicalId(const uint8_t id[8]) const { return id && std::memcmp(logicalId_, id, 8) == 0; }

// Searches from the end, so for a serial listed twice this gives the later index, where
// GetAdapterIndex gives the earlier one.
int32_t CDrawerEnclosure::FindAdapter(const char* serial) const {
  for (size_t i = adapters_.size(); i-- > 0;)
    if (adapters_[i].Equals(serial)) return static_cast<int32_t>(i);
  return -1;
}

int32_t CDrawerEnclosure::GetAdapterIndex(const char* serial) const {
  for (size_t i = 0; i < adapters_.size(); ++i)
    if (adapters_[i].Equals(serial)) return static_cast<int32_t>(i);
  return -1;
}

const char* CDrawerEnclosure::GetAdapterSerialNumber(uint32_t index) const {
  return index < adapters_.size() ? adapters_[index].text : nullptr;
}

void CDrawerEnclosure::AddAdapter(const char* serial) {
  if (serial && !HasAdapter(serial)) adapters_.emplace_back(serial);
}

CDrawerEntity* CDrawerEnclosure::GetEntity(uint32_t n) { return n < kSlots ? &slots_[n] : nullptr; }
const CDrawerEntity* CDrawerEnclosure::GetEntity(uint32_t n) const { return n < kSlots ? &slots_[n] : nullptr; }

uint32_t CDrawerEnclosure::FindBypassIndex(uint8_t number) const {
  for (uint32_t i = 0; i < kBypassCards; ++i)
    if (bypass_[i].GetNumber() == number) return i;
  return kNoBypass;
}

CDrawerBypass* CDrawerEnclosure::GetBypassByNumber(uint8_t number) { return GetBypass(FindBypassIndex(number)); }

// Gives the k-th slot whose adapter index matches, counting from 0 and from the last slot down;
// null when fewer slots match.
CDrawerEntity* CDrawerEnclosure::FindEntityByAdapter(uint8_t adapterIndex, uint32_t k) {
  for (uint32_t s = kSlots; s-- > 0;)
    if (slots_[s].GetAdapterIndex() == adapterIndex && k-- == 0) return &slots_[s];
  return nullptr;
}

// The number returned is the slot plus 1; *slot, when given, gets the entity, or null together
// with kNoDrive.
uint32_t CDrawerEnclosure::FindDrive(const char* serial, CDrawerEntity** slot) {
  for (uint32_t s = 0; s < kSlots; ++s) {
    if (!slots_[s].HoldsDrive(serial)) continue;
    if (slot) *slot = &slots_[s];
    return s + 1;
  }
  if (slot) *slot = nullptr;
  return kNoDrive;
}

uint32_t CDrawerEnclosure::CountReportedSlots() const {
  uint32_t n = 0;
  for (const CDrawerEntity& s : slots_) n += s.IsReported() ? 1 : 0;
  return n;
}

// Needs a valid identity, every bypass card installed, and every fan and power supply reported.
// The slot check fails only when some slot and the temperature element are both unreported.
bool CDrawerEnclosure::IsComplete() const {
  if (!IsValid()) return false;
  if (CountReportedSlots() != kSlots && !temperature_.IsReported()) return false;
  for (const CDrawerBypass& b : bypass_)
    if (!b.IsInstalled()) return false;
  for (const CDrawerFan& f : fans_)
    if (!f.IsReported()) return false;
  for (const CDrawerPower& p : power_)
    if (!p.IsReported()) return false;
  return true;
}

// False when any reported slot has a status code sharing a bit with 37; unreported slots are not
// looked at.
bool CDrawerEnclosure::SlotsAllClear() const {
  for (const CDrawerEntity& s : slots_)
    if (s.IsReported() && (s.GetStatusCode() & 37) != 0) return false;
  return true;
}

// Taking pages ----------------------------------------------------------

void CDrawerEnclosure::SetConfiguration(const uint8_t page1[112], const char* adapterSerial) {
  std::memcpy(logicalId_, page1 + 12, 8);
  CopyText(vendor_, page1 + 20, 8);
  CopyText(product_, page1 + 28, 16);
  CopyText(revision_, page1 + 44, 4);
  CopyText(fru_, page1 + 48, 8);
  valid_ = 1;
  AddAdapter(adapterSerial);
}

// Takes page 2 as read through the adapter with that serial. A serial not yet listed
// (SetConfiguration adds it) tags every slot with kNoAdapter.
void CDrawerEnclosure::SetStatus(Resource* reporter, const uint8_t page2[172], const char* adapterSerial) {
  status_ = page2[1];
  std::memcpy(generation_, page2 + 4, 4);
  controller_.SetFromElement(page2 + 152);
  display_.SetFromElement(page2 + 160);
  const int32_t index = GetAdapterIndex(adapterSerial);
  const uint8_t adapterIndex = index < 0 ? kNoAdapterIndex : static_cast<uint8_t>(index);
  for (uint32_t s = 0; s < kSlots; ++s) slots_[s].SetFromElement(page2 + SlotElementOffset(s), adapterIndex, reporter);
  for (uint32_t n = 0; n < kBypassCards; ++n) bypass_[n].SetFromElement(page2 + BypassElementOffset(n));
  for (uint32_t n = 0; n < kFans; ++n) fans_[n].SetFromElement(page2 + 120 + 4 * n);
  for (uint32_t n = 0; n < kPowerSupplies; ++n) power_[n].SetFromElement(page2 + 136 + 4 * n);
  temperature_.SetFromElement(page2 + 144);
}

// Local changes ---------------------------------------------------------

void CDrawerEnclosure::SetSlotSwap(uint32_t n, uint32_t on) {
  if (CDrawerEntity* s = GetEntity(n)) s->SetSwap(on);
}

// alsoPaired applies the same setting to the card that GetPairedBypass gives for n.
void CDrawerEnclosure::SetBypassSwap(uint32_t n, uint32_t on, int32_t alsoPaired) {
  if (n >= kBypassCards) return;
  bypass_[n].SetSwap(on);
  if (alsoPaired) bypass_[GetPairedBypass(n)].SetSwap(on);
}

void CDrawerEnclosure::SetBypassMode(uint32_t n, uint32_t mode, int32_t alsoPaired) {
  if (n >= kBypassCards) return;
  // Any mode other than 0, 4, 8, 12 and 16 is stored as kModeInvalid.
  if (mode != 0 && mode != 4 && mode != 8 && mode != 12 && mode != 16) mode = CDrawerBypass::kModeInvalid;
  bypass_[n].SetForcedMode(mode);
  if (alsoPaired) bypass_[GetPairedBypass(n)].SetForcedMode(mode);
}

void CDrawerEnclosure::SetFanSpeeds(uint32_t code) {
  for (CDrawerFan& f : fans_) f.SetSpeedCode(code);
}

// Overwrites the last 4 of the 16 product characters; the NUL after them stays.
void CDrawerEnclosure::SetEnclosureId(const char id[4]) { std::memcpy(product_ + 12, id, 4); }

// Forgets the adapters and resets the slots, leaving the identity and the other elements as they
// are.
void CDrawerEnclosure::ClearSlots() {
  adapters_.clear();
  for (CDrawerEntity& s : slots_) s.Reset();
}

// Descriptor texts ------------------------------------------------------

namespace {

// Where a slot's port text starts in page 7: the link character, then the
// connection text.
uint32_t SlotDescriptorOffset(uint32_t slot, uint32_t port) {
  // For slot 9, port 1: 9 x 16 + 26 + 12 + 6 = 188, where the link character lies; the connection
  // text starts at 189.
  return slot * 16 + 26 + (slot >= 8 ? 12 : 0) + (port ? 6 : 0);
}

}  // namespace

// A null page means the kept descriptor page. The text ends at its first NUL or after width bytes,
// and is empty when there is no page.
std::string CDrawerEnclosure::Text(const uint8_t* page, uint32_t offset, uint32_t width) const {
  const uint8_t* p = page ? page : descriptors_;
  if (!p) return {};
  const char* t = reinterpret_cast<const char*>(p + offset);
  return std::string(t, strnlen(t, width));
}

char CDrawerEnclosure::GetLinkStatus(uint32_t slot, uint32_t port, const uint8_t* page) const {
  const uint8_t* p = page ? page : descriptors_;
  if (!p || slot >= kSlots || port > 1) return 0;
  return static_cast<char>(p[SlotDescriptorOffset(slot, port)]);
}

uint32_t CDrawerEnclosure::GetConnection(uint32_t slot, uint32_t port, const uint8_t* page) const {
  if (slot >= kSlots || port > 1) return 0;
  // The connection text has five characters.
  const std::string text = Text(page, SlotDescriptorOffset(slot, port) + 1, 5);
  if (text.empty()) return 0;
  // A leading blank marks a code: " =" gives 17, " o" gives 18 and " 3" gives 3. Otherwise the
  // digits from the start count, so "12   " gives 12 and a text with no leading digits gives 0.
  if (text[0] == ' ') {
    if (text.size() < 2) return 0;
    if (text[1] == '=') return 17;
    if (text[1] == 'o') return 18;
    if (text[1] >= '1' && text[1] <= '9') return static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 10));
    return 0;
  }
  return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

namespace {
constexpr uint32_t kFru = 8, kSerial = 12, kLevel = 9, kPanelSerial = 24;
}  // namespace

std::string CDrawerEnclosure::GetBypassFruPartNumber(uint32_t n, const uint8_t* page) const {
  return n < kBypassCards ? Text(page, 308 + 32 * n, kFru) : std::string();
}
std::string CDrawerEnclosure::GetBypassSerialNumber(uint32_t n, const uint8_t* page) const {
  return n < kBypassCards ? Text(page, 320 + 32 * n, kSerial) : std::string();
}
std::string CDrawerEnclosure::GetFanFruPartNumber(uint32_t n, const uint8_t* page) const {
  return n < kFans ? Text(page, 568 + 16 * n, kFru) : std::string();
}
std::string CDrawerEnclosure::GetPowerFruPartNumber(uint32_t n, const uint8_t* page) const {
  return n < kPowerSupplies ? Text(page, 620 + 32 * n, kFru) : std::string();
}
std::string CDrawerEnclosure::GetPowerSerialNumber(uint32_t n, const uint8_t* page) const {
  return n < kPowerSupplies ? Text(page, 632 + 32 * n, kSerial) : std::string();
}
std::string CDrawerEnclosure::GetControllerFruPartNumber(const uint8_t* page) const { return Text(page, 692, kFru); }
std::string CDrawerEnclosure::GetControllerSerialNumber(const uint8_t* page) const { return Text(page, 704, kSerial); }
std::string CDrawerEnclosure::GetControllerCodeLevel(const uint8_t* page) const { return Text(page, 720, kLevel); }
std::string CDrawerEnclosure::GetDisplayFruPartNumber(const uint8_t* page) const { return Text(page, 736, kFru); }
std::string CDrawerEnclosure::GetDisplaySerialNumber(const uint8_t* page) const {
  return Text(page, 748, kPanelSerial);
}

// The packed stream -----------------------------------------------------

uint32_t CDrawerEnclosure::PackedSize(int32_t descriptors) const {
  // Must match what Pack writes: the identity, the fixed elements, each slot's own size, the
  // bypass cards, an optional 4-byte length with a full descriptor page, then a 4-byte count and 9
  // bytes per adapter serial.
  uint32_t n = kIdentitySize + CDrawerTemperature::kPackedSize + CDrawerController::kPackedSize +
               CDrawerDisplay::kPackedSize + kPowerSupplies * CDrawerPower::kPackedSize +
               kFans * CDrawerFan::kPackedSize;
  for (const CDrawerEntity& s : slots_) n += s.PackedSize();
  n += kBypassCards * CDrawerBypass::kPackedSize;
  if (descriptors) n += 4 + kDescriptorPageSize;
  return n + 4 + 9 * static_cast<uint32_t>(adapters_.size());
}

// Writes into at, or into a new array sized by PackedSize when at is null, and returns the
// position after the last byte; the start is that position minus size. An array allocated here is
// not freed here.
uint8_t* CDrawerEnclosure::Pack(uint8_t* at, uint32_t& size, Adapter* adapter) {
  size = 0;
  uint8_t* out = at ? at : new (std::nothrow) uint8_t[PackedSize(adapter ? 1 : 0)];
  if (!out) return nullptr;
  uint8_t* p = out;
  p[0] = valid_;
  p[1] = status_;
  std::memcpy(p + 2, generation_, 4);
  std::memcpy(p + 6, logicalId_, 8);
  std::memcpy(p + 14, vendor_, 9);
  std::memcpy(p + 23, product_, 17);
  std::memcpy(p + 40, revision_, 5);
  std::memcpy(p + 45, fru_, 9);
  p += kIdentitySize;
  uint32_t n = 0;
  p = temperature_.Pack(p, n);
  p = controller_.Pack(p, n);
  p = display_.Pack(p, n);
  for (const CDrawerPower& x : power_) p = x.Pack(p, n);
  for (const CDrawerFan& x : fans_) p = x.Pack(p, n);
  for (const CDrawerEntity& x : slots_) p = x.Pack(p, n);
  for (const CDrawerBypass& x : bypass_) p = x.Pack(p, n);
  if (adapter) {
    uint8_t* page = p + 4;
    // When the descriptor page cannot be loaded, the length word is 0 and no page follows, so the
    // stream is one page shorter than PackedSize counted.
    const uint32_t length = LoadDescriptors(page, adapter) == 0 ? kDescriptorPageSize : 0;
    plat::StoreLE32(p, length);
    p += 4 + length;
  }
  // A little-endian count word, then each serial as 8 characters and its NUL.
  plat::StoreLE32(p, static_cast<uint32_t>(adapters_.size()));
  p += 4;
  for (const AdpSerialNumber& a : adapters_) {
    std::memcpy(p, a.text, 9);
    p += 9;
  }
  size = static_cast<uint32_t>(p - out);
  return p;
}

// Empties this enclosure first and fills a local copy, which is assigned only when the whole
// record parses. Any failure returns null and leaves this enclosure emptied.
const uint8_t* CDrawerEnclosure::Unpack(const uint8_t* at, const uint8_t* end, int32_t descriptors) {
  Invalidate();
  adapters_.clear();
  for (CDrawerEntity& s : slots_) s.Reset();
  if (!Fits(at, end, kIdentitySize)) return nullptr;
  CDrawerEnclosure e;
  const uint8_t* p = at;
  e.valid_ = p[0];
  e.status_ = p[1];
  std::memcpy(e.generation_, p + 2, 4);
  std::memcpy(e.logicalId_, p + 6, 8);
  CopyText(e.vendor_, p + 14, 8);
  CopyText(e.product_, p + 23, 16);
  CopyText(e.revision_, p + 40, 4);
  CopyText(e.fru_, p + 45, 8);
  p += kIdentitySize;
  p = e.temperature_.Unpack(p, end);
  p = e.controller_.Unpack(p, end);
  p = e.display_.Unpack(p, end);
  for (CDrawerPower& x : e.power_) p = x.Unpack(p, end);
  for (CDrawerFan& x : e.fans_) p = x.Unpack(p, end);
  for (CDrawerEntity& x : e.slots_) p = x.Unpack(p, end);
  for (CDrawerBypass& x : e.bypass_) p = x.Unpack(p, end);
  if (descriptors) {
    if (!Fits(p, end, 4)) return nullptr;
    const uint32_t length = plat::LoadLE32(p);
    p += 4;
    if (length != 0 && length != kDescriptorPageSize) return nullptr;
    if (length && !Fits(p, end, length)) return nullptr;
    // The page is referenced where it lies in the input stream; a length of 0 leaves no page.
    e.descriptors_ = length ? p : nullptr;
    p += length;
  }
  if (!Fits(p, end, 4)) return nullptr;
  const uint32_t count = plat::LoadLE32(p);
  p += 4;
  // 9 bytes per serial; the 64-bit product keeps a large count from wrapping past the check.
  if (!Fits(p, end, 9ull * count)) return nullptr;
  for (uint32_t i = 0; i < count; ++i, p += 9) {
    AdpSerialNumber serial;
    CopyText(serial.text, p, 8);
    e.adapters_.push_back(serial);
  }
  *this = e;
  return p;
}

// CDrawers ----------------------------------------------------------------

uint32_t CDrawers::PackedSize(int32_t descriptors) const {
  uint32_t n = 4;
  for (const CDrawerEnclosure& e : list_)
    if (e.IsValid()) n += e.PackedSize(descriptors);
  return n;
}

// The count word at the front is written after the loop, because only valid enclosures are packed.
uint8_t* CDrawers::Pack(uint8_t* at, uint32_t& size, Adapter* adapter) {
  size = 0;
  uint8_t* out = at ? at : new (std::nothrow) uint8_t[PackedSize(adapter ? 1 : 0)];
  if (!out) return nullptr;
  uint32_t count = 0;
  uint8_t* p = out + 4;
  for (CDrawerEnclosure& e : list_) {
    if (!e.IsValid()) continue;
    uint32_t n = 0;
    p = e.Pack(p, n, adapter);
    ++count;
  }
  plat::StoreLE32(out, count);
  size = static_cast<uint32_t>(p - out);
  return p;
}

// When an enclosure fails to parse, null is returned and the list keeps the enclosures read before
// it.
const uint8_t* CDrawers::Unpack(const uint8_t* at, const uint8_t* end, int32_t descriptors) {
  list_.clear();
  if (!Fits(at, end, 4)) return nullptr;
  const uint32_t count = plat::LoadLE32(at);
  const uint8_t* p = at + 4;
  for (uint32_t i = 0; i < count; ++i) {
    CDrawerEnclosure e;
    p = e.Unpack(p, end, descriptors);
    if (!p) return nullptr;
    list_.push_back(e);
  }
  return p;
}

uint32_t CDrawers::CountForAdapter(const char* serial) const {
  uint32_t n = 0;
  // A null serial counts every enclosure.
  for (const CDrawerEnclosure& e : list_) n += !serial || e.HasAdapter(serial) ? 1 : 0;
  return n;
}

// Gives the k-th match, counting from 0 and from the end of the list; a null serial matches every
// enclosure.
int32_t CDrawers::FindIndexForAdapter(const char* serial, uint32_t k) const {
  for (size_t i = list_.size(); i-- > 0;)
    if ((!serial || list_[i].HasAdapter(serial)) && k-- == 0) return static_cast<int32_t>(i);
  return -1;
}

CDrawerEnclosure* CDrawers::FindForAdapter(const char* serial, uint32_t k) {
  const int32_t i = FindIndexForAdapter(serial, k);
  return i < 0 ? nullptr : &list_[i];
}

int32_t CDrawers::FindByLogicalId(const uint8_t id[8]) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i].HasLogicalId(id)) return static_cast<int32_t>(i);
  return -1;
}

// Copies the 4-character enclosure id with a NUL into id and gives the 0-based slot in the first
// enclosure that holds the drive. Returns 114 when none does, leaving id and slot untouched.
int32_t CDrawers::FindEnclosureOfDrive(const char* serial, char id[5], uint32_t& slot) {
  constexpr int32_t kNotFound = 114;
  for (CDrawerEnclosure& e : list_) {
    const uint32_t s = e.FindDrive(serial);
    if (s == CDrawerEnclosure::kNoDrive) continue;
    std::memcpy(id, e.GetEnclosureId(), 4);
    id[4] = '\0';
    slot = s - 1;
    return 0;
  }
  return kNotFound;
}
