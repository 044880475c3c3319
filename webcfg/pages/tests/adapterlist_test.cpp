// The adapter list made from storbase's replies recorded on the default
// system and beside a sick adapter (tests/wiring.hw; failures and damaged
// replies are made here), its actions, the window-open script of its
// level-check buttons and the wait budget file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "appfw/ipcmessage.h"
#include "pagefixtures.h"
#include "recordedreplies.h"
#include "platform/bytes.h"
#include "tempdir.h"
#include "webcfg/framework/loggertimeout.h"

namespace {

std::string U32(uint32_t v) {
  std::string b(4, '\0');
  plat::StoreLE32(reinterpret_cast<uint8_t*>(b.data()), v);
  return b;
}

// A sick-adapter record: node number at 11, error register at 15.
std::string Sick(uint32_t node, const std::string& registers) {
  std::string r(19, '\0');
  r.replace(11, 4, U32(node));
  r.replace(15, 4, registers);
  return r;
}

struct Reply {
  uint32_t status = 0;
  std::vector<std::string> fields;
};

// storbase's reply recorded under that name.
Reply RecordedReply(const std::string& name) {
  const recorded::Reply r = recorded::Load(name);
  EXPECT_NE(r.status, 0xFFFFFFFFu) << "no recorded reply " << name;
  Reply reply{r.status, {}};
  for (const auto& f : r.fields) reply.fields.emplace_back(f.begin(), f.end());
  return reply;
}

// The node list's node records: a head of 24 bytes (number, four bus and
// slot values, adapter count), then its 88-byte adapter records.
constexpr size_t kNodeHead = 24, kAdapter = 88;

const Reply* g_reply = nullptr;

// Page 0 as the dispatcher runs it, with the recorded reply in place of the
// back-end's (the link-speed check, with no back-end, is not sent).
uint32_t Recorded(StorPages& page) {
  int32_t goOn = 0;
  AdapterListActions(page, goOn);
  IpcMessage message(100);
  for (const std::string& f : g_reply->fields) message.AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
  return AdapterListReply(page, message, g_reply->status);
}

struct PageResult {
  uint32_t result;
  std::string out;
  std::vector<int32_t> messages;
};

PageResult Page(const Reply& reply, const std::string& query = "") {
  PagesRestore restore;
  Pages().AdapterList = Recorded;
  g_reply = &reply;
  PageRun run(GetRequest("/ssa?pageid=0" + query));
  PageResult r;
  r.result = run.page.DispatchPage();
  for (uint32_t i = 0; i < run.page.Messages().Count(); ++i) r.messages.push_back(run.page.Messages().At(i).key.code);
  r.out = run.Finish();
  return r;
}

const std::string kVersion = std::string("1.20.0.7") + '\0';

// The default system: node 11's pair (A1 local and master, B1 of CLUSTER2),
// node 12's level "05" adapter and SERVER3's level "04" one on its loop.
// Made here: node 11's slot and node 12's bus unreadable (-1), a node 13
// without adapters between them, and C1's serial with markup in it.
TEST(AdapterList, NodesWithTheirLocalAndRemoteAdapters) {
  InTempDir dir;
  Reply reply = RecordedReply("adapter_list");
  std::string& list = reply.fields.at(0);
  const size_t node12 = 4 + kNodeHead + 2 * kAdapter;
  list.replace(4 + 12, 4, U32(0xFFFFFFFF));
  list.replace(node12 + 4, 4, U32(0xFFFFFFFF));
  ASSERT_EQ(list.compare(node12 + kNodeHead + kAdapter + 14, 8, "S0712031"), 0);
  list.replace(node12 + kNodeHead + kAdapter + 14, 8, "S07<b>&3");
  list.insert(node12, U32(13) + std::string(16, '\0') + U32(0));
  list.replace(0, 4, U32(3));
  const PageResult r = Page(reply);
  ASSERT_EQ(r.result, 0u) << r.out;
  const std::string& out = r.out;
  // One row group per node with adapters: its first four cells span them.
  EXPECT_EQ(Count(out, "<td rowspan=2>"), 8u) << out;
  EXPECT_TRUE(Has(out, "<td rowspan=2>11</td>\n<td rowspan=2>1</td>\n<td rowspan=2></td>\n")) << "slot -1 is empty";
  EXPECT_TRUE(Has(out, "<td rowspan=2>12</td>\n<td rowspan=2></td>\n<td rowspan=2>4</td>\n")) << "bus -1, slot 4";
  EXPECT_FALSE(Has(out, ">13</td>")) << "a node without adapters is left out";
  // Serial links: remote adapters carry their UID; a serial is escaped in
  // the link and in the text.
  EXPECT_TRUE(Has(out, "<a href=\"ssa?pageid=1&prevpgId=0&node=11&Local=1&adpsn=S0712011\" onMouseOver=\"window."
                       "status='Display the adapter view.'; return true;\" onMouseOut=\"window.status='Adapter list'; "
                       "return true;\">S0712011</a><br><font color=#ff0000>primary</font></td>"))
      << out;
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=1&prevpgId=0&node=11&Local=0&ssauid=0004ac7200000000&adpsn=S0712021\""));
  EXPECT_TRUE(Has(out, "href=\"ssa?pageid=1&prevpgId=0&node=12&Local=0&ssauid=0004ac7400000000&adpsn=S07%3cb%3e%263\""))
      << out;
  EXPECT_TRUE(Has(out, ">S07&lt;b&gt;&amp;3</a>")) << out;
  // A remote adapter names its own type only where it differs from the
  // local adapter's above it.
  EXPECT_TRUE(Has(out, ">S0712021</a></td>\n<td align=left nowrap>Remote</td>")) << out;
  EXPECT_TRUE(Has(out, "<td align=left nowrap>Remote (<font color=red>Braxil Adapter</font>)</td>")) << out;
  EXPECT_TRUE(Has(out, "<td align=left nowrap>Braxil Plus Adapter</td>")) << out;
  EXPECT_TRUE(Has(out, "<img src=\"Ssasscz.gif\"")) << "the picture of a \"05\" adapter";
  // The driver's version and both level-check buttons; the health check
  // while there are nodes.
  EXPECT_TRUE(Has(out, "<td nowrap><b>Device Driver Version</b></td><td nowrap> &nbsp 1.20.0.7</td>")) << out;
  EXPECT_TRUE(Has(out, "value=\"Check DVN Version\" onClick=\"window.open( 'http://ssa-levels.invalid/cgi-bin/"
                       "ssa-cgi/checklevels.cgi?version=v1.53\\x26OS=NT4', 'VersionCheck', 'toolbar=0,location=0,"
                       "directories=0,menubar=1,resizable=1,scrollbars=1,width=410,height=400'); return false;\""))
      << out;
  EXPECT_TRUE(Has(out, "?ddVersion=1.20.0.7\\x26OS=NT4', 'DDVersionCheck', ")) << out;
  EXPECT_TRUE(Has(out, "value=\"Link Speed Health Check\" onClick=\"window.alert( 'Start checking")) << out;
  EXPECT_TRUE(r.messages.empty());
}

TEST(AdapterList, NoNodesNoDriverVersionAndTheLinkFile) {
  InTempDir dir;
  dir.Write("ssalink.txt", "127.0.0.1:9/check.cgi?x='y'\n");
  Reply reply;
  // No nodes and no version (no system the simulator plays has no adapter).
  reply.fields = {U32(0), U32(0)};
  const PageResult r = Page(reply);
  ASSERT_EQ(r.result, 0u) << r.out;
  EXPECT_TRUE(Has(r.out, "<center></center>")) << "string 4020 has no text";
  EXPECT_FALSE(Has(r.out, "<table border>")) << r.out;
  EXPECT_FALSE(Has(r.out, "Link Speed Health Check")) << "no nodes, no check";
  EXPECT_TRUE(Has(r.out, "value=\"Refresh\"")) << r.out;
  EXPECT_TRUE(Has(r.out, "window.open( 'http://127.0.0.1:9/check.cgi?x=\\x27y\\x27?version=v1.53\\x26OS=NT4'"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Check DD Version")) << r.out;
  EXPECT_FALSE(Has(r.out, "Device Driver Version")) << r.out;
  EXPECT_TRUE(Has(r.out, "Unable to obtain the SSA Device Driver version.")) << r.out;
  EXPECT_EQ(r.messages, std::vector<int32_t>{6805});

  // A version text that does not end inside its field is no version.
  reply.fields = {U32(0), U32(0), "1.20"};
  EXPECT_EQ(Page(reply).messages, std::vector<int32_t>{6805});
}

TEST(AdapterList, FailuresShowTheirMessagesWithoutTheList) {
  InTempDir dir;
  const std::string srn = std::string("\x0d\x2b\x35\x00", 4);
  struct Case {
    const char* what;
    Reply reply;
    uint32_t result;
    size_t srnLinks;
  } cases[] = {
      {"a failed request with two sick adapters", {2, {U32(2) + std::string(8, '\0'), U32(2), Sick(12, srn) + Sick(14, srn)}}, 2, 2},
      {"no node list", {0, {"", U32(0), kVersion}}, 6822, 0},
      {"a node list cut short", {0, {RecordedReply("adapter_list").fields[0].substr(0, 100), U32(0)}}, 6822, 0},
      {"a node count beyond the field", {0, {U32(7) + RecordedReply("adapter_list").fields[0].substr(4, 24), U32(0)}},
       6822, 0},
  };
  for (const Case& c : cases) {
    const PageResult r = Page(c.reply);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_TRUE(Has(r.out, "Unable to get the adapter list.")) << c.what << r.out;
    EXPECT_EQ(Count(r.out, "href=\"help/ssasrn.htm#D2B35\""), c.srnLinks) << c.what << r.out;
    EXPECT_FALSE(Has(r.out, "<table border>")) << c.what;
    EXPECT_FALSE(Has(r.out, "Check DVN Version")) << c.what;
    EXPECT_FALSE(Has(r.out, "value=\"Refresh\"")) << c.what << ": the dispatcher writes no tail";
  }
  // A sick adapter (node 12 of tests/wiring.hw) beside a list: its node and
  // SRN, and the list.
  const Reply reply = RecordedReply("wiring/adapter_list");
  const PageResult r = Page(reply);
  EXPECT_EQ(r.result, 0u);
  EXPECT_TRUE(Has(r.out, "No response from Adapter at Node/SRN: 12/<a target=\"help\" href=\"help/ssasrn.htm#D2B35\""))
      << r.out;
  EXPECT_TRUE(Has(r.out, "&nbsp 1.20.0.7<")) << "the version follows the sick records";
  EXPECT_TRUE(Has(r.out, ">S0712011</a>")) << r.out;
}

TEST(AdapterList, Actions) {
  InTempDir dir;
  const Reply reply = RecordedReply("adapter_list");
  struct Case {
    const char* query;
    std::vector<int32_t> messages;
  } cases[] = {
      {"&action=Refresh", {}},
      {"&action=Delete", {5017}},
      {"&action=", {}},
      // With no back-end to send it to, the check fails.
      {"&action=Link+Speed+Health+Check", {6806}},
  };
  for (const Case& c : cases) {
    const PageResult r = Page(reply, c.query);
    EXPECT_EQ(r.result, 0u) << c.query;
    EXPECT_EQ(r.messages, c.messages) << c.query;
    EXPECT_TRUE(Has(r.out, ">S0712011</a>")) << c.query << ": the list is written all the same";
  }
}

TEST(WindowOpenScript, PiecesInOrderWithEveryTextEscaped) {
  ResString out("left over");
  EXPECT_STREQ(ExtNHttp::MakeWindowOpenScript(out, "http://h/c.cgi?a=1&b='2'", "Check", "410", "400"),
               "window.open( 'http://h/c.cgi?a=1\\x26b=\\x272\\x27', 'Check', 'toolbar=0,location=0,directories=0,"
               "menubar=1,resizable=1,scrollbars=1,width=410,height=400')");
  ExtNHttp::MakeWindowOpenScript(out, "", "w\"</script>", "1'", "\n");
  EXPECT_STREQ(out.Text(), "window.open( '', 'w\\x22\\x3c/script>', 'toolbar=0,location=0,directories=0,menubar=1,"
                           "resizable=1,scrollbars=1,width=1\\x27,height=\\x0a')");
}

uint32_t ReadBack(const std::string& bytes) {
  testsupport::WriteFile("ssatout.bin", bytes);
  ReadLoggerTimeout();
  return LoggerTimeout();
}

TEST(LoggerTimeoutFile, ReadRawBoundedAndShortFilesGiveTheDefault) {
  InTempDir dir;
  EXPECT_EQ(ReadBack(std::string("\x1a\x00\x00\x00", 4)), 26u);
  EXPECT_EQ(ReadBack(std::string("\x0d\x0a\x00\x00\xff", 5)), 2573u) << "no text-mode translation; 4 bytes read";
  EXPECT_EQ(ReadBack(std::string("\x1a\x00\x00", 3)), kDefaultLoggerTimeout);
  unlink("ssatout.bin");
  ReadLoggerTimeout();
  EXPECT_EQ(LoggerTimeout(), kDefaultLoggerTimeout);
}

TEST(LoggerTimeoutFile, SavesFourBytesAndKeepsAFileItMayNotWrite) {
  InTempDir dir;
  PageRun run(GetRequest("/ssa?pageid=15"));
  testsupport::WriteFile("ssatout.bin", "a longer file");
  EXPECT_EQ(WriteLoggerTimeout(run.page, 40), 0u);
  EXPECT_EQ(testsupport::ReadFile("ssatout.bin"), std::string("\x28\x00\x00\x00", 4));
  EXPECT_EQ(LoggerTimeout(), 40u);

  // Something named ssatout.bin that cannot be written keeps its place and
  // the budget stays as it was.
  unlink("ssatout.bin");
  ASSERT_EQ(mkdir("ssatout.bin", 0755), 0);
  EXPECT_EQ(WriteLoggerTimeout(run.page, 60), kTimeoutFileOpenFailed);
  EXPECT_EQ(LoggerTimeout(), 40u);
  rmdir("ssatout.bin");
  if (geteuid() != 0) {
    testsupport::WriteFile("ssatout.bin", std::string("\x28\x00\x00\x00", 4));
    ASSERT_EQ(chmod("ssatout.bin", 0444), 0);
    EXPECT_EQ(WriteLoggerTimeout(run.page, 60), kTimeoutFileOpenFailed);
    EXPECT_EQ(testsupport::ReadFile("ssatout.bin"), std::string("\x28\x00\x00\x00", 4));
    EXPECT_EQ(LoggerTimeout(), 40u);
  }
  ASSERT_EQ(run.page.Messages().Count(), geteuid() != 0 ? 2u : 1u);
  EXPECT_EQ(run.page.Messages().At(0).key.code, static_cast<int32_t>(kTimeoutFileOpenFailed));
}

}  // namespace
