#include "codepage/cpmapping.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cpx {
namespace {

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool BitSet(const uint8_t* bitmap, unsigned slot) {
  return Read32(bitmap + 4 * (slot / 32)) >> (slot % 32) & 1;
}

// Points the slots whose bit is set at the records of one area, one after the
// other in slot order. Every record must end inside [start, end). Gives the
// highest filled slot + 1, or -1 when a record runs out of the area.
int IndexArea(const uint8_t* view, size_t start, size_t end, const uint8_t* bitmap,
              const uint8_t* (&slots)[256]) {
  int count = 0;
  size_t at = start;
  for (unsigned slot = 0; slot < 256; slot++) {
    slots[slot] = nullptr;
    if (!BitSet(bitmap, slot)) continue;
    if (end - at < 4 || end - at < RecordSize(view + at)) return -1;
    slots[slot] = view + at;
    at += RecordSize(view + at);
    count = slot + 1;
  }
  return count;
}

}  // namespace

size_t RecordSize(const uint8_t* r) {
  size_t m = r[1] >= r[0] ? r[1] - r[0] + 1 : 1;
  if (r[2] != 0) m += r[3] >= r[2] ? r[3] - r[2] + 1 : 1;
  return 4 + 2 * m;
}

uint32_t SystemCodepage() {
  const char* text = std::getenv("SSA_ACP");
  if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text)) return 1252;
  unsigned long value = std::strtoul(text, nullptr, 10);
  return value >= 1 && value <= 65535 ? static_cast<uint32_t>(value) : 1252;
}

uint32_t LocalCodepage() {
  switch (uint32_t cp = SystemCodepage()) {
    case 932: return 942;
    case 934: return 944;
    case 936:
    case 946: return 1381;
    case 938: return 948;
    default: return cp;
  }
}

}  // namespace cpx

void CPMapping::Init(uint32_t codePage) {
  Release();
  if (codePage == 0) codePage = cpx::LocalCodepage();
  switch (codePage) {
    case 932: codePage = 942; break;
    case 934: codePage = 944; break;
    case 936: codePage = 946; break;
    case 938: codePage = 948; break;
  }
  codePage_ = codePage;
}

int CPMapping::Load() {
  if (loaded_.load(std::memory_order_acquire)) return 1;
  // The tables lie beside the library itself, wherever it was installed.
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&cpx::RecordSize), &info) || !info.dli_fname) return 0;
  const char* slash = std::strrchr(info.dli_fname, '/');
  if (!slash) return 0;
  char path[PATH_MAX];
  int n = std::snprintf(path, sizeof path, "%.*s/CP%u.UNI", static_cast<int>(slash - info.dli_fname),
                        info.dli_fname, codePage_);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  return LoadFile(path);
}

int CPMapping::LoadFile(const char* path) {
  if (loaded_.load(std::memory_order_acquire)) return 1;
  // Conversions load on first use, possibly on several threads at once: one
  // of them maps the file, the others wait and then see complete tables.
  std::lock_guard<std::mutex> hold(loadLock_);
  if (loaded_.load(std::memory_order_relaxed)) return 1;

  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(cpx::kHeaderSize) ||
      st.st_size > static_cast<off_t>(cpx::kMaxTableFile)) {
    close(fd);
    return 0;
  }
  size_t size = static_cast<size_t>(st.st_size);
  // A shared read-only view: every process reads the same pages of the file.
  void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return 0;
  if (!Map(static_cast<const uint8_t*>(view), size)) {
    munmap(view, size);
    return 0;
  }
  loaded_.store(true, std::memory_order_release);
  return 1;
}

// Checks the file before anything reads through it: the size word must be the
// file's size, both areas must start after the header, and every record must
// end inside its area (an area ends where the next one starts, the last one at
// the end of the file). Then fills the index tables.
int CPMapping::Map(const uint8_t* view, size_t size) {
  using cpx::Read32;
  if (Read32(view) != size) return 0;
  size_t toUnicode = Read32(view + 8), toCode = Read32(view + 12);
  if (toUnicode < cpx::kHeaderSize || toUnicode > size || toCode < cpx::kHeaderSize || toCode > size) return 0;
  size_t toUnicodeEnd = toCode > toUnicode ? toCode : size;
  size_t toCodeEnd = toUnicode > toCode ? toUnicode : size;
  int leads = cpx::IndexArea(view, toUnicode, toUnicodeEnd, view + 16, lead_);
  int highs = cpx::IndexArea(view, toCode, toCodeEnd, view + 48, high_);
  if (leads < 0 || highs < 0) {
    std::memset(lead_, 0, sizeof lead_);
    std::memset(high_, 0, sizeof high_);
    return 0;
  }
  leadCount_ = static_cast<uint16_t>(leads);
  highCount_ = static_cast<uint16_t>(highs);
  view_ = view;
  viewSize_ = size;
  return 1;
}

void CPMapping::Release() {
  std::lock_guard<std::mutex> hold(loadLock_);
  if (view_) munmap(const_cast<uint8_t*>(view_), viewSize_);
  view_ = nullptr;
  viewSize_ = 0;
  std::memset(lead_, 0, sizeof lead_);
  std::memset(high_, 0, sizeof high_);
  leadCount_ = highCount_ = 0;
  loaded_.store(false, std::memory_order_release);
}
