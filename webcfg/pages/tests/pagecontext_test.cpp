// The page context: query checks, dispatch, return to the parent page,
// messages, and the state that links, hidden fields and redirects carry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

#include "base/requests.h"
#include "pagefixtures.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/loggertimeout.h"

namespace {

// Records what the dispatcher called.
struct Calls {
  // Each recorded call appends "name:pageId " with a trailing space, so a case can compare the
  // whole sequence of generators and the page id each one saw as a single string. An empty log
  // means that no generator ran.
  std::string log;
  // Starts at -100 so a test can tell whether WritePageTail was reached at all. A call overwrites
  // it with the flag the dispatcher passed to the tail.
  int32_t tailFlag = -100;
};
// The generators installed below are lambdas without captures, so they reach the fixture's record
// only through this pointer. SetUp sets it and TearDown clears it, so it is null outside a
// DispatchTest.
Calls* g_calls = nullptr;

// Returns the given result unchanged, so each stub picks the code the dispatcher acts on (0,
// kReturnToParent, kLoggerNotAnswering, kHeadOnly) while logging the pageId as it was at the
// moment of the call.
uint32_t Record(StorPages& page, const char* name, uint32_t result) {
  g_calls->log += std::string(name) + ":" + std::to_string(page.pageId) + " ";
  return result;
}

// Replaces the page generators in Pages() with recorders, so a test checks which pages the
// dispatcher ran and in what order without any page being rendered. Tests that need AdapterView,
// EnclosureView or EnclosureList, or a different result, install their own in the test body after
// SetUp.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    PageFunctions& p = Pages();
    p.WriteFrameset = [](StorPages& pg) { return Record(pg, "frameset", 0); };
    p.WriteExplorer = [](StorPages& pg) { return Record(pg, "explorer", 0); };
    p.WriteMenuBar = [](StorPages& pg) { return Record(pg, "menu", 0); };
    p.AdapterList = [](StorPages& pg) { return Record(pg, "list", 0); };
    p.ArrayView = [](StorPages& pg) { return Record(pg, "array", 0); };
    p.DiskView = [](StorPages& pg) { return Record(pg, "disk", 0); };
    p.ResourceList = [](StorPages& pg) { return Record(pg, "resources", 0); };
    p.EventLogger = [](StorPages& pg) { return Record(pg, "logger", 0); };
    // The tail receives the flag that a generator such as AdapterView sets through its reference
    // argument. It is stored so a test can check that the flag travelled from the page to the
    // tail.
    p.WritePageTail = [](StorPages& pg, int32_t flag) {
      g_calls->tailFlag = flag;
      return Record(pg, "tail", 0);
    };
  }
  // Clears the pointer so that no stub reaches this fixture's calls_ once the fixture is gone.
  void TearDown() override { g_calls = nullptr; }

  PagesRestore restore_;
  Calls calls_;
};

// A query tail that passes every adapter check: a node number, Local=1 so no ssauid is needed, and
// an eight-character serial of letters and digits. The query-check cases show that dropping any
// one of these fails.
const char* kAdapter = "&node=3&Local=1&adpsn=A1B2C3D4";

// A missing or non-numeric pageid falls back to page 0, the adapter list. Pages 30 and 31 write a
// frame part without a tail. When pageid repeats, the last one wins, so "pageid=3&pageid=5" runs
// page 5. Page 7 reaches no generator and returns kNoSuchPage.
TEST_F(DispatchTest, PageIdChoosesTheGenerator) {
  struct Case {
    const char* target;
    uint32_t result;
    const char* log;
  } cases[] = {
      {"/ssa", 0, "frameset:0 "},
      {"/ssa?pageid=", 0, "list:0 tail:0 "},
      {"/ssa?pageid=abc", 0, "list:0 tail:0 "},
      {"/ssa?pageid=30", 0, "explorer:0 "},
      {"/ssa?pageid=31", 0, "menu:0 "},
      {"/ssa?pageid=3&pageid=5&node=3&Local=1&adpsn=A1B2C3D4", 0, "array:5 tail:5 "},
      {"/ssa?pageid=7&node=3&Local=1&adpsn=A1B2C3D4", kNoSuchPage, ""},
      {"/ssa?pageid=4", 0, "resources:4 tail:4 "},  // no node: listed without adapter checks
      {"/ssa?pageid=15", 0, "logger:15 tail:15 "},
  };
  for (const Case& c : cases) {
    // The fixture lives across every case, so the log must be emptied before each one.
    calls_.log.clear();
    PageRun run(GetRequest(c.target));
    EXPECT_EQ(run.page.DispatchPage(), c.result) << c.target;
    EXPECT_EQ(calls_.log, c.log) << c.target;
    // Only page 7 checks the output. It must write nothing at all, not even a redirect.
    if (std::string(c.target).starts_with("/ssa?pageid=7")) {
      EXPECT_EQ(run.Finish(), "") << "page 7 writes nothing";
    }
  }
}

// Each failed check returns its code, writes an absolute redirect to page 0 with the URL-encoded
// message in Error, and runs no generator. Some cases match only the start of the message. A
// pageid above the range, negative or overflowing is treated as no such page. An empty node counts
// as missing. An ssauid must be sixteen hex digits. A serial must be exactly eight letters or
// digits, so 7 or 9 characters, an encoded slash or a space are all refused.
TEST_F(DispatchTest, QueryChecksRedirectToTheAdapterListWithTheirMessage) {
  struct Case {
    const char* query;
    uint32_t result;
    const char* error;
  } cases[] = {
      {"pageid=35", kNoSuchPage, "The%20specified%20page%20does%20not%20exist%2e"},
      {"pageid=-1", kNoSuchPage, "The%20specified%20page%20does%20not%20exist%2e"},
      {"pageid=99999999999", kNoSuchPage, "The%20specified%20page"},
      {"pageid=5&Local=1&adpsn=A1B2C3D4", kNoNodeNumber, "No%20node%20number%2e"},
      {"pageid=5&node=&Local=1&adpsn=A1B2C3D4", kNoNodeNumber, "No%20node%20number%2e"},
      {"pageid=5&node=3&adpsn=A1B2C3D4", kNoSsaUid, "The%20request%20does%20not%20have%20a%20SSA%20UID%2e"},
      {"pageid=5&node=3&Local=0&ssauid=0011223344556677x&adpsn=A1B2C3D4", kBadSsaUid, "Error%20decoding"},
      {"pageid=5&node=3&Local=0&ssauid=00112233445566-7&adpsn=A1B2C3D4", kBadSsaUid, "Error%20decoding"},
      {"pageid=5&node=3&Local=1&adpsn=A1B2C3D", kNoAdapterSerial, "Required%20an%20adapter%20serial"},
      {"pageid=5&node=3&Local=1&adpsn=A1B2C3D45", kNoAdapterSerial, "Required%20an%20adapter%20serial"},
      // The serial names files: only letters and digits pass.
      {"pageid=5&node=3&Local=1&adpsn=..%2F..%2Fx", kNoAdapterSerial, "Required%20an%20adapter%20serial"},
      {"pageid=5&node=3&Local=1&adpsn=A1B2%20C3D", kNoAdapterSerial, "Required%20an%20adapter%20serial"},
  };
  for (const Case& c : cases) {
    calls_.log.clear();
    PageRun run(GetRequest(std::string("/ssa?") + c.query));
    EXPECT_EQ(run.page.DispatchPage(), c.result) << c.query;
    const std::string& out = run.Finish();
    EXPECT_TRUE(Has(out, "Location: http://web.example:8080/ssa?pageid=0&Error=" + std::string(c.error))) << c.query << out;
    EXPECT_EQ(calls_.log, "") << c.query;
  }
}

// With Local=0 the ssauid is decoded two hex digits per byte, in either case: "5aBc" gives 0x5a,
// 0xbc. prevpgId is kept only where it is a valid parent: page 6 keeps 28 and 25 but turns 9 into
// 2, and page 5 keeps 4, turns 40 into 4 and leaves 0 when none is given.
TEST_F(DispatchTest, RemoteAdapterUidAndPreviousPageRepair) {
  struct Case {
    const char* query;
    uint32_t previous;
  } cases[] = {
      {"pageid=6&prevpgId=28", 28}, {"pageid=6&prevpgId=25", 25}, {"pageid=6&prevpgId=9", 2},
      {"pageid=5&prevpgId=4", 4},   {"pageid=5&prevpgId=40", 4},  {"pageid=5", 0},
  };
  for (const Case& c : cases) {
    PageRun run(GetRequest(std::string("/ssa?") + c.query + "&node=12&Local=0&ssauid=08005aBc00000001&adpsn=A1B2C3D4"));
    EXPECT_EQ(run.page.DispatchPage(), 0u) << c.query;
    EXPECT_EQ(run.page.previousPageId, c.previous) << c.query;
    EXPECT_EQ(run.page.address.nodeNumber, 12u);
    EXPECT_EQ(run.page.address.local, 0u);
    const uint8_t uid[8] = {0x08, 0x00, 0x5a, 0xbc, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(run.page.address.ssaUid, uid, 8), 0);
    EXPECT_STREQ(run.page.adapterSerial, "A1B2C3D4");
  }
}

TEST_F(DispatchTest, AnswerFlagReachesTheTailAndParentReturnRunsTheParent) {
  // AdapterView is the one generator here that takes the tail flag by reference. It sets 2, and
  // the dispatcher must hand that value on to WritePageTail.
  Pages().AdapterView = [](StorPages& pg, int32_t& flag) {
    flag = 2;
    return Record(pg, "adapter", 0);
  };
  {
    // The log shows "adapter:1", so a request for page 18 runs the adapter view with pageId 1.
    // Afterwards "answer" has been removed from the stream, so a later page cannot act on the
    // reply a second time.
    PageRun run(GetRequest(std::string("/ssa?pageid=18&answer=Yes") + kAdapter));
    EXPECT_EQ(run.page.DispatchPage(), 0u);
    EXPECT_EQ(calls_.log, "adapter:1 tail:1 ");
    EXPECT_EQ(calls_.tailFlag, 2);
    EXPECT_EQ(run.stream->GetArg("answer"), nullptr);
  }
  calls_.log.clear();
  // kReturnToParent makes the dispatcher run the parent page, 27, in the same request. Before it
  // does, pageid is rewritten to 27, prevpgId to 1, and "action" is removed so the parent does not
  // repeat the Modify.
  Pages().EnclosureView = [](StorPages& pg) { return Record(pg, "enclosure", kReturnToParent); };
  Pages().EnclosureList = [](StorPages& pg) {
    EXPECT_STREQ(pg.Stream().GetArg("pageid"), "27");
    EXPECT_STREQ(pg.Stream().GetArg("prevpgId"), "1");
    EXPECT_EQ(pg.Stream().GetArg("action"), nullptr);
    return Record(pg, "enclosures", 0);
  };
  PageRun run(GetRequest(std::string("/ssa?pageid=28&prevpgId=27&action=Modify") + kAdapter));
  EXPECT_EQ(run.page.DispatchPage(), 0u);
  // The tail runs once, with the parent's id, after the parent page.
  EXPECT_EQ(calls_.log, "enclosure:28 enclosures:27 tail:27 ");
  // The page's own previous id becomes the parent's parent, 1, so that returning again walks one
  // further level up.
  EXPECT_EQ(run.page.previousPageId, 1u);
}

// kLoggerNotAnswering from the adapter list makes the dispatcher run the event logger as page 0
// and then the tail, and the request still returns 0. kHeadOnly is returned to the caller
// unchanged. In that case the output holds only a 410 status head and the start of the HTML, with
// no tail.
TEST_F(DispatchTest, HeadOnlyResultAndLoggerFallback) {
  Pages().AdapterList = [](StorPages& pg) { return Record(pg, "list", kLoggerNotAnswering); };
  {
    PageRun run(GetRequest("/ssa?pageid=0"));
    EXPECT_EQ(run.page.DispatchPage(), 0u);
    EXPECT_EQ(calls_.log, "list:0 logger:0 tail:0 ");
  }
  Pages().ArrayView = [](StorPages& pg) { return Record(pg, "array", kHeadOnly); };
  PageRun run(GetRequest(std::string("/ssa?pageid=5") + kAdapter));
  EXPECT_EQ(run.page.DispatchPage(), kHeadOnly);
  const std::string& out = run.Finish();
  EXPECT_TRUE(out.starts_with("HTTP/1.0 410 Error\r\n")) << out;
  EXPECT_TRUE(Has(out, "Content-type: text/html\r\n\r\n<html>")) << out;
  EXPECT_FALSE(Has(out, "tail:")) << out;
}

// An action, an answer or a timeOut is refused with 5012 and a Security redirect when Referer or
// Origin names another host, and "Origin: null" is refused too. The host is compared without
// regard to case, as WEB.example passes. A request with neither header passes. A plain link with
// no action passes whatever its Referer.
TEST_F(DispatchTest, CrossSiteActionsAreRefused) {
  struct Case {
    const char* query;
    const char* headers;
    bool refused;
  } cases[] = {
      {"pageid=5&action=Delete", "Referer: http://evil.example/x\r\n", true},
      {"pageid=5&answer=Yes", "Origin: http://evil.example\r\n", true},
      {"pageid=15&timeOut=3600", "Origin: null\r\n", true},
      {"pageid=5&action=Delete", "Referer: http://WEB.example:8080/ssa?pageid=5\r\n", false},
      {"pageid=5&action=Delete", "Origin: http://web.example:8080\r\n", false},
      {"pageid=5&action=Delete", "", false},
      {"pageid=5", "Referer: http://evil.example/x\r\n", false},  // following a link is no action
  };
  for (const Case& c : cases) {
    calls_.log.clear();
    PageRun run(GetRequest(std::string("/ssa?") + c.query + kAdapter, c.headers));
    uint32_t result = run.page.DispatchPage();
    const std::string& out = run.Finish();
    if (c.refused) {
      EXPECT_EQ(result, 5012u) << c.query << c.headers;
      EXPECT_EQ(calls_.log, "") << c.query;
      EXPECT_TRUE(Has(out, "Location: http://web.example:8080/ssa?pageid=0&Error=Security")) << out;
    } else {
      EXPECT_EQ(result, 0u) << c.query << c.headers;
    }
  }
}

// An action must bring back the form token of the pages; navigation needs
// none. A page of another site cannot know the token.
TEST_F(DispatchTest, ActionsWithoutTheFormTokenAreRefused) {
  // The token is 32 lowercase hex characters. The cases below build exact, shortened and
  // lengthened copies of it.
  const std::string token = FormToken("");
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Only the exact token lets an action through: empty, unrelated, 31-character and 33-character
  // values are all refused. Navigation ignores the token, even a wrong one.
  struct Case {
    std::string query;
    bool refused;
  } cases[] = {
      {"pageid=5&action=Delete", true},
      {"pageid=5&answer=Yes", true},
      {"pageid=15&timeOut=3600", true},
      {"pageid=20&sname=evil&spword=x&spword=x&saccess=Admin", true},
      {"pageid=5&action=Delete&ftoken=", true},
      {"pageid=5&action=Delete&ftoken=0123456789abcdef0123456789abcdef", true},
      {"pageid=5&action=Delete&ftoken=" + token.substr(0, 31), true},
      {"pageid=5&action=Delete&ftoken=" + token + "0", true},
      {"pageid=5&action=Delete&ftoken=" + token, false},
      {"pageid=5", false},
      {"pageid=5&ftoken=wrong", false},  // navigation with any token or none
  };
  for (const Case& c : cases) {
    calls_.log.clear();
    // A plain GetRequest with an action passes in the cross-site test, so ForeignRequest carries
    // no token of its own here. Any token a case has comes only from its query.
    PageRun run(ForeignRequest(std::string("/ssa?") + c.query + kAdapter));
    const uint32_t result = run.page.DispatchPage();
    const std::string& out = run.Finish();
    if (c.refused) {
      EXPECT_EQ(result, 5012u) << c.query;
      EXPECT_EQ(calls_.log, "") << c.query << ": the page did not run";
      EXPECT_TRUE(Has(out, "Location: http://web.example:8080/ssa?pageid=0&Error=Security%3a%20user%20does%20not"))
          << c.query << out;
    } else {
      EXPECT_EQ(result, 0u) << c.query;
    }
  }
}

// The timeout is written to a file in the working directory and read back from it. Changing into
// the temp directory keeps the test's file there, and the old directory is restored at the end.
TEST_F(DispatchTest, RefreshOnTheLoggerPageStoresTheTimeoutWithinBounds) {
  testsupport::TempStateDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct Case {
    const char* query;
    uint32_t timeout;
  } cases[] = {
      {"pageid=15&action=Refresh&timeOut=20", 20},
      {"pageid=15&action=Stop&timeOut=30", 20},
      {"pageid=15&action=Refresh&timeOut=999999", kMaxLoggerTimeout},
      {"pageid=15&action=Refresh&timeOut=1", kMinLoggerTimeout},
  };
  for (const Case& c : cases) {
    PageRun run(GetRequest(std::string("/ssa?") + c.query));
    // The dispatch result is not checked; only the stored timeout matters here.
    run.page.DispatchPage();
    EXPECT_EQ(LoggerTimeout(), c.timeout) << c.query;
    // Reading the file back must give the same value, which proves the bounded value is the one
    // that was stored.
    ReadLoggerTimeout();
    EXPECT_EQ(LoggerTimeout(), c.timeout) << "read back: " << c.query;
  }
  // A file written by hand is bounded as it is read; a short one gives 15.
  std::ofstream("ssatout.bin", std::ios::binary).write("\x40\x42\x0f\x00", 4);
  // A value written by hand past the top bound is clamped to kMaxLoggerTimeout as it is read.
  ReadLoggerTimeout();
  EXPECT_EQ(LoggerTimeout(), kMaxLoggerTimeout);
  // A one-byte file is too short to hold a value and gives kDefaultLoggerTimeout.
  std::ofstream("ssatout.bin", std::ios::binary).write("\x01", 1);
  ReadLoggerTimeout();
  EXPECT_EQ(LoggerTimeout(), kDefaultLoggerTimeout);
  // Restores the working directory so that later tests do not run inside the temp directory.
  ASSERT_EQ(chdir(old), 0);
}

// The SRN beside a message line of the query is made the line's help link
// only as this server writes it (the line's number, five hexadecimal
// digits that the line names, the help's anchor, the status line's title)
// and with the form token; anything else leaves the line's words as text,
// and nothing of the query becomes markup.
TEST_F(DispatchTest, AQuerysSrnIsALinkOnlyAsThisServerWritesIt) {
  // The stub writes only the page header, which is where the query's messages are shown.
  Pages().AdapterList = [](StorPages& page) { return page.WritePageHeader(nullptr); };
  // The "<x>" in the message checks that the words are escaped whether or not a link is made.
  const std::string line = "&Error=" + UrlEncoded("Refused <x> SRN: 4A123");
  // The Srn value is the message line's index, the SRN, the help anchor, and an optional "t" that
  // adds the mouse-out status text. An anchor is either the SRN itself or a decimal number up to
  // 255: 20 passes and 256 does not. An index past the last line, a non-numeric index, an SRN that
  // is not five hex digits or is not named in the line, or any extra characters all leave the
  // words as plain text.
  const struct {
    std::string query;
    const char* anchor;  // of the link; null: none
    bool mouseOut;
  } cases[] = {
      {line + "&Srn=" + UrlEncoded("0,4A123,4A123,t"), "4A123", true},
      {line + "&Srn=" + UrlEncoded("0,4A123,4A123"), "4A123", false},
      {line + "&Srn=" + UrlEncoded("0,4A123,20"), "20", false},
      {"&Error=first" + line + "&Srn=" + UrlEncoded("1,4A123,4A123"), "4A123", false},
      {"&Error=first" + line + "&Srn=" + UrlEncoded("0,4A123,4A123"), nullptr, false},  // not that line's
      {line + "&Srn=" + UrlEncoded("1,4A123,4A123"), nullptr, false},  // no such line
      {line + "&Srn=" + UrlEncoded("x,4A123,4A123"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,5C123,5C123"), nullptr, false},  // the line does not name it
      {line + "&Srn=" + UrlEncoded("0,4A12,4A12"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,4A1234,4A1234"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,4G123,4G123"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,4A123,256"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,4A123,4A123\"><script>x()</script>"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,4A123,4A123,t'; x(); '"), nullptr, false},
      {line + "&Srn=" + UrlEncoded("0,<script>x()</script>,4A123"), nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string out = DispatchQuery("pageid=0" + c.query);
    const std::string link = ShownSrnLink(out, "Refused &lt;x&gt; SRN: ");
    EXPECT_TRUE(Has(out, c.anchor ? "Refused &lt;x&gt; SRN: <a " : "Refused &lt;x&gt; SRN: 4A123</font>")) << out;
    // A linked line contains the help file name twice and an unlinked one not at all, so a partly
    // written link is also caught.
    EXPECT_EQ(Count(out, "ssasrn.htm"), c.anchor ? 2u : 0u) << out;
    if (c.anchor) {
      EXPECT_TRUE(Has(link, std::string("href=\"help/ssasrn.htm#") + c.anchor + "\"")) << link;
      EXPECT_TRUE(link.ends_with(">4A123</a>")) << link;
      EXPECT_EQ(Has(link, "onMouseOut=\"window.status='Adapter list'; return true;\""), c.mouseOut) << link;
    }
    // Nothing from the query may reach the output as a tag or as script, whether a link is made or
    // not.
    EXPECT_FALSE(Has(out, "<x>") || Has(out, "<script>x") || Has(out, "x(); '")) << out;
  }
  // Without the form token neither the line nor its SRN is shown.
  PageRun run(ForeignRequest("/ssa?pageid=0" + line + "&Srn=" + UrlEncoded("0,4A123,4A123")));
  // Without the token the query's messages are not shown at all, so neither the words nor the SRN
  // appear.
  run.page.DispatchPage();
  const std::string out = run.Finish();
  EXPECT_FALSE(Has(out, "4A123")) << out;
}

// Messages are ordered info, then warning, then error, and keep insertion order within each kind.
// So 5006 and 5008 come before 5007, which comes before 5005.
TEST(Messages, SortedByKindInInsertionOrder) {
  PageRun run(GetRequest("/ssa?pageid=0"));
  run.page.AddMessage(5005, kMessageError, kClassString, nullptr);
  run.page.AddMessage(5006, kMessageInfo, kClassString, nullptr);
  run.page.AddMessage(5007, kMessageWarning, kClassString, nullptr);
  run.page.AddMessage(5008, kMessageInfo, kClassString, nullptr);
  const MessageList& list = run.page.Messages();
  ASSERT_EQ(list.Count(), 4u);
  const int32_t order[] = {5006, 5008, 5007, 5005};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(list.At(i).key.code, order[i]);
}

// Status 210: the adapter at node 12 did not answer, with SRN 48950.
RequestStatus NoResponseFromNode12() {
  // Detail carries the node number, 12, which the message text shows next to the SRN.
  RequestStatus status;
  status.Code = 210;
  status.Detail = 12;
  status.Extra[0] = 4;
  status.Extra[1] = 137;
  status.Extra[2] = 80;
  return status;
}

// A failed reply from the adapter at the current node sends the page back to page 0. In the sorted
// list, 5104 comes first, the reply's warning second, and the no-response message third, ahead of
// 9999. So the no-response message is no longer listed as info.
TEST(Messages, TextsByClass) {
  PageRun run(GetRequest("/ssa?pageid=0"));
  StorPages& page = run.page;
  page.pageId = 1;
  page.previousPageId = 0;
  page.address.nodeNumber = 12;
  const RequestStatus noResponse = NoResponseFromNode12();
  page.AddSrnMessage(&noResponse, kMessageInfo, kClassString);
  EXPECT_EQ(page.pageId, 0u) << "the failing adapter is the current one";
  RequestStatus app;
  app.Code = 5;
  // 0xFE24 is 65060, and as a signed 16-bit value that is 65060 - 65536 = -476. The expected code
  // is that value, and the error class comes from Code, 5.
  app.Detail = 0x1234FE24;  // low 16 bits -476
  page.AddSrnMessage(&app, kMessageError, kClassString);
  page.AddMessage(5104, kMessageInfo, kClassString, "Delete");
  page.AddMessage(9999, kMessageError, kClassSrn, nullptr);
  const MessageList& list = page.Messages();
  ASSERT_EQ(list.Count(), 4u);
  ResString text;
  page.MessageText(list.At(0), text);
  EXPECT_STREQ(text.Text(), "You are not authorised to perform the Delete action.");
  EXPECT_EQ(list.At(1).kind, kMessageWarning);
  EXPECT_EQ(list.At(1).key.errorClass, 5);
  EXPECT_EQ(list.At(1).key.code, -476);
  // The words: the page makes the SRN's link as it writes them.
  page.MessageText(list.At(2), text);
  EXPECT_STREQ(text.Text(), "No response from Adapter at Node/SRN: 12/48950");
  page.MessageText(list.At(3), text);
  // An SRN-class code with no SRN bytes is shown as the bare number.
  EXPECT_STREQ(text.Text(), "9999");
  // An application-class code without a text of its own is written as a sign and ten digits, so -5
  // gives "-0000000005". The code -2 has its own text.
  Message result(-5, kMessageError, kClassApplication, nullptr, 0);
  page.MessageText(result, text);
  EXPECT_STREQ(text.Text(), "-0000000005");
  Message busy(-2, kMessageError, kClassApplication, nullptr, 0);
  page.MessageText(busy, text);
  EXPECT_STREQ(text.Text(), "Last transaction failed, busy.");
}

// The key is read packed: byte 0 is the class, bytes 1 and 2 hold the code low byte first (0x13 *
// 256 + 0x8D = 5005), and byte 5 is the status byte.
TEST(Messages, ErrorKeyIsReadPacked) {
  PageRun run(GetRequest("/ssa"));
  const uint8_t key[8] = {kClassString, 0x8D, 0x13, 0, 0, 9, 0, 0};  // class 7, code 5005, status byte 9
  run.page.AddErrorMessage(key, kMessageError, nullptr);
  const Message& m = run.page.Messages().At(0);
  EXPECT_EQ(m.key.code, 5005);
  EXPECT_EQ(m.statusByte, 9);
  ResString text;
  run.page.MessageText(m, text);
  EXPECT_STREQ(text.Text(), "No node number.");
}

// With an empty list nothing is written and the request's action and answer are kept. With a
// message, both are removed and the inserted text is HTML-escaped, with quotes written as &#39;.
TEST(Messages, PageModeEscapesRepliesAndKeepsArgumentsWhenEmpty) {
  {
    PageRun run(GetRequest("/ssa?pageid=0&action=Refresh&answer=Yes"));
    run.page.WriteMessagePage(0);
    EXPECT_EQ(run.Finish(), "");
    // Nothing removed from an empty list.
  }
  PageRun run(GetRequest("/ssa?pageid=0&action=Refresh&answer=Yes"));
  run.page.AddMessage(5104, kMessageError, kClassString, "<script>x('1')</script>");
  run.page.WriteMessagePage(0);
  EXPECT_EQ(run.stream->GetArg("action"), nullptr);
  EXPECT_EQ(run.stream->GetArg("answer"), nullptr);
  const std::string& out = run.Finish();
  EXPECT_EQ(out, "<img src=\"error.gif\" alt=\"ERROR\"> You are not authorised to perform the "
                 "&lt;script&gt;x(&#39;1&#39;)&lt;/script&gt; action.<br>\n<hr>\n");
}

// The redirect goes to the parent, page 4, with page 4's own parent as prevpgId. It carries the
// adapter, filter and name, then the messages as URL-encoded Info and Error fields, and finally
// the form token. In the query the name's '#' is written as an encoded comma.
TEST(Messages, RedirectCarriesThemToTheParentPageWhichShowsThem) {
  std::string location;
  {
    PageRun run(GetRequest(std::string("/ssa?pageid=5&prevpgId=4&action=Delete&filter=K&arrname=ARRAY%20ONE%20%20%20,0K") + kAdapter));
    StorPages& page = run.page;
    page.pageId = 5;
    page.previousPageId = 4;
    page.actionId = 3010;
    page.address.nodeNumber = 3;
    std::strcpy(page.adapterSerial, "A1B2C3D4");
    page.filterLetter = 'K';
    std::strcpy(page.name, "ARRAY ONE   #0K");
    page.AddMessage(5104, kMessageInfo, kClassString, "a<b");
    page.AddMessage(4509, kMessageError, kClassString, nullptr);
    page.RedirectToPage(1);
    const std::string& out = run.Finish();
    location = Location(out);
    ASSERT_FALSE(location.empty()) << out;
  }
  EXPECT_EQ(location, "http://web.example:8080/ssa?rExp=2&pageid=4&prevpgId=3&node=3&Local=1&adpsn=A1B2C3D4&filter=K"
                      "&arrname=ARRAY%20ONE%20%20%20%2c0K&Info=You%20are%20not%20authorised%20to%20perform%20the%20a%3cb%20"
                      "action%2e&Error=No%20array%20name%2e&ftoken=" + FormToken(""));
  // The next request reads the state back and shows the messages, which
  // the token says are the server's own.
  PageRun next(GetRequest(location.substr(location.find("/ssa"))));
  // Reading the name back turns the comma into '#' again, restoring the name exactly as it was
  // set.
  EXPECT_EQ(next.page.ReadArrayName(), 0u);
  EXPECT_STREQ(next.page.name, "ARRAY ONE   #0K");
  // Beginning the page shows the carried messages because the query's ftoken matches, and the a<b
  // is escaped on output.
  next.stream->BeginPage("200", "Array view", "text/html", true, nullptr, nullptr, nullptr);
  const std::string& out = next.Finish();
  EXPECT_TRUE(Has(out, ">You are not authorised to perform the a&lt;b action.</font>")) << out;
  EXPECT_TRUE(Has(out, ">No array name.</font>")) << out;
}

// A message's SRN in each form of its help link: a reply's status with a
// fallback message (the status line goes back to the page's title as the
// pointer leaves the link) or without, and a message code with the SRN's
// bytes (its anchor the first byte in decimal). A redirect carries the
// words of the message and, beside them, the SRN as data, never as tags; the
// page it leads to makes the link that the page makes in place.
TEST(Messages, ARedirectCarriesAnSrnAsDataAndThePageItLeadsToLinksIt) {
  const RequestStatus noResponse = NoResponseFromNode12();
  // The file's comment says the anchor is the first byte in decimal: 0x14 is 20.
  const uint8_t bytes[3] = {0x14, 0x89, 0x50};
  const struct {
    const char* form;
    std::function<void(StorPages&)> add;
    const char* words;   // the message up to the SRN
    const char* anchor;  // in the help file
    bool mouseOut;
  } forms[] = {
      {"a status with a fallback", [&](StorPages& p) { p.AddSrnStatusMessage(&noResponse, 4152, kMessageError, kClassSrn); },
       "No response from Adapter at Node/SRN: 12/", "48950", true},
      {"a status", [&](StorPages& p) { p.AddSrnMessage(&noResponse, kMessageError, kClassSrn); },
       "No response from Adapter at Node/SRN: 12/", "48950", false},
      {"a code with the SRN's bytes", [&](StorPages& p) { p.AddMessage(10000, kMessageError, kClassSrn, bytes); },
       "Diagnostics ended in error. Error from Synchronous Health check - SRN: ", "20", false},
  };
  const std::string view = std::string("/ssa?pageid=1&prevpgId=0") + kAdapter;
  for (const auto& f : forms) {
    SCOPED_TRACE(f.form);
    // The two runs are built the same way. One writes its messages in place; the other redirects.
    // This lets the link made in place be compared with the one made after the redirect.
    PageRun inPlace(GetRequest(view)), run(GetRequest(view));
    for (PageRun* r : {&inPlace, &run}) {
      r->page.pageId = 1;
      f.add(r->page);
    }
    inPlace.page.WriteMessagePage(0);
    const std::string link = ShownSrnLink(inPlace.Finish(), f.words);
    EXPECT_TRUE(Has(link, std::string("href=\"help/ssasrn.htm#") + f.anchor + "\"")) << link;
    EXPECT_TRUE(link.ends_with(">48950</a>")) << link;
    EXPECT_EQ(Has(link, "onMouseOut=\"window.status='Adapter view'; return true;\""), f.mouseOut) << link;

    // The query must hold the message words with the SRN as plain data. No encoded '<' or '>' may
    // appear, so no tags travel in it.
    EXPECT_EQ(run.page.RedirectToThisPage(), kRedirected);
    const std::string query = RedirectQuery(run.Finish());
    EXPECT_TRUE(Has(query, "&Error=" + UrlEncoded(std::string(f.words) + "48950"))) << query;
    EXPECT_FALSE(Has(query, "%3c") || Has(query, "%3e")) << query;
    PageRun next(GetRequest("/ssa?" + query));
    next.page.pageId = 1;
    next.page.WritePageHeader(nullptr);
    // The page the redirect leads to must rebuild exactly the link that the in-place page wrote.
    EXPECT_EQ(ShownSrnLink(next.Finish(), f.words), link) << query;
  }
}

// The link writes ssauid as lowercase hex and the array name with spaces as '+' and '#' as ','.
// The disk serial's quote and angle brackets are percent-encoded.
TEST(State, LinkFieldsAndRedirectCarryEveryName) {
  PageRun run(GetRequest("/ssa?pageid=6&disksn=X&arrname=Y&filter=K"));
  StorPages& page = run.page;
  page.pageId = 6;
  page.previousPageId = 5;
  // This sets node 7, the eight uid bytes and local 0, so the link must carry the ssauid.
  page.address = {7, {1, 2, 3, 4, 5, 6, 7, 0xAB}, 0};
  std::strcpy(page.adapterSerial, "Z9Y8X7W6");
  page.filterLetter = 'K';
  std::strcpy(page.name, "MY ARRAY    #0K");
  std::strcpy(page.diskSerial, "AC50A13A\"<x>'D");
  ResString link;
  const int32_t node = 7;
  const char letter = 'K';
  EXPECT_EQ(page.WriteStateLink(link, 6, 5, &node, 0, page.address.ssaUid, page.adapterSerial, &letter, page.name,
                                page.diskSerial),
            0u);
  EXPECT_STREQ(link.Text(), "ssa?pageid=6&prevpgId=5&node=7&Local=0&ssauid=01020304050607ab&adpsn=Z9Y8X7W6&filter=K"
                            "&arrname=MY+ARRAY++++,0K&disksn=AC50A13A%22%3cx%3e%27D");
  // The link read back as the next request passes the checks with the same
  // state.
  PageRun next(GetRequest(std::string("/") + link.Text()));
  // The disk view refuses the serial: it is not 15 characters long.
  EXPECT_EQ(next.page.DispatchPage(), 4630u);
  // The disk view refused the request, but the adapter checks ran first and filled in the state
  // read from the link.
  EXPECT_EQ(next.page.address.nodeNumber, 7u);
  EXPECT_EQ(std::memcmp(next.page.address.ssaUid, page.address.ssaUid, 8), 0);
  EXPECT_STREQ(next.page.adapterSerial, "Z9Y8X7W6");
  EXPECT_EQ(next.page.ReadArrayName(), 0u);
  EXPECT_STREQ(next.page.name, "MY ARRAY    #0K");
  // The serial arrives decoded, identical to the one written.
  EXPECT_STREQ(next.stream->GetArg("disksn"), page.diskSerial);

  // Hidden fields: each name once, values escaped, the request's own copies
  // removed.
  page.actionId = 3010;
  // Writes one hidden input per name with HTML-escaped values and removes the request's own filter
  // and disksn. actionId 3010 is written back as the action text "Delete".
  page.WriteStateFields();
  EXPECT_EQ(run.stream->GetArg("filter"), nullptr);
  EXPECT_EQ(run.stream->GetArg("disksn"), nullptr);
  const std::string& out = run.Finish();
  for (const char* field :
       {"name=\"pageid\"\n       value=\"6\"", "name=\"prevpgId\"\n       value=\"5\"", "name=\"node\"\n       value=\"7\"",
        "name=\"Local\"\n       value=\"0\"", "name=\"ssauid\"\n       value=\"01020304050607ab\"",
        "name=\"adpsn\"\n       value=\"Z9Y8X7W6\"", "name=\"filter\"\n       value=\"K\"",
        "name=\"arrname\"\n       value=\"MY ARRAY    ,0K\"",
        "name=\"disksn\"\n       value=\"AC50A13A&quot;&lt;x&gt;&#39;D\"", "name=\"action\"\n       value=\"Delete\""})
    EXPECT_TRUE(Has(out, field)) << field << "\n" << out;
}

// A link for page 0 holds only pageid, and one for page 15 only pageid and prevpgId. A link for
// page 4 that is local but has no serial returns kNoAdapterSerial after writing the ids. Local 0
// with no uid returns kNoSsaUid. A null node is written as 0. For page 25 the name argument
// becomes hpId, and for page 28 it becomes elid with '&' percent-encoded.
TEST(State, LinkEdgeCases) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  ResString link;
  EXPECT_EQ(page.WriteStateLink(link, 0, 4, nullptr, 1, nullptr, "A1B2C3D4", nullptr, nullptr, nullptr), 0u);
  EXPECT_STREQ(link.Text(), "ssa?pageid=0");
  EXPECT_EQ(page.WriteStateLink(link, 15, 0, nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_STREQ(link.Text(), "ssa?pageid=15&prevpgId=0");
  EXPECT_EQ(page.WriteStateLink(link, 4, 3, nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr), kNoAdapterSerial);
  EXPECT_STREQ(link.Text(), "ssa?pageid=4&prevpgId=3");
  EXPECT_EQ(page.WriteStateLink(link, 4, 3, nullptr, 0, nullptr, "A1B2C3D4", nullptr, nullptr, nullptr), kNoSsaUid);
  const char pool[16] = {0, 2, 7};
  const char y = 'Y';
  EXPECT_EQ(page.WriteStateLink(link, 25, 24, nullptr, 1, nullptr, "A1B2C3D4", &y, pool, nullptr), 0u);
  EXPECT_STREQ(link.Text(), "ssa?pageid=25&prevpgId=24&node=0&Local=1&adpsn=A1B2C3D4&filter=Y&hpId=C7");
  EXPECT_EQ(page.WriteStateLink(link, 28, 27, nullptr, 1, nullptr, "A1B2C3D4", nullptr, "50050760&x", nullptr), 0u);
  EXPECT_STREQ(link.Text(), "ssa?pageid=28&prevpgId=27&node=0&Local=1&adpsn=A1B2C3D4&elid=50050760%26x");
}

// LastVariable returns the last of the repeated values, and RemoveVariable removes all of them. A
// short name is refused with 4509, the code whose text reads "No array name." in the redirect
// test. TrimmedName drops the underscore padding and the final letter, and padding alone gives "".
// ActionId matches only whole texts for the current pageId.
TEST(State, SmallReaders) {
  PageRun run(GetRequest("/ssa?v=1&v=2&v=3&arrname=SHORT&pageid=0"));
  StorPages& page = run.page;
  EXPECT_STREQ(page.LastVariable("v"), "3");
  page.RemoveVariable("v");
  EXPECT_EQ(page.LastVariable("v"), nullptr);
  EXPECT_EQ(page.ReadArrayName(), 4509u);
  EXPECT_STREQ(page.FormatSize(1536, 1000), "2");
  EXPECT_STREQ(page.FormatSize(1536, 1024), "1.5");
  ResString name;
  EXPECT_STREQ(TrimmedName("DISK__________K", name), "DISK");
  EXPECT_STREQ(TrimmedName("______________K", name), "");
  EXPECT_EQ(page.ReadAdapterAddress(), kNoNodeNumber);
  page.pageId = 5;
  EXPECT_EQ(page.ActionId("Delete"), 3010u);
  EXPECT_EQ(page.ActionId("Del"), 0u) << "whole texts only";
  char srn[8];
  const uint8_t bytes[3] = {0xF4, 0x89, 0x50};
  // The redirect test's bytes 0x14, 0x89, 0x50 also give "48950", so the high half of the first
  // byte does not reach the text.
  EXPECT_STREQ(SrnToText(bytes, srn), "48950");
}

}  // namespace
