// The other half of the attribute form: a submission's values read into a
// fresh copy of the resource type's entries with the form's conversions and
// checks, the values packed into the 32-byte RDV block of the creation
// requests, and the values carried from page to page as hidden fields.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kNoSds = 4711;        // "Failed to get the SDS."
constexpr uint32_t kNoRdvField = 4726;   // "An RDV was not found in the URL."
constexpr uint32_t kBadValueType = 4732; // "At least one of the parameters has an invalid value type"
constexpr uint32_t kTooFewComponents = 6504, kTooManyComponents = 6505;
constexpr uint32_t kPoolViewPage = 25;
constexpr uint32_t kEntrySize = sizeof(SdsEntry);
constexpr uint32_t kLastCarriedAttribute = 67;

// The submitted text of an entry as a number: 0 and the value, or 4732.
uint32_t ConvertValue(const StorPages& page, const SdsEntry& e, const char* text, uint32_t& value) {
  auto is = [&](uint32_t id, const char* digit) {
    return page.Load(id).Equals(text) || std::strcmp(text, digit) == 0;
  };
  const uint32_t unit = e.flags & 0xFFF;
  if (e.id == kIdSplitResolution && unit == kUnitOnOff) {
    if (is(3696, "0")) return value = 0, 0;
    if (is(3697, "1")) return value = 1, 0;
    return kBadValueType;
  }
  if (unit == kUnitOnOff) {
    if (is(3303, "1")) return value = 1, 0;
    if (is(3304, "0")) return value = 0, 0;
    return kBadValueType;
  }
  if (unit == kUnitNetwork) {
    if (is(3660, "0")) return value = 0, 0;
    if (is(3661, "1")) return value = 1, 0;
    return kBadValueType;
  }
  if (*text < '0' || *text > '9') return kBadValueType;
  errno = 0;
  const unsigned long long number = std::strtoull(text, nullptr, 10);
  // A number beyond 32 bits would otherwise wrap into the limits.
  if (errno == ERANGE || number > 0xFFFFFFFFull) return kBadValueType;
  value = static_cast<uint32_t>(number);
  return 0;
}

bool ReadSkips(const SdsEntry& e, int32_t mode) {
  if (e.flags & kSdsNeverShown) return true;
  if (mode == kFormCreate && (e.flags & kSdsNotCreate)) return true;
  if (mode != kFormCreate && (e.flags & kSdsCreateOnly)) return true;
  if (e.minimum >= e.maximum) return true;
  return mode == kFormModify && (e.flags & kSdsReadOnly);
}

}  // namespace

RequestStatus ReadAttributes(StorPages& page, int32_t mode, AttributeValues& out) {
  out = AttributeValues{};
  const bool modify = mode == kFormModify;
  IpcMessage message(modify ? REQ_RESOURCE_ATTRIBUTES : REQ_CREATE_ATTRIBUTES);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(page.filterLetter));
  if (modify) {
    char serial[16] = {};
    std::memcpy(serial, page.name[0] ? page.name : page.diskSerial, 15);
    message.AddParam(serial, sizeof serial);
  }
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return StatusOf(status);
  auto fail = [&](uint32_t code) {
    out.entries.clear();
    page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassString, nullptr);
    return StatusOf(code);
  };
  if (status != 0) return fail(kNoSds);

  // Every field is read within its size; a missing count or limit fails.
  constexpr uint32_t kMissing = 0xFFFFFFFF;
  const uint32_t count = ReplyU32(message, 0, kMissing);
  if (count == kMissing) return fail(kNoSds);
  if (count > 0) {
    const uint32_t at = modify ? 1 : 3;
    if (!modify) {
      out.minComponents = ReplyU32(message, 1, kMissing);
      out.maxComponents = ReplyU32(message, 2, kMissing);
      if (out.minComponents == kMissing || out.maxComponents == kMissing) return fail(kNoSds);
    }
    if (at >= message.ReplyParamCount() || message.ReplyParamSize(at) / kEntrySize < count) return fail(kNoSds);
    out.entries.resize(count);
    std::memcpy(out.entries.data(), message.ReplyParam(at), static_cast<size_t>(count) * kEntrySize);
  }

  ExtNHttp& s = page.Stream();
  for (SdsEntry& e : out.entries) {
    if (ReadSkips(e, mode)) continue;
    const std::string name = std::to_string(e.id);
    const char* text = s.GetArg(name.c_str());
    if (text == nullptr || *text == '\0') {
      // The pool view carries only the pool's own values: the rest keep the
      // values of the reply.
      if (page.previousPageId == kPoolViewPage) break;
      return fail(kNoRdvField);
    }
    uint32_t value = 0;
    uint32_t code = ConvertValue(page, e, text, value);
    if (code == 0) code = ValidateAttributeValue(value, e);
    if (code != 0) return fail(code);
    e.def = value;
    if (e.id == kIdNetwork) out.networkGiven = true;
  }
  return StatusOf(0);
}

uint32_t ReadAttributesFor(StorPages& page, int32_t mode, uint32_t components, AttributeValues& out) {
  const RequestStatus read = ReadAttributes(page, mode, out);
  if (read.Code != 0) return read.Code;
  uint32_t code = 0;
  if (components < out.minComponents) code = kTooFewComponents;
  else if (components > out.maxComponents) code = kTooManyComponents;
  if (code != 0) page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassString, nullptr);
  return code;
}

uint32_t SubmittedCount(const char* text) {
  errno = 0;
  const unsigned long long v = std::strtoull(text, nullptr, 10);
  return errno == ERANGE || v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

bool BuildRdvBlock(const SdsEntry* entries, size_t count, uint8_t block[32]) {
  std::memset(block, 0, 32);
  for (size_t i = 0; i < count; ++i) {
    const SdsEntry& e = entries[i];
    const bool width = e.width > 0 && (e.width < 8 || (e.width % 8 == 0 && e.width <= 32));
    if (!width || static_cast<uint32_t>(e.offset) + e.width > 256) return false;
    // Stored least significant byte first; a narrow field inside its byte
    // or across two.
    const uint32_t at = e.offset / 8, shift = e.offset % 8;
    if (e.width % 8 == 0) {
      for (uint32_t i = 0; i < e.width / 8u; ++i) block[at + i] = static_cast<uint8_t>(e.def >> (8 * i));
      continue;
    }
    const uint32_t value = e.def & ((1u << e.width) - 1);
    block[at] = static_cast<uint8_t>(block[at] | value << shift);
    if (shift + e.width > 8) block[at + 1] = static_cast<uint8_t>(block[at + 1] | value >> (8 - shift));
  }
  return true;
}

void WriteAttributeHiddenFields(StorPages& page, const SdsEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) page.Stream().HiddenULong(std::to_string(entries[i].id).c_str(), entries[i].def);
}

void CopyAttributeFields(StorPages& page) {
  ExtNHttp& s = page.Stream();
  for (uint32_t id = 1; id <= kLastCarriedAttribute; ++id) {
    const std::string name = std::to_string(id);
    if (const char* value = s.GetArg(name.c_str())) s.Hidden(name.c_str(), HtmlEscaped(value).c_str());
  }
}
