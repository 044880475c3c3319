// Requests a resource sends to its adapter about itself: disk service (test,
// format, certify, service mode, identify light, where it sits), array
// configuration (attributes, component exchange and its candidates, the
// order of the components), the copy label and the boot block.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "adapter.h"
#include "filter.h"
#include "iacl.h"
#include "listpage.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

// Opcodes that IaclHead puts into a request's four-byte head. CheckMasterBootRecord depends on the
// opcode being in byte 0 when it turns its read request into a write by overwriting that byte.
constexpr uint8_t kExchangeOpcode = 11;
constexpr uint8_t kModifyOpcode = 13;
constexpr uint8_t kFlashOpcode = 14;
constexpr uint8_t kHardwareInquiryOpcode = 16;
constexpr uint8_t kExchangeCountOpcode = 17;
constexpr uint8_t kExchangeListOpcode = 18;
constexpr uint8_t kWrapOpcode = 21;
constexpr uint8_t kTestOpcode = 24;
constexpr uint8_t kFormatOpcode = 25;
constexpr uint8_t kCertifyOpcode = 26;
constexpr uint8_t kReadDataOpcode = 27;
constexpr uint8_t kWriteDataOpcode = 28;
constexpr uint8_t kOrderReadOpcode = 35;
constexpr uint8_t kOrderWriteOpcode = 36;
constexpr uint8_t kSerialPairOpcode = 38;
constexpr uint8_t kCopyLabelOpcode = 40;
// These tables are indexed by list number, so ListCount and ReadList accept only lists 0 to 2.
// List 0 is the exchange-candidate list, which is why its count and read opcodes are the exchange
// ones.
constexpr uint8_t kListCountOpcodes[3] = {kExchangeCountOpcode, 41, 43};
constexpr uint8_t kListReadOpcodes[3] = {kExchangeListOpcode, 42, 44};
// Each serial takes a 16-byte field in a request, but only 15 bytes are copied into it. The
// buffers start zeroed, so the 16th byte stays zero and ends the text.
constexpr uint32_t kSerialField = 16;
// Caps the number of order entries that SetComponentOrder collects and WriteComponentOrder sends.
// The write request always has room for exactly this many, after its 20-byte head.
constexpr uint32_t kMostOrderBytes = 24;
constexpr uint32_t kDefaultBlockSize = 512;
// Failing values and network results that get special handling: kNotOnLoop in GetHardwareIds,
// kRefusesIacl in AdapterAcceptsIacl and kRemoteWrapAccepted in Wrap.
constexpr int16_t kNotOnLoop = -14;
constexpr int16_t kRefusesIacl = -495;
constexpr int8_t kRemoteWrapAccepted = -31;
// No boot block is larger than this; a larger length is a damaged answer.
constexpr uint32_t kMostBootBlock = 65536;
// Appended to list 0 after the adapter's candidates, with bytes {20, 0}. At 15 characters it fills
// the serial field exactly, leaving room for the terminator.
const char kBlankEntry[] = "Blank ReservedZ";
// Compared with sizeof, so the trailing NUL is part of the 10 bytes that must match.
const char kCopyMarker[] = "*SSACOPY*";

// Format is refused for any usage not listed here, including the unused value kept by Resource.
bool FormatAllowed(uint32_t usage) {
  return usage == 'A' || usage == 'B' || usage == 'U' || usage == 'W' || usage == Resource::kUsageUnused;
}

}  // namespace

// Builds the common request: a four-byte head, then this resource's serial in a 16-byte field,
// then `extra`. For example, 4 extra bytes make a 24-byte parameter. failingValue is cleared
// first, so it holds only the adapter's value for this request. Callers that expect no data pass a
// null answer with length 0.
int32_t Resource::SendOwn(int16_t& failingValue, uint8_t opcode, char letter, const uint8_t* extra,
                          uint32_t extraLength, void* answer, uint32_t answerLength) {
  failingValue = 0;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  // Counted in size_t: in 32 bits a huge extra length wrapped round to a
  // buffer shorter than the serial copied into it.
  std::vector<uint8_t> parameter(size_t{4} + kSerialField + extraLength, 0);
  IaclHead(parameter.data(), opcode, letter);
  std::memcpy(parameter.data() + 4, serial_, 15);
  if (extraLength) std::memcpy(parameter.data() + 4 + kSerialField, extra, extraLength);
  return SendIacl(owner_->GetAdapterTarget(), parameter.data(), static_cast<uint32_t>(parameter.size()), answer,
                  answerLength, failingValue);
}

// Sends a four-byte little-endian 1 as extra data. It returns the adapter's failing value on an
// application failure, and 0 for every other result.
int32_t Resource::Test() {
  uint8_t one[4];
  plat::StoreLE32(one, 1);
  int16_t failing = 0;
  const int32_t rc = SendOwn(failing, kTestOpcode, 'D', one, sizeof one, nullptr, 0);
  // Only the adapter's verdict counts: a request that never reached it has
  // no verdict and reads as passed.
  return rc == kTrxApplicationFailure ? failing : 0;
}

// A blockSize of 0 means the resource's own block size is used. Example: Format(0) on a resource
// whose GetBlockSize fails sends 512, stored little-endian as 00 02 00 00.
int32_t Resource::Format(int16_t& failingValue, uint32_t blockSize) {
  failingValue = 0;
  if (!FormatAllowed(GetUsage())) return kStatusWrongUsage;
  // Thanks to short-circuiting, GetBlockSize runs only when blockSize is 0. Its failure replaces
  // whatever it may have left in blockSize with the default.
  if (blockSize == 0 && GetBlockSize(blockSize) != kStatusOk) blockSize = kDefaultBlockSize;
  uint8_t size[4];
  plat::StoreLE32(size, blockSize);
  return SendOwn(failingValue, kFormatOpcode, 'D', size, sizeof size, nullptr, 0);
}

// This overload and the others like it throw away the failing value and return only the status.
int32_t Resource::Format(uint32_t blockSize) {
  int16_t failing = 0;
  return Format(failing, blockSize);
}

int32_t Resource::Certify(int16_t& failingValue) {
  return SendOwn(failingValue, kCertifyOpcode, 'D', nullptr, 0, nullptr, 0);
}

int32_t Resource::Certify() {
  int16_t failing = 0;
  return Certify(failing);
}

// Only disks with usage 'A' or 'B' can be put into service mode. The request goes to the adapter's
// service-mode target, not its usual target.
int32_t Resource::Wrap(int16_t& failingValue) {
  failingValue = 0;
  const uint32_t usage = GetUsage();
  if (usage != 'A' && usage != 'B') return kStatusWrongUsage;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  const AdapterAddress target = owner_->GetAdapter()->ServiceModeTarget();
  uint8_t parameter[4 + kSerialField] = {};
  IaclHead(parameter, kWrapOpcode, 'D');
  std::memcpy(parameter + 4, serial_, 15);
  // Built by hand instead of through SendOwn, so that it can go to the service-mode target and so
  // that its network result can be read after Execute.
  Transaction t(target, 2, 101, 6);
  t.SetParameterDdr(parameter, sizeof parameter);
  const int32_t rc = t.Execute(failingValue);
  // A remote adapter answers the wrap through the gateway with this
  // network result once it has done it.
  if (rc == kTrxNetworkFailure && !target.local && t.GetNetworkResult() == kRemoteWrapAccepted) {
    // The failing value is cleared so that the caller sees a plain success.
    failingValue = 0;
    return kStatusOk;
  }
  return rc;
}

int32_t Resource::Wrap() {
  int16_t failing = 0;
  return Wrap(failing);
}

// The letter in the head is the last of the 15 serial characters, not the owner's type. Any
// nonzero `on` is sent as 1.
int32_t Resource::FlashIndicator(int16_t& failingValue, uint32_t on) {
  uint8_t flag[4];
  plat::StoreLE32(flag, on ? 1 : 0);
  return SendOwn(failingValue, kFlashOpcode, serial_[14], flag, sizeof flag, nullptr, 0);
}

int32_t Resource::FlashOn() {
  int16_t failing = 0;
  return FlashIndicator(failing, 1);
}

int32_t Resource::FlashOff() {
  int16_t failing = 0;
  return FlashIndicator(failing, 0);
}

// Allowed only for owners of type 'D', 'B', 'C' or 'A'. The answer buffer must hold 16 bytes.
int32_t Resource::HardwareInquiry(int16_t& failingValue, uint8_t answer[16]) {
  failingValue = 0;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  const char letter = owner_->GetType();
  if (letter != 'D' && letter != 'B' && letter != 'C' && letter != 'A') return kStatusNoSuchFilter;
  return SendOwn(failingValue, kHardwareInquiryOpcode, letter, nullptr, 0, answer, 16);
}

// On every early return the outputs keep their preset values of 255 and byte 1. Unlike
// HardwareInquiry, this always sends letter 'D'.
int32_t Resource::GetHardwareIds(uint32_t& portFlag, uint32_t& x, uint32_t& y, uint8_t& byte) {
  portFlag = x = y = 255;
  byte = 1;
  if (!owner_ || !owner_->GetAdapter()) return kStatusAdapterUnusable;
  uint8_t answer[16] = {};
  int16_t failing = 0;
  const int32_t rc = SendOwn(failing, kHardwareInquiryOpcode, 'D', nullptr, 0, answer, sizeof answer);
  const bool decoded = rc == kTrxOk || (rc == kTrxApplicationFailure && failing != kNotOnLoop);
  if (rc != kTrxOk) return rc;
  if (decoded) {
    const uint8_t* s = answer + 8;
    // The identifier starts at answer byte 8. Example: s = {5, 6, 255, 255, 9} gives portFlag 1, x
    // 6, y 5, byte 9. With s = {5, 6, 7, 8, 9} the result is portFlag 0, x 8, y 7, byte 9.
    if (s[3] == 255 && s[2] == 255) {
      portFlag = 1, x = s[1], y = s[0];
    } else {
      portFlag = 0, x = s[3], y = s[2];
    }
    byte = s[4];
  }
  return rc;
}

// The parameter has no IACL head: it is the 15-byte serial followed by 3 in byte 15. address is
// taken from the first four answer bytes whatever the result. The answer starts zeroed, so an
// untouched answer gives 0.
int32_t Resource::LocateDevice(uint32_t& address) {
  address = 0;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  uint8_t parameter[16] = {};
  std::memcpy(parameter, serial_, 15);
  parameter[15] = 3;
  uint8_t answer[12] = {};
  Transaction t(owner_->GetAdapterTarget(), 2, 32, 1);
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(answer, sizeof answer);
  const int32_t rc = t.Execute();
  address = plat::LoadLE32(answer);
  return rc;
}

// Two steps on one transaction: a locate with the owner's type in byte 15, then a second command
// whose parameter is the first four bytes of the locate answer. The second step depends on the
// first, so any failure in either one gives the unknown state 2.
uint8_t Resource::QueryDeviceState() {
  constexpr uint8_t kUnknownState = 2;
  if (!owner_ || !owner_->GetAdapter()) return kUnknownState;
  uint8_t parameter[16] = {};
  std::memcpy(parameter, serial_, 15);
  parameter[15] = static_cast<uint8_t>(owner_->GetType());
  uint8_t located[12] = {};
  Transaction t(owner_->GetAdapterTarget(), 2, 32, 1);
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(located, sizeof located);
  if (t.Execute() != kTrxOk) return kUnknownState;
  uint8_t state[4] = {};
  t.SetCommand(66);
  t.SetService(16);
  t.SetParameterDdr(located, 4);
  t.SetStatusDdr(state, sizeof state);
  return t.Execute() == kTrxOk ? state[0] : kUnknownState;
}

// Sends an empty IACL request. It returns 0 only when the adapter refuses it with kRefusesIacl.
// Everything else, including having no adapter, returns 1.
uint32_t Resource::AdapterAcceptsIacl() {
  if (!owner_ || !owner_->GetAdapter()) return 1;
  int16_t failing = 0;
  const int32_t rc = SendIacl(owner_->GetAdapterTarget(), nullptr, 0, nullptr, 0, failing);
  return rc == kTrxApplicationFailure && failing == kRefusesIacl ? 0 : 1;
}

// The attribute block follows the serial as kRdvBlockSize bytes of extra data. The adapter check
// is left to SendOwn.
int32_t Resource::ModifyAttributes(int16_t& failingValue, const uint8_t block[32]) {
  if (!owner_) return kStatusNoAdapter;
  return SendOwn(failingValue, kModifyOpcode, owner_->GetType(), block, kRdvBlockSize, nullptr, 0);
}

int32_t Resource::ModifyAttributes(const uint8_t block[32]) {
  int16_t failing = 0;
  return ModifyAttributes(failing, block);
}

// Two 16-byte fields, old serial then new, each cut to 15 characters. A null serial leaves its
// field zero. The 8-byte answer is not used.
int32_t Resource::ExchangeComponent(int16_t& failingValue, const char* oldSerial, const char* newSerial) {
  if (!owner_) return kStatusNoAdapter;
  uint8_t serials[2 * kSerialField] = {};
  if (oldSerial) std::strncpy(reinterpret_cast<char*>(serials), oldSerial, 15);
  if (newSerial) std::strncpy(reinterpret_cast<char*>(serials + kSerialField), newSerial, 15);
  uint8_t answer[8] = {};
  return SendOwn(failingValue, kExchangeOpcode, owner_->GetType(), serials, sizeof serials, answer, sizeof answer);
}

int32_t Resource::ExchangeComponent(const char* oldSerial, const char* newSerial) {
  int16_t failing = 0;
  return ExchangeComponent(failing, oldSerial, newSerial);
}

// Always returns kStatusOk. count is 0 after any failure, and otherwise is answer bytes 8 to 11
// capped at 4096. For example, an adapter reporting 5000 gives 4096.
int32_t Resource::GetExchangeCandidateCount(int16_t& failingValue, uint32_t& count) {
  count = 0;
  if (!owner_) return kStatusOk;
  const uint8_t available[4] = {'A', 0, 0, 0};
  uint8_t answer[12] = {};
  if (SendOwn(failingValue, kExchangeCountOpcode, owner_->GetType(), available, sizeof available, answer,
              sizeof answer) == kTrxOk)
    count = std::min<uint32_t>(plat::LoadLE32(answer + 8), 4096);
  return kStatusOk;
}

int32_t Resource::GetExchangeCandidateCount(uint32_t& count) {
  int16_t failing = 0;
  return GetExchangeCandidateCount(failing, count);
}

// Parameter bytes 24 to 27 hold the total wanted on entry. Each round rewrites bytes 20 to 23 with
// the first index and bytes 24 to 27 with the page size. For example, 2*kPageEntries+3 wanted
// means three requests, of kPageEntries, kPageEntries and 3 entries. A failed request returns at
// once, without the blank entry.
int32_t Resource::ReadCandidatePages(int16_t& failingValue, Transaction& t, uint8_t parameter[32]) {
  const uint32_t wanted = plat::LoadLE32(parameter + 24);
  uint32_t first = 0;
  while (first < wanted) {
    const uint32_t page = std::min(kPageEntries, wanted - first);
    plat::StoreLE32(parameter + 20, first);
    plat::StoreLE32(parameter + 24, page);
    uint8_t answer[8 + kPageEntries * kSnsSize] = {};
    t.SetParameterDdr(parameter, 32);
    t.SetStatusDdr(answer, sizeof answer);
    const int32_t rc = t.Execute(failingValue);
    if (rc != kTrxOk) return rc;
    // The count of entries taken is the smaller of the page size and the answer's length field
    // divided by kSnsSize. This keeps it within the entries the answer buffer has room for.
    const uint32_t n = std::min(page, plat::LoadLE32(answer + 4) / kSnsSize);
    for (uint32_t i = 0; i < n; ++i) {
      // In each entry the serial is in the first 15 bytes and the two list bytes are at offset 16.
      const uint8_t* e = answer + 8 + i * kSnsSize;
      char serial[16] = {};
      std::memcpy(serial, e, 15);
      if (AppendToList(0, serial, e + 16) != kStatusOk) return kStatusListRefused;
    }
    first += page;
  }
  const uint8_t blank[2] = {20, 0};
  return AppendToList(0, kBlankEntry, blank);
}

// Entries are added to the end of list 0; nothing here clears the list first. The 32-byte
// parameter holds the head, the serial, the wanted count at byte 24 and 'A' at byte 28.
int32_t Resource::GetExchangeCandidateList(int16_t& failingValue, uint32_t count) {
  failingValue = 0;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  uint8_t parameter[32] = {};
  IaclHead(parameter, kExchangeListOpcode, owner_->GetType());
  std::memcpy(parameter + 4, serial_, 15);
  plat::StoreLE32(parameter + 24, count);
  parameter[28] = 'A';
  Transaction t(owner_->GetAdapterTarget(), 2, 101, 6);
  return ReadCandidatePages(failingValue, t, parameter);
}

int32_t Resource::GetExchangeCandidateList(uint32_t count) {
  int16_t failing = 0;
  return GetExchangeCandidateList(failing, count);
}

// The count includes the blank entry. For example, an adapter reporting 3 candidates gives count
// 4. A failed count request leaves 0, so only the blank entry is asked for. The cursor is reset so
// NextExchangeCandidate starts from the first entry.
int32_t Resource::LoadExchangeCandidates(uint32_t& count) {
  uint32_t adapterCount = 0;
  GetExchangeCandidateCount(adapterCount);
  count = adapterCount + 1;
  const int32_t rc = GetExchangeCandidateList(adapterCount);
  listCursors_[0] = 0;
  return rc;
}

// The cursor moves past each entry it returns. Once the end is passed, every call returns
// kStatusEndOfList until `first` resets the cursor. Null outputs are skipped.
int32_t Resource::ListEntry(int list, bool first, char* serial, uint8_t bytes[2]) {
  if (first) listCursors_[list] = 0;
  const auto& l = lists_[list];
  if (listCursors_[list] < 0 || static_cast<size_t>(listCursors_[list]) >= l.size()) return kStatusEndOfList;
  const ResourceDetails_t& e = l[static_cast<size_t>(listCursors_[list]++)];
  if (serial) std::memcpy(serial, e.serial, 16);
  if (bytes) bytes[0] = e.bytes[0], bytes[1] = e.bytes[1];
  return kStatusOk;
}

// Reads by index without moving the list's cursor.
int32_t Resource::ListAt(int list, char* serial, int32_t index) {
  const auto& l = lists_[list];
  if (index < 0 || static_cast<size_t>(index) >= l.size()) return kStatusEndOfList;
  if (serial) std::memcpy(serial, l[static_cast<size_t>(index)].serial, 16);
  return kStatusOk;
}

int32_t Resource::FirstExchangeCandidate(char* serial, uint8_t bytes[2]) { return ListEntry(0, true, serial, bytes); }
int32_t Resource::NextExchangeCandidate(char* serial, uint8_t bytes[2]) { return ListEntry(0, false, serial, bytes); }
int32_t Resource::GetExchangeCandidate(char* serial, int32_t index) { return ListAt(0, serial, index); }

// e starts zeroed, so a serial cut to 15 characters still ends in NUL. A failed allocation becomes
// kStatusListRefused and leaves the list as it was.
int32_t Resource::AppendToList(int list, const char* serial, const uint8_t bytes[2]) {
  ResourceDetails_t e{};
  std::strncpy(e.serial, serial, 15);
  e.bytes[0] = bytes[0];
  e.bytes[1] = bytes[1];
  try {
    lists_[list].push_back(e);
  } catch (const std::bad_alloc&) {
    return kStatusListRefused;
  }
  return kStatusOk;
}

// Always returns kStatusOk. count is answer bytes 8 to 11 after a successful request and 0
// otherwise; unlike the candidate count, it is not capped.
int32_t Resource::ListCount(int list, uint32_t& count) {
  count = 0;
  if (!owner_) return kStatusOk;
  uint8_t answer[12] = {};
  int16_t failing = 0;
  if (SendOwn(failing, kListCountOpcodes[list], owner_->GetType(), nullptr, 0, answer, sizeof answer) == kTrxOk)
    count = plat::LoadLE32(answer + 8);
  return kStatusOk;
}

int32_t Resource::ReadList(int list, uint32_t count) {
  if (!owner_) return kStatusNoAdapter;
  uint8_t answer[8 + kSnsSize] = {};
  int16_t failing = 0;
  const int32_t rc = SendOwn(failing, kListReadOpcodes[list], owner_->GetType(), nullptr, 0, answer, sizeof answer);
  if (rc != kTrxOk) return rc;
  // The answer holds one entry.
  if (count >= 1 && plat::LoadLE32(answer + 4) >= kSnsSize) {
    char serial[16] = {};
    std::memcpy(serial, answer + 8, 15);
    if (AppendToList(list, serial, answer + 8 + 16) != kStatusOk) return kStatusListRefused;
  }
  return kStatusOk;
}

// An error from the count is ignored. The cursor is reset so reading starts from the first entry.
int32_t Resource::LoadList(int list, uint32_t& count) {
  ListCount(list, count);
  const int32_t rc = ReadList(list, count);
  listCursors_[list] = 0;
  return rc;
}

// The second serial goes in one 16-byte field after this resource's serial. The answer is not
// used.
int32_t Resource::SendSerialPair(int16_t& failingValue, const char* second) {
  if (!owner_) return kStatusNoAdapter;
  uint8_t field[kSerialField] = {};
  if (second) std::strncpy(reinterpret_cast<char*>(field), second, 15);
  uint8_t answer[8] = {};
  return SendOwn(failingValue, kSerialPairOpcode, owner_->GetType(), field, sizeof field, answer, sizeof answer);
}

int32_t Resource::SendSerialPair(const char* second) {
  int16_t failing = 0;
  return SendSerialPair(failing, second);
}

// The outputs are cleared first, so a missing marker returns the request's status with flag 0.
// After the marker, data byte 11 gives `byte`, bytes 16 to 19 give `value`, and the text starts at
// byte 24. At most 103 characters plus NUL are written, so `text` needs 104 bytes.
int32_t Resource::GetCopyInfo(uint32_t& flag, uint32_t& value, uint8_t& byte, char text[104]) {
  flag = value = 0;
  byte = 0;
  if (text) text[0] = '\0';
  if (!owner_) return kStatusNoAdapter;
  uint8_t answer[136] = {};
  int16_t failing = 0;
  const int32_t rc = SendOwn(failing, kCopyLabelOpcode, owner_->GetType(), nullptr, 0, answer, sizeof answer);
  if (rc != kTrxOk) return rc;
  const uint8_t* data = answer + 8;
  // The marker is a NUL-terminated text of its own.
  if (std::memcmp(data, kCopyMarker, sizeof kCopyMarker) != 0) return rc;
  flag = 1;
  value = plat::LoadLE32(data + 16);
  byte = data[11];
  if (text) {
    const size_t n = strnlen(reinterpret_cast<const char*>(data + 24), 103);
    std::memcpy(text, data + 24, n);
    text[n] = '\0';
  }
  return rc;
}

// The length field is capped at 100. Entries are four bytes each, starting at offset 4, so
// component k receives the bytes at answer offset 12+4k. For example, a length of 12 sets
// components 0 and 1. Positions with no component are skipped.
int32_t Resource::LoadComponentOrder(int16_t& failingValue) {
  failingValue = 0;
  uint32_t array = 0;
  IsArray(array);
  if (!array) return kStatusNotAnArray;
  if (!owner_) return kStatusNoAdapter;
  uint8_t answer[108] = {};
  const int32_t rc = SendOwn(failingValue, kOrderReadOpcode, owner_->GetType(), nullptr, 0, answer, sizeof answer);
  if (rc != kTrxOk) return rc;
  const uint32_t length = std::min<uint32_t>(plat::LoadLE32(answer + 4), 100);
  for (uint32_t at = 4, k = 0; at + 4 <= length; at += 4, ++k)
    if (Resource* c = ComponentAt(static_cast<int32_t>(k))) c->SetOrderBytes(answer + 8 + at);
  return kStatusOk;
}

// If count is 0, nothing is sent. LoadComponents runs first so that ComponentAt can match
// positions to serials. With a null `serials`, every entry takes values[0]. Otherwise an entry
// keeps the first byte of its current order, unless its serial matches serials[i]; then it takes
// values[i], and later matches win. Example: length 12, serials {"X"}, values {7}, and component 1
// is X: the order sent is {answer[12], 7}.
int32_t Resource::SetComponentOrder(const char* const* serials, const uint8_t* values, uint32_t count,
                                    int16_t& failingValue) {
  failingValue = 0;
  if (count == 0) return kStatusOk;
  uint32_t array = 0;
  IsArray(array);
  if (!array) return kStatusNotAnArray;
  if (!owner_) return kStatusNoAdapter;
  uint32_t total = 0;
  int32_t rc = LoadComponents(total, 0);
  if (rc != kStatusOk) return rc;
  uint8_t answer[108] = {};
  rc = SendOwn(failingValue, kOrderReadOpcode, owner_->GetType(), nullptr, 0, answer, sizeof answer);
  if (rc != kTrxOk) return rc;
  const uint32_t length = std::min<uint32_t>(plat::LoadLE32(answer + 4), 100);
  uint8_t order[kMostOrderBytes] = {};
  uint32_t entries = 0;
  for (uint32_t at = 4; at + 4 <= length && entries < kMostOrderBytes; at += 4, ++entries) {
    const char* serial = nullptr;
    if (Resource* c = ComponentAt(static_cast<int32_t>(entries))) serial = c->GetSerialNumber();
    uint8_t byte = serials ? answer[8 + at] : values[0];
    for (uint32_t i = 0; serials && serial && i < count; ++i)
      if (serials[i] && std::strcmp(serials[i], serial) == 0) byte = values[i];
    order[entries] = byte;
  }
  return WriteComponentOrder(owner_->GetAdapter(), serial_, order, entries, failingValue);
}

// count is capped at 24. The request is always 44 bytes, with unused order bytes left zero. The
// letter in the head is the serial's 15th character, or 0 for a shorter serial.
int32_t Resource::WriteComponentOrder(const Adapter* adapter, const char* serial, const uint8_t* order,
                                      uint32_t count, int16_t& failingValue) {
  failingValue = 0;
  if (!adapter || !serial) return kStatusNoAdapter;
  count = std::min(count, kMostOrderBytes);
  uint8_t parameter[20 + kMostOrderBytes] = {};
  IaclHead(parameter, kOrderWriteOpcode, std::strlen(serial) >= 15 ? serial[14] : 0);
  std::strncpy(reinterpret_cast<char*>(parameter + 4), serial, 15);
  if (count) std::memcpy(parameter + 20, order, count);
  uint8_t answer[8] = {};
  return SendIacl(adapter->GetAddress(), parameter, sizeof parameter, answer, sizeof answer, failingValue);
}

// flag becomes 1 only when the block read ends in the bytes 0x55 then 0xAA. Erasing then needs
// usage 'A'. The erase sends the same head as a write, followed by `length` zero bytes.
int32_t Resource::CheckMasterBootRecord(uint32_t& flag, uint32_t erase) {
  flag = 0;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  // The boot block is read through the free-disk filter: its length first,
  // then the block itself.
  uint8_t head[8] = {};
  char serial[16];
  RequestSerial(serial);
  std::vector<uint8_t> parameter(28, 0);
  IaclHead(parameter.data(), kReadDataOpcode, 'A');
  std::memcpy(parameter.data() + 4, serial, 15);
  int16_t failing = 0;
  const AdapterAddress& target = owner_->GetAdapterTarget();
  // Both reads use the same 28-byte parameter. The first reads only 8 bytes, to learn the length
  // from head bytes 4 to 7.
  int32_t rc = SendIacl(target, parameter.data(), 28, head, sizeof head, failing);
  if (rc != kTrxOk) return rc;
  uint32_t length = plat::LoadLE32(head + 4);
  // An odd length is rounded up, so 511 becomes 512. A length of 0 stays 0 and later gives flag 0.
  length += length & 1;
  if (length > kMostBootBlock) return kStatusMalformedAnswer;
  std::vector<uint8_t> block;
  try {
    block.resize(8 + length);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  if ((rc = SendIacl(target, parameter.data(), 28, block.data(), static_cast<uint32_t>(block.size()), failing)) !=
      kTrxOk)
    return rc;
  if (length < 2 || block[8 + length - 2] != 0x55 || block[8 + length - 1] != 0xAA) return kStatusOk;
  flag = 1;
  if (!erase) return kStatusOk;
  if (GetUsage() != 'A') return kStatusBootRecordInUse;
  try {
    parameter.resize(28 + length, 0);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  parameter[0] = kWriteDataOpcode;
  return SendIacl(target, parameter.data(), static_cast<uint32_t>(parameter.size()), nullptr, 0, failing);
}
