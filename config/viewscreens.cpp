/*
 * Builds the two menu screens of one resource: a read-only view and an attribute form.
 * ShowResourceView builds its screen only when asked to rebuild or when the caller's block is
 * Unused. It fills the screen from the answer of ResourceView: status and capacity lines first,
 * then one line per filter field that SDS describes, then, for a disk, the text of three inquiries
 * that Inquiry sends through the adapter. ShowAttributeForm builds into the shared FilterRdvData
 * block only on a rebuild; without one it redraws what an earlier call built. A failed build step
 * reports through FailBuild under kModule and the current line, and the caller gets -1.
 */
#include "viewscreens.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "listscreens.h"
#include "nls.h"
#include "resources.h"
#include "sds.h"
#include "transaction.h"

namespace {

// Passed with __LINE__ to every log and build-failure call, so a report names the step that
// failed.
constexpr const char* kModule = "cfgmenu5";
constexpr uint32_t kViewFlags = 8;
constexpr uint32_t kLineFlags = 0;
constexpr uint32_t kSeparatorFlags = 5;
constexpr uint32_t kPlainLineFlags = 4;
// In the menu dialogue kItemField makes the item editable, and the item's value seeds the edit
// buffer.
constexpr uint32_t kEditFlags = kItemField | kItemValue;  // 24: an edit field showing its value
// Edit lengths of the form's name row and of its numeric fields. The dialogue caps any field
// length at 47.
constexpr uint32_t kNameLength = 14;
constexpr uint32_t kValueLength = 10;
// Buffer sizes of the standard inquiry answer and of a page answer. DiskVpdText skips the first 8
// bytes of each, so DiskVpdLines sees 110 and 40 bytes.
constexpr uint32_t kStandardInquirySize = 118;
constexpr uint32_t kVpdPageSize = 48;

// Looks up a text of the "Screen" group, with no inserts.
std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 256-byte buffer; vsnprintf cuts longer output and always terminates it.
std::string Printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Reads 4 bytes in host byte order. The memcpy lets the address be unaligned.
uint32_t Word(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

bool Hidden(uint32_t flags) { return (flags & kSdsHidden) && NotHidden; }

// The descriptor and value of field `index`; -1 when either cannot be had
// (a value outside the field's limits included), logged.
int FieldValue(char letter, uint32_t node, uint32_t index, const uint8_t* block, SdsField* f, uint32_t* value) {
  // Field indexes run from 1 to SdsFieldCount. For example, a field with limits 1..64 holding 0
  // gives -1, and the caller either skips the field or fails the form.
  if (SdsFieldByIndex(letter, index, node, f) == 0) {
    *value = ReadSdsValue(*f, block);
    if (*value >= f->minimum && *value <= f->maximum) return 0;
  }
  LogErrorWithComment(kModule, __LINE__, " field %d", static_cast<int>(index));
  return -1;
}

// Returns 0 when the text was added. Otherwise it reports the caller's line through FailBuild and
// returns -1, so a caller can simply return.
int AddLines(ScreenData* block, const std::string& text, int line) {
  if (AddTextLines(text.c_str(), block) == 0) return 0;
  FailBuild(block, kModule, line);
  return -1;
}

// Creates an edit item with kEditFlags and appends it to the block's menu. The item is appended
// only when it was created; a failure is reported like AddLines.
int AddField(ScreenData* block, int32_t id, const std::string& label, const char* value, uint32_t type,
             uint32_t length, int line) {
  MENUITEM* item = nullptr;
  if (CreateMenuItem(id, kEditFlags, label.c_str(), value, type, length, &item) != 0) {
    FailBuild(block, kModule, line);
    return -1;
  }
  AddMenuItem(block->pMenu, item);
  return 0;
}

int AddViewLines(ScreenData* block, char letter, const ResourceItem* item, const uint8_t* answer) {
  // The view answer holds the component count at byte 8 and the block count at byte 12. The
  // attribute block that the SDS fields are read from starts at byte 16, and bytes 48 and 49 go to
  // StateText.
  const uint32_t components = Word(answer + 8), blocks = Word(answer + 12);
  const uint8_t* attributes = answer + 16;
  std::string text = Printf("%-25s : %s\n", ScreenText("SerialNumber").c_str(), item->displayName);
  text += Printf("%-25s : %s\n", ScreenText("Status").c_str(), StateText(answer[48], answer[49]).c_str());
  if (components != 0)
    text += Printf("%-25s : %lu\n", ScreenText("ComponentCount").c_str(), static_cast<unsigned long>(components));
  uint32_t blockSize = 0;
  const std::string capacity = ScreenText("Capacity");
  // Blocks times block size is computed in double, so the product of two 32-bit values does not
  // wrap. For example, 4,000,000 blocks of 2048 bytes gives 8,192,000,000 for CapacityText.
  if (GetSdsField(letter, SdsBlockSize, item->node, &blockSize, attributes) == 0) {
    text += Printf("%-25s : %lu blocks (%s)\n", capacity.c_str(), static_cast<unsigned long>(blocks),
                   CapacityText(static_cast<double>(blocks) * blockSize).c_str());
  } else {
    text += Printf("%-25s : %lu blocks\n", capacity.c_str(), static_cast<unsigned long>(blocks));
  }
  if (AddLines(block, text, __LINE__) != 0) return -1;
  // Unlike the form, the view skips a field that cannot be read and does not fail.
  const int m = SdsFieldCount(letter, item->node);
  for (int i = 1; i <= m; ++i) {
    SdsField f{};
    uint32_t value = 0;
    if (FieldValue(letter, item->node, static_cast<uint32_t>(i), attributes, &f, &value) != 0) continue;
    if ((f.flags & kSdsNotOnView) || Hidden(f.flags)) continue;
    const std::string name = SdsFieldName(f.id);
    // On/off fields show the On or Off text. Others show the value and UnitText, e.g. 30 followed
    // by the localised seconds text.
    const std::string line =
        (f.flags & kSdsOnOff)
            ? Printf("%-25s : %s", name.c_str(), ScreenText(value != 0 ? "On" : "Off").c_str())
            : Printf("%-25s : %lu %s", name.c_str(), static_cast<unsigned long>(value), UnitText(f.flags).c_str());
    if (AddLines(block, line, __LINE__) != 0) return -1;
  }
  // The && runs AddLines only for a serial whose letter is 'D', so only disks cause the three
  // inquiries.
  if (LetterOfSerial(item->SerialNumber) == 'D' &&
      AddLines(block, DiskVpdText(item->SerialNumber, item->node), __LINE__) != 0)
    return -1;
  const std::string owner = OwnerText(item);
  // The owner line appears only for FT_DriverManualDisk and only when OwnerText is non-empty.
  if (letter == FT_DriverManualDisk && !owner.empty() &&
      AddLines(block, Printf("%-25s : %-8s", ScreenText("PrivacySN").c_str(), owner.c_str()), __LINE__) != 0)
    return -1;
  // Only with components is a separator and the kViewComponentsItem line added. The dialogue
  // returns that id as itemId when the line is chosen.
  if (components != 0) {
    if (AddScreenItem(block, 0, kSeparatorFlags, "", kModule, __LINE__) != 0) return -1;
    if (AddScreenItem(block, kViewComponentsItem, kLineFlags, ScreenText("ViewComponents").c_str(), kModule,
                      __LINE__) != 0)
      return -1;
  }
  return 0;
}

// One inquiry through the adapter: 0 and the data, or -1 (logged when the
// log is open).
int Inquiry(const char* serial, uint32_t node, uint8_t evpd, uint8_t page, uint8_t* stat, uint32_t size,
            const char* pageText) {
  // The 24-byte parameter holds IaclHead's header, then evpd at byte 20 and the page at byte 21.
  // Zeroing stat first means an answer shorter than size leaves zeros after it.
  uint8_t parm[24] = {};
  IaclHead(parm, 15, 'D', serial);
  parm[20] = evpd;
  parm[21] = page;
  std::memset(stat, 0, size);
  TransactionRequest r;
  if (SendIaclRequest(node, parm, sizeof parm, stat, size, &r) == 0) return 0;
  // The three transaction results of r are written only when the error log is open; -1 is returned
  // either way.
  if (ErrorLogIsOpen) {
    const std::string text = VpdTransactionErrorText(kModule, __LINE__, pageText, serial, r.ApplicationResult,
                                                     r.NetworkResult, r.DsbResult);
    ErrorLogPrintf("%s\n", text.c_str());
  }
  return -1;
}

// Copies exactly n bytes and turns NUL bytes into blanks, so a fixed-width field keeps its width
// in the columns.
std::string Characters(const uint8_t* at, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += at[i] == 0 ? ' ' : static_cast<char>(at[i]);
  return text;
}

}  // namespace

int DiskInquiry(const char* serial, uint32_t node, uint8_t evpd, uint8_t page, uint8_t* stat, uint32_t size,
                const char* pageText) {
  return Inquiry(serial, node, evpd, page, stat, size, pageText);
}

// The first flag that matches wins, in this order. kSdsOnOff is tested before bytes and time
// units, so an on/off field never gets a unit. Only the time units are localised.
std::string UnitText(uint32_t flags) {
  if (flags & kSdsUnitMb) return "Mb";
  if (flags & kSdsUnitKb) return "Kb";
  if (flags & kSdsUnitPercent) return "%";
  if (flags & kSdsOnOff) return "";
  if (flags & kSdsUnitBytes) return "bytes";
  if (flags & kSdsUnitSeconds) return ScreenText("Seconds");
  if (flags & kSdsUnitMinutes) return ScreenText("Minutes");
  if (flags & kSdsUnitHours) return ScreenText("Hours");
  return "";
}

// Pointers already skip the 8-byte answer header. The standard answer is copied into a local
// array, so the adjustment below leaves the caller's buffer unchanged. Vendor, product, level and
// date come from offsets 8, 16, 32 and 102 of that copy.
std::string DiskVpdLines(const uint8_t* standard, const uint8_t* page3, const uint8_t* page80) {
  if (standard == nullptr) return ScreenText("NoVpdData");
  uint8_t inquiry[kStandardInquirySize - 8];
  std::memcpy(inquiry, standard, sizeof inquiry);
  // One product type keeps the last two characters of its code level apart.
  if (std::memcmp(inquiry + 16, "TKWM", 4) == 0 && inquiry[31] == 'S') std::memcpy(inquiry + 34, inquiry + 50, 2);
  const std::string vendor = Characters(inquiry + 8, 8), product = Characters(inquiry + 16, 16);
  const std::string level = Characters(inquiry + 32, 4), date = Characters(inquiry + 102, 5);
  std::string servo = ScreenText("NotApplicable");
  // The page 3 text is taken only when its byte 3 is at least 32. It reads bytes 36 to 39, the
  // last four of the 40 the pointer gives.
  if (page3 != nullptr && page3[3] >= 32) servo = Characters(page3 + 36, 4);
  const std::string drive = page80 != nullptr ? Characters(page80 + 4, 16) : ScreenText("NotAvailable");
  const std::string d = ScreenText("DriveSerialNumber"), v = ScreenText("VendorId"), p = ScreenText("ProductId");
  // A vendor text without the checked string gives three lines: drive serial, vendor and product.
  // Otherwise revision level, date and the page 3 text follow as three more lines.
  if (vendor.find("QVX") == std::string::npos)
    return Printf("%-25s : %s \n%-25s : %s \n%-25s : %s", d.c_str(), drive.c_str(), v.c_str(), vendor.c_str(),
                  p.c_str(), product.c_str());
  return Printf("%-25s : %s \n%-25s : %s \n%-25s : %s \n%-25s : %s \n%-25s : %s \n%-25s : %s", d.c_str(),
                drive.c_str(), v.c_str(), vendor.c_str(), p.c_str(), product.c_str(),
                ScreenText("RevisionLevel").c_str(), level.c_str(), ScreenText("DateOfManufacture").c_str(),
                date.c_str(), ScreenText("ZovavNumber").c_str(), servo.c_str());
}

// A failed standard inquiry gives the "NoVpdData" text without trying the pages. A failed page
// only replaces its own line, with the NotApplicable or NotAvailable text.
std::string DiskVpdText(const char* serial, uint32_t node) {
  uint8_t standard[kStandardInquirySize], page3[kVpdPageSize], page80[kVpdPageSize];
  if (Inquiry(serial, node, 0, 0, standard, sizeof standard, "Standard VPD Inquiry") != 0)
    return DiskVpdLines(nullptr, nullptr, nullptr);
  const bool has3 = Inquiry(serial, node, 1, 3, page3, sizeof page3, "Extended VPD Inquiry - page 3") == 0;
  const bool has80 = Inquiry(serial, node, 1, 0x80, page80, sizeof page80, "Extended VPD Inquiry - page 0x80") == 0;
  return DiskVpdLines(standard + 8, has3 ? page3 + 8 : nullptr, has80 ? page80 + 8 : nullptr);
}

// Freeing on a rebuild leaves the block Unused, so the test below builds it again. A block still
// in use is only redrawn.
int ShowResourceView(ScreenRecord* record, ScreenData* block, char letter, const ResourceItem* item, bool rebuild) {
  if (rebuild) FreeScreen(block);
  if (block->Status == Unused) {
    const std::string name = FilterName(letter);
    const std::string title = NLS_Text("Screen", "ViewResourceListHeader", 1, name.c_str());
    if (BuildScreen(block, kViewFlags, title.c_str(), ScreenText("ViewResourceListSubHeader").c_str(), record->level,
                    record->promptMask, kModule, __LINE__) != 0)
      return -1;
    uint8_t answer[kViewAnswerSize];
    // A failed ResourceView reports through FailBuild and returns -1.
    if (ResourceView(item->SerialNumber, letter, item->node, answer) != 0) {
      FailBuild(block, kModule, __LINE__);
      return -1;
    }
    if (AddViewLines(block, letter, item, answer) != 0) return -1;
  }
  return DrawMenu(block->pMenu, record);
}

void RemoveResourceView(ScreenData* block) { FreeScreen(block); }

// Builds only on a rebuild. Otherwise FilterRdvData must still hold an earlier form, which the
// assertion below checks.
int ShowAttributeForm(ScreenRecord* record, char letter, uint32_t node, const uint8_t block[32], const char* name,
                      bool modify, bool rebuild) {
  if (rebuild) {
    FreeScreen(&FilterRdvData);
    const std::string filter = FilterName(letter);
    const std::string title = NLS_Text("Screen", "FilterRdvListHeader", 1, filter.c_str());
    if (BuildScreen(&FilterRdvData, kScreenFlags, title.c_str(), ScreenText("FilterRdvListSubHeader").c_str(),
                    record->level, record->promptMask, kModule, __LINE__) != 0)
      return -1;
    uint32_t least = 0, most = 0;
    const int m = SdsFieldCount(letter, node);
    if (m < 0 || SdsComponentLimits(letter, node, &least, &most) != 0) {
      FailBuild(&FilterRdvData, kModule, __LINE__);
      return -1;
    }
    const std::string serialLabel = ScreenText("SerialNumber");
    // No name row is added when the filter allows no components or the letter is 'E'. When
    // modifying, the name is a plain line; when creating, it is a printable edit field of 14
    // characters.
    if (most > 0 && letter != 'E') {
      const int rc = modify ? AddScreenItem(&FilterRdvData, kNameRowItem, kPlainLineFlags,
                                            Printf("%-25s : %s", serialLabel.c_str(), name).c_str(), kModule, __LINE__)
                            : AddField(&FilterRdvData, kNameRowItem, Printf("%-25s : ", serialLabel.c_str()), name,
                                       kFieldPrintable, kNameLength, __LINE__);
      if (rc != 0) return -1;
    }
    for (int i = 1; i <= m; ++i) {
      SdsField f{};
      uint32_t value = 0;
      // Any field that cannot be read fails the whole form, because a form missing a value could
      // not be sent back complete.
      if (FieldValue(letter, node, static_cast<uint32_t>(i), block, &f, &value) != 0) {
        FailBuild(&FilterRdvData, kModule, __LINE__);
        return -1;
      }
      // Hidden fields are always left out. kSdsNotOnView fields are left out when modifying, and
      // kSdsNotOnCreate fields when creating.
      if (Hidden(f.flags) || (modify && (f.flags & kSdsNotOnView)) || (!modify && (f.flags & kSdsNotOnCreate)))
        continue;
      const std::string fieldName = SdsFieldName(f.id);
      int rc = 0;
      // Read-only fields become plain lines carrying the field id. Others become digit fields of
      // 10 holding the decimal value, e.g. "4096", which the dialogue pads with blanks.
      if (modify && (f.flags & kSdsReadOnlyOnModify)) {
        rc = AddScreenItem(&FilterRdvData, f.id, kPlainLineFlags,
                           Printf("%-25s : %lu", fieldName.c_str(), static_cast<unsigned long>(value)).c_str(), kModule,
                           __LINE__);
      } else {
        rc = AddField(&FilterRdvData, f.id, Printf("%-25s : ", fieldName.c_str()),
                      Printf("%lu", static_cast<unsigned long>(value)).c_str(), kFieldDigits, kValueLength, __LINE__);
      }
      if (rc != 0) return -1;
    }
  }
  CFG_ASSERT(FilterRdvData.Status == InUse);
  return DrawMenu(FilterRdvData.pMenu, record);
}

// Must follow a built form; the assertion checks the block is still in use.
void RemoveAttributeForm() {
  CFG_ASSERT(FilterRdvData.Status == InUse);
  FreeScreen(&FilterRdvData);
}
