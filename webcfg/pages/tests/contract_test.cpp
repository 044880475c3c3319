// The pages against the real back-end: storbase as a process beside the
// simulator's default system (and storelog where a page asks the event
// logger), asked over IPC by the pages run in this process as the web host
// runs them. One test for each family of pages, and the check that the
// replies the other page tests answer with are storbase's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/explorer.h"
#include "base/tests/storbase_fixture.h"
#include "errlog/testing/loggerservice.h"
#include "platform/service.h"
#include "pagefixtures.h"
#include "recordedreplies.h"
#include "webcfg/framework/loggertimeout.h"

namespace {

constexpr const char* kNode11 = "&node=11&Local=1&adpsn=S0712011";

class ContractTest : public StorBaseTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logger.Install(state.path() + "/app"));
    Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
    // The pages keep their files (dumps, the wait budget) in a directory of
    // their own, as the web host's.
    pagesDir = state.path() + "/pages";
    ASSERT_EQ(mkdir(pagesDir.c_str(), 0700), 0);
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(pagesDir.c_str()), 0);
    ReadLoggerTimeout();  // no budget file: 15
  }
  void TearDown() override {
    if (home[0] != '\0') {
      EXPECT_EQ(chdir(home), 0);
    }
    StorBaseTest::TearDown();
    logger.Stop();
  }

  // One page request through the dispatcher, its requests sent to storbase
  // over IPC; what it wrote, and its result in `result`.
  std::string Page(const std::string& query, uint32_t* result = nullptr) {
    std::string out;
    auto stream = std::make_unique<ExtNHttp>(std::make_unique<SinkBuf>(GetRequest("/ssa?" + query), &out), kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    {
      StorPages page(client.get(), &module, stream.get());
      const uint32_t r = page.DispatchPage();
      if (result != nullptr) *result = r;
    }
    stream.reset();
    return out;
  }
  std::string Config() { return sim.Control("config"); }
  std::string DiskSerial(const std::string& name) {
    const std::string config = Config();
    const size_t at = config.find("  disk " + name + " serial=");
    return at == std::string::npos ? "" : config.substr(at + 15 + name.size(), 15);
  }

  errlog::testing::LoggerService logger;
  std::string pagesDir;
  char home[4096] = {};
};

// The serial as the pages show a disk: its 5th to 12th characters.
std::string Shown(const std::string& serial) { return serial.substr(4, 8); }

}  // namespace

// ---------------------------------------------------------------- families

TEST_F(ContractTest, AdapterListAndViews) {
  std::string out = Page("pageid=0");
  EXPECT_TRUE(Has(out, ">S0712011</a>")) << out;
  EXPECT_TRUE(Has(out, ">S0712012</a>"));
  EXPECT_TRUE(Has(out, "1.20.0.7")) << "the driver's version";

  out = Page(std::string("pageid=1&prevpgId=0") + kNode11);
  EXPECT_TRUE(Has(out, "<h1>")) << out;
  EXPECT_TRUE(Has(out, "S0712011"));
  EXPECT_FALSE(Has(out, "error.gif")) << out;

  out = Page(std::string("pageid=2&prevpgId=1") + kNode11);
  for (const char* disk : {"D01", "D10", "D16", "D17", "D32"})
    EXPECT_TRUE(Has(out, ">" + Shown(DiskSerial(disk)) + "</a>")) << disk << out;
  EXPECT_FALSE(Has(out, "Unable to get resources.")) << out;
  EXPECT_FALSE(Has(out, "Error=")) << out;

  out = Page(std::string("pageid=3&prevpgId=1") + kNode11);
  EXPECT_TRUE(Has(out, "filter=K")) << out;
  EXPECT_FALSE(Has(out, "error.gif")) << out;

  out = Page("pageid=23&prevpgId=0&filter=K");
  EXPECT_TRUE(Has(out, ">RAID5A</a>")) << out;
  EXPECT_TRUE(Has(out, ">RAID5B</a>")) << out;
}

TEST_F(ContractTest, ResourceListsAndTheCreationWizard) {
  const std::string list = std::string("pageid=4&prevpgId=3") + kNode11 + "&filter=K";
  std::string out = Page(list);
  EXPECT_TRUE(Has(out, ">RAID5A</a>")) << out;
  out = Page(std::string("pageid=4&prevpgId=3") + kNode11 + "&filter=A");
  EXPECT_TRUE(Has(out, ">" + Shown(DiskSerial("D10")) + "</a>")) << out;

  // The attribute page, the candidates of network A (its free disks), and
  // the new array.
  const std::string wizard = list + "&action=Create+array";
  out = Page(wizard);
  EXPECT_TRUE(Has(out, "name=\"newarn\"")) << out;
  const std::string values = "&numacomp=3&1=512&21=A&12=4&3=32&16=10";
  out = Page(wizard + "&answer=OK&newarn=CT5" + values);
  EXPECT_TRUE(Has(out, "name=\"newarn\"\n       value=\"CT5___________K\"")) << out;
  std::string chosen;
  int index = 0;
  for (const char* disk : {"D10", "D11", "D12", "D13", "D14", "D15", "D16"}) {
    const std::string serial = DiskSerial(disk);
    EXPECT_TRUE(Has(out, serial)) << disk << out;
    if (index < 3) chosen += "&cArrCandSN=0" + std::to_string(index++) + serial + "A";
  }
  out = Page(wizard + "&answer=Create&newarn=CT5___________K" + values + chosen);
  EXPECT_TRUE(Has(Config(), "array CT5 ")) << out << Config();
  // A creation that succeeded sends the browser on to the list, which shows
  // the new array.
  ASSERT_TRUE(out.starts_with("HTTP/1.0 302")) << out;
  const size_t listAt = out.find("/ssa?");
  ASSERT_NE(listAt, std::string::npos) << out;
  out = Page(out.substr(listAt + 5, out.find("\r\n", listAt) - listAt - 5));
  EXPECT_TRUE(Has(out, ">CT5</a>")) << out;

  // A fast-write resource over the array: the block size the view carries
  // is one its attribute allows; another fails the page.
  const std::string array = std::string("pageid=5&prevpgId=4") + kNode11 + "&filter=K&arrname=RAID5A________K";
  out = Page(array);
  const size_t bs = out.find("value=\"", out.find("name=\"bs\""));
  ASSERT_NE(bs, std::string::npos) << out;
  const std::string blockSize = out.substr(bs + 7, out.find('"', bs + 7) - bs - 7);
  EXPECT_EQ(blockSize, "512");
  out = Page(array + "&action=Create+FW&bs=" + blockSize);
  EXPECT_TRUE(Has(out, "name=\"cArrCandSN\"")) << out;
  out = Page(array + "&action=Create+FW&bs=513");
  EXPECT_TRUE(Has(out, "Invalid block size transferred.")) << out;
}

TEST_F(ContractTest, HotSparePools) {
  std::string out = Page(std::string("pageid=24&prevpgId=3") + kNode11 + "&filter=Y");
  EXPECT_TRUE(Has(out, "hpId=A0")) << out;
  EXPECT_TRUE(Has(out, "hpId=B0")) << out;
  out = Page(std::string("pageid=25&prevpgId=24") + kNode11 + "&filter=Y&hpId=A0");
  EXPECT_TRUE(Has(out, ">" + Shown(DiskSerial("D09")) + "</a>")) << out;
  EXPECT_TRUE(Has(out, "No components associated")) << out;
  EXPECT_FALSE(Has(out, "error.gif")) << out;
}

TEST_F(ContractTest, Enclosures) {
  std::string out = Page(std::string("pageid=27&prevpgId=1") + kNode11);
  EXPECT_TRUE(Has(out, "elid=0004ace000000001")) << out;
  EXPECT_TRUE(Has(out, "DRW2")) << out;
  const std::string view = std::string("pageid=28&prevpgId=27") + kNode11 + "&elid=0004ace000000001";
  out = Page(view);
  EXPECT_TRUE(Has(out, "level=0000042")) << "the controller's code level of 7 characters\n" << out;
  EXPECT_TRUE(Has(out, "Temperature threshold\" border=0")) << out;
  out = Page(view + "&action=Modify");
  EXPECT_TRUE(Has(out, "CheckValueLimits( 'lwt', 10, 0, 24 );")) << out;
  // A new low warning threshold through the settings form.
  out = Page(std::string("pageid=29&prevpgId=28") + kNode11 + "&elid=0004ace000000001&action=Modify&answer=OK&lwt=12&hwt=45");
  EXPECT_FALSE(Has(out, "error.gif")) << out;
  EXPECT_TRUE(Has(sim.Control("enclosures"), "thresholds=55,45,12,5"));
  out = Page(view + "&action=Modify");
  EXPECT_TRUE(Has(out, "CheckValueLimits( 'lwt', 12, 0, 24 );")) << out;
}

TEST_F(ContractTest, LoggerPagesBesideTheLogger) {
  std::string out = Page("pageid=15&action=Start");
  ASSERT_TRUE(logger.WaitForState(plat::SERVICE_RUNNING)) << logger.Output();
  out = Page("pageid=15");
  EXPECT_TRUE(Has(out, "<b>v1.43</b>")) << out;

  // The adapter reports an error whose SRN counts at once: the analysis and
  // the view show it, and so do the adapter's concurrent diagnostics, as
  // their own page.
  ASSERT_FALSE(sim.Control("event adapter S0712011 type=10 d0=0d2b35").empty());
  out = Page("pageid=15&action=Analyse");
  EXPECT_TRUE(Has(out, ">D2B35</a>")) << out;
  EXPECT_TRUE(Has(out, "S0712011")) << out;
  out = Page("pageid=15&action=View");
  EXPECT_TRUE(Has(out, "S0712011")) << out;
  out = Page(std::string("pageid=1&prevpgId=0") + kNode11 + "&action=CDiagnostics&answer=Yes");
  EXPECT_TRUE(Has(out, ">D2B35</a>")) << out;
  EXPECT_TRUE(Has(out, "Entries found on Event Log for this adapter")) << out;
  EXPECT_EQ(Count(out, "<html"), 1u) << out;
  EXPECT_TRUE(Has(out, "name=\"prevpgId\"\n       value=\"1\"")) << out;

  // The control file: read into the form, saved with a log name that has a
  // '-', and reloaded by the logger without a complaint.
  out = Page("pageid=22");
  EXPECT_TRUE(Has(out, "name=\"lfn\"\n       value=\"ssaevent.log\"")) << out;
  out = Page("pageid=22&answer=OK&lfn=log-1.bin&ls=1024");
  EXPECT_FALSE(Has(out, "warn.gif")) << out;
  EXPECT_FALSE(Has(out, "error.gif")) << out;
  EXPECT_TRUE(Has(testsupport::ReadFile(logger.appDir() + "/evnctrlf.txt"), "\nLogfile = log-1.bin ")) << out;
  out = Page("pageid=22");
  EXPECT_TRUE(Has(out, "name=\"lfn\"\n       value=\"log-1.bin\"")) << out;
  out = Page("pageid=22&answer=OK&lfn=..%2Fx&ls=1024");
  EXPECT_TRUE(Has(out, "Wrong log file name")) << out;
}

TEST_F(ContractTest, ConfigurationDump) {
  std::string out = Page(std::string("pageid=1&prevpgId=0") + kNode11 + "&action=Dump+Cfg");
  EXPECT_TRUE(Has(out, "RAID5A")) << out;
  const std::string dump = testsupport::ReadFile(pagesDir + "/S0712011.dat");
  EXPECT_TRUE(Has(dump, "RAID5A")) << dump;
  EXPECT_TRUE(Has(dump, DiskSerial("D10"))) << dump;
  out = Page(std::string("pageid=1&prevpgId=0") + kNode11 + "&action=View+Cfg");
  EXPECT_TRUE(Has(out, "RAID5A")) << out;
}

// ---------------------------------------------------------------- recorded replies

namespace {

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  plat::StoreLE32(s.data(), v);
  return s;
}
std::string Serial16(const std::string& serial) { return serial + std::string(16 - serial.size(), '\0'); }
std::string Letter(char c) { return U32(static_cast<uint8_t>(c)); }

struct Recording {
  std::string name;
  uint32_t code;
  const char* what;
  // The request's fields; the test can ask storbase first.
  std::function<std::vector<std::string>(ContractTest&)> fields;
};

}  // namespace

class RecordedRepliesTest : public ContractTest {
 public:
  using ContractTest::Ask;
  using ContractTest::DiskSerial;
};

namespace {

// Every reply the page tests answer with, and how it is asked for.
std::vector<Recording> Recordings() {
  auto prefix = [](std::vector<std::string> more) {
    std::vector<std::string> f = {U32(11), U32(1), std::string(8, '\0')};
    f.insert(f.end(), more.begin(), more.end());
    return f;
  };
  const std::string eli1 = std::string("\x00\x04\xac\xe0\x00\x00\x00\x01", 8);
  using T = RecordedRepliesTest;
  std::vector<Recording> all = {
      {"adapter_list", REQ_ADAPTER_LIST, "100 the adapter list", [](ContractTest&) { return std::vector<std::string>{}; }},
      {"adapter_view", REQ_ADAPTER_VIEW, "110 node 11", [](ContractTest&) { return std::vector<std::string>{U32(11)}; }},
      {"adapter_vpd", REQ_ADAPTER_VPD, "230 node 11", [=](ContractTest&) { return prefix({}); }},
      {"logical_view", REQ_LOGICAL_VIEW, "120 node 11", [=](ContractTest&) { return prefix({}); }},
      {"physical_view", REQ_PHYSICAL_VIEW, "210 node 11", [=](ContractTest&) { return prefix({}); }},
      {"resources_by_state_E", REQ_RESOURCES_BY_STATE, "660 node 11 'E' in state 40",
       [=](ContractTest&) { return prefix({Letter('E'), U32(40)}); }},
      {"array_view_RAID5A", REQ_ARRAY_VIEW, "180 node 11 'K' RAID5A",
       [=](ContractTest&) { return prefix({Letter('K'), Serial16("RAID5A________K")}); }},
      {"members_RAID5A", REQ_RESOURCE_MEMBERS, "140 node 11 'K' RAID5A",
       [=](ContractTest&) { return prefix({Letter('K'), Serial16("RAID5A________K")}); }},
      {"disk_view_D10", REQ_DISK_VIEW, "220 node 11 D10",
       [=](ContractTest& t) { return prefix({Serial16(static_cast<T&>(t).DiskSerial("D10"))}); }},
      {"resource_record_D10", REQ_RESOURCE_RECORD, "700 node 11 'A' D10",
       [=](ContractTest& t) { return prefix({Letter('A'), Serial16(static_cast<T&>(t).DiskSerial("D10"))}); }},
      {"create_attributes_K", REQ_CREATE_ATTRIBUTES, "200 node 11 'K'", [=](ContractTest&) { return prefix({Letter('K')}); }},
      {"array_candidates_K", REQ_ARRAY_CANDIDATES, "150 node 11 'K' with the default values",
       [=](ContractTest& t) {
         const Reply form = static_cast<T&>(t).Ask(REQ_CREATE_ATTRIBUTES, prefix({Letter('K')}));
         return prefix({Letter('K'), U32(form.U32(0)), form.fields.size() > 3 ? form.fields[3] : std::string()});
       }},
      {"pool_list", REQ_POOL_LIST, "680 node 11", [=](ContractTest&) { return prefix({}); }},
      {"pool_view_A0", REQ_POOL_VIEW, "690 node 11 pool A0", [=](ContractTest&) { return prefix({U32(0), U32(0)}); }},
      {"enclosure_list", REQ_ENCLOSURE_LIST, "560 node 11", [=](ContractTest&) { return prefix({}); }},
      {"enclosure_E1", REQ_ENCLOSURE, "570 node 11 E1", [=](ContractTest&) { return prefix({eli1}); }},
      {"enclosure_view_E1", REQ_ENCLOSURE_VIEW, "590 node 11 E1", [=](ContractTest&) { return prefix({eli1}); }},
      {"adapter_config", REQ_ADAPTER_CONFIG, "530 node 11", [=](ContractTest&) { return prefix({}); }},
      {"all_resources_K", REQ_ALL_RESOURCES, "610 'K'", [](ContractTest&) { return std::vector<std::string>{Letter('K')}; }},
      {"logger_control", REQ_LOGGER_READ_CTRL, "490 the shipped control file",
       [](ContractTest&) { return std::vector<std::string>{}; }},
      {"snapshot_node11_C", REQ_SYSTEM_SNAPSHOT, "550 node 11 with its 'C' resources open",
       [](ContractTest&) {
         PageRun run(GetRequest("/ssa?pageid=30&adp=S0712011&filter=C"));
         std::string body(explorer::kRequestSize, '\0');
         BuildExplorerRequest(run.page, reinterpret_cast<uint8_t*>(body.data()));
         return std::vector<std::string>{body};
       }},
  };
  // The resource list of every filter node 11's adapter has (its logical
  // view names them).
  for (const char* letter = "ABCFGKOPTUWXYZ"; *letter; ++letter) {
    const char l = *letter;
    all.push_back({std::string("resource_list_") + l, REQ_RESOURCE_LIST, "130 node 11, one filter",
                   [=](ContractTest&) { return prefix({Letter(l)}); }});
  }
  return all;
}

}  // namespace

// The replies in tests/replies are storbase's own; with SSA_RECORD_REPLIES
// set (tests/record_replies.sh) they are written afresh instead.
TEST_F(RecordedRepliesTest, TheRecordedRepliesAreTheBackEndsOwn) {
  const bool record = std::getenv("SSA_RECORD_REPLIES") != nullptr;
  for (const Recording& r : Recordings()) {
    const Reply asked = Ask(r.code, r.fields(*this));
    recorded::Reply got;
    got.status = asked.status;
    for (const std::string& f : asked.fields) got.fields.emplace_back(f.begin(), f.end());
    if (record) {
      ASSERT_TRUE(testsupport::WriteFile(recorded::Path(r.name), recorded::Text(got, r.what))) << r.name;
      continue;
    }
    const recorded::Reply stored = recorded::Load(r.name);
    EXPECT_EQ(stored.status, got.status) << r.name << ": run webcfg/pages/tests/record_replies.sh";
    EXPECT_TRUE(stored == got) << r.name << " differs from storbase's reply now:\n"
                               << recorded::Text(got, r.what) << "run webcfg/pages/tests/record_replies.sh";
  }
}
