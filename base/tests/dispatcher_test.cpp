/*
 * Drives StorBaseDispatch directly: codes with no handler, the parameter reader RequestParams, and
 * the reply forms. For the reply forms, TwoFields is swapped in as the handler of one code through
 * ReplaceRequestHandler. TwoFields echoes its first parameter, adds "xy", may attach a text file,
 * and returns the code held in g_code with detail 77 and first extra byte 0x0A. The globals steer
 * it for each test; TearDown resets them and puts the old handler back. Dispatch builds an
 * IpcMessage from raw fields and copies the status and every reply field back as strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "base/dispatcher.h"
#include "platform/bytes.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Read by TwoFields only when it runs, so a test sets them before calling Dispatch.
std::string g_textFile;
TextReply g_textMode = TextReply::None;
uint32_t g_code = 0;

RequestStatus TwoFields(const RequestParams& p, ReplyFields& reply) {
  reply.AddU32(p.U32(0));
  reply.Add("xy", 2);
  if (!g_textFile.empty()) reply.SetTextFile(g_textFile, g_textMode);
  // The fixed detail and extra byte let a test tell the handler's status record apart from one the
  // dispatcher makes, for example StatusBytes(210, 77, 0x0A).
  RequestStatus s = StatusOf(g_code);
  s.Detail = 77;
  s.Extra[0] = 0x0A;
  return s;
}

struct Reply {
  uint32_t status;
  std::vector<std::string> fields;
};

Reply Dispatch(uint32_t code, const std::vector<std::string>& params = {}) {
  IpcMessage m(code);
  for (auto& p : params) m.AddParam(p.data(), static_cast<uint32_t>(p.size()));
  StorBaseDispatch(&m);
  Reply r{m.Status(), {}};
  for (uint32_t i = 0; i < m.ReplyParamCount(); ++i)
    r.fields.emplace_back(static_cast<const char*>(m.ReplyParam(i)), m.ReplyParamSize(i));
  return r;
}

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  plat::StoreLE32(s.data(), v);
  return s;
}

// Builds the 12-byte status record a reply carries: code, then detail (both little-endian), then
// extra0 and three zero bytes. StatusBytes(210, 77, 0x0A) gives D2 00 00 00, 4D 00 00 00, 0A 00 00
// 00.
std::string StatusBytes(uint32_t code, uint32_t detail, uint8_t extra0) {
  return U32(code) + U32(detail) + std::string(1, static_cast<char>(extra0)) + std::string(3, '\0');
}

// Puts the test handler in place of a code for one test.
class ReplyRuleTest : public ::testing::Test {
 protected:
  // Keeps the replaced handler so TearDown can restore it; only one code is tracked per test.
  void Use(uint32_t code, ReplyForm form) {
    code_ = code;
    old_ = ReplaceRequestHandler(code, TwoFields, form);
  }
  void TearDown() override {
    // The handler goes back with ReplyForm::Normal whatever form Use was given.
    if (code_) ReplaceRequestHandler(code_, old_, ReplyForm::Normal);
    g_textFile.clear();
    g_code = 0;
  }
  uint32_t code_ = 0;
  RequestHandler old_ = nullptr;
  testsupport::TempStateDir state;
};

}  // namespace

// Status 8 with no fields for each code, including 0 and 0xFFFFFFFF.
TEST(DispatcherTest, CodesWithoutAHandlerAreUnknown) {
  for (uint32_t code : {0u, 99u, 105u, 535u, 771u, 780u, 0xFFFFFFFFu}) {
    Reply r = Dispatch(code, {U32(11)});
    EXPECT_EQ(r.status, 8u) << code;
    EXPECT_TRUE(r.fields.empty()) << code;
  }
}

TEST(DispatcherTest, FieldsReadInTheirForms) {
  IpcMessage m(1);
  m.AddParam("\x01\x02", 2);
  m.AddParam("0123456789ABCDEFGHIJ", 20);
  m.AddParam("", 0);
  RequestParams p(m);
  EXPECT_EQ(p.U32(0), 0x0201u);  // a short field is zero-filled
  EXPECT_EQ(p.U32(7), 0u);       // a missing one reads as 0
  char serial[16];
  p.Block(1, serial, sizeof serial);  // at most the block's width is taken
  EXPECT_EQ(std::string(serial, 16), "0123456789ABCDEF");
  uint32_t status = 9;
  // An empty field yields no copy and sets the status to 0 rather than to a failure.
  EXPECT_EQ(p.Heap(2, &status), nullptr);
  EXPECT_EQ(status, 0u);
  void* copy = p.Heap(1, &status);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(0, std::memcmp(copy, "0123456789ABCDEFGHIJ", 20));
  // The copy from Heap is the caller's to free.
  free(copy);
}

// With Normal, a failed request loses the handler's fields, and a single status record replaces
// them.
TEST_F(ReplyRuleTest, NormalRepliesCarryFieldsOrTheStatusAlone) {
  Use(130, ReplyForm::Normal);
  Reply ok = Dispatch(130, {U32(5)});
  EXPECT_EQ(ok.status, 0u);
  EXPECT_EQ(ok.fields, (std::vector<std::string>{U32(5), "xy"}));
  g_code = 210;
  Reply failed = Dispatch(130, {U32(5)});
  EXPECT_EQ(failed.status, 210u);
  EXPECT_EQ(failed.fields, (std::vector<std::string>{StatusBytes(210, 77, 0x0A)}));
}

// With StatusFirst, the status record leads even when the code is 0; on failure it stands alone.
TEST_F(ReplyRuleTest, StatusFirstRepliesAlwaysLeadWithTheStatus) {
  Use(520, ReplyForm::StatusFirst);
  Reply ok = Dispatch(520);
  EXPECT_EQ(ok.fields, (std::vector<std::string>{StatusBytes(0, 77, 0x0A), U32(0), "xy"}));
  g_code = 10000;
  Reply failed = Dispatch(520);
  EXPECT_EQ(failed.status, 10000u);
  EXPECT_EQ(failed.fields, (std::vector<std::string>{StatusBytes(10000, 77, 0x0A)}));
}

// With Own, the handler's fields survive a failure and no status record is added.
TEST_F(ReplyRuleTest, OwnRepliesKeepTheHandlersFieldsOnFailure) {
  Use(420, ReplyForm::Own);
  g_code = 4070;
  Reply r = Dispatch(420, {U32(3)});
  EXPECT_EQ(r.status, 4070u);
  EXPECT_EQ(r.fields, (std::vector<std::string>{U32(3), "xy"}));
}

// The text file becomes a third field after the handler's two. The line-based modes turn \r\n into
// \n, add the missing final newline and end with a NUL. WordsNoNul puts one word a line: the tab
// splits, and the blank line and leading spaces vanish. The 80-character line stays whole in every
// mode.
TEST_F(ReplyRuleTest, TextFilesBecomeOneFieldAndAreDeleted) {
  plat::EnsureStateDir();
  const std::string longLine = std::string(71, 'a') + std::string(9, 'b');
  struct Case {
    TextReply mode;
    std::string expect;
  } cases[] = {
      {TextReply::ReportLinesWithNul, "two\twords\n" + longLine + "\n\n  last\n" + std::string(1, '\0')},
      {TextReply::LinesWithNul, "two\twords\n" + longLine + "\n\n  last\n" + std::string(1, '\0')},
      // The concurrent diagnostics' form: one word a line, no NUL.
      {TextReply::WordsNoNul, "two\nwords\n" + longLine + "\nlast\n"},
  };
  Use(470, ReplyForm::Own);
  for (auto& c : cases) {
    // Rewritten for each case because the dispatch deletes the file.
    g_textFile = plat::StatePath("SSA00001.tmp");
    g_textMode = c.mode;
    testsupport::WriteFile(g_textFile, "two\twords\r\n" + longLine + "\n\n  last");
    Reply r = Dispatch(470);
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[2], c.expect);
    EXPECT_NE(access(g_textFile.c_str(), F_OK), 0) << "the text file stays behind";
  }
}
