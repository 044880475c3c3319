// The fields most of the pages' requests begin with, the reading of a
// reply's status and of counted reply fields within their size, and the
// request values and message page the device pages share.
#include <cstring>
#include <new>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kNoData = 6822;  // "The operation did not produce data."
constexpr uint32_t kOutOfMemory = 111;
constexpr uint32_t kBadFilter = 4402;  // "Error, the filter does not exist or it is wrong for this page."

}  // namespace

// Each value goes out as its own 4-byte little-endian parameter, so a request's fields come in the
// order of these calls.
void AddU32Field(IpcMessage& message, uint32_t value) {
  uint8_t b[4];
  plat::StoreLE32(b, value);
  message.AddParam(b, sizeof b);
}

// A parameter that is missing or shorter than 4 bytes reads as 0.
uint32_t ReplyU32(const IpcMessage& message, uint32_t index) {
  if (index >= message.ReplyParamCount() || message.ReplyParamSize(index) < 4) return 0;
  return plat::LoadLE32(static_cast<const uint8_t*>(message.ReplyParam(index)));
}

// Three parameters in a fixed order: node number, local value, then the ssaUid bytes whole.
void AddAddressFields(const StorPages& page, IpcMessage& message) {
  AddU32Field(message, page.address.nodeNumber);
  AddU32Field(message, page.address.local);
  message.AddParam(page.address.ssaUid, sizeof page.address.ssaUid);
}

// countAt is the offset of the 4-byte count and recordsAt is where the records begin. Example: for
// a 100-byte field with recordsAt 4 and 24-byte records, at most (100-4)/24 = 4 records fit, so a
// count of 5 gives kNoData. The whole field is copied, and the caller owns the copy and frees it
// with delete[].
uint8_t* CopyCountedField(const IpcMessage& message, uint32_t index, uint32_t countAt, uint32_t recordsAt,
                          uint32_t recordSize, uint32_t* count, uint32_t* status) {
  *count = 0;
  const uint32_t size = index < message.ReplyParamCount() ? message.ReplyParamSize(index) : 0;
  if (size < countAt + 4 || size < recordsAt) {
    *status = kNoData;
    return nullptr;
  }
  const auto* field = static_cast<const uint8_t*>(message.ReplyParam(index));
  const uint32_t n = plat::LoadLE32(field + countAt);
  // The count is checked against the bytes received before any record is read.
  if (recordSize != 0 && n > (size - recordsAt) / recordSize) {
    *status = kNoData;
    return nullptr;
  }
  auto* copy = new (std::nothrow) uint8_t[size];
  if (copy == nullptr) {
    *status = kOutOfMemory;
    return nullptr;
  }
  std::memcpy(copy, field, size);
  *count = n;
  *status = 0;
  return copy;
}

// A status of kIpcNotSent or above returns before *failure is set. Otherwise *failure holds the
// reply's status, replaced by the copy's status when the request succeeded.
uint32_t AskForCountedField(StorPages& page, IpcMessage& message, uint32_t countAt, uint32_t recordsAt,
                            uint32_t recordSize, uint8_t** field, uint32_t* count, RequestStatus* failure) {
  *field = nullptr;
  *count = 0;
  uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  *failure = ReplyStatus(message, status);
  if (status == 0) {
    *field = CopyCountedField(message, 0, countAt, recordsAt, recordSize, count, &status);
    *failure = StatusOf(status);
  }
  return status;
}

uint32_t AskForResources(StorPages& page, IpcMessage& message, uint32_t failedId, std::vector<uint8_t>& records,
                         uint32_t& count) {
  RequestStatus failure;
  uint8_t* field = nullptr;
  // The count sits at offset 0 and the resource records start right after it, at offset 4.
  const uint32_t status = AskForCountedField(page, message, 0, 4, rec::kResourceRecord, &field, &count, &failure);
  if (status >= kIpcNotSent) return status;
  // On a failure the SRN message page is written and failure.Code becomes the result, so the
  // caller writes nothing more.
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, failedId, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  // CopyCountedField has already checked that count records fit after the 4-byte count.
  records.assign(field + 4, field + 4 + static_cast<size_t>(count) * rec::kResourceRecord);
  delete[] field;
  return 0;
}
// Gives an empty vector for a missing or zero-size parameter, and otherwise a copy of the
// parameter.
std::vector<uint8_t> ReplyField(const IpcMessage& message, uint32_t index) {
  if (index >= message.ReplyParamCount() || message.ReplyParamSize(index) == 0) return {};
  const auto* p = static_cast<const uint8_t*>(message.ReplyParam(index));
  return std::vector<uint8_t>(p, p + message.ReplyParamSize(index));
}

// The message id is returned so that a caller can pass it on as the page's result.
uint32_t ErrorPage(StorPages& page, uint32_t id) {
  page.AddMessage(static_cast<int32_t>(id), kMessageError, kClassString, nullptr);
  page.WriteMessagePage(1);
  return id;
}

uint32_t ReadListFilter(StorPages& page) {
  const char* filter = page.Stream().GetArg("filter");
  // Only the first character of the filter is checked and kept.
  if (filter == nullptr || !IsValidFilterLetter(filter[0])) return ErrorPage(page, kBadFilter);
  page.filterLetter = filter[0];
  return 0;
}

uint32_t ReadAction(StorPages& page) {
  const char* action = page.Stream().GetArg("action");
  // A missing or empty action gives id 0.
  page.actionId = action != nullptr && *action != '\0' ? page.ActionId(action) : 0;
  return page.actionId;
}

uint32_t RedirectAfterAction(StorPages& page, uint32_t result) {
  // IPC failures are passed on, while every other result, including a back-end failure, ends on a
  // redirect to this page.
  return result >= kIpcNotSent ? result : page.RedirectToThisPage();
}
