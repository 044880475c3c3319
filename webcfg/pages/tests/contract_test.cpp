// The pages against the real back-end: storbase as a process beside the
// simulator's default system (and storelog where a page asks the event
// logger), asked over IPC by the pages run in this process as the web host
// runs them: one test for each family of pages.
#include <gtest/gtest.h>

#include <string>

#include "contractfixture.h"
#include "platform/service.h"

namespace {

constexpr const char* kNode11 = "&node=11&Local=1&adpsn=S0712011";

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
