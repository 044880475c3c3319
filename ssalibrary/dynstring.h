// The library's growable text. A null string (no buffer) is different from an
// empty one; allocation failures leave the string as the operations say
// instead of raising anything.
#pragma once

#include <cstdint>
#include <iosfwd>

class DynString {
 public:
  explicit DynString(uint32_t growBy = 0);
  DynString(const char* text, uint32_t growBy);
  ~DynString();
  DynString(const DynString& other);
  DynString& operator=(const DynString& other);
  DynString& operator=(const char* text);
  DynString& operator+=(const char* text);
  DynString& operator+=(const DynString& other);

  void Clear();
  // Grows the buffer to exactly n bytes when it is smaller; gives Capacity.
  uint32_t Reserve(uint32_t n);
  bool IsNull() const { return buffer_ == nullptr; }
  const char* CStr() const { return buffer_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }

  // Copies at most n characters and a NUL; -1 for a NULL destination.
  int32_t CopyTo(char* destination, uint32_t n) const;
  // Appends count characters from text + offset; -1 NULL text, -2 no memory.
  int32_t AppendRange(const char* text, uint32_t offset, uint32_t count);
  int32_t Find(const char* text) const;
  int32_t StartsWithNoCase(const char* text) const;
  int32_t operator==(const char* text) const;
  int32_t operator==(const DynString& other) const;
  char operator[](uint32_t index);

  // A word: skips blanks, tabs, carriage returns and line feeds, then reads
  // up to the next of them.
  void ReadWord(std::istream& in);
  // A line without its line feed.
  void ReadLine(std::istream& in);

 private:
  bool Assign(const char* text, uint32_t n);
  bool Append(const char* text, uint32_t n);

  uint32_t capacity_ = 0;
  uint32_t growBy_ = 0;
  uint32_t length_ = 0;
  char* buffer_ = nullptr;
};

std::istream& operator>>(std::istream& in, DynString& s);
std::ostream& operator<<(std::ostream& out, const DynString& s);

// A pseudo-random number from 0 to n - 1 (15 random bits scaled by n).
int32_t RandomBelow(int32_t n);
