// The counted string of the web pages and the back-end: an owned text that
// can be loaded by number from a module's string table.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/modules.h"

class ResString {
 public:
  ResString();
  // Copy of a C string; null is taken as "".
  ResString(const char* text);  // NOLINT: built from literals everywhere
  // Text `id` of `module`, or of the resource module when null. A missing
  // entry gives the empty state (capacity 0, no text).
  ResString(uint32_t id, plat::HMODULE module);
  ResString(const ResString& other);
  ~ResString();

  // A missing text reads as "" everywhere.
  const char* Text() const { return text_; }
  uint32_t Capacity() const { return capacity_; }
  uint32_t Length() const;
  // The character at `index`, or a shared spare character when `index` is
  // not below the capacity.
  char& CharAt(uint32_t index);
  std::ostream& WriteTo(std::ostream& out) const;

  // 1 when the text sorts after `other`, -1 before, 0 equal.
  int Compare(const char* other) const;
  bool Equals(const char* other) const { return Compare(other) == 0; }
  bool operator==(const char* other) const { return Compare(other) == 0; }
  bool operator!=(const char* other) const { return Compare(other) != 0; }
  bool operator>(const char* other) const { return Compare(other) == 1; }
  bool operator<(const char* other) const { return Compare(other) == -1; }
  bool operator>=(const char* other) const { return Compare(other) != -1; }
  bool operator<=(const char* other) const { return Compare(other) != 1; }

  ResString& Assign(const char* text);
  ResString& operator=(const char* text) { return Assign(text); }
  ResString& operator=(const ResString& other);
  ResString& Append(const char* text);
  ResString& operator+=(const char* text) { return Append(text); }
  // Another string's text, by the rules of Assign and Append; a string
  // without text counts as "". Either may name the string itself.
  ResString& AssignString(const ResString& other) { return Assign(other.text_); }
  ResString& AppendString(const ResString& other) { return Append(other.text_); }
  void ToUpper();

  static ResString Concat(const ResString& a, const ResString& b);
  ResString Substring(uint32_t start, uint32_t count) const;

 private:
  // Allocation failures leave the string in the empty state.
  void Reserve(uint32_t size);

  uint32_t capacity_ = 0;
  char* text_ = nullptr;
};

inline std::ostream& operator<<(std::ostream& out, const ResString& s) { return s.WriteTo(out); }

// The module whose texts are used when a caller names none: a resource
// library when the program is built with one, else the program itself (null).
void LoadResourceModule();
plat::HMODULE ResourceModule();
// Text `id` of `module` (the resource module when null) into `buffer`; the
// number of characters, 0 when there is no such text.
int LoadResText(uint32_t id, plat::HMODULE module, char* buffer, int size);
void FreeResourceModule();
