/*
 * Turns the letters, state codes and serials of storage resources into text ids, display strings
 * and picture names, and finds the address used for the level check. The string helpers build
 * their result in the page's one scratch string and return a pointer into it. Each call therefore
 * replaces the text an earlier call returned, and a caller must use or copy it first.
 * ResourceIconName combines a serial's last character, the filter letter, the use and the state
 * into a name from the prefix table, and can report the resource's kind. Link states of the two
 * networks become page messages, the joined-networks one at most once.
 */
#include "webcfg/pages/deviceservices.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "webcfg/framework/storpages.h"

namespace {

// Opened by a relative path, so it is looked up in the process's working directory.
constexpr const char* kLinkFile = "ssalink.txt";
// Under .invalid, which never resolves: a system without its own link file
// sends nothing to any real host.
constexpr const char* kBuiltInLevelCheck = "ssa-levels.invalid/cgi-bin/ssa-cgi/checklevels.cgi";

struct FilterRow {
  char letter;
  uint32_t id;
};
const FilterRow kFilters[] = {
    {'A', 3200}, {'B', 3201}, {'C', 3202}, {'D', 3203}, {'E', 3204}, {'F', 3205}, {'G', 3206}, {'H', 3207},
    {'I', 3208}, {'J', 3209}, {'K', 3210}, {'L', 3211}, {'U', 3212}, {'V', 3213}, {'W', 3214}, {'X', 3215},
    {'Y', 3216}, {'Z', 3217}, {'O', 3218}, {'P', 3219}, {'R', 3220}, {'M', 3221}, {'T', 3222},
};

struct StatusRow {
  uint8_t code;
  uint32_t id;
  bool percent;
};
// Codes 21 and '(' share a text, as do 20 and ')'; the status and icon helpers treat 21 and '(' as
// offline. Rows marked percent get the progress appended.
const StatusRow kStates[] = {
    {21, 3150, false}, {20, 3151, false}, {'(', 3150, false}, {')', 3151, false}, {'*', 3152, false},
    {'+', 3153, false}, {',', 3154, true},  {'-', 3155, false}, {'.', 3156, false}, {'/', 3157, false},
    {'2', 3158, true},  {'3', 3159, true},  {'4', 3160, true},  {'5', 3161, true},  {'G', 3162, true},
    {'F', 3163, true},  {'<', 3164, false}, {'=', 3165, false}, {'>', 3166, false}, {'A', 3167, false},
    {'B', 3168, false}, {'C', 3169, false}, {'D', 3170, false}, {'E', 3171, false}, {'P', 3172, false},
    {'0', 3174, false}, {'1', 3175, false}, {'6', 3176, true},  {'7', 3177, true},  {'H', 3178, false},
    {'I', 3179, false}, {'J', 3180, false}, {'K', 3181, true},  {'L', 3182, false},
};

// Row 1 serves fast-write resources; ResourceIconName picks the column.
const char* const kPrefixes[2][10] = {
    {"ssablank", "gostrsrc", "nvrm", "offl", "sys", "new", "free", "hots", "rej", "comp"},
    {"fwblank", "fwgrsrc", "fwnv", "fwof", "fwsy", "fwnw", "fwfr", "fwhs", "fwrj", "fwcp"},
};

struct LinkStateRow {
  uint32_t code;
  uint32_t id;
};
const LinkStateRow kLinkStates[] = {
    {709, 7004}, {710, 6834}, {711, 6835}, {712, 6836}, {713, 6839}, {716, 6838}, {717, 6832}, {718, 6833},
};
constexpr uint32_t kNetworksJoined = 6834;
// Added to network 0 or 1, giving 7005 or 7006.
constexpr uint32_t kUnidentifiedProblem = 7005;

constexpr const char* kUnknownPicture = "RsrcUnk";

}  // namespace

bool IsArrayLetter(uint32_t c) { return (c >= 'F' && c <= 'K') || c == 'O' || c == 'P' || c == 'T'; }

void GetLevelCheckUrl(ResString& out) {
  out = kBuiltInLevelCheck;
  FILE* f = std::fopen(kLinkFile, "rb");
  if (f == nullptr) return;
  std::string line;
  // Only the first line is read, up to a newline or NUL; a line shorter than two characters keeps
  // the built-in address.
  for (int c; (c = std::fgetc(f)) != EOF && c != '\n' && c != '\0';) line += static_cast<char>(c);
  std::fclose(f);
  if (line.size() >= 2) out = line.c_str();
}

uint32_t FilterTypeText(char letter, uint32_t mode) {
  // Filter 'Y' in mode 4 has its own text; an unknown letter gives 0.
  if (letter == 'Y' && mode == 4) return 3671;
  for (const FilterRow& row : kFilters)
    if (row.letter == letter) return row.id;
  return 0;
}

// strchr also finds the string's closing NUL, so '\0' is excluded explicitly.
bool IsDiskFilterType(char letter) { return std::strchr("ABCUWY", letter) != nullptr && letter != '\0'; }

bool IsValidFilterLetter(char letter) { return letter >= 'A' && letter <= 'Z' && letter != 'D'; }

uint32_t LinkStateMessageId(uint32_t code, uint32_t network, uint32_t fallback) {
  if (code == 0) return 0;
  for (const LinkStateRow& row : kLinkStates)
    if (row.code == code) return row.id;
  // An unlisted code uses the fallback if one is given, otherwise a per-network text, or the code
  // itself past network 1: code 999 on network 1 gives 7006.
  if (fallback != 0) return fallback;
  return network < 2 ? kUnidentifiedProblem + network : code;
}

void AddLinkStateMessages(StorPages& page, const uint32_t states[2]) {
  bool joinedShown = false;
  for (uint32_t network = 0; network < 2; ++network) {
    const uint32_t id = LinkStateMessageId(states[network], network, 0);
    // Both networks may report the joined state; its message is added only once.
    if (id == 0 || (id == kNetworksJoined && joinedShown)) continue;
    joinedShown = joinedShown || id == kNetworksJoined;
    page.AddMessage(static_cast<int32_t>(id), kMessageError, kClassSrn, nullptr);
  }
}

const char* ResourceIconPrefix(bool fastWrite, uint32_t index) { return index < 10 ? kPrefixes[fastWrite ? 1 : 0][index] : ""; }

uint32_t PoolStatusText(uint8_t flags, uint32_t hotspareCount) {
  // Tested in a fixed order, so the first match wins: flags 0x21 give 6404. No hot spares outranks
  // bits 0x01 and 0x10, and 6417 means none applied, the only case ResourceIconName draws as
  // hpool.gif.
  if (flags & 0x20) return 6404;
  if (flags & 0x08) return 6406;
  if (flags & 0x04) return 6408;
  if (flags & 0x02) return 6410;
  if (hotspareCount == 0) return 6412;
  if (flags & 0x01) return 6414;
  if (flags & 0x10) return 6416;
  return 6417;
}

void SerialField(const uint8_t* record, uint32_t offset, char (&out)[16]) {
  std::memset(out, 0, sizeof out);
  // The record must hold 15 bytes from offset; the 16th output byte stays NUL.
  std::memcpy(out, record + offset, 15);
}

const char* ResourceSerialText(StorPages& page, const char* serial) {
  // A serial with 'Z' at index 14 shows its first 14 characters; any other shows the 8 from index
  // 4.
  std::string s = serial[14] == 'Z' ? std::string(serial, strnlen(serial, 14)) : std::string(serial + 4, strnlen(serial + 4, 8));
  page.Scratch() = s.c_str();
  return page.Scratch().Text();
}

const char* ResourceNameText(StorPages& page, const char* name) {
  std::string s(name, strnlen(name, 14));
  while (!s.empty() && (s.back() == ' ' || s.back() == '_')) s.pop_back();
  page.Scratch() = s.c_str();
  return page.Scratch().Text();
}

const char* ResourceStatusText(StorPages& page, char state, uint32_t progress, uint32_t plain, bool signedProgress) {
  auto code = static_cast<uint8_t>(state);
  for (const StatusRow& row : kStates) {
    if (row.code != code) continue;
    bool offline = code == '(' || code == 21;
    std::string text = (!plain && offline) ? "<font color=#ff0000>" : "";
    text += page.Load(row.id).Text();
    if (offline) {
      if (!plain) text += "</font>";
    } else if (row.percent) {
      char buffer[600];
      // Only the low byte counts: with signedProgress, 0xFF prints -1%, otherwise 255%.
      const int percent = signedProgress ? static_cast<int8_t>(progress & 0xFF) : static_cast<int>(progress & 0xFF);
      std::snprintf(buffer, sizeof buffer, "%s %i%%", text.c_str(), percent);
      text = buffer;
    }
    page.Scratch() = text.c_str();
    return page.Scratch().Text();
  }
  // An unknown state shows a non-breaking space, so the cell is blank.
  page.Scratch() = "&nbsp";
  return page.Scratch().Text();
}

const char* ResourceIconName(StorPages& page, const char* serial, char filterLetter, uint32_t usage,
                             uint32_t* typeCode, char state, uint32_t fastWriteState) {
  ResString& out = page.Scratch();
  auto s = reinterpret_cast<const uint8_t*>(serial);
  // A first byte of zero marks a pool record: byte 3 holds its flags and bytes 12 to 15 its
  // hot-spare count, in host byte order; its kind is 'U'.
  if (s[0] == 0) {
    uint32_t count;
    std::memcpy(&count, s + 12, 4);
    out = PoolStatusText(s[3], count) == 6417 ? "hpool.gif" : "hpoolng.gif";
    if (typeCode) *typeCode = 'U';
    return out.Text();
  }
  const char* const* prefix = kPrefixes[fastWriteState == 2 ? 1 : 0];
  char last = serial[14];
  std::string name;
  // A serial ending in 'Z', and the states '<', '=' and '>', get a prefix only and leave typeCode
  // unchanged.
  if (last == 'Z') {
    name = prefix[0];
  } else if (state == '<' || state == '=' || state == '>') {
    name = prefix[1];
  } else {
    if (filterLetter == 'X' || last == 'X') name = prefix[2];
    else if (state == '(' || state == 21) name = prefix[3];
    else if (usage == 'A') name = prefix[6];
    else if (usage == 'B' || usage == 'U') name = prefix[5];
    else if (usage == 'C') name = prefix[4];
    else if (usage == 'W') name = prefix[8];
    else if (usage == 'X') name = prefix[2];
    else if (usage == 'Y') name = prefix[7];
    else if (usage == 2 || IsArrayLetter(usage)) name = prefix[9];
    uint32_t kind = 'V';
    if (last == 'D' || filterLetter == 'D') {
      name += "disk";
      kind = 'D';
    } else if (last == 'T' || filterLetter == 'T') {
      name += "copy";
      kind = 'T';
    } else if (!IsArrayLetter(static_cast<uint8_t>(filterLetter)) && !IsArrayLetter(static_cast<uint8_t>(last))) {
      if (filterLetter == 'R') {
        name += (state == '+' || state == '-') ? "rmng" : "rmot";
        kind = 'D';
      } else if (filterLetter == 'M') {
        name += "rals";
      } else if (serial[13] == '0' && serial[0] == '0') {
        name += "disk";
        kind = 'D';
      }
    } else {
      char mark;
      // Letters 'F' to 'K' give marks '0' to '5' and kinds 2 to 7. Last 'G' with use 'A' gives
      // "freearr1.gif" and kind 3, or "freea1ng.gif" in state '+' or '-'.
      if (last >= 'F' && last <= 'K') {
        mark = static_cast<char>('0' + (last - 'F'));
        kind = static_cast<uint32_t>(last - 'D');
      } else if (last == 'O' || filterLetter <= 'O') {
        mark = 'a';
        kind = 'O';
      } else {
        mark = 'e';
        kind = 'P';
      }
      name += (state == '+' || state == '-') ? std::string{'a', mark, 'n', 'g'} : std::string{'a', 'r', 'r', mark};
    }
    if (typeCode) *typeCode = kind;
  }
  // A use without a picture of its own and no kind leaves no name at all.
  if (name.empty()) name = kUnknownPicture;
  name += ".gif";
  out = name.c_str();
  return out.Text();
}
