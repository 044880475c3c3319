// The configuration actions of the array and disk views. Which resource an
// action addresses follows from the page: the shown resource on the array
// view, the shown disk elsewhere. A fast-write resource is addressed by the
// serial of the resource it covers with 'E' as its 15th character, or by the
// covered serial the page carried in `fwpr`.
#include "webcfg/pages/resourceops.h"

#include <cstdlib>
#include <cstring>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kFlashOn = 3005, kCreateFw = 3048, kAttachAnswer = 3042, kDeleteMbrAnswer = 3043, kModifyAnswer = 3016,
                   kCreate = 3046, kModifyAttributes = 3015, kModifyFw = 3051;
constexpr uint32_t kPrivate = 3033, kPublic = 3034, kNoAccess = 3035;
constexpr uint32_t kCertifyFailed = 4634;   // "Failed to certify resource."
constexpr uint32_t kAttachFailed = 4636;    // "Failed to attach resource."
constexpr uint32_t kDeleteFailed = 4637;    // "Failed to detach resource."
constexpr uint32_t kRecordFailed = 4641;    // "Failed to get resource list."
constexpr uint32_t kExchangeFailed = 4643;  // "Failed to exchange component."
constexpr uint32_t kWrongComponent = 6819;  // "Component exchange failed - wrong component was selected."
constexpr uint32_t kAssignFailed = 6813;
constexpr uint32_t kNoData = 6822;
constexpr int16_t kWrongComponentResult = -494;

// A serial as the requests carry it: 15 characters and a zero.
struct Serial {
  char text[16] = {};
  Serial() = default;
  explicit Serial(const char* from) {
    if (from != nullptr) std::memcpy(text, from, strnlen(from, 15));
  }
};

const char* Arg(StorPages& page, const char* name) { return page.Stream().GetArg(name); }

// The shown object: the array view's resource, else the disk.
const char* ShownSerial(StorPages& page, bool resourceOnArrayView) {
  return resourceOnArrayView && page.pageId == kArrayViewPage ? page.name : page.diskSerial;
}

void AddSerial(IpcMessage& message, const Serial& serial, uint32_t size = 16) {
  message.AddParam(serial.text, size);
}

// Sends the request; an IPC status comes back as it is, any other failure
// with its record in *failure.
uint32_t Ask(StorPages& page, IpcMessage& message, RequestStatus* failure) {
  const uint32_t status = AskStorBase(page, message);
  if (status < kIpcNotSent) *failure = ReplyStatus(message, status);
  return status;
}

// A request that only reports success or failure; a failure adds its
// message with the status.
uint32_t AskWithMessage(StorPages& page, IpcMessage& message, uint32_t messageId, uint32_t kind, uint8_t cls) {
  RequestStatus failure;
  const uint32_t status = Ask(page, message, &failure);
  if (status != 0 && status < kIpcNotSent) page.AddSrnStatusMessage(&failure, messageId, kind, cls);
  return status;
}

// The serial of a fast-write action: `fwpr` as it came, or the shown serial
// with 'E' as its 15th character when `toCache` holds. The page's own serial
// is never changed.
Serial ActionSerial(StorPages& page, const char* shown, bool toCache) {
  if (const char* covered = Arg(page, "fwpr")) {
    page.savedLetter = 'E';
    return Serial(covered);
  }
  Serial serial(shown);
  if (toCache) {
    page.savedLetter = static_cast<uint8_t>(serial.text[14]);
    serial.text[14] = 'E';
  }
  return serial;
}

}  // namespace

bool QueryIsOne(StorPages& page, const char* name) {
  const char* value = Arg(page, name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

uint32_t AttachAction(StorPages& page, const char* answer, uint32_t& goOn, bool& sent) {
  sent = false;
  if (answer == nullptr || *answer == '\0') {
    const uint32_t result = AttachPg(page);
    if (result == 0) {
      goOn = 0;
    } else {
      page.pageId = page.previousPageId;
      page.previousPageId = page.returnPage;
      page.returnPage = kNoPage;
    }
    return result;
  }
  uint32_t result = 0;
  if (page.Load(kAttachAnswer).Equals(answer)) result = SendAttach(page, 0);
  else if (page.Load(kDeleteMbrAnswer).Equals(answer)) result = SendAttach(page, 1);
  else return 0;
  sent = true;
  return result;
}

uint32_t FinishAction(StorPages& page, uint32_t goOn, uint32_t result) {
  // The wizard's pages and the modify page come back to the view's handler:
  // their forms carry the pending action.
  const bool pageReturns =
      goOn == 0 && result == 0 && (page.actionId == kCreate || page.actionId == kModifyAttributes || page.actionId == kModifyFw);
  if (page.actionId != kCreateFw && !pageReturns) page.actionId = 0;
  return goOn == 1 && result < kIpcNotSent ? 0 : result;
}

char AccessLetter(StorPages& page, char letter) {
  const char* fw = Arg(page, "fw");
  return fw != nullptr && fw[0] == '1' ? 'E' : letter;
}

uint32_t CreateFastWriteAction(StorPages& page, uint32_t& goOn) {
  const uint32_t result = RunCreationWizard(page, goOn);
  if (goOn == 1) page.actionId = 0;
  return result;
}

uint32_t ModifyAttributesAction(StorPages& page, const char* answer, char letter, uint32_t& goOn) {
  if (answer == nullptr || *answer == '\0') {
    // ModifyRDVs puts the page ids back itself when its page is not written.
    goOn = 0;
    const uint32_t result = ModifyRDVs(page, letter);
    if (result != 0 && result < kIpcNotSent) goOn = 1;
    return result;
  }
  if (!page.Load(kModifyAnswer).Equals(answer)) return 0;
  return RedirectAfterAction(page, goOn, SendModifyAttributes(page, letter));
}

void WriteAttributeRows(StorPages& page, const std::vector<uint8_t>& sds, char letter) {
  std::vector<SdsEntry> entries(sds.size() / sizeof(SdsEntry));
  if (entries.empty()) return;
  std::memcpy(entries.data(), sds.data(), entries.size() * sizeof(SdsEntry));
  const char saved = page.filterLetter;
  page.filterLetter = letter;
  WriteAttributeForm(page, entries.data(), static_cast<uint32_t>(entries.size()), 0, 0, false, kFormView, nullptr, 0);
  page.filterLetter = saved;
}

bool IsArrayFilterLetter(uint32_t letter) {
  return letter < 128 && letter != 0 && std::strchr("FGHIJKOPT", static_cast<int>(letter)) != nullptr;
}

uint32_t ParseHexNumber(const char* text, uint32_t& value) {
  value = 0;
  uint32_t weight = 1;
  for (size_t i = std::strlen(text); i-- > 0; weight *= 16) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else return kNotHexadecimal;
    value += digit * weight;
  }
  return 0;
}

uint32_t DiskTestResultText(int32_t code) {
  static const struct {
    int32_t code;
    uint32_t text;
  } kTexts[] = {
      {0, 6600},    {-481, 6601}, {-479, 6602}, {-480, 6603}, {-474, 6604}, {-12, 6605},
      {-3, 6606},   {-21, 6607},  {-14, 6608},  {-4, 6609},   {-13, 6610},  {-17, 6611},
      {-22, 6612},  {-23, 6613},  {-24, 6614},  {202, 6615},  {400, 6615},
  };
  for (const auto& row : kTexts)
    if (row.code == code) return row.text;
  return 6616;  // "Disk Diagnostics completed!"
}

uint32_t SendFlash(StorPages& page, uint32_t actionCode) {
  IpcMessage message(REQ_FLASH);
  AddAddressFields(page, message);
  const bool disk = page.pageId == kDiskViewPage;
  AddU32Field(message, disk ? 'D' : static_cast<uint8_t>(page.filterLetter));
  AddSerial(message, Serial(disk ? page.diskSerial : page.name));
  AddU32Field(message, actionCode == kFlashOn ? 1 : 0);
  RequestStatus failure;
  const uint32_t status = Ask(page, message, &failure);
  if (status == 0) page.AddMessage(static_cast<int32_t>(actionCode), kMessageWarning, kClassSrn, nullptr);
  else if (status < kIpcNotSent) page.AddSrnStatusMessage(&failure, actionCode, kMessageWarning, kClassSrn);
  return status;
}

uint32_t SendCertify(StorPages& page) {
  IpcMessage message(REQ_CERTIFY_DISK);
  AddAddressFields(page, message);
  AddU32Field(message, 'D');
  AddSerial(message, Serial(page.diskSerial), 15);
  return AskWithMessage(page, message, kCertifyFailed, kMessageWarning, kClassSrn);
}

uint32_t SendFormat(StorPages& page, char letter) {
  // The disks take 512 or 524 bytes a block; anything else is refused here,
  // before a format that would destroy the disk's data is started.
  uint32_t blockSize = 512;
  if (const char* size = Arg(page, "fbsize")) {
    if (std::strcmp(size, "512") != 0 && std::strcmp(size, "524") != 0) {
      page.AddMessage(static_cast<int32_t>(kFormatFailed), kMessageWarning, kClassSrn, nullptr);
      return kFormatFailed;
    }
    blockSize = static_cast<uint32_t>(std::atoi(size));
  }
  IpcMessage message(REQ_FORMAT_DISK);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  AddSerial(message, Serial(page.diskSerial), 15);
  AddU32Field(message, blockSize);
  return AskWithMessage(page, message, kFormatFailed, kMessageWarning, kClassSrn);
}

uint32_t SendAttach(StorPages& page, uint32_t deleteBootRecord) {
  const char* number = Arg(page, "diskNum");
  uint32_t code = kNoValidNumber;
  uint32_t value = 0;
  if (number != nullptr && std::strlen(number) == 2) {
    code = ParseHexNumber(number, value);
    if (code == 0 && value == 0) code = kNoValidNumber;
  }
  if (code != 0) {
    page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassSrn, nullptr);
    return code;
  }
  const Serial serial = ActionSerial(page, ShownSerial(page, true), QueryIsOne(page, "fw"));
  IpcMessage message(REQ_ATTACH_DISK);
  AddAddressFields(page, message);
  AddSerial(message, serial);
  AddU32Field(message, value);
  AddU32Field(message, deleteBootRecord);
  return AskWithMessage(page, message, kAttachFailed, kMessageWarning, kClassSrn);
}

uint32_t SendDelete(StorPages& page, char letter, uint32_t fastWriteFlag) {
  const char* shown = page.pageId == kDiskViewPage ? page.diskSerial : page.name;
  const Serial serial = ActionSerial(page, shown, letter == 'E' || QueryIsOne(page, "fw"));
  IpcMessage message(REQ_DELETE_RESOURCE);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  AddSerial(message, serial);
  AddU32Field(message, page.actionId);
  AddU32Field(message, fastWriteFlag);
  return AskWithMessage(page, message, kDeleteFailed, kMessageError, kClassSrn);
}

uint32_t SendAccess(StorPages& page, char letter, uint32_t actionCode) {
  Serial serial(ShownSerial(page, true));
  if (letter == 'E') serial.text[14] = 'E';
  const uint32_t mode = actionCode == kPublic ? 2 : actionCode == kNoAccess ? 3 : 0;
  IpcMessage message(REQ_SET_ACCESS);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  AddSerial(message, serial, 15);
  AddU32Field(message, mode);
  const uint32_t failed = actionCode == kPrivate ? 4638 : actionCode == kPublic ? 4639 : 4640;
  return AskWithMessage(page, message, failed, kMessageWarning, kClassSrn);
}

uint32_t ReadDiskRecord(StorPages& page, uint8_t* record) {
  char letter = page.filterLetter;
  if (letter == 0 || page.previousPageId == kPhysicalViewPage) letter = 'D';
  else if (page.previousPageId == kArrayViewPage) letter = page.name[14];
  // Outside the array view an array's disks of RAID 10, 1e and copies are
  // asked for by themselves: no array serial came with them.
  const bool component =
      page.previousPageId == kArrayViewPage || (letter >= 'F' && letter <= 'K');
  IpcMessage message(component ? REQ_COMPONENT_RECORD : REQ_RESOURCE_RECORD);
  if (component) {
    AddSerial(message, Serial(page.diskSerial));
    AddAddressFields(page, message);
    AddU32Field(message, static_cast<uint8_t>(letter));
    AddSerial(message, Serial(page.name));
  } else {
    AddAddressFields(page, message);
    AddU32Field(message, static_cast<uint8_t>(letter));
    AddSerial(message, Serial(page.diskSerial));
  }
  RequestStatus failure;
  uint32_t status = Ask(page, message, &failure);
  if (status >= kIpcNotSent) return status;
  if (status == 0) {
    if (message.ReplyParamCount() < 2 || message.ReplyParamSize(0) < 1 ||
        message.ReplyParamSize(1) < rec::kResourceRecord) {
      status = kNoData;
      failure = StatusOf(kNoData);
    } else {
      std::memcpy(record, message.ReplyParam(1), rec::kResourceRecord);
      page.resourceFlags |= *static_cast<const uint8_t*>(message.ReplyParam(0));
      page.poolNumber = record[rec::resource::kPoolId];
      return 0;
    }
  }
  page.AddSrnStatusMessage(&failure, kRecordFailed, kMessageError, kClassSrn);
  page.WriteMessagePage(1);
  return status;
}

uint32_t SendExchange(StorPages& page, const char* newSerial) {
  const Serial replacing(newSerial);
  IpcMessage message(REQ_EXCHANGE_COMPONENT);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(page.filterLetter));
  AddSerial(message, Serial(page.name));
  AddSerial(message, Serial(page.diskSerial));
  AddSerial(message, replacing);
  RequestStatus failure;
  const uint32_t status = Ask(page, message, &failure);
  if (status == 0) {
    std::memcpy(page.diskSerial, replacing.text, sizeof page.diskSerial);
  } else if (status < kIpcNotSent) {
    if (failure.Code == 5 && static_cast<int16_t>(failure.Detail & 0xFFFF) == kWrongComponentResult) {
      failure.Code = kWrongComponent;
      page.AddSrnMessage(&failure, kMessageError, kClassString);
    } else {
      page.AddSrnStatusMessage(&failure, kExchangeFailed, kMessageError, kClassString);
    }
  }
  return status;
}

uint32_t SendServiceMode(StorPages& page) {
  IpcMessage message(REQ_SERVICE_MODE);
  AddAddressFields(page, message);
  AddSerial(message, Serial(page.diskSerial));
  RequestStatus failure;
  return Ask(page, message, &failure);
}

uint32_t SendDiskTest(StorPages& page) {
  IpcMessage message(REQ_DISK_TEST);
  AddAddressFields(page, message);
  AddSerial(message, Serial(page.diskSerial));
  RequestStatus failure;
  const uint32_t status = Ask(page, message, &failure);
  // The test's verdict is a negative code, which as a status word falls
  // among the IPC failures; the back-end's answer tells them apart by the
  // status record it carries.
  const bool answered = message.ReplyParamCount() >= 1 && message.ReplyParamSize(0) >= RequestStatus::kWireSize &&
                        plat::LoadLE32(static_cast<const uint8_t*>(message.ReplyParam(0))) == status;
  if (status >= kIpcNotSent && !answered) return status;
  const uint32_t text = DiskTestResultText(static_cast<int32_t>(status));
  page.AddMessage(static_cast<int32_t>(text), status == 0 ? kMessageInfo : kMessageError, kClassString, nullptr);
  return status;
}

uint32_t SendAssignPool(StorPages& page, uint32_t clear) {
  // A pool number is 0 to 255; anything else is refused as a missing one.
  const char* pool = Arg(page, "hpId");
  char* end = nullptr;
  const long number = pool != nullptr && *pool != '\0' ? std::strtol(pool, &end, 10) : -1;
  RequestStatus failure = StatusOf(kBadPoolNumber);
  uint32_t status = kBadPoolNumber;
  if (end != nullptr && *end == '\0' && number >= 0 && number <= 255) {
    IpcMessage message(REQ_ASSIGN_POOL);
    AddAddressFields(page, message);
    AddU32Field(message, static_cast<uint8_t>(page.filterLetter));
    AddSerial(message, Serial(page.name));
    AddSerial(message, clear != 0 ? Serial() : Serial(page.diskSerial));
    AddU32Field(message, static_cast<uint32_t>(number));
    status = Ask(page, message, &failure);
  }
  if (status != 0 && status < kIpcNotSent) page.AddSrnStatusMessage(&failure, kAssignFailed, kMessageError, kClassString);
  return status;
}
