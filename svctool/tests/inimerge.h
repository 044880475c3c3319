// What the Vantrel service manager's inimerge does to its ini file, as far as
// the tests of svctool need it: the "[section]" and "key=value" lines of an
// addition go into a base file. A key of the addition replaces the line of
// that key in that section of the base (names compare without regard to
// case), a new key goes after the last line of its section, a new section
// at the end of the file. Everything else of the base stays as it is, line
// ends included (a key line that already says what the addition says too);
// new lines end as the base's first line does. Lines of the addition outside
// a section, and comments (';' or '#'), are passed over. Merging the same
// addition again changes nothing.
#pragma once

#include <string>

namespace inimerge {

std::string Merge(const std::string& base, const std::string& addition);

}  // namespace inimerge
