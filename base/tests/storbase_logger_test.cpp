// storbase asking the event logger: storbase and storelog as processes beside
// the simulator daemon, storbase asked over IPC as the pages ask it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "errlog/testing/loggerservice.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "qvxsim/testing/loophw.h"
#include "storbase_fixture.h"

namespace {

const char kHardware[] = "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n";
const char kParameters[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";
const char kDisk[] = "0004AC00000100D";

class StorBaseLoggerTest : public StorBaseTest {
 protected:
  virtual const char* Hardware() const { return kHardware; }
  void SetUp() override {
    ASSERT_TRUE(logger.Install(state.path() + "/app"));
    app = logger.appDir();
    Start(Hardware());
  }
  void TearDown() override {
    StorBaseTest::TearDown();
    logger.Stop();
  }
  void StartLogger() {
    Reply started = Ask(REQ_LOGGER_START);
    ASSERT_EQ(started.status, 0u) << logger.Output();
    EXPECT_TRUE(started.fields.empty());
    ASSERT_EQ(logger.State(), plat::SERVICE_RUNNING);
  }
  std::string ControlFile() { return testsupport::ReadFile(app + "/evnctrlf.txt"); }
  // The control-file fields of request 500.
  static std::vector<std::string> WriteFields(const std::string& name, uint32_t sizeKb, uint8_t flags,
                                              uint32_t count, const std::string& entries, uint32_t budget = 15) {
    return {name, U32(sizeKb), std::string(1, static_cast<char>(flags)), U32(count), entries, U32(budget)};
  }

  errlog::testing::LoggerService logger;
  std::string app;
};

}  // namespace

TEST_F(StorBaseLoggerTest, EveryLoggerRequestIsAnsweredByTheRunningLogger) {
  // Not running yet: no answer within a budget of 0, after the first second.
  Reply none = Ask(REQ_LOGGER_STATUS, {U32(0)});
  EXPECT_EQ(none.status, 4070u);
  ASSERT_EQ(none.fields.size(), 1u);

  StartLogger();
  Reply again = Ask(REQ_LOGGER_START);
  EXPECT_EQ(again.status, 1056u);  // already running
  EXPECT_TRUE(again.fields.empty());

  Reply running = Ask(REQ_LOGGER_STATUS, {U32(15)});
  ASSERT_EQ(running.status, 0u);
  ASSERT_EQ(running.fields.size(), 1u);
  EXPECT_EQ(running.fields[0], "1.43");

  // A disk reports the same sense data three times, the third time with the
  // predictive-failure mark: a finding with its SRN.
  for (int i = 0; i < 2; ++i)
    ASSERT_FALSE(sim.Control(std::string("event disk ") + kDisk + " type=4 d20=3110").empty());
  ASSERT_FALSE(sim.Control(std::string("event disk ") + kDisk + " type=4 d2=01 d12=5d00 d20=3110").empty());
  Reply analysis = Ask(REQ_LOGGER_ANALYSE, {U32(15)});
  ASSERT_EQ(analysis.status, 0u);
  ASSERT_EQ(analysis.fields.size(), 2u) << analysis.U32(0);
  EXPECT_EQ(analysis.U32(0), 1u);
  EXPECT_NE(analysis.fields[1].find("13110"), std::string::npos) << analysis.fields[1];
  EXPECT_EQ(analysis.fields[1].back(), '\0');

  Reply view = Ask(REQ_LOGGER_VIEW, {U32(15)});
  ASSERT_EQ(view.status, 0u);
  ASSERT_EQ(view.fields.size(), 2u);
  EXPECT_EQ(view.U32(0), 5u);
  EXPECT_NE(view.fields[1].find(kDisk), std::string::npos) << view.fields[1];

  // Two keys: two requests, and the answer is the second's: the disk's
  // records marked, then nothing of the adapter's to mark.
  Reply fix = Ask(REQ_LOGGER_FIX, {std::string("S0000011.") + kDisk + '\0', U32(2), U32(15)});
  EXPECT_EQ(fix.status, 0u);
  EXPECT_EQ(fix.U32(0), 7u);
  fix = Ask(REQ_LOGGER_FIX, {std::string(kDisk) + ".S0000011" + '\0', U32(2), U32(15)});
  EXPECT_EQ(fix.status, 0u);
  EXPECT_EQ(fix.U32(0), 8u);
  // A count that does not match the keys is refused, and nothing is sent.
  Reply badFix = Ask(REQ_LOGGER_FIX, {std::string(kDisk) + '\0', U32(2), U32(15)});
  EXPECT_EQ(badFix.status, 13u);
  ASSERT_EQ(badFix.fields.size(), 1u);
  EXPECT_EQ(Ask(REQ_LOGGER_FIX, {std::string(kDisk), U32(1), U32(15)}).status, 13u);  // no NUL

  Reply check = Ask(REQ_LINK_SPEED_CHECK, {U32(15)});
  EXPECT_EQ(check.status, 0u);
  EXPECT_TRUE(check.fields.empty());

  Reply clear = Ask(REQ_LOGGER_CLEAR, {U32(15)});
  EXPECT_EQ(clear.status, 0u);
  EXPECT_EQ(clear.U32(0), 13u);
  Reply empty = Ask(REQ_LOGGER_VIEW, {U32(15)});
  EXPECT_EQ(empty.status, 0u);
  ASSERT_EQ(empty.fields.size(), 1u);  // no text
  EXPECT_EQ(empty.U32(0), 9u);         // the log is empty

  // A stop is never answered: the budget runs out, and the logger ends.
  Reply stop = Ask(REQ_LOGGER_STOP, {U32(0)});
  EXPECT_EQ(stop.status, 4070u);
  ASSERT_EQ(stop.fields.size(), 1u);
  EXPECT_TRUE(logger.WaitForState(plat::SERVICE_STOPPED));
  EXPECT_EQ(Ask(REQ_LOGGER_CLEAR, {U32(0)}).status, 4070u);
  // The link-speed check of the adapter list: the status record follows the
  // status, as the page reads it.
  Reply unanswered = Ask(REQ_LINK_SPEED_CHECK, {U32(0)});
  EXPECT_EQ(unanswered.status, 4070u);
  ASSERT_EQ(unanswered.fields.size(), 1u);
  ASSERT_EQ(unanswered.fields[0].size(), 12u);
  EXPECT_EQ(unanswered.U32(0), 4070u);

  // No temporary file is left behind in storbase's working directory.
  EXPECT_EQ(Leftovers(), "");
}

TEST_F(StorBaseLoggerTest, ConcurrentDiagnosticsEndWithTheAnalysisOfTheLastDay) {
  const std::vector<std::string> node11 = {U32(11), U32(1), std::string(8, '\0')};
  auto diagnose = [&](uint32_t budget) {
    std::vector<std::string> fields = node11;
    fields.push_back(U32(budget));
    return Ask(REQ_CONCURRENT_DIAG, fields);
  };
  // No logger: its status first, and nothing else.
  Reply none = diagnose(0);
  EXPECT_EQ(none.status, 4070u);
  ASSERT_EQ(none.fields.size(), 1u);
  EXPECT_EQ(none.U32(0), 4070u);

  StartLogger();
  Reply quiet = diagnose(15);
  EXPECT_EQ(quiet.status, 0u);
  ASSERT_EQ(quiet.fields.size(), 1u) << quiet.fields.back();
  EXPECT_EQ(quiet.fields[0].substr(0, 4), U32(0));
  EXPECT_NE(quiet.fields[0].substr(4, 4), U32(1));  // no report

  // The adapter reports an error whose SRN counts at once.
  ASSERT_FALSE(sim.Control("event adapter S0000011 type=10 d0=0d2b35").empty());
  Reply found = diagnose(15);
  EXPECT_EQ(found.status, 0u);
  ASSERT_EQ(found.fields.size(), 2u);
  EXPECT_EQ(found.fields[0], U32(0) + U32(1) + std::string(4, '\0'));
  EXPECT_NE(found.fields[1].find("D2B35"), std::string::npos) << found.fields[1];
  EXPECT_EQ(found.fields[1].back(), '\n');  // one word a line, without a NUL
  EXPECT_EQ(found.fields[1].find(' '), std::string::npos) << found.fields[1];

  // The adapter's health comes first: the logger is not asked.
  sim.Control("fault health-srn node=11 srn=D2B35");
  Reply sick = diagnose(15);
  EXPECT_EQ(sick.status, 10000u);
  ASSERT_EQ(sick.fields.size(), 1u);
  EXPECT_EQ(sick.fields[0].substr(8), std::string("\x0d\x2b\x35\x00", 4));

  EXPECT_EQ(Leftovers(), "");
}

TEST_F(StorBaseLoggerTest, TheControlFileIsReadRewrittenAndReloaded) {
  Reply read = Ask(REQ_LOGGER_READ_CTRL);
  ASSERT_EQ(read.status, 0u);
  ASSERT_EQ(read.fields.size(), 5u);
  EXPECT_EQ(read.fields[0], std::string("ssaevent.log", 13));
  EXPECT_EQ(read.U32(1), 1024u);
  EXPECT_EQ(read.U32(2), 2u);  // SNMP
  EXPECT_EQ(read.U32(3), 0u);
  EXPECT_TRUE(read.fields[4].empty());

  StartLogger();
  const std::string before = ControlFile();
  // Refused before anything is written.
  const struct {
    const char* what;
    std::vector<std::string> fields;
    uint32_t status;
  } refusals[] = {
      {"a name without its NUL", WriteFields("x.log", 64, 0, 0, ""), 13},
      {"more entries than sent", WriteFields(std::string("x.log", 6), 64, 0, 2, std::string(7, '\x01')), 13},
      {"more than 23 entries", WriteFields(std::string("x.log", 6), 64, 0, 24, std::string(24 * 7, '\x01')), 13},
      {"a path", WriteFields(std::string("../x.log", 9), 64, 0, 0, ""), 5123},
      {"a size of 0", WriteFields(std::string("x.log", 6), 0, 0, 0, ""), 5124},
      {"a size over 2097151 KB", WriteFields(std::string("x.log", 6), 4194305, 0, 0, ""), 5124},
      {"event type 24", WriteFields(std::string("x.log", 6), 64, 0, 1, std::string("\x18?????\0", 7)), 5125},
      {"a line break in a pattern", WriteFields(std::string("x.log", 6), 64, 0, 1, std::string("\x06""12\n45\0", 7)),
       5126},
  };
  for (const auto& r : refusals) {
    Reply w = Ask(REQ_LOGGER_WRITE_CTRL, r.fields);
    EXPECT_EQ(w.status, r.status) << r.what;
    ASSERT_EQ(w.fields.size(), 1u) << r.what;
  }
  EXPECT_EQ(ControlFile(), before);

  // A new log, the link-speed check, the family's logging and two pop-ups.
  const std::string entries = std::string("\x17""802??\0", 7) + std::string("\x06""D6FFF\0", 7);
  Reply w = Ask(REQ_LOGGER_WRITE_CTRL, WriteFields(std::string("other.log", 10), 64, 1 | 8, 2, entries));
  ASSERT_EQ(w.status, 0u);
  ASSERT_EQ(w.fields.size(), 1u);
  EXPECT_EQ(w.U32(0), 13u);  // reloaded
  const std::string text = ControlFile();
  EXPECT_EQ(text.rfind("# Modified in ", 0), 0u);
  EXPECT_NE(text.find("\nLogfile = other.log    # Name of the SSA Event binary log file\n"
                      "LogSize = 64    # Event binary log file size (Kb)\n\n#on\nLINKSPEEDHEALTHCHECK\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n# SNMP\n# POP UP LISTING\nPOPUP  SSA_ENCL_ERR2  802??\nPOPUP  SSA_LINK_ERROR  D6FFF\n"),
            std::string::npos)
      << text;
  struct stat st;
  ASSERT_EQ(stat((app + "/evnctrlf.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The logger logs into the new file from now on.
  ASSERT_FALSE(sim.Control(std::string("event disk ") + kDisk + " type=4 d20=3110").empty());
  EXPECT_TRUE(testsupport::WaitFor([&] { return access((app + "/other.log").c_str(), F_OK) == 0; }, 20000));

  Reply back = Ask(REQ_LOGGER_READ_CTRL);
  ASSERT_EQ(back.status, 0u);
  ASSERT_EQ(back.fields.size(), 5u);
  EXPECT_EQ(back.fields[0], std::string("other.log", 10));
  EXPECT_EQ(back.U32(1), 64u);
  EXPECT_EQ(back.U32(2), 9u);
  EXPECT_EQ(back.U32(3), 2u);
  EXPECT_EQ(back.fields[4], entries);

  // Without the logger's parameters there is no file to read.
  ASSERT_EQ(plat::RegKey::DeleteTree(kParameters), 0);
  EXPECT_EQ(Ask(REQ_LOGGER_READ_CTRL).status, 2u);
}

namespace {

class StorBaseLinkCheckTest : public StorBaseLoggerTest {
 protected:
  const char* Hardware() const override { return qvxsim::testing::kClosedLoop; }
};

}  // namespace

TEST_F(StorBaseLinkCheckTest, ASlowLinkIsFoundOnRequestAndLogged) {
  StartLogger();
  sim.Control("fault slow-link adapter=A1 position=3");
  ASSERT_NE(sim.Control("faults").find("slow-link"), std::string::npos);
  Reply check = Ask(REQ_LINK_SPEED_CHECK, {U32(15)});
  ASSERT_EQ(check.status, 0u);
  EXPECT_TRUE(check.fields.empty());
  // The check posts the slow link into D3 as D3's link error, which the
  // logger then logs like any other event.
  const std::string log = app + "/ssaevent.log";
  ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::ReadFile(log).find("ACD00000030000D") != std::string::npos; },
                                   30000));
  Reply view = Ask(REQ_LOGGER_VIEW, {U32(15)});
  ASSERT_EQ(view.status, 0u);
  ASSERT_EQ(view.fields.size(), 2u);
  EXPECT_NE(view.fields[1].find("ACD00000030000D"), std::string::npos) << view.fields[1];
  EXPECT_NE(view.fields[1].find("D6FFF"), std::string::npos) << view.fields[1];
}

namespace {

// One adapter whose loop holds a disk of an enclosure that reports the
// enclosure's pages and a disk outside any enclosure.
const char kEnclosureHardware[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "enclosure E1 id=DRW1 eli=0004ACE000000001\n"
    "disk D01 loop=L1 enclosure=E1 slot=5 ses=1\n"
    "disk D02 loop=L1\n";

class StorBaseReportFormsTest : public StorBaseLoggerTest {
 protected:
  const char* Hardware() const override { return kEnclosureHardware; }
  std::string SerialOf(const std::string& disk) {
    const std::string config = sim.Control("config");
    const size_t at = config.find("disk " + disk + " serial=");
    if (at == std::string::npos) return "";
    const size_t from = at + disk.size() + 13;
    return config.substr(from, config.find(' ', from) - from);
  }
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == '|') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

}  // namespace

// The analysis report as the logger writes it and storbase hands it on: each
// of the three line forms the pages read.
TEST_F(StorBaseReportFormsTest, TheReportCarriesEachLineForm) {
  StartLogger();
  const std::string d01 = SerialOf("D01"), d02 = SerialOf("D02");
  ASSERT_EQ(d01.size(), 15u);
  ASSERT_EQ(d02.size(), 15u);
  for (const std::string& serial : {d01, d02})
    ASSERT_FALSE(sim.Control("event disk " + serial + " type=14 d0=70 d20=0410").empty());
  ASSERT_FALSE(sim.Control("event adapter S0000011 type=10 d0=0d2b35").empty());
  sim.Control("fault fan enclosure=E1 n=2");
  ASSERT_TRUE(testsupport::WaitFor([&] { return Ask(REQ_LOGGER_VIEW, {U32(15)}).fields.back().find("80232") !=
                                                std::string::npos; }, 20000));
  // Read back whole: the longest form holds 72 characters.
  Reply analysis = Ask(REQ_LOGGER_ANALYSE, {U32(15)});
  ASSERT_EQ(analysis.status, 0u);
  ASSERT_EQ(analysis.fields.size(), 2u) << analysis.U32(0);
  ASSERT_EQ(analysis.U32(0), 1u);
  std::string text = analysis.fields[1];
  ASSERT_EQ(text.back(), '\0');
  text.pop_back();
  std::map<std::string, std::vector<std::string>> lines;  // by device field
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string line = text.substr(at, end - at);
    ASSERT_LE(line.size(), 72u) << line;
    const std::vector<std::string> f = Split(line);
    ASSERT_GE(f.size(), 5u) << line;
    // The date, a blank and the 8-character time.
    EXPECT_EQ(f[0].size(), 20u) << line;
    EXPECT_EQ(f[0][11], ' ') << line;
    EXPECT_EQ(f[4].size(), 5u) << line;
    lines[f[1]] = f;
  }
  ASSERT_EQ(lines.size(), 4u) << text;
  // A disk in an enclosure: its enclosure ID and slot follow the SRN.
  ASSERT_EQ(lines[d01].size(), 7u) << text;
  EXPECT_EQ(lines[d01][4], "10410");
  EXPECT_EQ(lines[d01][5], "DRW1");
  EXPECT_EQ(lines[d01][6], "5");
  // A disk outside any enclosure, and the adapter (its serial padded to 15).
  EXPECT_EQ(lines[d02].size(), 5u) << text;
  ASSERT_EQ(lines.count("S0000011       "), 1u) << text;
  EXPECT_EQ(lines["S0000011       "][4], "D2B35");
  // The enclosure: its logical identifier in 16 hexadecimal digits, the
  // failed fan's SRN and the enclosure ID.
  ASSERT_EQ(lines.count("0004ace000000001"), 1u) << text;
  const std::vector<std::string>& enclosure = lines["0004ace000000001"];
  ASSERT_EQ(enclosure.size(), 6u) << text;
  EXPECT_EQ(enclosure[4], "80232");
  EXPECT_EQ(enclosure[5], "DRW1");
}
