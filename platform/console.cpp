/*
 * Converts between a text screen's cells and a terminal's bytes. Output goes through lookups: a
 * code page 437 byte indexes a fixed table of UTF-8 strings, and an attribute byte becomes an SGR
 * sequence through a table that reorders colour bits. Input goes through KeyDecoder::Next, which
 * reads one key from a ByteSource. After an Escape it hands off to DecodeSequence, which gathers
 * numeric parameters, maps the final byte through TildeKey or FinalKey, and adds the modifier
 * bits. The decoder's only state is one held byte, which carries a key over from one call to the
 * next.
 */
#include "console.h"

#include <cstdio>

namespace plat::console {

namespace {

// Indexed directly by the byte, so all 256 entries must stay in place. Each entry is a
// NUL-terminated literal, and Cp437ToUtf8 returns it as a view of that length.
constexpr const char* kCp437[256] = {
    " ", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "\xe2\x8c\x82",
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",
};

// Windows orders colour bits blue-green-red, ANSI red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string_view Cp437ToUtf8(uint8_t c) { return kCp437[c]; }

void AppendSgr(std::string& out, uint8_t attribute) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  // The longest output, as in "\x1b[0;97;47m", is 11 bytes, well within the buffer.
  char buf[24];
  // Bit 3 selects the bright foreground range 90-97; the background has no bright form here. For
  // example, 0x1E gives fg 0xE and bg 1, which produce "\x1b[0;93;44m"; the leading 0 first resets
  // any earlier attributes.
  const int base = (fg & 0x08) ? 90 : 30;
  const int n = std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", base + kAnsiColour[fg & 7], 40 + kAnsiColour[bg]);
  out.append(buf, static_cast<size_t>(n));
}

void AppendCursorMove(std::string& out, int column, int row) {
  char buf[24];
  // ANSI counts rows and columns from 1 and puts the row first, so column 0, row 0 becomes
  // "\x1b[1;1H".
  const int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
  out.append(buf, static_cast<size_t>(n));
}

namespace {

// The modifier parameter of a CSI sequence (1 + bits: 1 Shift, 2 Alt, 4 Ctrl)
// as the screens' modifier bits; combinations of two are not taken.
int32_t Modifiers(int param) {
  // An absent parameter arrives as 0 and counts as no modifier. Any -1 returned here makes
  // DecodeSequence give kIgnoredKey.
  switch (param) {
    case 0:
    case 1:
      return 0;
    case 2:
      return kModShift;
    case 3:
      return kModAlt;
    case 5:
      return kModCtrl;
    default:
      return -1;
  }
}

int32_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      // Numbers 11-15 become F1-F5, and 16 is skipped, so 17 maps to F6 (0x7500). Likewise 23 maps
      // to 0x7A00, which is kKeyF11.
      return kKeyF1 + (n - 11) * 0x100;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kKeyF1 + (n - 12) * 0x100;  // F6 .. F10
    case 23:
    case 24:
      return kKeyF1 + (n - 13) * 0x100;  // F11, F12
    default:
      return 0;
  }
}

int32_t FinalKey(int c) {
  switch (c) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // 'P' through 'S' are F1-F4; for example, 'R' gives kKeyF1 + 0x200, which is F3.
      return kKeyF1 + (c - 'P') * 0x100;
    default:
      return 0;
  }
}

// Reads the rest of a CSI or SS3 sequence after "\e[" or "\eO".
int32_t DecodeSequence(const ByteSource& next, bool ss3) {
  // `count` is the number of parameters begun so far. Digits add to the last one, and past 10000
  // further digits are ignored, so the value cannot overflow. A fifth parameter keeps adding to
  // the fourth.
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  // The guard gives up after 32 bytes, so a sequence that never reaches a final byte cannot hold
  // the decoder. A byte that fails to come within kEscapeWaitMs drops the sequence, while kResized
  // passes through and drops it as well.
  for (int guard = 0; guard < 32; ++guard) {
    const int c = next(kEscapeWaitMs);
    if (c == kResized) return kResized;
    if (c < 0) return kIgnoredKey;
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (params[count - 1] < 10000) params[count - 1] = params[count - 1] * 10 + (c - '0');
      continue;
    }
    if (c == ';') {
      if (count == 0) count = 1;
      if (count < 4) ++count;
      continue;
    }
    // Only 0x40-0x7E end a sequence; other bytes, such as '?' or intermediates, are skipped.
    if (c < 0x40 || c > 0x7E) continue;  // intermediate bytes
    int32_t key = 0;
    int modParam = 0;
    // In the "~" form the key number comes first and the modifier second: "\e[3;5~" gives
    // kKeyDelete + kModCtrl, which is 0x22E00.
    if (c == '~' && !ss3) {
      key = TildeKey(params[0]);
      modParam = params[1];
    } else {
      key = FinalKey(c);
      // With two parameters, as in "\e[1;2A", the second is the modifier (Shift+Up). SS3 puts a
      // lone modifier first, so "\eO5P" is Ctrl+F1. A CSI with a single parameter has no modifier.
      modParam = count >= 2 ? params[1] : params[0];
      if (!ss3 && count < 2) modParam = 0;
    }
    const int32_t mods = Modifiers(modParam);
    if (key == 0 || mods < 0) return kIgnoredKey;
    return key + mods;
  }
  return kIgnoredKey;
}

}  // namespace

int32_t KeyDecoder::Next(const ByteSource& next) {
  int c = held_;
  held_ = kNoByte;
  if (c == kNoByte) c = next(-1);
  if (c < 0) return c;
  // The Delete byte that terminals send for Backspace is given as code 8.
  if (c == 0x7F) return 8;
  if (c == 0x1B) {
    const int d = next(kEscapeWaitMs);
    // Nothing followed within the wait, so the Escape is a key on its own.
    if (d == kNoByte) return 27;
    if (d == kResized) return kResized;
    if (d < 0x20) {
      // No sequence goes on with a control byte: the Escape was a key, and
      // so is what followed it.
      held_ = d;
      return 27;
    }
    if (d == '[') return DecodeSequence(next, false);
    if (d == 'O') return DecodeSequence(next, true);
    if (d >= 0x20 && d < 0x7F) {
      // Escape followed by a printable byte is Alt plus that key, with letters raised to upper
      // case: "\ea" gives 'A' + kModAlt.
      const int up = (d >= 'a' && d <= 'z') ? d - 'a' + 'A' : d;
      return up + kModAlt;
    }
    return kIgnoredKey;
  }
  if (c >= 0x80) {
    // A multi-byte UTF-8 character: the screens take only ASCII, so the rest
    // of it is read and the character dropped.
    int more = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    while (more-- > 0) {
      const int d = next(kEscapeWaitMs);
      // If the rest does not come within the wait, reading stops, and any later bytes are decoded
      // as new keys.
      if (d < 0) break;
    }
    return kIgnoredKey;
  }
  return c;
}

}  // namespace plat::console
