/*
 * Checks the view and fix requests against the logger fixture. Records are added with Rec and Add,
 * and ViewLog writes them to a file in the fixture's state directory. That file's text is read
 * back and compared, along with the LogResult and its reply code.
 */
#include "errlog/view.h"

#include "errlog/logger_io.h"
#include "fixture.h"

using namespace errlogtest;

namespace {
class ViewTest : public LoggerFixture {
 protected:
  // Every call writes to the same out file, so a later view replaces an earlier one's text; the
  // direction is passed on unchanged, including values other than 0 and 1.
  LogResult View(uint32_t bound, int direction) {
    ViewRequest req;
    req.bound = bound;
    req.direction = direction;
    req.outputFile = out;
    return ViewLog(req);
  }
  void SetUp() override {
    LoggerFixture::SetUp();
    out = state.path() + "/view.txt";
  }
  std::string out;
};
}  // namespace

TEST_F(ViewTest, ViewLinesInBothDirections) {
  // An empty log is refused before any record is read or any file is made.
  EXPECT_EQ(View(kT0, 1), LogError(LOGERROR_LogEmpty));
  Add(Rec(0, "", 0, {}, kT0, 'L'));
  LogRecord disk = Rec(14, "0004AC00000100D", 0, {{0, 0x70}, {20, 0x31}, {21, 0x10}, {35, 0xEE}}, kT0 + 1);
  Add(disk);
  LogRecord adapter = Rec(10, "S0000011", 1, {{0, 0x01}, {1, 0x23}, {2, 0x45}}, kT0 + 2, 'C', 2);
  std::memcpy(adapter.b + kRecData + 4, "unit text", 9);
  std::memcpy(adapter.b + kRecData + 20, "0123456789ABCDEF", 16);  // runs to the end of the data
  adapter.b[kRecDeviceKind] = 1;
  Add(adapter);

  // Forward from kT0 + 1 takes the disk and adapter records and skips the lost-events record at
  // kT0, so the count is 2.
  LogResult r = View(kT0 + 1, 1);
  EXPECT_EQ(r, LogOk(2));
  EXPECT_EQ(ReplyCode(kFnViewReply, r), 5);
  // In the dump, data byte 20 falls in row 20 / 9 = 2 at column 2, which is why the third row
  // reads 00 00 31 10.
  EXPECT_EQ(testsupport::ReadFile(out),
            "01 Jan 2000 00:00:01  0004AC00000100D  Disk       SSA_DISK_ERR1         SRN 13110  Open\n"
            "               70 00 00 00 00 00 00 00 00 \n"
            "               00 00 00 00 00 00 00 00 00 \n"
            "               00 00 31 10 00 00 00 00 00 \n"
            "               00 00 00 00 00 00 00 00 EE \n"
            "\n"
            "01 Jan 2000 00:00:02  S0000011         Adapter    SSA_HDW_ERROR         SRN 12345  Open\n"
            "               unit text\n"
            "               0123456789ABCDEF\n"
            "\n");
  // Backwards: newest first, records at or before the bound. The record of
  // lost events is one line of its own and not counted.
  EXPECT_EQ(View(kT0 + 1, 0), LogOk(1));
  std::string text = testsupport::ReadFile(out);
  // rfind at position 0 matches only at the start, so this checks that the disk record comes
  // first.
  EXPECT_EQ(text.rfind("01 Jan 2000 00:00:01", 0), 0u);
  const std::string tail =
      "00 00 00 00 00 00 00 00 EE \n\n01 Jan 2000 00:00:00  Adapter events were lost before this point\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  std::remove(out.c_str());
  // No record lies at or after kT0 + 100, so the file is never created and the count is 0.
  r = View(kT0 + 100, 1);  // after every record: no file
  EXPECT_EQ(r, LogOk(0));
  EXPECT_EQ(ReplyCode(kFnViewReply, r), 6);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  // Direction 2 takes no record on either side of the bound.
  EXPECT_EQ(View(kT0 + 100, 2), LogOk(0));
}

TEST_F(ViewTest, FixingMarksADevicesRecordsOnce) {
  Add(Rec(4, "0004AC00000100D", 0, {{20, 1}}, kT0));
  Add(Rec(4, "0004AC00000200D", 0, {{20, 1}}, kT0 + 1));
  Add(Rec(14, "0004AC00000100D", 0, {}, kT0 + 2));
  LogResult r = MarkDeviceFixed("0004AC00000100D");
  EXPECT_EQ(r, LogOk(2));
  EXPECT_EQ(ReplyCode(kFnFixReply, r), 7);
  // The matching records are now of kind F, which the fix skips, so nothing is marked again.
  r = MarkDeviceFixed("0004AC00000100D");
  EXPECT_EQ(r, LogOk(0));
  EXPECT_EQ(ReplyCode(kFnFixReply, r), 8);
  EXPECT_EQ(LOG_Check(), LogOk());
  ASSERT_EQ(View(kT0, 1), LogOk(3));
  std::string text = testsupport::ReadFile(out);
  EXPECT_NE(text.find("SSA_DISK_ERR1         SRN 10000  Fixed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0004AC00000200D  Disk       DISK_ERR1             SRN 10100  Open\n"), std::string::npos);
}

TEST_F(ViewTest, TheDeviceWordFollowsTheEventTypeAndDeviceKind) {
  // A type with a priority is an adapter's event whatever serial it carries
  // (the analysis report looks at the serial of type 6; the view does not).
  Add(Rec(6, "0004AC00000100D", 0, {}, kT0));
  Add(Rec(14, "0004AC00000100D", 0, {}, kT0 + 1));
  Add(Rec(22, "ENCL0001", 2, {}, kT0 + 2));
  ASSERT_EQ(View(kT0, 1), LogOk(3));
  std::string text = testsupport::ReadFile(out);
  // Type 6 has a priority, so it shows as an adapter's event despite carrying a disk serial.
  EXPECT_NE(text.find("0004AC00000100D  Adapter    SSA_LINK_ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("0004AC00000100D  Disk       SSA_DISK_ERR1"), std::string::npos) << text;
  EXPECT_NE(text.find("Enclosure"), std::string::npos) << text;
}
