// A disk's vital product data, read with SCSI INQUIRY commands that the
// adapter passes through to the disk (IACL opcode 15): vendor, product and,
// for the maker's own disks, revision levels, date of manufacture and servo
// microcode level; and the enclosure-services bit.
#include <cstdio>
#include <cstring>

#include "filter.h"
#include "iacl.h"
#include "resource.h"
#include "status.h"

namespace {

constexpr uint8_t kInquiryOpcode = 15;
// The answer buffers for the standard inquiry and for one VPD page. Both answers start with
// kAnswerHead bytes ahead of the inquiry data, so every offset below counts from answer + 8.
constexpr uint32_t kStandardAnswer = 172;
constexpr uint32_t kPageAnswer = 48;
constexpr uint32_t kAnswerHead = 8;
constexpr uint8_t kEnclosureServicesBit = 0x40;
// VPD items are numbered 1 to 8, as in VpdText. kWalkEnded is one past the last item. It is also
// the item number that NextVpdItem hands back to end a short walk early.
constexpr uint32_t kLastItem = 8;
constexpr uint32_t kWalkEnded = 9;
constexpr uint32_t kModelItem = 3;

// Copies exactly n bytes and then writes a NUL after them, so out must hold n + 1 bytes.
void Take(char* out, const uint8_t* from, size_t n) {
  std::memcpy(out, from, n);
  out[n] = '\0';
}

// Builds the 24-byte IACL parameter: the head from IaclHead with type 'D', the serial at bytes 4
// to 18, the EVPD flag at byte 20 and the page code at byte 21. failingValue is cleared first, so
// an early return without an adapter leaves it at 0. Any other status is SendIacl's.
int32_t SendInquiry(Filter* owner, const char* serial, uint8_t evpd, uint8_t page, uint8_t* answer,
                    uint32_t length, int16_t& failingValue) {
  failingValue = 0;
  if (!owner || !owner->GetAdapter()) return kStatusNoAdapter;
  uint8_t parameter[24] = {};
  IaclHead(parameter, kInquiryOpcode, 'D');
  // The serial's field holds up to 15 bytes, padded with the zeros above,
  // never with a terminating NUL of its own.
  std::memcpy(parameter + 4, serial, strnlen(serial, 15));
  parameter[20] = evpd;
  parameter[21] = page;
  return SendIacl(owner->GetAdapterTarget(), parameter, sizeof parameter, answer, length, failingValue);
}

// A substring search anywhere in the vendor text. vendor_ is always NUL-terminated because Take
// writes the terminator. The result decides between the short and the long item lists.
bool IsMakersDisk(const char* vendor) { return std::strstr(vendor, "QVX") != nullptr; }

}  // namespace

// Sends a standard inquiry (EVPD 0, page 0). On any failure it returns kStatusInquiryFailed and
// leaves every stored string and inquiryFlag_ as they were. On success it fills vendor (data bytes
// 8 to 15), product (16 to 31), model (the 3 bytes at 20, inside the product field), ROS level (32
// to 33), RAM level and date.
int32_t Resource::ReadDiskInquiry(int16_t& failingValue) {
  uint8_t answer[kStandardAnswer] = {};
  if (SendInquiry(owner_, serial_, 0, 0, answer, sizeof answer, failingValue) != kStatusOk)
    return kStatusInquiryFailed;
  const uint8_t* d = answer + kAnswerHead;
  Take(vendor_, d + 8, 8);
  Take(product_, d + 16, 16);
  Take(model_, d + 20, 3);
  Take(rosLevel_, d + 32, 2);
  // One product type's 'S' variant keeps its RAM level further on.
  const bool alternate = std::memcmp(d + 16, "TKWM", 4) == 0 && d[31] == 'S';
  // For example, a product that starts with "TKWM" and has 'S' at data byte 31 takes its RAM level
  // from bytes 50 to 51. Every other disk takes it from bytes 34 to 35.
  Take(ramLevel_, d + (alternate ? 50 : 34), 2);
  Take(date_, d + 102, 5);
  // Bit 0x40 of data byte 6 sets the enclosure-services flag. The flag is updated only on a
  // successful read.
  inquiryFlag_ = (d[6] & kEnclosureServicesBit) ? 1 : 0;
  return kStatusOk;
}

// Reads VPD page 3. Byte 3 of the page must lie in 32 to 247. For example, 20 fails the check even
// when the command succeeds. Both kinds of failure empty servo_, so a later EnsureVpdItem(7) asks
// again.
int32_t Resource::ReadServoLevel(int16_t& failingValue) {
  uint8_t answer[kPageAnswer] = {};
  const int32_t rc = SendInquiry(owner_, serial_, 1, 3, answer, sizeof answer, failingValue);
  const uint8_t* page = answer + kAnswerHead;
  if (rc != kStatusOk || page[3] < 32 || page[3] > 247) {
    servo_[0] = '\0';
    return kStatusServoPageFailed;
  }
  Take(servo_, page + 36, 4);
  return kStatusOk;
}

// Reads VPD page 0x80 and takes 16 bytes starting at byte 4 of the page. On failure driveSerial_
// is emptied, which makes EnsureVpdItem(8) retry the read.
int32_t Resource::ReadDriveSerial(int16_t& failingValue) {
  uint8_t answer[kPageAnswer] = {};
  if (SendInquiry(owner_, serial_, 1, 0x80, answer, sizeof answer, failingValue) != kStatusOk) {
    driveSerial_[0] = '\0';
    return kStatusSerialPageFailed;
  }
  Take(driveSerial_, answer + kAnswerHead + 4, 16);
  return kStatusOk;
}

// Empties every item and resets the cursor, so the next FormatVpd, StartVpdWalk or GetInquiryFlag
// reads the disk again.
void Resource::ClearVpd() {
  vendor_[0] = product_[0] = model_[0] = rosLevel_[0] = ramLevel_[0] = date_[0] = servo_[0] = driveSerial_[0] = '\0';
  vpdCursor_ = 0;
}

// Only a resource of type 'D' with no walk started (cursor 0) re-reads the standard inquiry. A
// failure of that read is ignored and the earlier flag value is returned.
uint32_t Resource::GetInquiryFlag() {
  char letter = 0;
  GetFilterType(letter);
  if (letter == 'D' && vpdCursor_ == 0) {
    int16_t failing = 0;
    ReadDiskInquiry(failing);
  }
  return inquiryFlag_;
}

// The returned pointers point into the member buffers. Their text changes when a later read
// overwrites them. An item outside 1 to 8 gives an empty literal.
const char* Resource::VpdText(uint32_t item) const {
  switch (item) {
    case 1: return vendor_;
    case 2: return product_;
    case 3: return model_;
    case 4: return rosLevel_;
    case 5: return ramLevel_;
    case 6: return date_;
    case 7: return servo_;
    case 8: return driveSerial_;
    default: return "";
  }
}

// Reads an item's source only when its text is empty. Items 1 to 6 all come from one standard
// inquiry, so an empty vendor stands for all of them.
int32_t Resource::EnsureVpdItem(int16_t& failingValue, uint32_t item) {
  if (item <= 6 && vendor_[0] == '\0') return ReadDiskInquiry(failingValue);
  if (item == 7 && servo_[0] == '\0') return ReadServoLevel(failingValue);
  if (item == 8 && driveSerial_[0] == '\0') return ReadDriveSerial(failingValue);
  return kStatusOk;
}

// With cursor 0, all three reads are made. Only a failure of the standard inquiry aborts. If the
// servo or serial read fails, its line is printed empty. The cursor is not moved here, so each
// call at cursor 0 sends the three inquiries again. Lines are appended to text, which is not
// cleared first.
int32_t Resource::FormatVpd(int16_t& failingValue, DynString& text) {
  failingValue = 0;
  if (vpdCursor_ == 0) {
    const int32_t rc = ReadDiskInquiry(failingValue);
    if (rc != kStatusOk) return rc;
    int16_t ignored = 0;
    ReadServoLevel(ignored);
    ReadDriveSerial(ignored);
  }
  struct Line {
    const char* label;
    uint32_t item;
  };
  // The drive serial comes first. For a disk from another maker only the first three lines are
  // printed: serial, vendor and product.
  static const Line kAll[] = {{"Drive Serial Number", 8}, {"Vendor ID", 1},           {"Product ID", 2},
                              {"ROS Revision Level", 4},  {"RAM Revision Level", 5},  {"Date of Manufacture", 6},
                              {"Servo Microcode", 7}};
  const size_t lines = IsMakersDisk(vendor_) ? 7 : 3;
  for (size_t i = 0; i < lines; ++i) {
    char line[160];
    // The label is padded to 25 characters and the value cut at 100. The longest line is 25 + 3 +
    // 100 + 2 = 130 characters plus the NUL, which fits in 160.
    std::snprintf(line, sizeof line, "%-25s : %-.100s \n", kAll[i].label, VpdText(kAll[i].item));
    text += line;
  }
  return kStatusOk;
}

int32_t Resource::FormatVpd(DynString& text) {
  int16_t failing = 0;
  return FormatVpd(failing, text);
}

// A walk is open only to type 'D'. If a walk is already past item 1, it is left where it is, not
// rewound.
int32_t Resource::StartVpdWalk(int16_t& failingValue) {
  char letter = 0;
  GetFilterType(letter);
  if (letter != 'D') return kStatusNotADisk;
  if (vpdCursor_ == 0) {
    const int32_t rc = ReadDiskInquiry(failingValue);
    if (rc != kStatusOk) return rc;
    vpdCursor_ = 1;
  }
  return kStatusOk;
}

// The count is 8 for the maker's own disks and 3 for others. For other disks the third item comes
// back as item 9 (see NextVpdItem).
int32_t Resource::GetVpdItemCount(int16_t& failingValue, uint32_t& count) {
  failingValue = 0;
  const int32_t rc = StartVpdWalk(failingValue);
  if (rc != kStatusOk) return rc;
  count = IsMakersDisk(vendor_) ? kLastItem : 3;
  return kStatusOk;
}

int32_t Resource::GetVpdItemCount(uint32_t& count) {
  int16_t failing = 0;
  return GetVpdItemCount(failing, count);
}

int32_t Resource::NextVpdItem(int16_t& failingValue, const char*& text, uint32_t& item) {
  const uint32_t c = vpdCursor_;
  if (c >= kWalkEnded) return kStatusVpdWalkEnded;
  if (c == 0) return kStatusVpdWalkNotStarted;
  // If the read fails, the cursor does not move, so the next call retries the same item.
  const int32_t rc = EnsureVpdItem(failingValue, c);
  if (rc != kStatusOk) return rc;
  text = VpdText(c);
  // Other makers' disks show two items; the third tells the caller so.
  item = (c == kModelItem && !IsMakersDisk(vendor_)) ? kWalkEnded : c;
  vpdCursor_ = c + 1;
  return kStatusOk;
}

// Always rewinds to item 1 and returns the vendor. After this call the cursor stands at 2.
int32_t Resource::GetVpdItemPointer(int16_t& failingValue, const char*& text, uint32_t& item) {
  failingValue = 0;
  int32_t rc = StartVpdWalk(failingValue);
  if (rc != kStatusOk) return rc;
  vpdCursor_ = 1;
  return NextVpdItem(failingValue, text, item);
}

int32_t Resource::GetVpdItemPointer(const char*& text, uint32_t& item) {
  int16_t failing = 0;
  return GetVpdItemPointer(failing, text, item);
}

int32_t Resource::GetVpdItem(int16_t& failingValue, DynString& text, uint32_t& item) {
  const char* p = nullptr;
  const int32_t rc = GetVpdItemPointer(failingValue, p, item);
  if (rc == kStatusOk) text = p;
  return rc;
}

int32_t Resource::GetVpdItem(DynString& text, uint32_t& item) {
  int16_t failing = 0;
  return GetVpdItem(failing, text, item);
}

// Continues from the current cursor without starting a walk. Before any start it gives
// kStatusVpdWalkNotStarted.
int32_t Resource::ReadNextVpdItemPointer(int16_t& failingValue, const char*& text, uint32_t& item) {
  failingValue = 0;
  return NextVpdItem(failingValue, text, item);
}

int32_t Resource::ReadNextVpdItemPointer(const char*& text, uint32_t& item) {
  int16_t failing = 0;
  return ReadNextVpdItemPointer(failing, text, item);
}

int32_t Resource::ReadNextVpdItem(int16_t& failingValue, DynString& text, uint32_t& item) {
  const char* p = nullptr;
  const int32_t rc = ReadNextVpdItemPointer(failingValue, p, item);
  if (rc == kStatusOk) text = p;
  return rc;
}

int32_t Resource::ReadNextVpdItem(DynString& text, uint32_t& item) {
  int16_t failing = 0;
  return ReadNextVpdItem(failing, text, item);
}

// Gives the length of the item that the next NextVpdItem would return, without moving the cursor.
// For example, right after GetVpdItemPointer returns item 1, the cursor is 2, so this gives the
// product's length.
int32_t Resource::GetVpdItemLength(int16_t& failingValue, uint32_t& length) {
  failingValue = 0;
  const uint32_t c = vpdCursor_;
  if (c >= kWalkEnded) return kStatusVpdWalkEnded;
  if (c == 0) return kStatusVpdWalkNotStarted;
  const int32_t rc = EnsureVpdItem(failingValue, c);
  if (rc != kStatusOk) return rc;
  length = static_cast<uint32_t>(std::strlen(VpdText(c)));
  return kStatusOk;
}

int32_t Resource::GetVpdItemLength(uint32_t& length) {
  int16_t failing = 0;
  return GetVpdItemLength(failing, length);
}
