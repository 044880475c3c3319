/*
 * Checks GetDriverVersion against driver images built in a temporary state directory, each case
 * going through the registry, the file and the version block in turn; Read frees the returned text
 * and shows it as "(null)" when none came back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/version.h"
#include "platform/fileversion.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

namespace {

class DriverVersionTest : public ::testing::Test {
 protected:
  // Each call rewrites the same file and imagePath value, replacing the earlier case; the type
  // defaults to the expandable string GetDriverVersion requires.
  void Image(const std::vector<uint8_t>& block, uint32_t type = plat::REG_EXPAND_SZ) {
    plat::EnsureStateDir();
    std::string file = plat::StatePath("qvxssa.sys");
    testsupport::WriteFile(file, "image:" + std::string(block.begin(), block.end()));
    plat::RegKey k;
    ASSERT_EQ(plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\qvxssa", k), 0);
    ASSERT_EQ(k.SetString("imagePath", file, type), 0);
  }
  std::pair<uint32_t, std::string> Read() {
    char* text = nullptr;
    uint32_t rc = GetDriverVersion(&text);
    std::string s = text ? text : "(null)";
    std::free(text);
    return {rc, s};
  }
  testsupport::TempStateDir state;
};

}  // namespace

TEST_F(DriverVersionTest, TheVersionIsTheLastWordOfFileVersion) {
  struct Case {
    std::string value;
    std::string expect;
  } cases[] = {
      {"SSA driver 2.31.07", "2.31.07"},
      {"2.31", "2.31"},
      {std::string(60, '7'), std::string(50, '7')},  // at most 50 characters
      {"v 1.0\x01junk", "1.0"},                       // up to the first unprintable one
  };
  // Sixty sevens hold no blank, so the 50-character cap decides; "v 1.0\x01junk" keeps
  // "1.0\x01junk" after its last blank, then stops at the control byte.
  for (auto& c : cases) {
    Image(plat::BuildVersionInfo({{"FileVersion", c.value}}));
    EXPECT_EQ(Read(), std::make_pair(0u, c.expect)) << c.value;
  }
  Image(plat::BuildVersionInfo({{"ProductName", "x"}}));
  EXPECT_EQ(Read(), std::make_pair(0u, std::string("(null)")));
}

TEST_F(DriverVersionTest, FailuresOfTheKeyTheFileAndTheBlock) {
  EXPECT_EQ(Read().first, 2u);  // no driver key
  Image(plat::BuildVersionInfo({{"FileVersion", "1.0"}}), plat::REG_SZ);
  EXPECT_EQ(Read().first, 10006u);

  auto block = plat::BuildVersionInfo({{"FileVersion", "1.0"}});
  // Renaming each UTF-16 'T' followed by 'r' spoils the Translation key, so the translation lookup
  // fails.
  for (size_t i = 0; i + 1 < block.size(); ++i)
    if (block[i] == 'T' && block[i + 2] == 'r') block[i] = 'X';  // no translation entry
  Image(block);
  EXPECT_EQ(Read().first, 10007u);

  plat::RegKey k;
  plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\qvxssa", k);
  // A path to a file that does not exist fails when the size of its version block is asked.
  k.SetString("imagePath", plat::StatePath("missing.sys"), plat::REG_EXPAND_SZ);
  EXPECT_EQ(Read().first, 2u);
}
