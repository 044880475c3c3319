// Every family of pages through storwebd, beside the simulator's default
// system and the real event logger, at each access level: the adapter list
// and views, resources, arrays and disks, hot-spare pools, enclosures, the
// event logger and the configuration dump. What each level sees, which
// buttons it is given, which actions it may take and which it is refused.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "errlog/testing/loggerservice.h"
#include "webserver/tests/storwebd_fixture.h"

using namespace storwebdtest;

namespace {

constexpr const char* kConfigurePassword = "c0nfPass9";
const std::string kAdapter = "&node=11&Local=1&adpsn=S0712011";

// The value of every submit button of a page, in page order.
std::vector<std::string> Buttons(const std::string& page) {
  static const std::regex button("<input type=submit[^>]*value=\"([^\"]*)\"");
  std::vector<std::string> out;
  for (std::sregex_iterator i(page.begin(), page.end(), button), end; i != end; ++i) out.push_back((*i)[1]);
  return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list)
    if (s == item) return true;
  return false;
}

// The page's messages as "ERROR text", "WARNING text", "INFO. text".
std::vector<std::string> Messages(const std::string& page) {
  static const std::regex message("<img src=\"(?:error|warn|info)\\.gif\" alt=\"(ERROR|WARNING|INFO\\.)\"> ([^<]*)");
  std::vector<std::string> out;
  for (std::sregex_iterator i(page.begin(), page.end(), message), end; i != end; ++i)
    out.push_back((*i)[1].str() + " " + (*i)[2].str());
  return out;
}

// The first link of the page whose target holds `part`, as a query.
std::string Link(const std::string& page, const std::string& part) {
  static const std::regex href("href=\"ssa\\?([^\"]*)\"");
  for (std::sregex_iterator i(page.begin(), page.end(), href), end; i != end; ++i) {
    std::string q = (*i)[1];
    for (size_t at; (at = q.find("&amp;")) != std::string::npos;) q.replace(at, 5, "&");
    if (q.find(part) != std::string::npos) return q;
  }
  return "";
}

class StorwebdPagesTest : public StorwebdTest {
 protected:
  void SetUp() override {
    StorwebdTest::SetUp();
    AddUser("configurer", kConfigurePassword, "configure");
    ASSERT_TRUE(logger_.Install(state_.path() + "/elog"));
    ASSERT_TRUE(logger_.Start()) << logger_.Output();
    ASSERT_TRUE(Start()) << Query();
  }
  void TearDown() override {
    StorwebdTest::TearDown();
    logger_.Stop();
  }

  std::string Configurer() const { return std::string("configurer:") + kConfigurePassword; }
  std::vector<std::string> Users() const { return {Viewer(), Configurer(), Admin()}; }

  // A page of the query, answered 200.
  std::string Page(const std::string& query, const std::string& user) {
    std::string out;
    EXPECT_EQ(Get("/ssa?" + query, out, user), 0) << query;
    EXPECT_EQ(out.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << query << "\n" << out.substr(0, 300);
    return out;
  }
  std::string Config() { return sim_.Control("config"); }

  errlog::testing::LoggerService logger_;
};

TEST_F(StorwebdPagesTest, EveryDevicePageAtEachLevel) {
  // The pages, with the links that lead from one to the next.
  const std::string list = Page("pageid=4&prevpgId=3" + kAdapter + "&filter=K", Admin());
  const std::string array = Link(list, "pageid=5&");
  const std::string physical = Page("pageid=2&prevpgId=1" + kAdapter, Admin());
  const std::string disk = Link(physical, "pageid=6&");
  const std::string pools = Page("pageid=24&prevpgId=3" + kAdapter + "&filter=Y", Admin());
  const std::string pool = Link(pools, "hpId=A0");
  const std::string enclosures = Page("pageid=27&prevpgId=1" + kAdapter, Admin());
  const std::string enclosure = Link(enclosures, "elid=0004ace000000001");
  ASSERT_FALSE(array.empty() || disk.empty() || pool.empty() || enclosure.empty()) << list << physical;

  struct Case {
    std::string query;
    const char* title;
    std::vector<std::string> view;       // the buttons of a View user
    std::vector<std::string> configure;  // what a Configure user gets besides
  } cases[] = {
      {"pageid=0", "Adapter list", {"Refresh"}, {"Link Speed Health Check"}},
      {"pageid=1&prevpgId=0" + kAdapter,
       "Adapter view",
       {"Refresh", "Dump Cfg"},
       {"CDiagnostics", "NonCDiagnostics", "Async Health Check", "Flash All Off"}},
      {"pageid=2&prevpgId=1" + kAdapter, "Physical view", {"Refresh"}, {}},
      {"pageid=3&prevpgId=1" + kAdapter, "Logical view", {"Refresh"}, {}},
      {"pageid=4&prevpgId=3" + kAdapter + "&filter=K", "Resource list", {"Refresh"}, {"Create array"}},
      {array, "Array view", {"Refresh", "Flash on", "Flash off"}, {"Detach", "Delete", "Modify Attribs"}},
      {disk, "Disk view", {"Refresh", "Flash on", "Flash off"}, {"Certify", "Diagnostics"}},
      {"pageid=23&prevpgId=0&filter=C", "Resource list", {"Refresh"}, {}},
      {"pageid=24&prevpgId=3" + kAdapter + "&filter=Y", "Hot-spare pool list", {"Refresh"}, {"Create Hot-spare Pool"}},
      {pool, "Hot-spare pool", {"Refresh"}, {"Add hot-spare", "Modify Attribs"}},
      {"pageid=27&prevpgId=1" + kAdapter, "Enclosure list", {"Refresh"}, {}},
      {enclosure, "Enclosure view", {"Refresh"}, {"Modify"}},
      {"pageid=15", "Event Logger", {"Refresh", "View"}, {"Clear", "Analyse", "Ctrl file"}},
  };
  for (const Case& c : cases) {
    for (const std::string& user : Users()) {
      const std::string level = user.substr(0, user.find(':'));
      SCOPED_TRACE(c.query + " as " + level);
      const std::string page = Page(c.query, user);
      EXPECT_NE(page.find(std::string(" ") + c.title + "</h1>"), std::string::npos) << page;
      EXPECT_TRUE(Messages(page).empty() || c.query.find("pageid=24") == 0 || c.query.find("pageid=25") == 0)
          << Messages(page)[0];
      const std::vector<std::string> buttons = Buttons(page);
      for (const std::string& b : c.view) EXPECT_TRUE(Has(buttons, b)) << b;
      for (const std::string& b : c.configure) EXPECT_EQ(Has(buttons, b), user != Viewer()) << b;
    }
  }
  // Stopping the event logger is for an Admin only.
  EXPECT_FALSE(Has(Buttons(Page("pageid=15", Configurer())), "Stop"));
  EXPECT_TRUE(Has(Buttons(Page("pageid=15", Admin())), "Stop"));
  // The frames, the menu bar and the explorer, and the version check.
  for (const std::string& user : Users()) {
    EXPECT_NE(Page("", user).find("<frameset"), std::string::npos);
    EXPECT_NE(Page("pageid=31", user).find("ssaelogb.gif"), std::string::npos);
    EXPECT_NE(Page("pageid=30", user).find("name=\"S0712011\""), std::string::npos);
    // The version check sends the browser on to the level-check service.
    std::string out;
    ASSERT_EQ(Get("/ssa?pageid=33", out, user), 0);
    EXPECT_EQ(out.rfind("HTTP/1.0 302 OK\r\n", 0), 0u) << out.substr(0, 300);
    EXPECT_NE(out.find("/cgi-bin/ssa-cgi/checklevels.cgi?check=ALL&"), std::string::npos) << out.substr(0, 300);
  }
}

TEST_F(StorwebdPagesTest, TheActionsOfEachLevel) {
  const std::string list = Page("pageid=4&prevpgId=3" + kAdapter + "&filter=K", Admin());
  const std::string array = Link(list, "pageid=5&");
  const std::string enclosure = Link(Page("pageid=27&prevpgId=1" + kAdapter, Admin()), "elid=0004ace000000001");
  ASSERT_FALSE(array.empty() || enclosure.empty());

  // A View user may light the array's disks, nothing that changes it.
  EXPECT_EQ(Config().find("light=on"), std::string::npos);
  Page(array + "&action=Flash+on", Viewer());
  EXPECT_NE(Config().find("light=on"), std::string::npos) << Config();
  struct Refused {
    std::string query;
    const char* message;
  } refused[] = {
      {array + "&action=Detach&answer=Yes", "ERROR Invalid action."},
      {array + "&action=Delete&answer=Yes", "ERROR Invalid action."},
      {"pageid=0&action=Link+Speed+Health+Check", "ERROR Invalid action."},
      {"pageid=4&prevpgId=3" + kAdapter + "&filter=K&action=Create+array", "WARNING Invalid action."},
      {enclosure + "&action=Modify", "ERROR Invalid action."},
      {"pageid=1&prevpgId=0" + kAdapter + "&action=Flash+All+Off", "WARNING Unavailable action."},
      {"pageid=15&action=Clear&answer=Yes", "ERROR Invalid action."},
  };
  const std::string before = Config();
  for (const Refused& r : refused) {
    const std::vector<std::string> messages = Messages(Page(r.query, Viewer()));
    EXPECT_TRUE(Has(messages, r.message)) << r.query << ": " << (messages.empty() ? "" : messages[0]);
  }
  EXPECT_EQ(Config(), before);

  // A Configure user opens the enclosure's settings and the array wizard.
  std::string page = Page(enclosure + "&action=Modify", Configurer());
  EXPECT_NE(page.find("ConfirmBypassChanges"), std::string::npos) << Messages(page).size();
  page = Page("pageid=4&prevpgId=3" + kAdapter + "&filter=K&action=Create+array", Configurer());
  EXPECT_NE(page.find(" Create array</h1>"), std::string::npos);
  EXPECT_TRUE(Has(Buttons(page), "OK"));
  // but not stop the event logger.
  EXPECT_TRUE(Has(Messages(Page("pageid=15&action=Stop", Configurer())), "ERROR Invalid action."));
  EXPECT_EQ(logger_.State(), plat::SERVICE_RUNNING);

  // An Admin stops it; the page then offers to start it.
  page = Page("pageid=15&action=Stop", Admin());
  EXPECT_TRUE(logger_.WaitForState(plat::SERVICE_STOPPED)) << logger_.State();
  EXPECT_TRUE(Has(Buttons(Page("pageid=15", Admin())), "Start"));
}

TEST_F(StorwebdPagesTest, TheLinkSpeedCheckSaysItStartedOrThatTheLoggerDidNotAnswer) {
  // The check started: the message stands where the page frame puts the
  // messages, after the toolbar and before the page's form.
  sim_.Control("trace clear");
  std::string page = Page("pageid=0&action=Link+Speed+Health+Check", Configurer());
  const std::string started =
      "INFO. Link speed health check in progress. Go to Analyse SSA Event Log. If there is no entry in the Log, no "
      "problem was found.";
  EXPECT_EQ(Messages(page), std::vector<std::string>{started});
  const size_t at = page.find("Link speed health check in progress.");
  EXPECT_LT(page.find("Bssaon.gif"), at);
  EXPECT_LT(at, page.find("<form name=\"CfgForm\""));
  EXPECT_LT(page.find("<form name=\"CfgForm\""), page.find(" Adapter list</h1>"));
  // The logger ran it: it walked the adapters' loops.
  EXPECT_TRUE(WaitFor([&] { return sim_.Control("trace 4096").find(" 2/93/") != std::string::npos; }, 20000));
  // A logger that does not answer (4070) makes it a failure.
  logger_.Stop();
  page = Page("pageid=0&action=Link+Speed+Health+Check", Admin());
  EXPECT_EQ(Messages(page), std::vector<std::string>{"ERROR Request for Link Speed Health Check failed."});
  EXPECT_NE(page.find(" Adapter list</h1>"), std::string::npos);
}

TEST_F(StorwebdPagesTest, TheDumpWithItsEnclosuresAndTheLoggerPages) {
  // "Dump Cfg" needs no more than View: the file in the application
  // directory and the page show the adapter, its resources and both
  // drawers with their elements.
  const std::string page = Page("pageid=1&prevpgId=0" + kAdapter + "&action=Dump+Cfg", Viewer());
  const std::string file = ReadFile(appDir_ + "/S0712011.dat");
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.find("\r\n"), std::string::npos);
  std::string text = file;
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  for (const std::string* dump : std::vector<const std::string*>{&page, &text}) {
    for (const char* line : {"Pellan Drawer Enclosures ================\n",
                             "  Number of Pellan drawer enclosures: 2\n",
                             "    DRW1: --------------------------------\n",
                             "    DRW2: --------------------------------\n",
                             "    Controller ..........................\n",
                             "    Drives ------------------------------\n",
                             "    Bypasses ----------------------------\n",
                             "    Power supplies ----------------------\n"})
      EXPECT_NE(dump->find(line), std::string::npos) << line;
  }
  EXPECT_NE(page.find(" Adapter configuration</h1>"), std::string::npos);
  // View Cfg shows the file, and offers a new dump in place of Refresh.
  const std::string viewed = Page("pageid=1&prevpgId=0" + kAdapter + "&action=View+Cfg", Viewer());
  EXPECT_NE(viewed.find("    DRW1: ---"), std::string::npos);
  EXPECT_TRUE(Has(Buttons(viewed), "Dump Cfg"));

  // The event logger's pages: its state and version, the view for every
  // level, the analysis and the control file for Configure, once a disk
  // has reported an error.
  EXPECT_NE(Page("pageid=15", Viewer()).find("1.43"), std::string::npos);
  const std::string config = Config();
  const size_t at = config.find("  disk D02 serial=");
  ASSERT_NE(at, std::string::npos);
  const std::string serial = config.substr(at + 18, 15);
  // The same sense data three times, the third with the predictive-failure
  // mark: a finding with its SRN.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(sim_.Control("event disk " + serial + " type=4 d20=3110").empty());
  ASSERT_FALSE(sim_.Control("event disk " + serial + " type=4 d2=01 d12=5d00 d20=3110").empty());
  ASSERT_TRUE(WaitFor([&] {
    std::string out;
    return Get("/ssa?pageid=15&action=Analyse", out, Configurer()) == 0 && out.find("13110") != std::string::npos;
  }, 20000));
  const std::string view = Page("pageid=15&action=View", Viewer());
  EXPECT_NE(view.find("<h2>VIEW</h2>"), std::string::npos) << view;
  const std::string analysis = Page("pageid=15&action=Analyse", Configurer());
  EXPECT_NE(analysis.find("<h2>ANALYSIS</h2>"), std::string::npos) << analysis;
  EXPECT_NE(analysis.find("13110"), std::string::npos);
  const std::string control = Page("pageid=15&action=Ctrl+file", Configurer());
  EXPECT_NE(control.find("<h2>CONTROL FILE</h2>"), std::string::npos) << control;
  // Its OK needs an Admin.
  EXPECT_FALSE(Has(Buttons(control), "OK"));
  EXPECT_TRUE(Has(Buttons(Page("pageid=15&action=Ctrl+file", Admin())), "OK"));
  EXPECT_TRUE(Has(Messages(Page("pageid=15&action=Analyse", Viewer())), "ERROR Invalid action."));
}

}  // namespace
