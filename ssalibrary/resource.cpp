/*
 * Implements a resource's identity, usage, components, size and disk number, plus its copying and
 * lifetime. Most answers come from the owning filter (owner_) or its adapter: usage goes through
 * the filter's pending resolution, components are fetched page by page after the view answer gives
 * their count, and size and disk number are cut out of attribute bytes at positions the filter's
 * SDS descriptors give. Results are cached in members where -1, 0 or an empty text means not read
 * yet, so the first query does the adapter work and later ones reuse it. Components are Resource
 * objects this one owns, deep-copied on copy and freed by ClearComponents.
 */
#include "resource.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "adapter.h"
#include "filter.h"
#include "iacl.h"
#include "listpage.h"
#include "pfa.h"
#include "platform/bytes.h"
#include "status.h"
#include "transaction.h"

namespace {

// Opcode of the request for one page of a resource's component list, used by LoadComponents.
constexpr uint8_t kComponentViewOpcode = 10;
// StoreViewData reads the component count at 8, blocks at 12, attributes at 16 to 47 and state at
// 48 to 51, so 52 bytes cover the whole view.
constexpr uint32_t kViewAnswerSize = 52;
// More components than any resource of an adapter holds: a view that
// claims more is not believed.
constexpr uint32_t kMostComponents = 4096;

}  // namespace

Resource::Resource(Filter* owner) { Init(owner); }

// At most 15 characters are taken; serial_ starts zeroed, so it stays terminated.
Resource::Resource(Filter* owner, const char* serial) {
  Init(owner);
  if (serial) std::strncpy(serial_, serial, 15);
}

Resource::Resource(const Resource& other) { CopyFrom(other); }

// The components and SDS table are freed first because CopyFrom overwrites those pointers; the
// self check keeps an object from freeing what it is about to copy.
Resource& Resource::operator=(const Resource& other) {
  if (this == &other) return *this;
  ClearComponents();
  delete[] sdsTable_;
  sdsTable_ = nullptr;
  CopyFrom(other);
  return *this;
}

Resource::~Resource() {
  ClearComponents();
  delete[] sdsTable_;
}

// Only an ownerless or 'X' filter resource gets a fixed usage and no fast write; the others keep
// usage 0 and fastWrite_ -1 until GetUsage and HasFastWrite find them.
void Resource::Init(Filter* owner) {
  owner_ = owner;
  if (!owner_ || owner_->GetType() == 'X') {
    usage_ = kUsageUnused;
    fastWrite_ = 0;
  }
}

// Usage is taken through KeptUsage so a resolution still pending in the source's filter is done
// first.
void Resource::CopyFrom(const Resource& o) {
  fastWrite_ = o.fastWrite_;
  for (int i = 0; i < 3; ++i) {
    lists_[i] = o.lists_[i];
    listCursors_[i] = o.listCursors_[i];
  }
  std::memcpy(vendor_, o.vendor_, sizeof vendor_);
  std::memcpy(product_, o.product_, sizeof product_);
  std::memcpy(model_, o.model_, sizeof model_);
  std::memcpy(rosLevel_, o.rosLevel_, sizeof rosLevel_);
  std::memcpy(ramLevel_, o.ramLevel_, sizeof ramLevel_);
  std::memcpy(date_, o.date_, sizeof date_);
  std::memcpy(servo_, o.servo_, sizeof servo_);
  std::memcpy(driveSerial_, o.driveSerial_, sizeof driveSerial_);
  vpdCursor_ = o.vpdCursor_;
  owner_ = o.owner_;
  std::memcpy(serial_, o.serial_, sizeof serial_);
  std::memcpy(parentSerial_, o.parentSerial_, sizeof parentSerial_);
  parentUsage_ = o.parentUsage_;
  std::memcpy(identity_, o.identity_, sizeof identity_);
  blocks_ = o.blocks_;
  size_ = o.size_;
  std::memcpy(sizeText_, o.sizeText_, sizeof sizeText_);
  std::memcpy(attributes_, o.attributes_, sizeof attributes_);
  std::memcpy(state_, o.state_, sizeof state_);
  componentCount_ = o.componentCount_;
  componentTotal_ = o.componentTotal_;
  components_.clear();
  // Each component is copied into a new Resource that this copy owns and later deletes.
  for (const Resource* c : o.components_) components_.push_back(new Resource(*c));
  componentCursor_ = o.componentCursor_;
  diskNumber_ = o.diskNumber_;
  sdsTable_ = nullptr;
  sdsSize_ = sdsCount_ = 0;
  if (o.sdsTable_) {
    // If the table cannot be allocated, the copy keeps no table and zero sizes rather than
    // failing.
    sdsTable_ = new (std::nothrow) SdsEntry[o.sdsCount_];
    if (sdsTable_) {
      std::memcpy(sdsTable_, o.sdsTable_, o.sdsCount_ * sizeof(SdsEntry));
      sdsSize_ = o.sdsSize_;
      sdsCount_ = o.sdsCount_;
    }
  }
  usage_ = o.KeptUsage();
  access_ = o.access_;
  inquiryFlag_ = o.inquiryFlag_;
  std::memcpy(componentOrder_, o.componentOrder_, sizeof componentOrder_);
}

// Identity.

void Resource::SetIdentity(const char* serial, const uint8_t bytes[2]) {
  // A null bytes pointer gives all-zero identity bytes; the last two are always zero.
  const uint8_t four[4] = {bytes ? bytes[0] : uint8_t(0), bytes ? bytes[1] : uint8_t(0), 0, 0};
  SetIdentityFull(serial, four);
}

void Resource::SetIdentityFull(const char* serial, const uint8_t bytes[4]) {
  // Cleared first so a shorter or null serial leaves nothing of the previous one.
  std::memset(serial_, 0, sizeof serial_);
  if (serial) std::strncpy(serial_, serial, 15);
  if (bytes) std::memcpy(identity_, bytes, 4);
}

// serial must hold 16 bytes; the terminator is copied too.
void Resource::GetIdentity(char* serial, uint8_t bytes[2]) const {
  if (serial) std::memcpy(serial, serial_, sizeof serial_);
  if (bytes) std::memcpy(bytes, identity_, 2);
}

void Resource::GetIdentityFull(char* serial, uint8_t bytes[4]) const {
  if (serial) std::memcpy(serial, serial_, sizeof serial_);
  if (bytes) std::memcpy(bytes, identity_, 4);
}

bool Resource::SerialEquals(const char* text) const { return text && std::strcmp(serial_, text) == 0; }

// Only the 15 serial characters are compared.
bool Resource::operator==(const Resource& other) const { return std::strncmp(serial_, other.serial_, 15) == 0; }

int32_t Resource::GetFilterType(char& letter) const {
  letter = owner_ && owner_->GetType() == 'X' ? 'X' : serial_[14];
  return kStatusOk;
}

// flag is 1 when the filter letter is a RAID type letter.
int32_t Resource::IsArray(uint32_t& flag) const {
  char letter = 0;
  const int32_t rc = GetFilterType(letter);
  flag = IsRaidTypeLetter(letter) ? 1 : 0;
  return rc;
}

void Resource::SetParentSerial(const char* serial) {
  // Cleared first so a null serial leaves an empty parent serial.
  std::memset(parentSerial_, 0, sizeof parentSerial_);
  if (serial) std::strncpy(parentSerial_, serial, 15);
}

int32_t Resource::ValidateSerialNumber(const char* text) {
  // Measured without reading past the 16 bytes of a serial field.
  if (!text || strnlen(text, 16) != 15) return kStatusSerialLength;
  // For example "A1" followed by 13 underscores passes, while 15 blanks give
  // kStatusSerialTooFewAlnum.
  int alnum = 0;
  for (int i = 0; i < 15; ++i) {
    // The unsigned char cast keeps isalnum defined for bytes above 127.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c))
      ++alnum;
    else if (c != ' ' && c != '_')
      return kStatusSerialCharacter;
  }
  return alnum < 2 ? kStatusSerialTooFewAlnum : kStatusOk;
}

// Usage and relations.

uint32_t Resource::KeptUsage() const {
  // The owning filter finishes any pending usage resolution before usage_ is read.
  if (owner_) owner_->ResolvePendingUsage();
  return usage_;
}

uint32_t Resource::GetUsage() {
  // An unresolved usage makes the filter search for the disk's parent; usage_ is returned as it
  // stands after that search.
  if (KeptUsage() == kUsageUnresolved && owner_) owner_->ResolveDiskParent(this, 0);
  return usage_;
}

int32_t Resource::HasFastWrite() {
  // Once 0 or 1 the answer is kept; without an owner -1 is returned. An 'E' resource is fast write
  // itself, 'X' and 'Z' never are, and others are when the adapter's 'E' filter lists their
  // serial. With no adapter the value stays -1, so the next call tries again.
  if (fastWrite_ != -1 || !owner_) return fastWrite_;
  const char type = owner_->GetType();
  if (type == 'E') {
    fastWrite_ = 1;
  } else if (type == 'X' || type == 'Z') {
    fastWrite_ = 0;
  } else if (Adapter* a = owner_->GetAdapter()) {
    Filter* cache = a->GetFilter('E');
    fastWrite_ = cache ? static_cast<int8_t>(cache->ContainsResource(serial_, 0, 0)) : 0;
  }
  return fastWrite_;
}

Resource* Resource::FindOwner() {
  // Only a resource whose usage is unresolved is searched for; RAID filters are asked in letter
  // order and the first resource containing this serial is returned.
  if (KeptUsage() != kUsageUnresolved || !owner_ || !owner_->GetAdapter()) return nullptr;
  Adapter* a = owner_->GetAdapter();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!IsRaidTypeLetter(letter)) continue;
    Filter* f = a->GetFilter(letter);
    if (!f || !f->IsPresent()) continue;
    if (Resource* r = f->FindResourceContaining(serial_, 0)) return r;
  }
  return nullptr;
}

const char* Resource::GetOwnerSerial() {
  Resource* r = FindOwner();
  return r ? r->GetSerialNumber() : nullptr;
}

char Resource::FindOtherFilterType() {
  if (!owner_ || !owner_->GetAdapter()) return 0;
  Adapter* a = owner_->GetAdapter();
  for (Filter* f = a->FirstFilter(); f; f = a->NextFilter()) {
    // The owner, absent filters and disk-usage filters are skipped; the first other filter listing
    // this serial gives its letter.
    if (f == owner_ || !f->IsPresent() || Filter::IsDiskUsageType(f->GetType())) continue;
    if (f->FindResource(serial_, 0)) return f->GetType();
  }
  return 0;
}

uint32_t Resource::HasPfaRecord() {
  // Only 'D' filter disks are checked; an unopenable file, a read error or no record all give 0.
  if (!owner_ || owner_->GetType() != 'D') return 0;
  Pfa* pfa = nullptr;
  if (owner_->GetPfaFile(pfa) != kStatusOk) return 0;
  PFA_ErrorStructure_t record;
  return pfa->GetDetail(serial_, record) == Pfa::kFound ? 1 : 0;
}

// Components.

int32_t Resource::LoadComponents(uint32_t& total, int32_t force) {
  int32_t rc = kStatusOk;
  // Loads only when forced or never loaded. A count of 0 or an error leaves componentCursor_ at
  // -1, so the next query loads again.
  if (force || componentCursor_ == -1) {
    ClearComponents();
    uint8_t view[kViewAnswerSize] = {};
    // Without an owner the code stops here, so the later owner_ uses always have one.
    rc = owner_ ? owner_->GetResourceDetails(serial_, view, sizeof view) : kStatusNoAdapter;
    if (rc == kStatusOk) StoreViewData(view);
    // The count comes from the adapter and sets the page loop, so an implausible one is rejected
    // before any page is asked for.
    if (rc == kStatusOk && componentCount_ > kMostComponents) rc = kStatusMalformedAnswer;
    if (rc == kStatusOk && componentCount_ >= 1) {
      Transaction t(owner_->GetAdapterTarget(), 2, 101, 6);
      // Pages round up: were kPageEntries 32, 70 components would give pages at 0, 32 and 64
      // holding 32, 32 and 6.
      const uint32_t pages = (componentCount_ + kPageEntries - 1) / kPageEntries;
      for (uint32_t p = 0; p < pages; ++p) {
        const uint32_t first = p * kPageEntries;
        const uint32_t count = std::min(kPageEntries, componentCount_ - first);
        // Layout: a 4-byte header, the 15-character serial at 4, then the first index at 20 and
        // the count at 24, both little-endian.
        uint8_t parameter[28] = {};
        IaclHead(parameter, kComponentViewOpcode, owner_->GetType());
        std::memcpy(parameter + 4, serial_, 15);
        plat::StoreLE32(parameter + 20, first);
        plat::StoreLE32(parameter + 24, count);
        uint8_t answer[8 + kPageEntries * kSnsSize] = {};
        t.SetParameterDdr(parameter, sizeof parameter);
        t.SetStatusDdr(answer, 8 + count * kSnsSize);
        // A skipped page means components_ can hold fewer entries than componentCount_;
        // FindComponent bounds its loop by both.
        if (t.Execute() != kTrxOk) continue;  // a failing page is skipped
        // Bytes 4 to 7 of the answer give the length returned, so only whole entries that came
        // back and were asked for are used; each has its serial at 0 and two identity bytes at 16.
        const uint32_t n = std::min(count, plat::LoadLE32(answer + 4) / kSnsSize);
        for (uint32_t i = 0; i < n; ++i) {
          char serial[16] = {};
          std::memcpy(serial, answer + 8 + i * kSnsSize, 15);
          AddComponent(serial, answer + 8 + i * kSnsSize + 16);
        }
      }
      componentCursor_ = 0;
    }
  }
  // The total is the count the view reported, set even on error, not the number of components
  // stored.
  componentTotal_ = componentCount_;
  total = componentTotal_;
  return rc;
}

// A component shares this resource's filter and takes as its usage the 15th character of this
// resource's serial.
int32_t Resource::AddComponent(const char* serial, const uint8_t bytes[2]) {
  Resource* c = new (std::nothrow) Resource(owner_);
  if (!c) return kStatusOutOfMemory;
  c->SetIdentity(serial, bytes);
  c->SetUsage(static_cast<uint8_t>(serial_[14]));
  components_.push_back(c);
  return kStatusOk;
}

int32_t Resource::FirstComponent(char* serial, uint8_t bytes[2]) {
  componentCursor_ = 0;
  return NextComponent(serial, bytes);
}

// An unloaded list (-1) and the end both give kStatusNoMoreComponents; nothing is loaded here.
int32_t Resource::NextComponent(char* serial, uint8_t bytes[2]) {
  if (componentCursor_ < 0 || componentCursor_ >= static_cast<int32_t>(components_.size()))
    return kStatusNoMoreComponents;
  components_[componentCursor_++]->GetIdentity(serial, bytes);
  return kStatusOk;
}

int32_t Resource::GetComponent(int32_t index, Resource*& component) {
  component = ComponentAt(index);
  return component ? kStatusOk : kStatusNoList;
}

Resource* Resource::ComponentAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(components_.size())) return nullptr;
  return components_[index];
}

// destination must hold 16 bytes.
int32_t Resource::GetComponentSerial(int32_t index, char* destination) {
  Resource* c = ComponentAt(index);
  if (!c) return kStatusNoList;
  std::memcpy(destination, c->GetSerialNumber(), 16);
  return kStatusOk;
}

// whole 0 compares 14 characters, ignoring the 15th type letter. A hit leaves the cursor just past
// the match for NextComponent; a miss moves it to the end unless the list is still unloaded. A
// failing load is ignored.
uint32_t Resource::HasComponent(const char* serial, uint32_t whole) {
  if (!serial) return 0;
  if (componentCursor_ == -1) {
    uint32_t total = 0;
    LoadComponents(total, 0);
  }
  const size_t n = whole ? 15 : 14;
  for (size_t i = 0; i < components_.size(); ++i) {
    if (std::strncmp(components_[i]->GetSerialNumber(), serial, n) == 0) {
      componentCursor_ = static_cast<int32_t>(i + 1);
      return 1;
    }
  }
  if (componentCursor_ >= 0) componentCursor_ = static_cast<int32_t>(components_.size());
  return 0;
}

Resource* Resource::FindComponent(const char* serial, int32_t& index) {
  index = -1;
  if (componentCursor_ == -1) {
    uint32_t total = 0;
    // A failed load gives null with index -1.
    if (LoadComponents(total, 0) != kStatusOk) return nullptr;
  }
  const size_t n = std::min<size_t>(componentTotal_, components_.size());
  for (size_t i = 0; i < n; ++i) {
    if (components_[i]->SerialEquals(serial)) {
      index = static_cast<int32_t>(i);
      return components_[i];
    }
  }
  return nullptr;
}

Resource* Resource::FindComponent(const char* serial) {
  int32_t index = 0;
  return FindComponent(serial, index);
}

// componentCount_ is kept; only the list and cursor are reset, so the next lookup reloads.
void Resource::ClearComponents() {
  for (Resource* c : components_) delete c;
  components_.clear();
  componentCursor_ = -1;
}

// View, size and numbers.

int32_t Resource::StoreViewData(const uint8_t* answer) {
  // The answer must hold at least kViewAnswerSize bytes; nothing is checked.
  componentCount_ = plat::LoadLE32(answer + 8);
  blocks_ = plat::LoadLE32(answer + 12);
  std::memcpy(attributes_, answer + 16, sizeof attributes_);
  std::memcpy(state_, answer + 48, sizeof state_);
  return kStatusOk;
}

int32_t Resource::GetViewData(uint32_t& count, uint32_t& blocks, uint8_t& state1, uint8_t& state2, float& size) {
  count = componentCount_;
  blocks = blocks_;
  state1 = state_[0];
  state2 = state_[1];
  // The status is GetSize's, which may ask the adapter for the block size.
  return GetSize(size);
}

// Fetches the filter named by this resource's type letter, loads its SDS descriptors, then rereads
// the view; the filter is handed back so callers can look up descriptors.
int32_t Resource::ReadView(Filter*& filter) {
  filter = nullptr;
  if (!owner_) return kStatusNoAdapter;
  char letter = 0;
  GetFilterType(letter);
  int32_t rc = owner_->GetFilterOfType(letter, filter);
  if (rc != kStatusOk) return rc;
  if ((rc = filter->LoadSds(0)) != kStatusOk) return rc;
  uint8_t view[kViewAnswerSize] = {};
  if ((rc = filter->GetResourceDetails(serial_, view, sizeof view)) != kStatusOk) return rc;
  return StoreViewData(view);
}

int32_t Resource::Refresh(int32_t flag) {
  // Flag 1 skips the adapter when a descriptor table is already kept.
  if (flag == 1 && sdsTable_) return kStatusOk;
  Filter* filter = nullptr;
  return ReadView(filter);
}

int32_t Resource::GetBlockSize(uint32_t& size) {
  size = 0;
  Filter* filter = nullptr;
  int32_t rc = ReadView(filter);
  if (rc != kStatusOk) return rc;
  SdsEntry e;
  if ((rc = filter->GetSdsEntry(kSdsIdBlockSize, e)) != kStatusOk) return rc;
  size = ExtractBitField(e.offset, e.width, attributes_);
  return kStatusOk;
}

// Cached once positive. Computed in double because the product can pass 32 bits: 512-byte blocks
// times 8388608 blocks is 4294967296. A failure leaves size_ at 0, so later calls retry.
int32_t Resource::GetSize(float& size) {
  if (!(size_ > 0)) {
    uint32_t blockSize = 0;
    const int32_t rc = GetBlockSize(blockSize);
    if (rc != kStatusOk) {
      size = 0;
      return rc;
    }
    size_ = static_cast<float>(static_cast<double>(blockSize) * static_cast<double>(blocks_));
  }
  size = size_;
  return kStatusOk;
}

const char* Resource::GetSizeText() {
  // Built once and kept, "Error" included. Units are powers of 1000: 999 gives "999", 2500 gives
  // "2.5K", 1500000 gives "1.5M".
  if (sizeText_[0]) return sizeText_;
  float s = size_;
  if (s == 0 && GetSize(s) != kStatusOk) {
    std::snprintf(sizeText_, sizeof sizeText_, "Error");
  } else if (s < 1000) {
    std::snprintf(sizeText_, sizeof sizeText_, "%1.0f", s);
  } else if (s < 1000000) {
    std::snprintf(sizeText_, sizeof sizeText_, "%1.1fK", s / 1000);
  } else if (s < 1000000000) {
    std::snprintf(sizeText_, sizeof sizeText_, "%1.1fM", s / 1000000);
  } else {
    std::snprintf(sizeText_, sizeof sizeText_, "%1.1fG", s / 1000000000);
  }
  return sizeText_;
}

void Resource::RequestSerial(char out[16]) {
  // out must hold 16 bytes.
  std::memcpy(out, serial_, 16);
  if (HasFastWrite() != 0) out[14] = 'E';
}

int32_t Resource::GetDiskNumber(int16_t& failingValue, int32_t& number) {
  failingValue = 0;
  int32_t rc = kStatusOk;
  // Read only for usage 'C' and only until a number is known; the owner serves as host when it is
  // the 'C' filter, else the adapter's 'C' filter does. number is -1 until a read succeeds.
  if (KeptUsage() == 'C' && diskNumber_ == -1) {
    Filter* host = nullptr;
    if (owner_ && owner_->GetType() == 'C')
      host = owner_;
    else if (owner_ && owner_->GetAdapter())
      host = owner_->GetAdapter()->GetFilter('C');
    if (!host) {
      rc = kStatusNoSuchFilter;
    } else {
      char serial[16];
      RequestSerial(serial);
      uint8_t view[kViewAnswerSize] = {};
      rc = host->GetResourceDetailsWithStatus(failingValue, serial, view, sizeof view);
      if (rc == kStatusOk) rc = host->LoadSds(0);
      SdsEntry e;
      if (rc == kStatusOk) rc = host->GetSdsEntry(kSdsIdDiskNumber, e);
      if (rc == kStatusOk) diskNumber_ = static_cast<int32_t>(GetAttributeField(e.offset, e.width, view));
    }
  }
  number = diskNumber_;
  return rc;
}

// Always reads anew and does not set diskNumber_; it does refresh the kept view fields. number is
// unchanged on failure.
int32_t Resource::ReadDeviceNumber(int32_t& number) {
  if (!owner_ || owner_->GetType() != 'C') return kStatusNoSuchFilter;
  int32_t rc = owner_->LoadSds(0);
  if (rc != kStatusOk) return rc;
  uint8_t view[kViewAnswerSize] = {};
  if ((rc = owner_->GetResourceDetails(serial_, view, sizeof view)) != kStatusOk) return rc;
  StoreViewData(view);
  SdsEntry e;
  if ((rc = owner_->GetSdsEntry(kSdsIdDiskNumber, e)) != kStatusOk) return rc;
  number = static_cast<int32_t>(ExtractBitField(e.offset, e.width, attributes_));
  return kStatusOk;
}
