// The head and the tail of the pages: toolbar, help link, previous page, form
// method; the action buttons that each page's state asks for, their
// confirmations, the state fields and the explorer refresh script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pagefixtures.h"
#include "tempdir.h"

namespace {

// The values of the submit and reset buttons of a page, in order.
std::vector<std::string> Buttons(const std::string& page) {
  // Filled in page order, so the expected lists in the tests below also give the order in which
  // the tail writes its buttons.
  std::vector<std::string> values;
  // The search restarts one character past each match, so every input element is visited once,
  // whatever its type.
  for (size_t at = 0; (at = page.find("<input type=", at)) != std::string::npos; ++at) {
    // The six characters after "type=" decide the kind. A reset button is written as "<input
    // type=reset\n", so its six characters are "reset\n". Hidden, radio, text and checkbox inputs
    // fall through and are skipped.
    const std::string type = page.substr(at + 12, 6);
    if (type != "submit" && type != "reset\n") continue;
    // Takes the first value attribute at or after the element; when no value follows at all, the
    // scan stops with the buttons found so far.
    size_t v = page.find("value=\"", at);
    if (v == std::string::npos) break;
    v += 7;
    values.push_back(page.substr(v, page.find('"', v) - v));
  }
  return values;
}

// Unlike Count in the fixtures, matches do not overlap here: "aaa" holds "aa" once, not twice,
// because the search moves on by the whole length of the part.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// A page id with a callback that sets page fields before the tail is written; a null callback
// keeps the defaults that Tail sets.
struct PageFacts {
  uint32_t page;
  std::function<void(StorPages&)> facts;
};

// The tail of a page whose generator recorded `facts`.
std::string Tail(const std::string& query, const PageFacts& setup, int32_t answerFlag = 1) {
  // Node 3, local 1 and serial "A1B2C3D4" are fixed defaults; the serial is also the name of the
  // dump file that the View Cfg test writes. The callback runs after them, so a case can override
  // any of these.
  PageRun run(GetRequest("/ssa?pageid=" + std::to_string(setup.page) + query));
  StorPages& p = run.page;
  p.pageId = setup.page;
  p.address.nodeNumber = 3;
  p.address.local = 1;
  std::strcpy(p.adapterSerial, "A1B2C3D4");
  if (setup.facts) setup.facts(p);
  p.WritePageTail(answerFlag);
  return run.Finish();
}

// The expected button labels come from the same resource module the pages use, so the tests
// compare against whatever texts the module holds.
std::vector<std::string> Texts(std::initializer_list<uint32_t> ids) {
  PageRun run(GetRequest("/ssa"));
  std::vector<std::string> texts;
  for (uint32_t id : ids) texts.push_back(run.page.Load(id).Text());
  return texts;
}

}  // namespace

TEST(PageTail, ButtonsFollowTheShownObject) {
  InTempDir dir;
  // Sets the page fields that the RAID-5 case needs; the button list expected for page 5 follows
  // from these values.
  auto raid5 = [](StorPages& p) {
    p.filterLetter = 'K';
    p.fastWriteState = 1;
    p.accessMode = 2;
    p.usage = 'C';
    p.resourceState = 'x';
    p.adapterType = 0x3034;
  };
  struct Case {
    const char* what;
    PageFacts setup;
    std::vector<std::string> buttons;
  } cases[] = {
      {"RAID-5 array attached to this computer", {5, raid5},
       Texts({3001, 3005, 3006, 3009, 3010, 3046, 3033, 3035, 3048})},
      {"event logger that answers", {15, nullptr}, Texts({3001, 3018, 3020, 3021, 3022, 3023})},
      {"event logger stopped", {15, [](StorPages& p) { p.actionId = 3052; }}, Texts({3001, 3019})},
      {"logical view", {3, nullptr}, Texts({3001})},
      {"adapter view without a dump file", {1, nullptr}, Texts({3001, 3027, 3025, 3026, 3055, 3067})},
      {"dump page after View Cfg", {19, [](StorPages& p) { p.actionId = 3068; }}, Texts({3027})},
      {"free disk in the physical view", {6, [](StorPages& p) {
         // The physical view (page 2) is set as the previous page, together with usage 'A', state
         // 'G' and a disk serial.
         p.previousPageId = 2;
         p.usage = 'A';
         p.resourceState = 'G';
         std::strcpy(p.diskSerial, "AC50A13A7B00D0D");
       }},
       Texts({3001, 3005, 3006, 3011, 3054, 3012, 3007})},
  };
  // Each case starts from a fresh page run, so no state carries over from one case to the next.
  for (const Case& c : cases) {
    const std::string out = Tail("", c.setup);
    EXPECT_EQ(Buttons(out), c.buttons) << c.what << "\n" << out;
    // Every tail, whatever its buttons, ends with a rule and closes the form that the header
    // opened.
    EXPECT_TRUE(Has(out, "<p>\n<hr>\n")) << c.what;
    EXPECT_TRUE(Has(out, "\n</form>\n")) << c.what;
    // Pages with confirmations write the empty hidden answer field once; pages without them write
    // none.
    EXPECT_LE(CountOf(out, "name=\"answer\"\n       value=\"\">"), 1u) << c.what << ": one hidden answer field";
  }
}

// Four confirming buttons on one page must share one hidden answer field, and each handler sets it
// to 'Yes' before it lets the submit go on.
TEST(PageTail, ConfirmationsShareOneAnswerFieldAndSetIt) {
  InTempDir dir;
  const std::string out = Tail("", {5, [](StorPages& p) {
                                      p.filterLetter = 'K';
                                      p.usage = 'C';
                                      p.accessMode = 2;
                                      p.adapterType = 0x3034;
                                    }});
  EXPECT_EQ(CountOf(out, "onClick=\"if( window.confirm( '"), 4u) << out;  // Detach, Delete, Private, NoAccess
  EXPECT_EQ(CountOf(out, "<input type=hidden\n       name=\"answer\""), 1u) << out;
  EXPECT_TRUE(Has(out, "' ) ) { document.CfgForm.answer.value = 'Yes'; return true; } else return false;\"")) << out;
}

// View Cfg is offered only when "<serial>.dat" exists in the current directory; the temporary
// directory starts empty, so the first tail lacks the button.
TEST(PageTail, ViewCfgOnlyWithTheDumpFile) {
  InTempDir dir;
  const std::string viewCfg = Texts({3068})[0];
  auto buttons = Buttons(Tail("", {1, nullptr}));
  EXPECT_EQ(std::count(buttons.begin(), buttons.end(), viewCfg), 0);
  dir.Write("A1B2C3D4.dat", "dump\n");
  buttons = Buttons(Tail("", {1, nullptr}));
  EXPECT_EQ(std::count(buttons.begin(), buttons.end(), viewCfg), 1);
  EXPECT_TRUE(DumpFileExists("A1B2C3D4"));
  EXPECT_FALSE(DumpFileExists("1234ABCD"));
  EXPECT_FALSE(DumpFileExists(""));
}

// A free disk on page 6 gets a Format button; the hidden block size field defaults to 512, and the
// script offers 512 and 524.
TEST(PageTail, FormatAsksForOneOfTheOfferedBlockSizes) {
  InTempDir dir;
  const std::string out = Tail("", {6, [](StorPages& p) {
                                      p.previousPageId = 2;
                                      p.usage = 'A';
                                      p.resourceState = 'G';
                                    }});
  EXPECT_TRUE(Has(out, "name=\"fbsize\"\n       value=\"512\">")) << out;
  EXPECT_TRUE(Has(out, "blockSize = new Array(512, 524);")) << out;
  EXPECT_TRUE(Has(out, "onClick=\"return Format();\"")) << out;
}

// The rExp argument of the request makes the tail write a script that reloads the explorer frame
// when that frame shows the page's filter. The cases show that, with rExp=2, 'K' also tests the
// 'D' filter, and that letter 'B' is searched as 'D'.
TEST(PageTail, ExplorerRefreshScriptAfterARedirectThatAskedForIt) {
  InTempDir dir;
  struct Case {
    const char* query;
    char letter;
    const char* searched;
    bool alsoDisks;
  } cases[] = {
      {"&rExp=2", 'K', "'filter', 'K' ) == true)", true},
      {"&rExp=1", 'K', "'filter', 'K' ) == true)", false},
      {"&rExp=2", 'B', "'filter', 'D' ) == true)", false},
      {"&rExp=1", 'Y', "'filter', 'Y' ) == true)", false},
  };
  for (const Case& c : cases) {
    PageRun run(GetRequest(std::string("/ssa?pageid=4") + c.query));
    run.page.pageId = 4;
    run.page.filterLetter = c.letter;
    run.page.WritePageTail(1);
    // Writing the tail removes rExp from the stream's arguments, so it is read only once.
    EXPECT_EQ(run.stream->GetArg("rExp"), nullptr) << c.query;
    const std::string& out = run.Finish();
    EXPECT_TRUE(Has(out, "function GetArg( url, argName, argNum )")) << out;
    EXPECT_TRUE(Has(out, c.searched)) << c.letter << out;
    EXPECT_EQ(Has(out, "|| (SearchArgValue( top.frames[1].document.URL, 'filter', 'D' ) == true)"), c.alsoDisks)
        << c.letter << c.query;
    EXPECT_TRUE(Has(out, "        top.frames[1].location.reload( true );\n")) << out;
  }
  // With no filter letter set, the tail writes no refresh script at all, even though rExp=2 is
  // present.
  PageRun none(GetRequest("/ssa?pageid=4&rExp=2"));
  none.page.pageId = 4;
  none.page.WritePageTail(1);
  EXPECT_FALSE(Has(none.Finish(), "GetArg")) << "no filter letter, no script";
}

// The lookup depends on pageId: only the buttons of page 5 are matched, and only by the exact
// whole text, with no prefix or trailing blank.
TEST(PageTail, ActionIdComparesWholeTexts) {
  PageRun run(GetRequest("/ssa"));
  run.page.pageId = 5;
  EXPECT_EQ(run.page.ActionId("Flash on"), 3005u);
  EXPECT_EQ(run.page.ActionId("Flash"), 0u);
  EXPECT_EQ(run.page.ActionId("Flash on "), 0u);
  EXPECT_EQ(run.page.ActionId("Start"), 0u);  // a button of another page
}

namespace {

// Uses the same defaults as Tail. Every header written here is expected to return 0, and Finish
// adds the footer.
std::string Header(uint32_t page, const std::function<void(StorPages&)>& facts = nullptr,
                   const std::string& query = "") {
  PageRun run(GetRequest("/ssa?pageid=" + std::to_string(page) + query));
  StorPages& p = run.page;
  p.pageId = page;
  p.address.nodeNumber = 3;
  p.address.local = 1;
  std::strcpy(p.adapterSerial, "A1B2C3D4");
  if (facts) facts(p);
  EXPECT_EQ(p.WritePageHeader(nullptr), 0u);
  return run.Finish();
}

}  // namespace

// Page 0 is the adapter list, so all view and help icons are shown in their off state and the
// refresh link reloads page 0.
TEST(PageHeader, AdapterListHasNoViewsAndNoPreviousPage) {
  InTempDir dir;
  const std::string out = Header(0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_TRUE(Has(out, " - SSA Drovane (v1.53)\n</title>")) << out;
  EXPECT_TRUE(Has(out, "<a href=\"ssa?pageid=0\" target=\"RIRAra\"")) << out;
  EXPECT_TRUE(Has(out, "title=\"Refresh\"")) << out;
  for (const char* off : {"ssalogof.gif", "ssaphyof.gif", "ssaencof.gif", "SsaPoff.gif", "helpoff.gif"})
    EXPECT_TRUE(Has(out, off)) << off;
  EXPECT_FALSE(Has(out, "ssalogon.gif"));
  EXPECT_TRUE(Has(out, "window.defaultStatus='")) << out;
  // The form opens with the token its actions bring back.
  EXPECT_TRUE(Has(out, "<form name=\"CfgForm\" method=get>\n<input type=hidden\n       name=\"ftoken\"\n       value=\"" +
                           FormToken("") + "\">"))
      << out;
}

// The help file name is the page id in two digits; a filter letter follows the '#'. Page 40 links
// the index instead.
TEST(PageHeader, HelpLinkNamesThePageAndItsFilter) {
  InTempDir dir;
  dir.Write("help/ssa04.htm", "<html>resources</html>\n");
  dir.Write("help/ssa05.htm", "<html>arrays</html>\n");
  dir.Write("help/ssaindex.htm", "<html>index</html>\n");
  struct Case {
    uint32_t page;
    char letter;
    const char* link;
  } cases[] = {
      {4, 0, "href=\"help/ssa04.htm#\""},
      {5, 'F', "href=\"help/ssa05.htm#F\""},
      {40, 0, "href=\"help/ssaindex.htm\""},
  };
  for (const Case& c : cases) {
    const std::string out = Header(c.page, [&](StorPages& p) { p.filterLetter = c.letter; });
    EXPECT_TRUE(Has(out, c.link)) << c.page << out;
    EXPECT_TRUE(Has(out, "helpicon.gif")) << c.page;
    EXPECT_TRUE(Has(out, "target=\"SSAHelp\"")) << c.page;
  }
  // When the help file is absent, the off icon is shown and no link is written.
  const std::string missing = Header(6);  // no help/ssa06.htm
  EXPECT_TRUE(Has(missing, "helpoff.gif")) << missing;
  EXPECT_FALSE(Has(missing, "help/ssa06.htm")) << missing;
}

// The back link is built from the previous page id. Page 25 gives prevpgId 24, page 6 reached from
// 9 goes back to page 2, and page 16 gets no node arguments. Page 5 carries its filter letter
// back.
TEST(PageHeader, PreviousPageAndViews) {
  InTempDir dir;
  struct Case {
    uint32_t page;
    uint32_t previous;
    const char* back;
  } cases[] = {
      {6, 25, "ssa?pageid=25&prevpgId=24&node=3&Local=1&adpsn=A1B2C3D4"},
      {6, 9, "ssa?pageid=2&prevpgId=1&node=3&Local=1&adpsn=A1B2C3D4\""},
      {16, 15, "ssa?pageid=15&prevpgId=0\""},
      {5, 4, "ssa?pageid=4&prevpgId=3&node=3&Local=1&adpsn=A1B2C3D4&filter=K"},
  };
  for (const Case& c : cases) {
    const std::string out = Header(c.page, [&](StorPages& p) {
      p.previousPageId = c.previous;
      if (c.page == 5) p.filterLetter = 'K';
    });
    EXPECT_TRUE(Has(out, "<a href=\"" + std::string(c.back))) << c.page << " from " << c.previous << "\n" << out;
  }
  // The physical view (page 2) links to the logical view (page 3) and shows its own icon in the on
  // state.
  const std::string physical = Header(2);
  EXPECT_TRUE(Has(physical, "ssa?pageid=3&prevpgId=1&node=3&Local=1&adpsn=A1B2C3D4")) << physical;
  EXPECT_TRUE(Has(physical, "title=\"Go to the Logical view page.\"")) << physical;
  EXPECT_TRUE(Has(physical, "ssaphyon.gif")) << physical;
}

// The create pages 7 and 26 are the ones here whose form uses post.
TEST(PageHeader, CreatePagesPostTheirForm) {
  InTempDir dir;
  for (uint32_t page : {7u, 26u}) EXPECT_TRUE(Has(Header(page), "<form name=\"CfgForm\" method=post>")) << page;
}
