// The wizard's last step: what the candidate page or the mirroring
// confirmation submitted, read into the components, pool choices and order
// of the new resource, and the request that makes it: an array or
// fast-write resource (270), hot spares (290), a resource of the adapter's
// own choosing (540), or a hot-spare pool or more spares for one (730).
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

// Message ids shown through Fail or AddMessage, which Fail also returns as the nonzero result. In
// SendAutoCreate, kNoCandidates, kInsufficient and kUnequalSizes are also compared with the code
// the back-end answers.
constexpr uint32_t kNoArrayName = 4509, kNoComponents = 4511, kBadSerial = 4713, kWrongNumber = 4714,
                   kCopyFailed = 4715, kTooMany = 4718, kTooFew = 4719, kInsufficient = 4720, kNoName = 4721,
                   kCreateFailed = 4722, kBadName = 4723, kHotspareFailed = 4724, kNoneSelected = 4725,
                   kNoNumber = 4728, kSelectionCount = 4731,
                   kNumberMissing = 6506, kOtherNetwork = 6507, kPoolCreateFailed = 6815, kPoolAddFailed = 6816,
                   kNotInOrder = 6817, kUnequalSizes = 7002, kNoCandidates = 106;
constexpr size_t kSerialWidth = 16;
constexpr size_t kNameLength = 14;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// Returning the code lets a caller show the message and leave in one statement, as in return
// Fail(page, kBadName).
uint32_t Fail(StorPages& page, uint32_t code, uint32_t kind = kMessageError) {
  page.AddMessage(static_cast<int32_t>(code), kind, kClassString, nullptr);
  return code;
}

// Collects each value of a repeated form argument in submitted order, stopping at the first index
// for which GetArg gives null.
std::vector<std::string> Values(const ExtNHttp& s, const char* name) {
  std::vector<std::string> out;
  for (int32_t n = 0; const char* v = s.GetArg(name, n); ++n) out.emplace_back(v);
  return out;
}

// "newarn" into the context's resource name: at most 15 characters.
bool CopyNewName(StorPages& page) {
  const char* name = page.LastVariable("newarn");
  // Cleared first, so a missing name leaves an empty string and nothing of an earlier name
  // survives. The copy stops one byte short of the buffer, so the name always ends in NUL.
  std::memset(page.name, 0, sizeof page.name);
  if (name == nullptr) return false;
  std::memcpy(page.name, name, strnlen(name, sizeof page.name - 1));
  return true;
}

// The order a select of the candidate or confirmation page gives: the
// position in the list, or -1 for none.
int32_t OrderPosition(const StorPages& page, const CandidateRef& ref, size_t count) {
  const std::string field = ref.Field('r');
  const char* text = page.Stream().GetArg(field.c_str());
  // An answer that does not start with a digit, including an empty one, means the record has no
  // order.
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  const unsigned long pair = std::strtoul(text, nullptr, 10);
  if (pair == 0 || pair > count) return -1;
  const ResString secondary = page.Load(3697);
  // A loaded text found anywhere in the answer picks the second place of the pair. It must be
  // non-empty, since strstr finds an empty text in every answer.
  const bool second = secondary.Text() && *secondary.Text() && std::strstr(text, secondary.Text()) != nullptr;
  // Pairs number from 1 and hold two places each. With 4 records, "2" gives place 2, and "2" plus
  // the text gives place 3; "3" gives 4, which is past the list and so -1.
  const size_t at = 2 * (pair - 1) + (second ? 1 : 0);
  return at < count ? static_cast<int32_t>(at) : -1;
}

// The serials of the components as the requests carry them: 16 bytes each,
// 15 characters and NUL.
std::vector<uint8_t> PackSerials(const std::vector<std::string>& serials) {
  // Zero-filled, so each slot ends in NUL and a serial shorter than 15 characters is padded with
  // zeros.
  std::vector<uint8_t> out(serials.size() * kSerialWidth, 0);
  for (size_t i = 0; i < serials.size(); ++i)
    std::memcpy(&out[i * kSerialWidth], serials[i].data(), std::min<size_t>(serials[i].size(), 15));
  return out;
}

// The hot-spare requests' serials: each value exactly 15 characters.
uint32_t ReadSpareSerials(StorPages& page, std::vector<std::string>& serials, uint32_t none, uint32_t noneKind) {
  // Lengths are checked before the count. The caller picks the message and its kind for an empty
  // selection.
  serials = Values(page.Stream(), "cArrCandSN");
  for (const std::string& v : serials)
    if (v.size() != 15) return Fail(page, kBadSerial);
  if (serials.empty()) return Fail(page, none, noneKind);
  return 0;
}

// Sends a creation request; 0, an IPC status, or the failure shown with
// `failureText` (chosen by the status's code).
uint32_t SendCreation(StorPages& page, IpcMessage& message, uint32_t (*failureText)(uint32_t, const StorPages&),
                      const char* refresh) {
  // Statuses at or above kIpcNotSent go back without a message. A lower nonzero status carries the
  // back-end's failure, shown with the text the callback picks from its code.
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnStatusMessage(&failure, failureText(failure.Code, page), kMessageError, kClassString);
    return failure.Code;
  }
  // Only a successful creation sets rExp, to the refresh value the caller passes.
  page.Stream().AddArg("rExp", refresh);
  return 0;
}

bool AddRdvBlock(StorPages& page, IpcMessage& message, const AttributeValues& values) {
  uint8_t block[32];
  // The attribute entries must fit one fixed 32-byte block. If they do not, kCreateFailed is shown
  // and the caller returns without sending.
  if (!BuildRdvBlock(values.entries.data(), values.entries.size(), block)) {
    Fail(page, kCreateFailed);
    return false;
  }
  message.AddParam(block, sizeof block);
  return true;
}

}  // namespace

bool ValidResourceName(const char* text) {
  // Exactly 15 characters are required; strnlen's limit of 16 makes longer text fail too. Each
  // must be a letter, digit, space or underscore, with at least two letters or digits:
  // "_______________" fails, "A_____________O" passes.
  if (strnlen(text, 16) != 15) return false;
  int letters = 0;
  for (int i = 0; i < 15; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c)) ++letters;
    else if (c != ' ' && c != '_') return false;
  }
  return letters >= 2;
}

// Builds the name from up to 14 typed characters, underscores and the filter letter, then
// validates it: "DATA" with 'O' gives "DATA__________O". The letter counts toward the two letters
// or digits, so one typed letter passes with an alphanumeric filter letter.
bool PadResourceName(const char* typed, char letter, char out[16]) {
  std::memset(out, 0, 16);
  const size_t length = strnlen(typed, kNameLength);
  std::memcpy(out, typed, length);
  std::memset(out + length, '_', kNameLength - length);
  out[kNameLength] = letter;
  return ValidResourceName(out);
}

// Swaps each record into the place its order select names. The record that comes back to index i
// is examined next, so i advances only once a record stays at its place.
uint32_t ApplyComponentOrder(StorPages& page, std::vector<CandidateRef>& refs) {
  const size_t count = refs.size();
  size_t placed = 0;
  for (size_t i = 0; i < count;) {
    const int32_t at = OrderPosition(page, refs[i], count);
    if (at < 0) {
      // A record without an order after placed ones is accepted only when every earlier index
      // holds a placed record.
      if (placed > 0 && placed != i) return kNotInOrder;
      ++i;
      continue;
    }
    const auto target = static_cast<size_t>(at);
    if (target != i) {
      // Two records claiming one place can never both be put.
      if (OrderPosition(page, refs[target], count) == at) return kNotInOrder;
      std::swap(refs[i], refs[target]);
      continue;
    }
    ++placed;
    ++i;
  }
  return 0;
}

uint32_t ReadCandidateSelection(StorPages& page, bool withPools, bool withLocations, int32_t networkCheck,
                                CandidateSelection& out) {
  ExtNHttp& s = page.Stream();
  out = CandidateSelection{};
  const char* filter = s.GetArg("filter");
  // Any first character from 'A' upward is taken, and a missing filter or one below 'A' means 'O'.
  // The letter is stored in the page, so a caller that needs its own letter restores it
  // afterwards.
  page.filterLetter = filter != nullptr && *filter >= 'A' ? *filter : 'O';
  const char letter = page.filterLetter;
  if (!CopyNewName(page)) return Fail(page, kNoArrayName);
  const char* number = s.GetArg("numacomp");
  if (Empty(number)) return Fail(page, kNoComponents);
  out.components = SubmittedCount(number);
  const std::vector<std::string> values = Values(s, "cArrCandSN");
  // Each chosen component sends one cArrCandSN value, so numacomp must match their number.
  if (values.size() != out.components) return Fail(page, kSelectionCount);
  if (networkCheck != 0) {
    char network = 0;
    for (const std::string& v : values) {
      // Outside filter 'Y' a value has 18 characters: two index digits, 15 serial characters and
      // the network at index 17. Under 'Y' the network is the 16th character.
      if (letter != 'Y' && v.size() != 18) return Fail(page, kBadSerial);
      const size_t at = letter == 'Y' ? 15 : 17;
      const char n = v.size() > at ? v[at] : 0;
      // With networkCheck 1 all components must share one network; other nonzero values only read
      // it, keeping the last value's.
      if (networkCheck == 1 && network != 0 && n != network) return Fail(page, kOtherNetwork);
      network = n;
    }
    out.network = network;
    if (letter == 'O' && (out.components < 4 || out.components > 16)) return Fail(page, kWrongNumber);
  }
  for (const std::string& v : values) {
    CandidateRef ref;
    if (letter == 'Y') {
      ref.serial = v.substr(0, 16);
    } else {
      // The index names the row's other fields, which go back into the
      // page: two digits or nothing.
      ref.index = v.substr(0, 2);
      if (ref.index.size() != 2 || !std::isdigit(static_cast<unsigned char>(ref.index[0])) ||
          !std::isdigit(static_cast<unsigned char>(ref.index[1])))
        return Fail(page, kBadSerial);
      // The serial and its network character follow the index; a value holding only the index
      // gives an empty serial.
      ref.serial = v.size() > 2 ? v.substr(2, 16) : "";
    }
    out.refs.push_back(ref);
  }
  // Pool choices are read only when the first record's pool select was submitted; the first
  // record's network character then replaces the one found above.
  if (withPools && !out.refs.empty() && s.GetArg(out.refs[0].Field('p').c_str()) != nullptr) {
    out.pools = true;
    if (out.refs[0].serial.size() == 16) out.network = out.refs[0].serial[15];
    for (CandidateRef& ref : out.refs) {
      const char* choice = s.GetArg(ref.Field('p').c_str());
      // A missing choice, or one not starting with a digit, becomes pool 0.
      ref.pool = choice != nullptr && *choice >= '0' && *choice <= '9' ? SubmittedCount(choice) : 0;
    }
  }
  if (letter == 'O' || letter == 'G') {
    if (const uint32_t rc = ApplyComponentOrder(page, out.refs); rc != 0) return Fail(page, rc);
  }
  if (withLocations) {
    for (CandidateRef& ref : out.refs) {
      if (const char* l = s.GetArg(ref.Field('l').c_str())) {
        ref.location = std::string(l, strnlen(l, 8));
        out.locations = true;
      }
    }
  }
  return 0;
}

uint32_t SendCreateResource(StorPages& page, char letter) {
  ExtNHttp& s = page.Stream();
  // Letters 'E' and 'Y' create without a name; every other letter needs a valid 15-character name.
  if (letter != 'E' && letter != 'Y') {
    if (!CopyNewName(page)) return Fail(page, kNoName);
    if (!ValidResourceName(page.name)) return Fail(page, kBadName);
  }
  const char saved = page.filterLetter;
  // ReadAttributes works from the page's filter letter, so it is set to the letter being created
  // for the call and then restored.
  page.filterLetter = letter;
  AttributeValues values;
  RequestStatus read = ReadAttributes(page, kFormCreate, values);
  page.filterLetter = saved;
  if (read.Code != 0) return read.Code;

  const std::vector<std::string> chosen = Values(s, "cArrCandSN");
  uint32_t components = 1;
  const char* number = s.GetArg("numacomp");
  // Letter 'E' takes one component and ignores numacomp. The others check the typed count against
  // the values sent and the attributes' limits.
  if (letter != 'E') {
    if (Empty(number)) return Fail(page, kNumberMissing);
    components = SubmittedCount(number);
    if (components == 0) return Fail(page, kNoneSelected);
    if (components != chosen.size()) return Fail(page, kWrongNumber);
    if (components > values.maxComponents) return Fail(page, kTooMany);
    if (components < values.minComponents) return Fail(page, kTooFew);
  }

  std::vector<std::string> serials;
  std::vector<uint8_t> pools;
  if (letter == 'E') {
    if (chosen.empty()) return Fail(page, kTooFew);
    serials.assign(components, chosen[0]);
  } else {
    CandidateSelection selection;
    // networkGiven makes every component share one network. ReadCandidateSelection rewrites the
    // filter letter, hence the restore after it.
    const uint32_t rc = ReadCandidateSelection(page, true, false, values.networkGiven ? 1 : 0, selection);
    page.filterLetter = saved;
    if (rc != 0) return rc;
    for (const CandidateRef& ref : selection.refs) {
      // The first 15 characters are the serial; the network character is dropped.
      serials.push_back(ref.serial.substr(0, 15));
      if (selection.pools) pools.push_back(static_cast<uint8_t>(ref.pool));
    }
  }

  // Field order: address, letter, name (not for 'E'), count, packed serials, attribute block, then
  // pool choices only when pools were read.
  IpcMessage message(REQ_CREATE_RESOURCE);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  if (letter != 'E') {
    char name[16] = {};
    std::memcpy(name, page.name, 15);
    message.AddParam(name, sizeof name);
  }
  AddU32Field(message, static_cast<uint32_t>(serials.size()));
  const std::vector<uint8_t> packed = PackSerials(serials);
  message.AddParam(packed.data(), static_cast<uint32_t>(packed.size()));
  if (!AddRdvBlock(page, message, values)) return kCreateFailed;
  if (!pools.empty()) message.AddParam(pools.data(), static_cast<uint32_t>(pools.size()));
  return SendCreation(page, message, [](uint32_t, const StorPages&) { return kCreateFailed; },
                      letter == 'E' ? "1" : "2");
}

uint32_t SendCreateHotspares(StorPages& page) {
  std::vector<std::string> serials;
  // Input problems are shown as messages while the function still gives 0; only statuses at or
  // above kIpcNotSent are returned.
  if (ReadSpareSerials(page, serials, kNoneSelected, kMessageInfo) != 0) return 0;
  // The attributes chosen on the wizard's first page go with the disks, so
  // that each spare serves the network it was listed for.
  AttributeValues values;
  const RequestStatus read = ReadAttributes(page, kFormCreate, values);
  if (read.Code != 0) return read.Code >= kIpcNotSent ? read.Code : 0;
  IpcMessage message(REQ_CREATE_HOTSPARES);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint32_t>(serials.size()));
  const std::vector<uint8_t> packed = PackSerials(serials);
  if (packed.size() != serials.size() * kSerialWidth) return Fail(page, kCopyFailed), 0;
  message.AddParam(packed.data(), static_cast<uint32_t>(packed.size()));
  if (!AddRdvBlock(page, message, values)) return 0;
  const uint32_t rc = SendCreation(page, message, [](uint32_t, const StorPages&) { return kHotspareFailed; }, "1");
  return rc >= kIpcNotSent ? rc : 0;
}

uint32_t SendAutoCreate(StorPages& page) {
  ExtNHttp& s = page.Stream();
  const char letter = page.filterLetter;
  uint32_t components = 1;
  char name[16] = {};
  // Letter 'E' needs no number or name: its name stays 16 zero bytes and one component is asked
  // for.
  if (letter != 'E') {
    const char* number = s.GetArg("numacomp");
    if (Empty(number)) return Fail(page, kNoNumber);
    const char* typed = s.GetArg("newarn");
    if (Empty(typed)) return Fail(page, kNoName);
    // The length is tested first because PadResourceName keeps only 14 characters and would
    // shorten a longer name silently.
    if (std::strlen(typed) > kNameLength || !PadResourceName(typed, letter, name)) return Fail(page, kBadName);
    components = SubmittedCount(number);
  }
  AttributeValues values;
  if (const uint32_t rc = ReadAttributesFor(page, kFormCreate, components, values); rc != 0) return rc;

  IpcMessage message(REQ_AUTO_CREATE);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  message.AddParam(name, sizeof name);
  AddU32Field(message, components);
  if (!AddRdvBlock(page, message, values)) return kCreateFailed;
  return SendCreation(
      page, message,
      [](uint32_t code, const StorPages&) {
        // No candidates shows as insufficient, unequal sizes keeps its own text, and every other
        // code shows kCreateFailed.
        if (code == kNoCandidates || code == kInsufficient) return kInsufficient;
        return code == kUnequalSizes ? kUnequalSizes : kCreateFailed;
      },
      "2");
}

// Serves both making a pool and adding spares to one. The request is the same, and only the
// failure text, chosen by the page's action id, tells them apart.
uint32_t SendCreatePool(StorPages& page) {
  AttributeValues values;
  const RequestStatus read = ReadAttributes(page, kFormCreate, values);
  if (read.Code != 0) return read.Code;
  std::vector<std::string> serials;
  // Unlike for hot spares, an empty selection is an error here.
  if (const uint32_t rc = ReadSpareSerials(page, serials, kTooFew, kMessageError); rc != 0) return rc;
  IpcMessage message(REQ_CREATE_POOL);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint32_t>(serials.size()));
  const std::vector<uint8_t> packed = PackSerials(serials);
  message.AddParam(packed.data(), static_cast<uint32_t>(packed.size()));
  if (!AddRdvBlock(page, message, values)) return kCreateFailed;
  return SendCreation(
      page, message,
      [](uint32_t, const StorPages& p) { return p.actionId == kActionCreatePool ? kPoolCreateFailed : kPoolAddFailed; },
      "2");
}
