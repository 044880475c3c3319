/*
 * Checks outside names one character at a time and then as a whole, so an accepted name cannot
 * leave its directory.
 */
#include "platform/filenames.h"

namespace plat {

bool IsPlainFileNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes of 0x80 and above fail as well.
  return u > 0x20 && u < 0x7F && c != '/' && c != '\\' && c != '=';
}

bool IsPlainFileName(std::string_view name, size_t maxLength) {
  if (name.empty() || name.size() > maxLength || name == "." || name.find("..") != std::string_view::npos)
    return false;
  for (char c : name)
    if (!IsPlainFileNameChar(c)) return false;
  return true;
}

}  // namespace plat
