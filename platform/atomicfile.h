// Replacing a file so that a reader sees either the old or the new content,
// never a part: the text goes to a temporary file beside it, is synced, and
// is renamed over the old one.
#pragma once

#include <string>

namespace plat {

// False with the reason when the file could not be written.
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string& error, int mode = 0600);

}  // namespace plat
