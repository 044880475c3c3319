/*
 * Owned, heap-allocated C strings that can also be filled from a module's string table. Text
 * loading goes through LoadResText, which falls back to the module found once by
 * LoadResourceModule and cached in atomics; a loaded library is freed at exit. ResString keeps
 * text_ and capacity_ together, and Reserve replaces the buffer outright, so methods that may read
 * their own text copy it out before reserving. A null text_ reads as the empty string.
 */
#include "appfw/resstring.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Texts live in the programs themselves; a separate resource library would be
// named here.
constexpr const char* kResourceModuleName = "";

// Set once by LoadResourceModule; null selects the program's own string table.
std::atomic<plat::HMODULE> g_resourceModule{nullptr};
std::atomic<bool> g_resourceLoaded{false};
// Kept apart from g_resourceModule so FreeResourceModule frees only a library that was actually
// loaded; the exchange makes a second call do nothing.
std::atomic<plat::HMODULE> g_loadedLibrary{nullptr};

// Out-of-range CharAt calls return a reference to this byte, so stray writes land here instead of
// outside the buffer.
char g_spare = 0;

const char* OrEmpty(const char* s) { return s ? s : ""; }

char* Allocate(uint32_t size) { return static_cast<char*>(std::malloc(size)); }

}  // namespace

void FreeResourceModule() {
  plat::HMODULE lib = g_loadedLibrary.exchange(nullptr);
  if (lib != nullptr) plat::FreeLibrary(lib);
}

void LoadResourceModule() {
  if (g_resourceLoaded.load()) return;
  // With no library name nothing is loaded, and the null handle selects the program itself.
  if (*kResourceModuleName == '\0') {
    g_resourceModule = nullptr;  // the program's own texts
  } else {
    plat::HMODULE lib = plat::LoadLibraryA(kResourceModuleName);
    g_resourceModule = lib;
    if (lib != nullptr) {
      g_loadedLibrary = lib;
      // Registered only when a library was loaded, so the exit handler always has a library to
      // free.
      std::atexit(FreeResourceModule);
    }
  }
  g_resourceLoaded = true;
}

plat::HMODULE ResourceModule() {
  LoadResourceModule();
  return g_resourceModule.load();
}

int LoadResText(uint32_t id, plat::HMODULE module, char* buffer, int size) {
  return plat::LoadStringA(module ? module : ResourceModule(), id, buffer, size);
}

ResString::ResString() = default;

ResString::ResString(const char* text) {
  text = OrEmpty(text);
  uint32_t need = static_cast<uint32_t>(std::strlen(text)) + 1;
  Reserve(need);
  if (text_) std::memcpy(text_, text, need);
}

ResString::ResString(uint32_t id, plat::HMODULE module) {
  char buffer[512];
  int count = LoadResText(id, module, buffer, sizeof buffer);
  // Zero or a negative count means there is no such text, and the string stays empty.
  if (count <= 0) return;
  text_ = Allocate(static_cast<uint32_t>(count) + 1);
  if (text_ == nullptr) return;
  std::memcpy(text_, buffer, static_cast<size_t>(count) + 1);
  capacity_ = static_cast<uint32_t>(count);
}

ResString::ResString(const ResString& other) {
  if (other.text_ == nullptr) return;
  uint32_t need = other.Length() + 1;
  Reserve(need);
  if (text_) std::memcpy(text_, other.text_, need);
}

ResString::~ResString() { std::free(text_); }

void ResString::Reserve(uint32_t size) {
  std::free(text_);
  text_ = Allocate(size);
  capacity_ = text_ ? size : 0;
}

uint32_t ResString::Length() const { return text_ ? static_cast<uint32_t>(std::strlen(text_)) : 0; }

char& ResString::CharAt(uint32_t index) {
  if (text_ == nullptr || index >= capacity_) return g_spare;
  return text_[index];
}

std::ostream& ResString::WriteTo(std::ostream& out) const {
  if (text_) out << text_;
  return out;
}

int ResString::Compare(const char* other) const {
  int c = std::strcmp(OrEmpty(text_), OrEmpty(other));
  // Folded to -1, 0 or 1 because operator> and operator< compare against exactly 1 and -1.
  return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

ResString& ResString::Assign(const char* text) {
  text = OrEmpty(text);
  uint32_t need = static_cast<uint32_t>(std::strlen(text)) + 1;
  // Reserve frees the old buffer before anything is copied, so a source inside our own buffer must
  // be copied out first.
  if (text_ != nullptr && text >= text_ && text < text_ + capacity_) {
    // Assigning a piece of ourselves: copy it out first.
    ResString copy(text);
    return Assign(copy.Text());
  }
  // Grows when too small and shrinks when less than half is used, reserving half again as much.
  // Assigning "abc" (need 4) into a capacity of 100 reserves 6; a 9-character text (need 10) into
  // a capacity of 6 reserves 15.
  if (need > capacity_ || need * 2 < capacity_) Reserve(need * 3 / 2);
  if (text_) std::memcpy(text_, text, need);
  return *this;
}

ResString& ResString::operator=(const ResString& other) {
  if (this != &other) AssignString(other);
  return *this;
}

ResString& ResString::Append(const char* text) {
  text = OrEmpty(text);
  uint32_t length = Length();
  uint32_t added = static_cast<uint32_t>(std::strlen(text));
  uint32_t total = length + added + 1;
  if (total > capacity_) {
    // Half again as much: a length of 3 plus 4 added characters gives a total of 8, so 12 bytes.
    uint32_t size = total * 3 / 2;
    char* grown = Allocate(size);
    if (grown == nullptr) return *this;
    if (text_) std::memcpy(grown, text_, length);
    // The added text may be a piece of the old buffer: copy before freeing.
    std::memcpy(grown + length, text, added);
    grown[length + added] = '\0';
    std::free(text_);
    text_ = grown;
    capacity_ = size;
    return *this;
  }
  // memmove because the added text may overlap the free tail of this same buffer.
  std::memmove(text_ + length, text, added);
  text_[length + added] = '\0';
  return *this;
}

void ResString::ToUpper() {
  if (text_ == nullptr) return;
  for (char* p = text_; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

ResString ResString::Concat(const ResString& a, const ResString& b) {
  ResString result;
  uint32_t la = a.Length(), lb = b.Length();
  result.Reserve(la + lb + 1);
  // On allocation failure the empty result is returned.
  if (result.text_ == nullptr) return result;
  if (la) std::memcpy(result.text_, a.text_, la);
  if (lb) std::memcpy(result.text_ + la, b.text_, lb);
  result.text_[la + lb] = '\0';
  return result;
}

ResString ResString::Substring(uint32_t start, uint32_t count) const {
  if (text_ == nullptr) return ResString();
  uint32_t length = Length();
  if (start > length) start = length;
  if (count > length - start) count = length - start;
  // Copied out rather than cut in place, so the source is never written.
  ResString piece;
  piece.Reserve(count + 1);
  if (piece.text_ == nullptr) return ResString();
  std::memcpy(piece.text_, text_ + start, count);
  piece.text_[count] = '\0';
  ResString work;
  work.Assign(piece.text_);
  return ResString(work);
}
