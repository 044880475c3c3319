// What a text screen needs from a terminal, apart from the terminal itself:
// the code page 437 cells shown as UTF-8, the 8-bit cell attributes as SGR
// colour sequences, and the escape sequences of the keyboard decoded into the
// key codes of the screens (virtual key << 8, 0x10000 Shift, 0x20000 Ctrl,
// 0x40000 Alt).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat::console {

// The UTF-8 form of one code page 437 byte; the control range shows the
// glyphs of the PC character set (0x1E an up arrow, 0x1F a down arrow).
std::string_view Cp437ToUtf8(uint8_t c);

// Appends the SGR sequence that selects the colours of a cell attribute (bits
// 0-3 foreground, 4-6 background; bit 7, blink, is dropped).
void AppendSgr(std::string& out, uint8_t attribute);
// Appends the sequence that moves the cursor to a 0-based column and row.
void AppendCursorMove(std::string& out, int column, int row);

// Key codes of keys without a character.
enum : int32_t {
  kKeyPageUp = 0x2100,
  kKeyPageDown = 0x2200,
  kKeyEnd = 0x2300,
  kKeyHome = 0x2400,
  kKeyLeft = 0x2500,
  kKeyUp = 0x2600,
  kKeyRight = 0x2700,
  kKeyDown = 0x2800,
  kKeyInsert = 0x2D00,
  kKeyDelete = 0x2E00,
  kKeyF1 = 0x7000,  // F2 0x7100 ... F12 0x7B00
  kKeyF11 = 0x7A00,
  kKeyF12 = 0x7B00,
  kModShift = 0x10000,
  kModCtrl = 0x20000,
  kModAlt = 0x40000,
};

// Results of a byte source and of the decoder that are not keys.
constexpr int kNoByte = -1;    // nothing came within the wait
constexpr int kResized = -2;   // the terminal changed its size
constexpr int kIgnoredKey = -3;

// Reads one byte, waiting at most timeoutMs (a negative wait blocks); gives
// kNoByte or kResized instead of a byte.
using ByteSource = std::function<int(int timeoutMs)>;

// How long a lone Escape waits for the rest of a sequence.
constexpr int kEscapeWaitMs = 50;

// Decodes the keys of one terminal, one at a time. An Escape is a sequence's
// start only when a byte that can continue one follows it within the wait: a
// second Escape or another control key that comes that quickly is a key of
// its own, held back for the next call, so that two Escapes typed (or sent)
// in a row are two keys.
class KeyDecoder {
 public:
  // The next key: its code, kIgnoredKey for a key the screens do not see (a
  // modifier combination they do not take, an unknown sequence), or kResized
  // / kNoByte passed through from the source.
  int32_t Next(const ByteSource& next);

 private:
  int held_ = kNoByte;  // a byte read after an Escape that starts the next key
};

}  // namespace plat::console
