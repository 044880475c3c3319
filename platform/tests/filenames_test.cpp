// Plain file names: what a name from a control file or a form may be.
#include <gtest/gtest.h>

#include <string>

#include "platform/filenames.h"

namespace {

// A plain name is 1 to 50 bytes of printable ASCII with no slash, backslash, whitespace, '=' or
// '..'. A lone '.' is refused, while a leading dot, '#' and a drive-style colon pass.
TEST(PlainFileNames, NamesThatStayInTheirDirectory) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"ssaevent.log", true},  {"log-1.bin", true},   {"c:ssa.log", true},  {".hidden", true},
      {"a_b#c", true},         {"", false},           {".", false},         {"..", false},
      {"a..b", false},         {"../x", false},       {"a/b", false},       {"a\\b", false},
      {"a b", false},          {"a\tb", false},       {"a\nb", false},      {std::string("a\0b", 3), false},
      {"a=b", false},          {"a\x7f", false},        {"caf\xe9", false},    {std::string(50, 'n'), true},
      {std::string(51, 'n'), false},
  };
  // The second argument is the longest length allowed, so 50 'n's pass and 51 fail.
  for (const auto& c : cases) EXPECT_EQ(plat::IsPlainFileName(c.name, 50), c.plain) << c.name;
}

}  // namespace
