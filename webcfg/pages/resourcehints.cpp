// The pictures of adapters, resources and hot-spare pools with their hints: a
// status-line text while the pointer is over them and, on a click, an alert
// with a summary of the object. Data from replies is escaped for the script
// string it lands in; the string table's texts keep their own "\n".
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/records.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kResourceText = 3650;
constexpr uint32_t kAdapterText = 3651;
constexpr uint32_t kPoolText = 3672;
// An adapter level code as two ASCII digits, the first in the high byte: '0' is 0x30 and '5' is
// 0x35, so kLevel05 is 0x3035.
constexpr uint32_t kLevel05 = ('0' << 8) | '5';
constexpr uint32_t kLevel10 = ('1' << 8) | '0';

// Type codes counted as arrays: F to K, O, P and T.
bool IsArrayCode(uint32_t c) { return (c >= 'F' && c <= 'K') || c == 'O' || c == 'P' || c == 'T'; }

uint32_t U32(const uint8_t* record, uint32_t offset) { return plat::LoadLE32(record + offset); }

// A heading: the text in upper case and an empty line.
ResString Heading(const StorPages& page, uint32_t id) {
  std::string text = page.Load(id).Text();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  text += "\\n\\n";
  return ResString(text.c_str());
}

// One line of a hint whose value is data.
void Line(const StorPages& page, ResString& hint, uint32_t label, const char* value, uint32_t width) {
  ResString escaped;
  ScriptEscape(value, escaped);
  FormatAlertLine(hint, page.Load(label), escaped.Text(), width);
}

std::string Number(uint32_t value) { return std::to_string(value); }

// The lines of a hot-spare pool from its pool information.
void PoolLines(const StorPages& page, ResString& hint, const uint8_t* info, bool outOfSyncLine) {
  const uint8_t flags = info[3];
  const uint32_t hotspares = plat::LoadLE32(info + 12);
  Line(page, hint, 3673, Number(info[2]).c_str(), 25);
  // Network index 0 gives A and 1 gives B.
  const char letter[2] = {static_cast<char>('A' + info[1]), 0};
  Line(page, hint, 3421, letter, 25);
  if (flags & 0x08) {
    if (outOfSyncLine) Line(page, hint, 3674, " ", 25);
  } else {
    Line(page, hint, 3675, Number(plat::LoadLE32(info + 4)).c_str(), 25);
    Line(page, hint, 3676, Number(plat::LoadLE32(info + 8)).c_str(), 25);
  }
  Line(page, hint, 4204, page.Load(PoolStatusText(flags, hotspares)).Text(), 25);
}

}  // namespace

// F to K take consecutive ids, so 'H' gives 3105; a code matched nowhere gives 3129.
uint32_t ResourceTypeTextId(uint32_t code) {
  if (code == 0) return 3100;
  if (code == 1) return 3102;
  if (code == 'D') return 3101;
  if (code >= 'F' && code <= 'K') return 3103 + (code - 'F');
  if (code == 'O') return 3109;
  if (code == 'P') return 3110;
  if (code == 'T') return 3111;
  return 3129;
}

// A to K map to consecutive ids, so 'C' gives 3202; the remaining letters come from the table;
// anything else, 0 included, stays 3100.
ResString& StorPages::ResourceUseText(uint32_t letter, ResString& out) const {
  uint32_t id = 3100;
  if (letter == 2) id = 3225;
  else if (letter >= 'A' && letter <= 'K') id = 3200 + (letter - 'A');
  else {
    static const struct {
      char letter;
      uint32_t id;
    } kRows[] = {{'L', 3211}, {'M', 3221}, {'O', 3218}, {'P', 3219}, {'R', 3220}, {'T', 3222}, {'U', 3212},
                 {'V', 3213}, {'W', 3214}, {'X', 3215}, {'Y', 3216}, {'Z', 3217}};
    for (const auto& row : kRows)
      if (static_cast<uint32_t>(row.letter) == letter) id = row.id;
  }
  out = Load(id).Text();
  return out;
}

// F to K map to the code plus 3157, so 'F' (70) gives 3227 and 'K' (75) gives 3232. A code matched
// nowhere, 'D' among them, leaves id 0 and an empty text rather than loading id 0.
ResString& StorPages::ResourceTypeText(uint32_t code, ResString& out) const {
  uint32_t id = 0;
  if (code == 1) id = 3100;
  else if (code == 2 || code == 'E') id = 3225;
  else if (code >= 'A' && code <= 'C') id = 3200 + (code - 'A');
  else if (code >= 'F' && code <= 'K') id = code + 3157;
  else {
    static const struct {
      char letter;
      uint32_t id;
    } kRows[] = {{'M', 3221}, {'O', 3233}, {'P', 3234}, {'R', 3220}, {'T', 3235},
                 {'U', 3212}, {'W', 3214}, {'Y', 3216}, {'Z', 3217}};
    for (const auto& row : kRows)
      if (static_cast<uint32_t>(row.letter) == code) id = row.id;
  }
  out = id ? Load(id).Text() : "";
  return out;
}

// Picks a resource type from the serial's byte 14 and the filter letter. An empty serial is a pool
// ('U'). An array byte F to K returns its distance from 'D' as a number, 2 for 'F' up to 7 for
// 'K', not a letter. Outside arrays, filter R gives 'D', M gives 'V', and otherwise a serial with
// '0' at both 0 and 13 is a disk.
uint32_t SerialTypeCode(const char* serial, char filter) {
  const auto s = reinterpret_cast<const uint8_t*>(serial);
  const auto letter = static_cast<uint8_t>(filter);
  if (s[0] == 0) return 'U';
  const uint8_t c = s[14];
  if (c == 'D' || letter == 'D') return 'D';
  if (IsArrayCode(letter) || IsArrayCode(c)) {
    if (c >= 'F' && c <= 'K') return static_cast<uint32_t>(c - 'D');
    if (c == 'O' || letter <= 'O') return 'O';
    if (c == 'P' || letter <= 'P') return 'P';
    if (c == 'T' || letter <= 'T') return 'T';
    return static_cast<uint32_t>(letter - 'D');
  }
  if (letter == 'R') return 'D';
  if (letter == 'M') return 'V';
  return (s[13] == '0' && s[0] == '0') ? 'D' : 'V';
}

// Needs at least eight characters and takes the first eight plus .dat as a file name relative to
// the working directory; true only when that file is readable.
bool DumpFileExists(const char* adapterSerial) {
  if (adapterSerial == nullptr || strnlen(adapterSerial, 8) != 8) return false;
  std::string file(adapterSerial, 8);
  file += ".dat";
  return access(file.c_str(), R_OK) == 0;
}

void StorPages::WriteAdapterHint(const char* mouseOut, const uint8_t* record) {
  ExtNHttp& s = Stream();
  const uint32_t level = U32(record, rec::kLevelCode);
  const std::string serial(reinterpret_cast<const char*>(record + rec::kSerialNumber),
                           strnlen(reinterpret_cast<const char*>(record + rec::kSerialNumber), 8));
  ResString hint = Heading(*this, kAdapterText);
  Line(*this, hint, 3640, serial.c_str(), 26);
  FormatAlertLine(hint, Load(4005), Load(level).Text(), 30);
  if (U32(record, rec::kLocalInfo) == 0) {
    hint += Load(4006).Text();
    hint += "\\n";
  }
  if (level == kLevel10 && record[rec::kMaster] == 1) {
    hint += Load(4007).Text();
    hint += "\\n";
  }
  // The alt text is held in the scratch text, which both the anchor and the picture read.
  Scratch() = Load(kAdapterText).Text();
  s.Anchor("", nullptr, nullptr, Scratch().Text(), mouseOut, kClickAlertFalse, hint.Text(), nullptr);
  s.Image(level == kLevel05 ? "Ssasscz.gif" : "SsaSadp.gif", Scratch().Text(), 0, 0, 25, 58, nullptr, nullptr,
          nullptr, -1, -1, nullptr, nullptr, 0);
  s << "</a>";
}

// Writes a resource's picture, wrapped in an anchor when there is a hint or a mouse-out text. alt
// falls back to the resource text only when mouseOut is given; the picture gets the resource text
// as alt in any case.
void StorPages::WriteResourceHint(const char* mouseOut, const uint8_t* r, const char* alt, bool withHint) {
  ExtNHttp& s = Stream();
  const ResString resourceText = Load(kResourceText);
  if (alt == nullptr && mouseOut != nullptr) alt = resourceText.Text();
  const uint32_t type = U32(r, rec::resource::kTypeCode);
  const uint32_t usage = U32(r, rec::resource::kUsage);
  const auto* serial = reinterpret_cast<const char*>(r + rec::resource::kSerial);
  const auto* parentSerial = reinterpret_cast<const char*>(r + rec::resource::kParentSerial);
  bool anchor = false;
  if (withHint) {
    ResString hint;
    // A pool resource carries its pool information where other resources keep the serial.
    if (type == 'U') {
      hint = Heading(*this, kPoolText);
      PoolLines(*this, hint, r + rec::resource::kSerial, true);
    } else {
      // A fast-write use 'E' with a parent serial is described by its parent's use.
      const uint32_t code = (usage == 'E' && parentSerial[0] != 0) ? U32(r, rec::resource::kParentUsage) : usage;
      hint = Heading(*this, kResourceText);
      ResString trimmed;
      Line(*this, hint, (type == 'D' || type == 'V') ? 3640 : 3301, TrimmedName(serial, trimmed), 25);
      const uint32_t diskNumber = U32(r, rec::resource::kDiskNumber);
      if (code == 'C' && diskNumber <= 255) {
        char number[8];
        // The disk number is shown as two hex digits: 10 gives "0A".
        std::snprintf(number, sizeof number, "%2.2X", diskNumber);
        std::string text = number;
        text += Load(3309).Text();
        FormatAlertLine(hint, Load(3305), text.c_str(), 21);
      }
      if (code != 1 && code != 0) {
        ResString typeText;
        ResourceTypeText(code, typeText);
        FormatAlertLine(hint, Load(IsDiskFilterType(static_cast<char>(code)) ? 4201 : 4202), typeText.Text(), 29);
      }
      const uint8_t* list = r + rec::resource::kListBytes;
      FormatAlertLine(hint, Load(4204), ResourceStatusText(*this, static_cast<char>(list[0]), list[1], 1), 30);
      const uint8_t poolId = r[rec::resource::kPoolId];
      const uint8_t poolList = r[rec::resource::kPoolListNumber];
      // Pool id 255, or pool list number 2, leaves out the pool lines.
      if (poolId != 255 && poolList != 2) {
        Line(*this, hint, 3694, Number(poolId).c_str(), 30);
        const char letter[2] = {static_cast<char>('A' + poolList), 0};
        Line(*this, hint, 3421, letter, 30);
      }
      if (U32(r, rec::resource::kFastWriteState) == 2) FormatAlertLine(hint, Load(3204), Load(6402).Text(), 30);
      const uint32_t access = U32(r, rec::resource::kDiskAccess);
      // The access text id is 4602 plus the access value; values 0 and 1 also get the owner's
      // serial, at most 8 characters, on a line with label 0.
      if (usage == 'C' && access != 4) {
        FormatAlertLine(hint, Load(4601), Load(4602 + access).Text(), 30);
        if (access == 0 || access == 1) {
          const auto* owner = reinterpret_cast<const char*>(r + rec::resource::kOwnerSerial);
          Line(*this, hint, 0, std::string(owner, strnlen(owner, 8)).c_str(), 30);
        }
      }
    }
    s.Anchor("", nullptr, nullptr, alt, mouseOut, kClickAlertFalse, hint.Text(), nullptr);
    anchor = true;
  } else if (mouseOut != nullptr) {
    s.Anchor("", nullptr, nullptr, alt, mouseOut, kClickScriptFalse, "", nullptr);
    anchor = true;
  }
  int32_t height = -1, width = -1;
  // Size by first match: disk pictures 25 by 26, X resources 20 by 37, F, K and pools 30 by 62, G
  // 25 by 51; otherwise both stay -1.
  if (serial[14] == 'D' || serial[14] == 'Z' || type == 'D') height = 25, width = 26;
  else if (filterLetter == 'X' || usage == 'X') height = 20, width = 37;
  else if (type == 'F' || type == 'K' || type == 'U') height = 30, width = 62;
  else if (type == 'G') height = 25, width = 51;
  // ResourceImageName answers in the scratch text, so the name is copied before use.
  const std::string image = ResourceImageName(r);
  s.Image(image.c_str(), alt ? alt : resourceText.Text(), 0, 0, height, width, nullptr, nullptr, nullptr, -1, -1,
          nullptr, nullptr, 0);
  if (anchor) s << "</a>";
}

// Hint and picture of a resource known only by a 16-byte serial, typed with savedLetter, which
// callers set first. state 0xFFFFFFFF leaves out the status line. ResourceIconName may change
// type, which is handed back through typeCode when given.
void StorPages::WritePoolResourceHint(const char* mouseOut, const char* serial, uint32_t usage, uint32_t* typeCode,
                                      uint32_t state, uint32_t progress, uint32_t fastWriteState) {
  ExtNHttp& s = Stream();
  ResString alt = Load(kResourceText);
  uint32_t type = SerialTypeCode(serial, static_cast<char>(savedLetter));
  ResString hint;
  // A pool gets the pool text as alt and its lines from the serial bytes read as pool information.
  if (type == 'U') {
    alt = Load(kPoolText).Text();
    hint = Heading(*this, kPoolText);
    PoolLines(*this, hint, reinterpret_cast<const uint8_t*>(serial), false);
  } else {
    hint = Heading(*this, kResourceText);
    ResString trimmed;
    Line(*this, hint, (type == 'D' || type == 'V') ? 3640 : 3301, TrimmedName(serial, trimmed), 25);
    if (usage != 1 && usage != 0) {
      ResString typeText;
      ResourceTypeText(usage, typeText);
      FormatAlertLine(hint, Load(IsDiskFilterType(static_cast<char>(usage)) ? 4201 : 4202), typeText.Text(), 29);
    }
    if (state != 0xFFFFFFFF)
      FormatAlertLine(hint, Load(4204), ResourceStatusText(*this, static_cast<char>(state), progress, 1), 30);
    if (fastWriteState == 2) FormatAlertLine(hint, Load(3204), Load(6402).Text(), 30);
  }
  int32_t height = -1, width = -1;
  if (serial[14] == 'D' || serial[14] == 'Z' || type == 'D') height = 25, width = 26;
  else if (filterLetter == 'X' || usage == 'X') height = 20, width = 37;
  else if (type == 'U') height = 30, width = 62;
  s.Anchor("", nullptr, nullptr, alt.Text(), mouseOut, kClickAlertFalse, hint.Text(), nullptr);
  const std::string image = ResourceIconName(*this, serial, static_cast<char>(savedLetter), usage, &type,
                                             static_cast<char>(state), fastWriteState);
  if (typeCode) *typeCode = type;
  s.Image(image.c_str(), alt.Text(), 0, 0, height, width, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
  s << "</a>";
}

// Builds the picture name in the scratch text. A pool is hpool.gif when its status text is 6417,
// else hpoolng.gif. Otherwise a prefix from ResourceIconPrefix, chosen by the first matching test,
// is followed by a kind suffix: use 'C' on a disk gives prefix 4 then "disk.gif".
const char* StorPages::ResourceImageName(const uint8_t* r) {
  const uint32_t type = U32(r, rec::resource::kTypeCode);
  const uint32_t usage = U32(r, rec::resource::kUsage);
  const auto* serial = reinterpret_cast<const char*>(r + rec::resource::kSerial);
  const uint8_t state = r[rec::resource::kListBytes];
  if (type == 'U') {
    Scratch() = PoolStatusText(r[rec::resource::kPoolFlags], U32(r, rec::resource::kPoolHotspares)) == 6417 ? "hpool.gif"
                                                                                                    : "hpoolng.gif";
    return Scratch().Text();
  }
  bool fastWrite;
  uint32_t code;
  // Use 'E' always takes the fast-write prefixes and, with a parent serial, the parent's use.
  if (usage == 'E') {
    fastWrite = true;
    code = r[rec::resource::kParentSerial] != 0 ? U32(r, rec::resource::kParentUsage) : 'E';
  } else {
    fastWrite = U32(r, rec::resource::kFastWriteState) == 2;
    code = usage;
  }
  const auto names = [fastWrite](uint32_t index) { return ResourceIconPrefix(fastWrite, index); };
  const char last = serial[14];
  const char filter = filterLetter;
  std::string name;
  if (last == 'Z') {
    name = names(0);
  } else if (state == '<' || state == '=' || state == '>') {
    name = names(1);
  } else if (filter == 'X' || usage == 'X') {
    // X resources end in "arr" and one mark: F to K give 0 to 5, O gives a, P gives e, anything
    // else 0.
    name = names(2);
    name += "arr";
    name += (last >= 'F' && last <= 'K') ? static_cast<char>('0' + (last - 'F')) : last == 'O' ? 'a' : last == 'P' ? 'e' : '0';
  } else {
    // The state picks the prefix first, then the use; a use matched by none leaves the prefix
    // empty.
    if (state == '(' || state == 21) name = names(3);
    else if (code == 2 || (code >= 'E' && code <= 'K') || code == 'O' || code == 'P' || code == 'T') name = names(9);
    else if (code == 'A') name = names(6);
    else if (code == 'B' || code == 'U') name = names(5);
    else if (code == 'C') name = names(4);
    else if (code == 'W') name = names(8);
    else if (code == 'X') name = names(2);
    else if (code == 'Y') name = names(7);
    const auto isArray = [](uint32_t c) { return IsArrayCode(c); };
    if (last == 'D' || type == 'D' || filter == 'D') {
      name += "disk";
    } else if (last == 'T' || type == 'T' || filter == 'T') {
      name += "copy";
    } else if (isArray(static_cast<uint8_t>(filter)) || isArray(type)) {
      char mark;
      if (type >= 'F' && type <= 'K') mark = static_cast<char>('0' + (type - 'F'));
      else if (type == 'O' || static_cast<uint8_t>(filter) <= 'O') mark = 'a';
      else if (type == 'P' || static_cast<uint8_t>(filter) <= 'P') mark = 'e';
      else mark = static_cast<char>('0' + (filter - 'F'));
      // State + or - gives "a" mark "ng", otherwise "arr" mark: type 'G' gives "a1ng" or "arr1".
      name += (state == '+' || state == '-') ? std::string{'a', mark, 'n', 'g'} : std::string{'a', 'r', 'r', mark};
    } else if (filter == 'R') {
      name += (state == '+' || state == '-') ? "rmng" : "rmot";
    } else if (filter == 'M') {
      name += "rals";
    } else if (serial[13] == '0' && serial[0] == '0') {
      name += "disk";
    }
  }
  if (name.empty()) name = "RsrcUnk";  // neither a use nor a kind has a picture
  name += ".gif";
  Scratch() = name.c_str();
  return Scratch().Text();
}

// Draws a pool list row's picture. The summary holds hot spares at 0, minimum at 4, configured at
// 8, id at 12 and flags at 13; they are moved into the layout PoolLines reads, and byte 0 stays 0
// so SerialTypeCode treats the buffer as a pool.
void WritePoolIcon(StorPages& page, uint32_t network, const uint8_t* summary) {
  // The pool information the hint and the picture are made from.
  char info[16] = {};
  info[1] = static_cast<char>(network);
  info[2] = static_cast<char>(summary[12]);
  info[3] = static_cast<char>(summary[13]);
  std::memcpy(info + 4, summary + 4, 4);   // minimum
  std::memcpy(info + 8, summary + 8, 4);   // configured
  std::memcpy(info + 12, summary + 0, 4);  // hot spares
  const char filter = page.filterLetter;
  const uint8_t saved = page.savedLetter;
  // Both letters are 'Y' for the call and restored after, so the page's own filter cannot pick the
  // X picture size.
  page.filterLetter = 'Y';
  page.savedLetter = 'Y';
  // A page id beyond the table gives title id 0.
  const ResString title = page.Load(page.pageId < kPageCount ? PageTable[page.pageId].title : 0);
  page.WritePoolResourceHint(title.Text(), info, 0, nullptr, 0xFFFFFFFF, 0, 0);
  page.filterLetter = filter;
  page.savedLetter = saved;
}
