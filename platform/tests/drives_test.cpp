/*
 * Checks the drive table behind the drive calls: it starts empty, answers exactly what
 * SetDosDevice and SetDriveType wrote, and ClearDriveTable empties it again.
 */
#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/testsupport/testsupport.h"

TEST(DrivesTest, TheTableAnswersWhatWasWritten) {
  testsupport::TempStateDir state;
  std::string target;
  EXPECT_EQ(plat::GetLogicalDrives(), 0u);
  EXPECT_FALSE(plat::QueryDosDevice("C:", target));
  EXPECT_EQ(plat::LastError(), plat::kErrFileNotFound);

  ASSERT_EQ(plat::SetDosDevice("PHYSICALDRIVE0", "\\Device\\Harddisk0\\DR0"), 0);
  ASSERT_EQ(plat::SetDriveType('C', plat::DRIVE_FIXED), 0);
  ASSERT_EQ(plat::SetDriveType('e', plat::DRIVE_CDROM), 0);
  EXPECT_NE(plat::SetDriveType('1', plat::DRIVE_FIXED), 0);

  // Device names compare without case, so a name written as PHYSICALDRIVE0 is found as
  // physicaldrive0.
  ASSERT_TRUE(plat::QueryDosDevice("physicaldrive0", target));
  EXPECT_EQ(target, "\\Device\\Harddisk0\\DR0");
  // Counting A as bit 0, drive C is bit 2 and E is bit 4; the lower-case 'e' set above lands on
  // the same letter as 'E'.
  EXPECT_EQ(plat::GetLogicalDrives(), (1u << 2) | (1u << 4));
  struct Case {
    const char* root;
    uint32_t type;
  } cases[] = {{"C:", 3}, {"c:\\", 3}, {"E:", 5}, {"D:", 1}, {"C", 1}, {"C:x", 1}, {"", 1}};
  // Only a letter with a colon, or a colon and a backslash, resolves to a written type; an unset
  // letter, a bare letter, trailing text or an empty root all give 1.
  for (auto& c : cases) EXPECT_EQ(plat::GetDriveType(c.root), c.type) << c.root;

  plat::ClearDriveTable();
  EXPECT_EQ(plat::GetLogicalDrives(), 0u);
  EXPECT_FALSE(plat::QueryDosDevice("PHYSICALDRIVE0", target));
}
