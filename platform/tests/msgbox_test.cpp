/*
 * Tests MessageBox without a display: each box is written as one journal line and answered with
 * IDOK, and held boxes block their callers until released.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/msgbox.h"
#include "platform/testsupport/testsupport.h"

TEST(MessageBoxTest, BoxesBecomeJournalLines) {
  testsupport::TempStateDir state;
  EXPECT_EQ(plat::MessageBox("line one\nline two", "Caption", plat::MB_ICONERROR), plat::IDOK);
  std::string journal = testsupport::ReadFile(plat::MessageBoxJournal());
  // The style is printed as six hex digits, and the newline in the text is escaped as \n, keeping
  // one box per line.
  EXPECT_NE(journal.find("style=0x000010 Caption: line one\\nline two\n"), std::string::npos) << journal;
}

TEST(MessageBoxTest, HeldBoxesStayOpenUntilReleased) {
  testsupport::TempStateDir state;
  plat::HoldMessageBoxes(true);
  std::thread a([] { plat::MessageBox("a", "c", 0); });
  std::thread b([] { plat::MessageBox("b", "c", 0); });
  // Waits until both threads sit inside MessageBox; releasing lets them return, and joining first
  // makes the final count of 0 certain.
  EXPECT_TRUE(testsupport::WaitFor([] { return plat::OpenMessageBoxes() == 2; }));
  plat::HoldMessageBoxes(false);
  a.join();
  b.join();
  EXPECT_EQ(plat::OpenMessageBoxes(), 0);
}
