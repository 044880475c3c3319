/*
 * Keeps a NUL-terminated heap string with its length and capacity; a null buffer is a separate
 * state that Clear returns to and that compares equal to nothing. Assign and Append are the only
 * steps that fill the buffer, and assignment, appending and the stream readers all go through
 * them. Each new block gets growBy spare bytes beyond the text and its NUL. A failed allocation in
 * Assign leaves a null string, while in Append it leaves the text as it was.
 */
#include "dynstring.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <random>

DynString::DynString(uint32_t growBy) : growBy_(growBy) {}

DynString::DynString(const char* text, uint32_t growBy) : growBy_(growBy) { *this = text; }

DynString::~DynString() { std::free(buffer_); }

DynString::DynString(const DynString& other) : growBy_(other.growBy_) { *this = other.buffer_; }

DynString& DynString::operator=(const DynString& other) {
  if (this != &other) {
    if (other.buffer_)
      Assign(other.buffer_, other.length_);
    else
      Clear();
  }
  return *this;
}

DynString& DynString::operator=(const char* text) {
  if (!text)
    Clear();
  else
    Assign(text, static_cast<uint32_t>(std::strlen(text)));
  return *this;
}

// Reuses the buffer when it holds n characters and a NUL; otherwise it allocates n + 1 + growBy,
// so with growBy 16 and n 5 an empty string gets 22 bytes.
bool DynString::Assign(const char* text, uint32_t n) {
  if (capacity_ < n + 1) {
    std::free(buffer_);
    buffer_ = static_cast<char*>(std::malloc(size_t(n) + 1 + growBy_));
    if (!buffer_) {
      capacity_ = length_ = 0;
      return false;
    }
    capacity_ = n + 1 + growBy_;
  }
  std::memmove(buffer_, text, n);
  buffer_[n] = '\0';
  length_ = n;
  return true;
}

// Copies in place when the text and its NUL fit. Otherwise it builds a block of length + n + 1 +
// growBy, so length 10, capacity 12 and n 3 give 14 + growBy. The text is copied before the old
// block is freed.
bool DynString::Append(const char* text, uint32_t n) {
  if (capacity_ >= length_ + n + 1) {
    std::memmove(buffer_ + length_, text, n);
  } else {
    char* grown = static_cast<char*>(std::malloc(size_t(length_) + n + 1 + growBy_));
    if (!grown) return false;
    if (buffer_) std::memcpy(grown, buffer_, length_);
    std::memcpy(grown + length_, text, n);
    std::free(buffer_);
    buffer_ = grown;
    capacity_ = length_ + n + 1 + growBy_;
  }
  length_ += n;
  buffer_[length_] = '\0';
  return true;
}

DynString& DynString::operator+=(const char* text) {
  if (text) {
    // The text may lie inside our own buffer; copy it before growing.
    if (buffer_ && text >= buffer_ && text < buffer_ + capacity_) {
      DynString copy(text, 0);
      Append(copy.buffer_, copy.length_);
    } else {
      Append(text, static_cast<uint32_t>(std::strlen(text)));
    }
  }
  return *this;
}

DynString& DynString::operator+=(const DynString& other) {
  if (other.buffer_) {
    if (&other == this) {
      DynString copy(other);
      Append(copy.buffer_, copy.length_);
    } else {
      Append(other.buffer_, other.length_);
    }
  }
  return *this;
}

void DynString::Clear() {
  std::free(buffer_);
  buffer_ = nullptr;
  length_ = capacity_ = 0;
}

// Ignores growBy and never shrinks. A null string becomes an empty one, and on a failed allocation
// the capacity stays as it was.
uint32_t DynString::Reserve(uint32_t n) {
  if (capacity_ < n) {
    char* grown = static_cast<char*>(std::malloc(n));
    if (grown) {
      if (buffer_) std::memcpy(grown, buffer_, size_t(length_) + 1);
      else grown[0] = '\0';
      std::free(buffer_);
      buffer_ = grown;
      capacity_ = n;
    }
  }
  return capacity_;
}

// The destination needs n + 1 bytes; a shorter string is copied whole and 0 is given back either
// way.
int32_t DynString::CopyTo(char* destination, uint32_t n) const {
  if (!destination) return -1;
  uint32_t k = n < length_ ? n : length_;
  if (k) std::memcpy(destination, buffer_, k);
  destination[k] = '\0';
  return 0;
}

int32_t DynString::AppendRange(const char* text, uint32_t offset, uint32_t count) {
  if (!text) return -1;
  char* copy = static_cast<char*>(std::malloc(size_t(count) + 1));
  if (!copy) return -2;
  std::memcpy(copy, text + offset, count);
  copy[count] = '\0';
  Append(copy, count);
  std::free(copy);
  return 0;
}

// An empty text matches at 0 on any non-null string.
int32_t DynString::Find(const char* text) const {
  if (!text || !buffer_) return -1;
  const char* p = std::strstr(buffer_, text);
  return p ? static_cast<int32_t>(p - buffer_) : -1;
}

int32_t DynString::StartsWithNoCase(const char* text) const {
  if (!text || !buffer_) return 0;
  size_t n = std::strlen(text);
  if (n > length_) return 0;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(buffer_[i])) != std::tolower(static_cast<unsigned char>(text[i])))
      return 0;
  return 1;
}

// A null string equals nothing, not even an empty text; a non-null empty string equals "".
int32_t DynString::operator==(const char* text) const {
  if (!text || !buffer_) return 0;
  size_t n = std::strlen(text);
  return n == length_ && std::memcmp(buffer_, text, n) == 0;
}

int32_t DynString::operator==(const DynString& other) const {
  if (!other.buffer_ || !buffer_) return 0;
  return other.length_ == length_ && std::memcmp(buffer_, other.buffer_, length_) == 0;
}

// Not const, because a null string is first made empty; an index at or past the length gives the
// terminating NUL.
char DynString::operator[](uint32_t index) {
  if (!buffer_) Assign("", 0);
  if (!buffer_) return '\0';
  return index < length_ ? buffer_[index] : buffer_[length_];
}

namespace {
bool IsWordBreak(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// Empties the text but keeps the buffer, then reads in chunks of 50, where a full chunk means more
// may follow. The break that ends the word stays in the stream.
void DynString::ReadWord(std::istream& in) {
  if (buffer_) {
    buffer_[0] = '\0';
    length_ = 0;
  }
  int c;
  while ((c = in.peek()) != EOF && IsWordBreak(c)) in.get();
  char chunk[51];
  for (;;) {
    uint32_t n = 0;
    while (n < 50 && (c = in.peek()) != EOF && !IsWordBreak(c)) chunk[n++] = static_cast<char>(in.get());
    if (n) Append(chunk, n);
    if (n < 50) break;
  }
}

// The line feed is consumed and not stored, a carriage return is kept, and end of input ends the
// line.
void DynString::ReadLine(std::istream& in) {
  if (buffer_) {
    buffer_[0] = '\0';
    length_ = 0;
  }
  char chunk[100];
  int c;
  for (;;) {
    uint32_t n = 0;
    while (n < 99 && (c = in.get()) != EOF && c != '\n') chunk[n++] = static_cast<char>(c);
    if (n) Append(chunk, n);
    if (n < 99) break;
  }
}

// Reads a whole line, unlike the word-wise extraction of standard strings.
std::istream& operator>>(std::istream& in, DynString& s) {
  s.ReadLine(in);
  return in;
}

std::ostream& operator<<(std::ostream& out, const DynString& s) {
  if (s.Length() > 0) out << s.CStr();
  return out;
}

// Each thread seeds its own generator once. With n 6, r 32767 gives 196602 / 32768 = 5 and r 0
// gives 0, so for a positive n the result stays within 0 to n - 1.
int32_t RandomBelow(int32_t n) {
  // Fifteen random bits, as the scaling below expects; glibc's rand() gives 31.
  static thread_local std::minstd_rand rng{std::random_device{}()};
  int32_t r = static_cast<int32_t>(rng() & 0x7FFF);
  return static_cast<int32_t>((static_cast<int64_t>(r) * n) / 32768);
}
