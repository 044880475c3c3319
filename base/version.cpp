/*
 * Reads the SSA driver's version from its image file. The path comes from the driver's service key
 * and must be an expandable string, and the file's version block must hold a four-byte translation
 * entry. The FileVersion value is then found by a byte search of the block rather than through
 * that translation. The text returned is the last blank-separated word of the value's first 50
 * characters, cut at its first unprintable character.
 */
#include "base/version.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/fileversion.h"
#include "platform/registry.h"

const uint8_t* FindFileVersionString(const uint8_t* block, size_t size) {
  static const char kKey[] = "FileVersion";
  // The key in UTF-16LE: each of the 11 characters followed by a zero byte, 22 bytes in all.
  uint8_t key[22];
  for (int i = 0; i < 11; ++i) {
    key[2 * i] = static_cast<uint8_t>(kKey[i]);
    key[2 * i + 1] = 0;
  }
  // A block shorter than the key plus the four bytes after it cannot hold the value.
  if (!block || size < sizeof key + 4) return nullptr;
  for (size_t i = 0; i + sizeof key <= size; ++i) {
    // The value follows the key, its terminator and two bytes of alignment.
    if (std::memcmp(block + i, key, sizeof key) == 0) return i + 26 <= size ? block + i + 26 : nullptr;
  }
  return nullptr;
}

uint32_t GetDriverVersion(char** text) {
  *text = nullptr;
  plat::RegKey key;
  long rc = plat::RegKey::Open("SYSTEM\\CurrentControlSet\\Services\\qvxssa\\", key);
  if (rc != 0) return static_cast<uint32_t>(rc);
  std::string image;
  uint32_t type = 0;
  rc = key.QueryString("imagePath", image, &type);
  if (rc != 0) return static_cast<uint32_t>(rc);
  if (type != plat::REG_EXPAND_SZ) return kStatusDriverValueType;

  uint32_t handle = 0;
  uint32_t size = plat::GetFileVersionInfoSizeA(image.c_str(), &handle);
  if (size == 0) return static_cast<uint32_t>(plat::LastError());
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (!block) return 111;
  if (!plat::GetFileVersionInfoA(image.c_str(), handle, size, block)) {
    std::free(block);
    return static_cast<uint32_t>(plat::LastError());
  }
  void* value = nullptr;
  uint32_t length = 0;
  if (!plat::VerQueryValueA(block, "\\VarFileInfo\\Translation", &value, &length) || length != 4) {
    std::free(block);
    return kStatusNoTranslation;
  }
  const uint8_t* v = FindFileVersionString(block, size);
  if (!v) {
    std::free(block);
    // A block without FileVersion is still a success, with *text left null.
    return 0;
  }
  // Up to 50 characters of the value, then only what follows its last blank,
  // as far as it is printable.
  const uint8_t* end = block + size;
  std::string chars;
  // Only the low byte of each UTF-16 character is kept, stopping at a zero one or at the block's
  // end.
  for (int i = 0; i < 50 && v + 2 * i + 1 < end; ++i) {
    uint8_t low = v[2 * i];
    if (low == 0) break;
    chars += static_cast<char>(low);
  }
  std::free(block);
  if (auto blank = chars.rfind(' '); blank != std::string::npos) chars = chars.substr(blank + 1);
  size_t n = 0;
  while (n < chars.size() && std::isprint(static_cast<unsigned char>(chars[n]))) ++n;
  char* result = static_cast<char*>(std::malloc(n + 1));
  if (!result) return 111;
  std::memcpy(result, chars.data(), n);
  result[n] = '\0';
  *text = result;
  return 0;
}
