// The string and character conversions. Each string conversion walks its
// source one character at a time, through UCS-2, into its destination form,
// counting the whole output and writing the characters that fit.
#include "codepage/convert.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "codepage/compressed.h"

namespace cpx {
namespace {

// Sources: Next gives false at the terminator; otherwise the character's
// UCS-2 value, and `ok` false when it has none.

class CodePageSource {
 public:
  CodePageSource(const CPMapping& map, const char* text)
      : reader_(map), p_(reinterpret_cast<const uint8_t*>(text)) {}
  bool Next(uint16_t& value, bool& ok) {
    if (*p_ == 0) return false;
    int twoByte;
    value = reader_.Read(p_, &twoByte);
    ok = value != kUnmappable;
    p_ += 1 + twoByte;
    return true;
  }

 private:
  CodeReader reader_;
  const uint8_t* p_;
};

class UnicodeSource {
 public:
  explicit UnicodeSource(const uint16_t* text) : p_(text) {}
  bool Next(uint16_t& value, bool& ok) {
    if (*p_ == 0) return false;
    value = *p_++;
    ok = true;
    return true;
  }

 private:
  const uint16_t* p_;
};

class CompressedSource {
 public:
  explicit CompressedSource(const char* text) : p_(reinterpret_cast<const uint8_t*>(text)) {}
  bool Next(uint16_t& value, bool& ok) {
    if (*p_ == 0) return false;
    Unpacked u = UnpackCompressed(p_);
    p_ += u.size;
    value = u.value;
    ok = u.complete;
    return true;
  }

 private:
  const uint8_t* p_;
};

// The room in a destination, in its units: none without one.
size_t Room(const void* dst, int size) { return dst && size > 0 ? static_cast<size_t>(size) : 0; }

// What the sinks share: the destination, its room, and the terminator,
// stored when it fits.
template <class Unit>
class Destination {
 public:
  Destination(void* dst, int size) : dst_(static_cast<Unit*>(dst)), room_(Room(dst, size)) {}
  size_t room() const { return room_; }
  size_t End(size_t at) {
    if (at < room_) dst_[at] = 0;
    return 1;
  }

 protected:
  Unit* dst_;
  size_t room_;
};

// Sinks: Write stores a character at `at` and gives its size in the
// destination's units; the caller makes sure that up to kMaxUnits fit. Put
// gives the size and stores the character only when it fits within the room.

class UnicodeSink : public Destination<uint16_t> {
 public:
  static constexpr size_t kMaxUnits = 1;
  using Destination::Destination;
  size_t Write(size_t at, uint16_t value, bool&) {
    dst_[at] = value;
    return 1;
  }
  size_t Put(size_t at, uint16_t value, bool&) {
    if (at < room_) dst_[at] = value;
    return 1;
  }
};

class CompressedSink : public Destination<uint8_t> {
 public:
  static constexpr size_t kMaxUnits = 3;
  using Destination::Destination;
  size_t Write(size_t at, uint16_t value, bool&) { return PackCompressed(value, dst_ + at); }
  size_t Put(size_t at, uint16_t value, bool&) {
    size_t n = CompressedSize(value);
    if (at + n <= room_) PackCompressed(value, dst_ + at);
    return n;
  }
};

class CodePageSink : public Destination<uint8_t> {
 public:
  static constexpr size_t kMaxUnits = 2;
  CodePageSink(const CPMapping& map, char* dst, int size, int subst)
      : Destination(dst, size), writer_(map), subst_(static_cast<uint8_t>(subst)) {}
  size_t Write(size_t at, uint16_t value, bool& replaced) { return Store(at, writer_.Code(value), replaced); }
  size_t Put(size_t at, uint16_t value, bool& replaced) {
    uint16_t code = writer_.Code(value);
    size_t n = code < 256 || code == kUnmappable ? 1 : 2;
    if (at + n <= room_) return Store(at, code, replaced);
    if (code == kUnmappable) replaced = true;
    return n;
  }

 private:
  size_t Store(size_t at, uint16_t code, bool& replaced) {
    if (code < 256) {
      dst_[at] = static_cast<uint8_t>(code);
      return 1;
    }
    return WriteOther(at, code, replaced);
  }
  // A double-byte code or a substitution.
  [[gnu::noinline]] size_t WriteOther(size_t at, uint16_t code, bool& replaced) {
    if (code == kUnmappable) {
      dst_[at] = subst_;
      replaced = true;
      return 1;
    }
    dst_[at] = static_cast<uint8_t>(code >> 8);
    dst_[at + 1] = static_cast<uint8_t>(code);
    return 2;
  }

  CodeWriter writer_;
  uint8_t subst_;
};

// Walks the source: while the destination has room for any character the
// characters are stored without further checks; after that each is stored
// only when it fits, and the rest are only counted.
template <class Source, class Sink>
[[gnu::always_inline]] inline int Convert(Source source, Sink sink, int subst, int* unmappable) {
  size_t count = 0;
  bool replaced = false;
  // The next character, with the substitution for one that has no value.
  auto next = [&](uint16_t& value) {
    bool ok;
    if (!source.Next(value, ok)) return false;
    if (!ok) {
      value = static_cast<uint16_t>(subst);
      replaced = true;
    }
    return true;
  };
  uint16_t value;
  bool more = true;
  while (count + Sink::kMaxUnits <= sink.room()) {
    if (!next(value)) {
      more = false;
      break;
    }
    count += sink.Write(count, value, replaced);
  }
  while (more && next(value)) count += sink.Put(count, value, replaced);
  count += sink.End(count);
  if (unmappable) *unmappable = replaced;
  return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// A code page whose characters are all single bytes with their values in one
// table: one character per byte and per 16-bit unit, so the text's length
// gives the result, and the bytes that fit go through the table without a
// test each. 0xFFFF, the table's mark for a byte without a value, is then
// replaced afterwards.
int SingleBytesToUnicode(const uint8_t* table, const uint8_t* src, uint16_t* dst, size_t room, int subst,
                         int* unmappable) {
  size_t length = std::strlen(reinterpret_cast<const char*>(src));
  size_t fit = length < room ? length : room;
  unsigned marks = 0;  // bit 16 set once a value was 0xFFFF
#pragma GCC unroll 8
  for (size_t i = 0; i < fit; i++) {
    uint16_t value = Read16(table + 2 * size_t{src[i]});
    dst[i] = value;
    marks |= value + 1u;
  }
  bool replaced = false;
  if (marks & 0x10000) {
    for (size_t i = 0; i < fit; i++) {
      if (dst[i] == kUnmappable) {
        dst[i] = static_cast<uint16_t>(subst);
        replaced = true;
      }
    }
  }
  for (size_t i = fit; i < length && !replaced; i++) replaced = Read16(table + 2 * size_t{src[i]}) == kUnmappable;
  if (length < room) dst[length] = 0;
  if (unmappable) *unmappable = replaced;
  return length + 1 > INT_MAX ? INT_MAX : static_cast<int>(length + 1);
}

}  // namespace

int CodePageToCompressed(CPMapping& map, const char* src, char* dst, int size, int subst, int* unmappable) {
  if (!map.Load()) return 0;
  return Convert(CodePageSource(map, src), CompressedSink(dst, size), subst, unmappable);
}

int CodePageToUnicode(CPMapping& map, const char* src, uint16_t* dst, int size, int subst, int* unmappable) {
  if (!map.Load()) return 0;
  if (const uint8_t* table = CodeReader(map).SingleByteTable()) {
    return SingleBytesToUnicode(table, reinterpret_cast<const uint8_t*>(src), dst, Room(dst, size), subst,
                                unmappable);
  }
  return Convert(CodePageSource(map, src), UnicodeSink(dst, size), subst, unmappable);
}

int CompressedToCodePage(CPMapping& map, const char* src, char* dst, int size, int subst, int* unmappable) {
  if (!map.Load()) return 0;
  return Convert(CompressedSource(src), CodePageSink(map, dst, size, subst), subst, unmappable);
}

int UnicodeToCodePage(CPMapping& map, const uint16_t* src, char* dst, int size, int subst, int* unmappable) {
  if (!map.Load()) return 0;
  return Convert(UnicodeSource(src), CodePageSink(map, dst, size, subst), subst, unmappable);
}

namespace {

// The pair swap of every 7-bit group, for reading compressed text.
constexpr auto kSwapped = [] {
  std::array<uint8_t, 128> t{};
  for (unsigned g = 0; g < 128; g++) t[g] = SwapPairs(g);
  return t;
}();

// A text of single bytes, each with its value in one table, on its way to
// another code page through the compressed form, with the steps of the
// general road (the compressed size, a buffer of that size, the text into
// it, the buffer into the destination) each done by table: every byte's
// compressed form is worked out once, up front, instead of once per
// character. Short texts take the general road; this pays from a few hundred
// bytes on.
constexpr size_t kTableWorthIt = 256;

class SingleBytesThroughCompressed {
 public:
  SingleBytesThroughCompressed(const uint8_t* table, int subst) {
    const auto replacement = static_cast<uint16_t>(subst);
    for (unsigned b = 0; b < 256; b++) {
      uint16_t value = Read16(table + 2 * b);
      replaced_[b] = value == kUnmappable;
      if (replaced_[b]) value = replacement;
      uint8_t bytes[4] = {};
      const int n = PackCompressed(value, bytes);
      form_[b] = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(n) << 24;
    }
  }

  // The compressed size of the text with its terminator.
  size_t Size(const uint8_t* src, size_t length) const {
    size_t need = 1;
    for (size_t i = 0; i < length; i++) need += form_[src[i]] >> 24;
    return need;
  }

  // Writes the compressed text and its terminator into `middle`, which has
  // room for it and three bytes more; true when a byte had no value.
  bool Write(const uint8_t* src, size_t length, uint8_t* middle) const {
    bool replaced = false;
    uint8_t* out = middle;
    for (size_t i = 0; i < length; i++) {
      const uint32_t f = form_[src[i]];
      std::memcpy(out, &f, 4);  // the byte past the form is overwritten next
      out += f >> 24;
      replaced |= replaced_[src[i]];
    }
    *out = 0;
    return replaced;
  }

 private:
  uint32_t form_[256];  // the form's bytes from the low end, its length in the top byte
  bool replaced_[256];
};

// Compressed text that this library wrote itself (whole values only, three
// readable bytes past its terminator) into a code page. A value starts at
// every byte whose predecessor has bit 7 clear, so the bytes are looked at
// one after another without waiting for the length of the value before: a
// byte that starts a value gives its character, the others leave the
// destination as it was. Characters of U+0000 to U+00FF with a single-byte
// code come from a table made up front; the others go through the sink. The
// result and the destination follow the contract of the string conversions.
int OwnCompressedToCodePage(const CPMapping& map, const uint8_t* src, size_t srcLength, char* dst, int size,
                            int subst, int* unmappable) {
  CodePageSink sink(map, dst, size, subst);
  CodeWriter writer(map);
  uint8_t code[256];
  bool single[256];
  for (unsigned v = 0; v < 256; v++) {
    const uint16_t c = writer.Code(static_cast<uint16_t>(v));
    single[v] = c < 256;
    code[v] = static_cast<uint8_t>(c);
  }
  auto* out = reinterpret_cast<uint8_t*>(dst);
  size_t count = 0;
  bool replaced = false;
  auto valueAt = [src](size_t i) {
    const unsigned c0 = src[i], c1 = src[i + 1], c2 = src[i + 2];
    const unsigned m0 = c0 >> 7, m1 = m0 & c1 >> 7;
    return static_cast<uint16_t>(kSwapped[c0 & 0x7F] | (unsigned(kSwapped[c1 & 0x7F]) << 7 & -m0) |
                                 (unsigned(kSwapped[c2 & 0x7F]) << 14 & -m1));
  };
  size_t i = 0;
  unsigned starts = 1;  // the first byte starts a value
  for (; i < srcLength && count + CodePageSink::kMaxUnits <= sink.room(); i++) {
    const uint16_t value = valueAt(i);
    const uint8_t low = static_cast<uint8_t>(value);
    const unsigned other = starts & (unsigned(value > 0xFF) | unsigned(!single[low]));
    if (other) {
      count += sink.Write(count, value, replaced);
    } else {
      // Without a branch on the start: a byte inside a value writes back
      // what was there.
      const auto pick = static_cast<uint8_t>(0u - starts);
      out[count] = static_cast<uint8_t>((code[low] & pick) | (out[count] & ~pick));
      count += starts;
    }
    starts = src[i] >> 7 ^ 1;
  }
  for (; i < srcLength; i++) {
    if (starts) count += sink.Put(count, valueAt(i), replaced);
    starts = src[i] < 0x80;
  }
  count += sink.End(count);
  if (unmappable) *unmappable = replaced;
  return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// Both code pages single-byte, and every byte's character one byte in the
// destination's (or replaced): the two steps through the compressed form,
// byte to character to compressed bytes to character to byte, come to one
// table from byte to byte, made up front, with a mark for a byte that either
// step replaces. Not made (false) when a character has a double-byte code in
// the destination, or a byte other than the terminator comes out as U+0000,
// whose compressed form would end the text in between: those texts take the
// road through the compressed form.
class SingleBytesToSingleBytes {
 public:
  bool Make(const uint8_t* table, const CPMapping& to, int subst) {
    CodeWriter writer(to);
    entry_[0] = 0;
    for (unsigned b = 1; b < 256; b++) {
      uint16_t value = Read16(table + 2 * b);
      bool replaced = value == kUnmappable;
      if (replaced) value = static_cast<uint16_t>(subst);
      if (value == 0) return false;
      uint16_t code = writer.Code(value);
      if (code == kUnmappable) {
        code = static_cast<uint8_t>(subst);
        replaced = true;
      } else if (code > 0xFF) {
        return false;
      }
      entry_[b] = static_cast<uint16_t>(code | (replaced ? kReplaced : 0));
    }
    return true;
  }

  // The text of `length` bytes into a destination with room for `room`:
  // the result, destination and flag of the two steps.
  int Convert(const uint8_t* src, size_t length, uint8_t* dst, size_t room, int* unmappable) const {
    const size_t fit = length < room ? length : room;
    unsigned marks = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < fit; i++) {
      const uint16_t e = entry_[src[i]];
      dst[i] = static_cast<uint8_t>(e);
      marks |= e;
    }
    // The flag tells of the whole text, also of what did not fit.
    for (size_t i = fit; i < length && !(marks & kReplaced); i++) marks |= entry_[src[i]];
    if (length < room) dst[length] = 0;
    if (unmappable) *unmappable = (marks & kReplaced) != 0;
    return length + 1 > INT_MAX ? INT_MAX : static_cast<int>(length + 1);
  }

 private:
  static constexpr uint16_t kReplaced = 0x100;
  uint16_t entry_[256];  // the destination byte, kReplaced added when a step replaced it
};

}  // namespace

// From one code page to another through the compressed form. The flag reports
// a character replaced in either step: one that the source code page cannot
// map turns into the substitution in the first step and would otherwise go
// unreported.
int ThroughCompressed(CPMapping& from, const char* src, CPMapping& to, char* dst, int size, int subst,
                      int* unmappable) {
  if (!from.Load()) return 0;
  const auto* text = reinterpret_cast<const uint8_t*>(src);
  const uint8_t* table = CodeReader(from).SingleByteTable();
  const size_t length = table ? std::strlen(src) : 0;
  if (table && length >= kTableWorthIt && length < INT_MAX / 4) {
    if (!to.Load()) return 0;
    SingleBytesToSingleBytes direct;
    if (direct.Make(table, to, subst))
      return direct.Convert(text, length, reinterpret_cast<uint8_t*>(dst), Room(dst, size), unmappable);
    const SingleBytesThroughCompressed steps(table, subst);
    const size_t need = steps.Size(text, length);
    auto* middle = static_cast<uint8_t*>(std::malloc(need + 3));
    if (!middle) return 0;
    const bool first = steps.Write(text, length, middle);
    int second = 0;
    int result = OwnCompressedToCodePage(to, middle, need - 1, dst, size, subst, &second);
    std::free(middle);
    if (result && unmappable) *unmappable = first || second;
    return result;
  }
  int need = CodePageToCompressed(from, src, nullptr, 0, subst, nullptr);
  if (need == 0) return 0;
  char* middle = static_cast<char*>(std::malloc(static_cast<size_t>(need)));
  if (!middle) return 0;
  int first = 0, second = 0;
  CodePageToCompressed(from, src, middle, need, subst, &first);
  int result = CompressedToCodePage(to, middle, dst, size, subst, &second);
  std::free(middle);
  if (result && unmappable) *unmappable = first || second;
  return result;
}

int CharToCode(CPMapping* map, uint16_t value, char* out, int subst, int* unmappable) {
  if (!map || !map->Load()) return 0;
  uint16_t code = map->UnicodeToCode(value);
  bool replaced = code == kUnmappable;
  if (replaced) code = static_cast<uint8_t>(subst);
  if (unmappable) *unmappable = replaced;
  if (code < 256) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  out[0] = static_cast<char>(code >> 8);
  out[1] = static_cast<char>(code);
  return 2;
}

int CharToUnicode(CPMapping* map, const char* bytes, uint16_t* out, int subst, int* unmappable) {
  if (!map || !map->Load()) return 0;
  int twoByte;
  uint16_t value = map->CodeToUnicode(reinterpret_cast<const uint8_t*>(bytes), &twoByte);
  bool replaced = value == kUnmappable;
  *out = replaced ? static_cast<uint16_t>(subst) : value;
  if (unmappable) *unmappable = replaced;
  return 1 + twoByte;
}

}  // namespace cpx
