// The adapter diagnostics against the simulator in this process: the SRN
// texts, the power-fault count, the VPD lines and the reset's wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/diagnostics.h"
#include "config/replytimeout.h"
#include "simscreenfixture.h"

namespace cfgtest {
namespace {

TEST(HealthCheckSrn, FiveDigitsFromThreeBytes) {
  struct Case {
    uint8_t bytes[3];
    const char* srn;
  };
  const Case cases[] = {{{0x01, 0x23, 0x45}, "12345"}, {{0xF1, 0x00, 0x00}, "10000"}, {{0, 0, 0}, ""},
                        {{0x00, 0x00, 0x01}, "00001"}, {{0xAB, 0xCD, 0xEF}, "bcdef"}};
  for (const Case& c : cases) EXPECT_EQ(HealthCheckSrn(c.bytes), c.srn);
}

// A VPD image: the 7-byte head and the records given as {keyword, value,
// length in words}.
std::vector<uint8_t> Vpd(const std::vector<std::tuple<std::string, std::string, int>>& records) {
  std::vector<uint8_t> v = {'V', 'P', 'D', 0, 0, 0, 0};
  for (const auto& [kw, value, words] : records) {
    std::vector<uint8_t> r(2 * static_cast<size_t>(words), ' ');
    r[0] = '*';
    r[1] = static_cast<uint8_t>(kw[0]);
    r[2] = static_cast<uint8_t>(kw[1]);
    r[3] = static_cast<uint8_t>(words);
    for (size_t i = 0; i < value.size() && 4 + i < r.size(); ++i) r[4 + i] = static_cast<uint8_t>(value[i]);
    v.insert(v.end(), r.begin(), r.end());
  }
  v[4] = static_cast<uint8_t>((v.size() - 7) / 2);
  v.resize(256, 0);
  return v;
}

class DiagnosticsTest : public SimScreenTest {
 protected:
  void SetUp() override {
    SimScreenTest::SetUp();
    ReplyTimeout = 10;  // no rirara.txt is read
  }
  void TearDown() override {
    ReplyTimeout = 9;
    SimScreenTest::TearDown();
  }
};

TEST_F(DiagnosticsTest, VpdLinesNameTheKnownKeywords) {
  const auto vpd = Vpd({{"PN", "09L5695", 6}, {"ZZ", "other", 5}, {"SN", std::string(80, 'S'), 40}});
  const std::string text = AdapterVpdText(vpd.data());
  EXPECT_NE(text.find("                   Part Number : 09L5695"), std::string::npos) << text;
  EXPECT_NE(text.find("                            ZZ : other"), std::string::npos) << text;
  // A long record is cut to the 63 characters of a line.
  const size_t sn = text.find("Serial Number : ");
  ASSERT_NE(sn, std::string::npos);
  const std::string line = text.substr(text.rfind('\n', sn) + 1, text.find('\n', sn) - text.rfind('\n', sn) - 1);
  EXPECT_EQ(line.size(), 63u) << line;

  std::vector<uint8_t> bad(256, 0);
  EXPECT_EQ(AdapterVpdText(bad.data()), "Adapter Vpd is invalid");
  // A record that says it runs past the area ends the walk inside the 256
  // bytes; a length below the record head ends it too.
  auto longer = Vpd({{"PN", "x", 4}});
  longer[10] = 200;
  EXPECT_NE(AdapterVpdText(longer.data()).find("Part Number : x"), std::string::npos);
  longer[4] = 255;
  longer[10] = 1;
  EXPECT_EQ(AdapterVpdText(longer.data()), "");
}

const char kOneAdapter[] =
    "loop L1\nadapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\n";

TEST_F(DiagnosticsTest, HealthSrnAndPowerFaultsAreReportedBeforeTheLog) {
  ASSERT_TRUE(Load(kOneAdapter));
  ASSERT_EQ(engine.Control("fault health-srn node=11 srn=5A012").substr(0, 2), "ok");
  EXPECT_EQ(ConcurrentDiagnostic(11, "S0000011"), -1);
  EXPECT_NE(LogText().find("Service request number: 5a012"), std::string::npos) << LogText();
  engine.Control("clear all");

  // Two disks without power: counted up to more than one, then "0301C0";
  // the inquiry of the third disk is not sent.
  for (const char* d : {"D1", "D2", "D3"}) ASSERT_EQ(engine.Control(std::string("disk ") + d + " power").substr(0, 2), "ok");
  EXPECT_EQ(ConcurrentDiagnostic(11, "S0000011"), -1);
  EXPECT_NE(LogText().find("Service request number: 0301C0"), std::string::npos) << LogText();
  int inquiries = 0;
  for (const auto& t : Sent())
    if (t.parm.size() >= 2 && t.parm[0] == 16 && t.parm[1] == 0) ++inquiries;
  EXPECT_EQ(inquiries, 2);
  engine.Control("disk D2 return");
  engine.Control("disk D3 return");
  EXPECT_EQ(ConcurrentDiagnostic(11, "S0000011"), -1);
  EXPECT_NE(LogText().find("Service request number: 0300C0"), std::string::npos) << LogText();

  // An empty serial and an absent adapter are refused before anything runs.
  EXPECT_EQ(ConcurrentDiagnostic(11, ""), -1);
  EXPECT_NE(LogText().find("Adapter Serial Number"), std::string::npos);
  EXPECT_EQ(ConcurrentDiagnostic(40, "S0000011"), -1);
  EXPECT_NE(LogText().find("The adapter of node 40 does not answer."), std::string::npos);
}

TEST_F(DiagnosticsTest, WithoutALoggerTheAnalysisSaysSo) {
  ASSERT_TRUE(Load(kOneAdapter));
  clock.ClearSleeps();
  EXPECT_EQ(ConcurrentDiagnostic(11, "S0000011"), -1);
  EXPECT_NE(LogText().find("The event logger does not answer."), std::string::npos) << LogText();
}

TEST_F(DiagnosticsTest, NonConcurrentAsksResetsWaitsThenChecks) {
  ASSERT_TRUE(Load(kOneAdapter));
  // "No" stands first: nothing is sent.
  term.Keys({kEnter});
  const size_t before = Sent().size();
  EXPECT_EQ(NonConcurrentDiagnostic(11, "S0000011"), 0);
  EXPECT_EQ(Sent().size(), before);

  term.Keys({kDown, kEnter, kEsc});
  clock.ClearSleeps();
  EXPECT_EQ(NonConcurrentDiagnostic(11, "S0000011"), 0);
  const std::vector<uint32_t> sleeps = clock.Sleeps();
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 10000u), sleeps.end());
  EXPECT_NE(term.output.find("passed its diagnostics"), std::string::npos);
}

}  // namespace
}  // namespace cfgtest
