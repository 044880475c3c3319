// File names that come from outside (a control file, a form) and name a file
// inside a directory of ours: plain names, which cannot leave it.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

// A character a plain file name may hold: printable, not a blank, not a
// path separator ('/' or '\\'), not '=' (so that a "key = value" line of a
// settings file holds the name as one value).
bool IsPlainFileNameChar(char c);

// 1 to `maxLength` such characters, neither "." nor holding "..": the name
// stays a file of the directory it is resolved in.
bool IsPlainFileName(std::string_view name, size_t maxLength);

}  // namespace plat
