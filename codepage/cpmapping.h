// The mapping object: the tables of one code page, read from the file
// "CP<code page>.UNI" beside the library, and two index tables over them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace cpx {

constexpr uint16_t kUnmappable = 0xFFFF;
constexpr size_t kHeaderSize = 80;
constexpr size_t kMaxTableFile = 0x40000;

// The ANSI code page of the system: SSA_ACP, 1252 when unset or not a
// code-page number.
uint32_t SystemCodepage();
// The local code page as the library reports it: the system's, with the
// double-byte code pages named by the tables that serve them.
uint32_t LocalCodepage();

inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One record {A1, B1, A2, B2, values}, decoded: each of its two ranges covers
// the low bytes lo to lo + len - 1 (len 0: no range) and maps them either
// through a table of values or as a linear run from a base value. Results are
// 16-bit.
class Ranges {
 public:
  Ranges() = default;  // maps nothing
  explicit Ranges(const uint8_t* record) {
    const uint8_t* v = record + 4;
    v = Decode(record[0], record[1], v, first_);
    if (record[2] != 0) Decode(record[2], record[3], v, second_);
  }
  uint16_t Lookup(uint8_t x) const {
    unsigned d = unsigned(x) - first_.lo;
    if (d < first_.len) return first_.Value(d);
    d = unsigned(x) - second_.lo;
    if (d < second_.len) return second_.Value(d);
    return kUnmappable;
  }
  // The values of all 256 low bytes when the first range is a table of them
  // all, else null: then a lookup is one read.
  const uint8_t* FullTable() const { return first_.lo == 0 && first_.len == 256 ? first_.table : nullptr; }

 private:
  struct Range {
    unsigned lo = 0, len = 0;
    const uint8_t* table = nullptr;  // null for a linear run
    uint16_t base = 0;
    uint16_t Value(unsigned d) const {
      return table ? Read16(table + 2 * d) : static_cast<uint16_t>(base + d);
    }
  };
  // a <= b: a table of x from a to b; b < a: a linear run of x from b to a.
  // Gives where the next range's values start.
  static const uint8_t* Decode(uint8_t a, uint8_t b, const uint8_t* values, Range& r) {
    if (b >= a) {
      r = {a, unsigned(b - a + 1), values, 0};
      return values + 2 * r.len;
    }
    r = {b, unsigned(a - b + 1), nullptr, Read16(values)};
    return values + 2;
  }
  Range first_, second_;
};

// Looks a low byte up in one record; kUnmappable when no range covers it.
inline uint16_t RecordLookup(const uint8_t* record, uint8_t x) { return Ranges(record).Lookup(x); }
// The length of a record from its four range bytes.
size_t RecordSize(const uint8_t* record);

}  // namespace cpx

struct CPMapping {
  CPMapping() = default;
  ~CPMapping() { Release(); }
  CPMapping(const CPMapping&) = delete;
  CPMapping& operator=(const CPMapping&) = delete;

  // Fixes the code page (0: the local one) without loading anything.
  void Init(uint32_t codePage);
  // Makes the tables usable: 1 on success or when already loaded, 0 when the
  // file is missing, unreadable or malformed. Safe to call from several
  // threads at once.
  int Load();
  // Loads from the given file instead of the library's directory.
  int LoadFile(const char* path);
  // Back to the state after Init.
  void Release();

  // The code-page value of a UCS-2 value (below 256 one byte, otherwise lead
  // byte in the high 8 bits), or kUnmappable.
  uint16_t UnicodeToCode(uint16_t value) const;
  // The UCS-2 value of the character at `bytes`, or kUnmappable; `twoByte`
  // becomes 1 when it took a lead and a trail byte. A lead byte followed by
  // the end of the text is one unmappable byte, and 0 is never a lead byte,
  // so a caller stepping by the result never passes the terminator.
  uint16_t CodeToUnicode(const uint8_t* bytes, int* twoByte) const;
  // For loops that keep the tables in locals.
  uint16_t LeadCount() const { return leadCount_; }
  const uint8_t* const* LeadTable() const { return lead_; }
  uint16_t HighCount() const { return highCount_; }
  const uint8_t* const* HighTable() const { return high_; }

  uint32_t CodePage() const { return codePage_; }

 private:
  int Map(const uint8_t* view, size_t size);

  const uint8_t* view_ = nullptr;  // the whole file, mapped read-only
  size_t viewSize_ = 0;
  const uint8_t* lead_[256] = {};  // slot 0 single bytes, slot i lead byte i
  const uint8_t* high_[256] = {};  // slot h: UCS-2 values h * 256 to h * 256 + 255
  uint16_t leadCount_ = 0;
  uint16_t highCount_ = 0;
  uint32_t codePage_ = 0;
  std::atomic<bool> loaded_{false};
  std::mutex loadLock_;
};

namespace cpx {

// Reads code-page characters with the mapping's tables in locals, the
// single-byte record decoded once; for loops over a whole text.
class CodeReader {
 public:
  explicit CodeReader(const CPMapping& map)
      : lead_(map.LeadTable()), leadCount_(map.LeadCount()), single_(lead_[0] ? Ranges(lead_[0]) : Ranges()),
        full_(leadCount_ <= 1 ? single_.FullTable() : nullptr) {}
  // Every byte a single-byte character, all found in one table: the values
  // of bytes 0 to 255, else null.
  const uint8_t* SingleByteTable() const { return full_; }
  uint16_t Read(const uint8_t* bytes, int* twoByte) const {
    if (full_) {
      *twoByte = 0;
      return Read16(full_ + 2 * size_t{bytes[0]});
    }
    return ReadAny(bytes, twoByte);
  }

 private:
  uint16_t ReadAny(const uint8_t* bytes, int* twoByte) const {
    uint8_t b = bytes[0];
    if (b != 0 && b < leadCount_ && lead_[b]) {
      if (bytes[1] == 0) {
        *twoByte = 0;
        return kUnmappable;
      }
      *twoByte = 1;
      return RecordLookup(lead_[b], bytes[1]);
    }
    *twoByte = 0;
    return single_.Lookup(b);
  }

  const uint8_t* const* lead_;
  unsigned leadCount_;
  Ranges single_;
  const uint8_t* full_;
};

// Looks UCS-2 values up with the mapping's tables in locals: U+0000 to
// U+00FF straight from their table when it is a full one, other values
// through the record of their high byte, the last one kept decoded (text
// mostly stays within one).
class CodeWriter {
 public:
  explicit CodeWriter(const CPMapping& map)
      : high_(map.HighTable()), highCount_(map.HighCount()),
        low_(highCount_ > 0 && high_[0] ? Ranges(high_[0]).FullTable() : nullptr), lowEnd_(low_ ? 256 : 0) {}
  uint16_t Code(uint16_t value) {
    if (value < lowEnd_) return Read16(low_ + 2 * size_t{value});
    return CodeAny(value);
  }

 private:
  [[gnu::noinline]] uint16_t CodeAny(uint16_t value) {
    unsigned h = value >> 8;
    if (h != last_) {
      last_ = h;
      current_ = h < highCount_ && high_[h] ? Ranges(high_[h]) : Ranges();
    }
    return current_.Lookup(static_cast<uint8_t>(value));
  }

  const uint8_t* const* high_;
  unsigned highCount_;
  const uint8_t* low_;  // the codes of U+0000 to U+00FF in one table, or null
  unsigned lowEnd_;     // 256 with that table, else 0
  unsigned last_ = 256;
  Ranges current_;
};

}  // namespace cpx

inline uint16_t CPMapping::UnicodeToCode(uint16_t value) const { return cpx::CodeWriter(*this).Code(value); }

inline uint16_t CPMapping::CodeToUnicode(const uint8_t* bytes, int* twoByte) const {
  return cpx::CodeReader(*this).Read(bytes, twoByte);
}
