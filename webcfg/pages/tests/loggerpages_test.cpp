// The event logger's pages run through the dispatcher against storbase's
// replies recorded beside the event logger (tests/replies/logger; failures,
// the logger's own failure codes and damaged replies are made here): the
// logger page with its actions and wait budget, the log view, the analysis
// with its report reader and Fix, and the control-file form with its checks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "followredirect.h"
#include "pagefixtures.h"
#include "recordedreplies.h"
#include "tempdir.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/pages/loggerpages.h"

namespace {

// This is one request as StandIn saw it: its code and each parameter copied out as raw bytes.
struct Sent {
  uint32_t code;
  std::vector<std::string> fields;
};

// g_sent and g_answers are shared by StandIn and the tests. SetUp clears both, so nothing recorded
// or configured in one test reaches the next.
std::vector<Sent> g_sent;
std::map<uint32_t, std::function<uint32_t(IpcMessage&)>> g_answers;

// The parameters are copied before the answer runs, so g_sent holds the request as it was sent and
// not the reply fields added to it. A code with no entry in g_answers gets kIpcNoReply as its
// status.
void StandIn(IpcMessage* m) {
  Sent sent{m->Code(), {}};
  for (uint32_t i = 0; i < m->ParamCount(); ++i)
    sent.fields.emplace_back(static_cast<const char*>(m->Param(i)), m->ParamSize(i));
  g_sent.push_back(sent);
  auto it = g_answers.find(m->Code());
  m->SetStatus(it == g_answers.end() ? kIpcNoReply : it->second(*m));
}

// Numbers go in requests and replies as four little-endian bytes; U32 builds that form, so sent
// fields can be compared byte for byte.
std::string U32(uint32_t v) {
  std::string b(4, '\0');
  plat::StoreLE32(reinterpret_cast<uint8_t*>(b.data()), v);
  return b;
}

// A reply of these fields with this status.
std::function<uint32_t(IpcMessage&)> Reply(uint32_t status, std::vector<std::string> fields) {
  // `fields` is captured by value, so the answer outlives this call. Each time the answer runs it
  // adds the same fields again to the message it is given.
  return [status, fields](IpcMessage& m) {
    for (const std::string& f : fields) m.AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
    return status;
  };
}

// storbase's reply recorded beside the logger under `name`, changed by
// `damage` when it is given.
std::function<uint32_t(IpcMessage&)> Recorded(const std::string& name,
                                             const std::function<void(recorded::Reply&)>& damage = nullptr) {
  // The recording is loaded once, when the answer is built. A status of 0xFFFFFFFF is taken to
  // mean that no recording of that name was found.
  recorded::Reply r = recorded::Load("logger/" + name);
  EXPECT_NE(r.status, 0xFFFFFFFFu) << "no recorded reply " << name;
  // The damage is applied before the copy is captured, so every later answer carries it.
  if (damage) damage(r);
  return [r](IpcMessage& m) { return recorded::Answer(r, m); };
}

// A damage that puts `text` in the place of reply field `field`.
std::function<void(recorded::Reply&)> Text(size_t field, const std::string& text) {
  // at() throws for a field number the recording lacks, rather than growing the reply.
  return [=](recorded::Reply& r) { r.fields.at(field).assign(text.begin(), text.end()); };
}

size_t SentCount(uint32_t code) {
  size_t n = 0;
  for (const Sent& s : g_sent) n += s.code == code;
  return n;
}

// The search runs from the newest request, so after several requests with the same code the last
// one is returned.
const Sent* LastSent(uint32_t code) {
  for (auto it = g_sent.rbegin(); it != g_sent.rend(); ++it)
    if (it->code == code) return &*it;
  return nullptr;
}

// A submit button named `name` with this value, as the page tail writes it.
bool HasButton(const std::string& out, const std::string& value) {
  // Only the value attribute is matched, so any form field with this value counts.
  return Has(out, "value=\"" + value + "\"");
}

class LoggerPagesTest : public ::testing::Test {
 protected:
  // SetInProcessRequests sends every back-end request to StandIn, so no real logger is needed.
  void SetUp() override {
    g_sent.clear();
    g_answers.clear();
    SetInProcessRequests(StandIn);
    ReadLoggerTimeout();  // no file here: 15
  }
  // Unhooking here keeps tests outside this fixture from reaching g_answers.
  void TearDown() override { SetInProcessRequests(nullptr); }

  std::string Run(const std::string& query, uint32_t* result = nullptr) {
    return DispatchQuery(query, result);
  }

  InTempDir dir;
};

// Report reader --------------------------------------------------------------

TEST(DateValueTest, BothFormsAndBrokenDates) {
  // The value is year, month and day as digits. For example, "13/12/1999" and "13 Dec 1999" both
  // give 19991213, and "12/13/99" is read as day 12, month 13 and year 99, giving 991312. An
  // unknown month name gives month 0, and too short a text gives whatever digits it has.
  const struct {
    const char* date;
    uint32_t value;
  } cases[] = {
      {"13/12/1999", 19991213}, {"13 Dec 1999", 19991213}, {"01 Jul 1999", 19990701}, {"30 Jun 1999", 19990630},
      {"05 Jan 2024", 20240105}, {"05 Apr 2024", 20240405}, {"05 Aug 2024", 20240805}, {"05 Mar 2024", 20240305},
      {"05 May 2024", 20240505}, {"05 Feb 2024", 20240205}, {"05 Sep 2024", 20240905}, {"05 Oct 2024", 20241005},
      {"05 Nov 2024", 20241105}, {"05 Xyz 2024", 20240005}, {"13-Dec-1999", 19991213}, {"12/13/99", 991312},
      {"", 0},                  {"ab", 0},                  {"1", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(DateValue(c.date), c.value) << c.date;
}

TEST(AnalysisReportTest, DevicesAndSrnsInOrderWithFirstAndLast) {
  // Device B has three lines, two of them with SRN 44C95. Device C has no SRN field, and the last
  // line has no bar and is dropped. The devices come back sorted by key as A, B, C, not in file
  // order.
  const std::string report =
      "01 Jul 1999 10:00:00|BBBBBBBBBBBBBBB|Disk|SSA_DISK_ERR4|44C95|DRW1|3\n"
      "30 Jun 1999 11:00:00|BBBBBBBBBBBBBBB|Disk|SSA_DISK_ERR4|2A000\n"
      "30 Jun 1999 09:00:00|BBBBBBBBBBBBBBB|Disk|SSA_DISK_ERR4|44C95\n"
      "02 Jul 1999 08:00:00|AAAAAAAAAAAAAAA|Disk|SSA_DISK_ERR4|11111|DRW2|17\n"
      "02 Jul 1999 08:00:00|CCCCCCCCCCCCCCC|Disk|SSA_LINK_ERROR\n"
      "no bar on this line\n";
  const std::vector<AnalysedEvns> d = ReadAnalysisReport(report.c_str(), nullptr);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].key, "AAAAAAAAAAAAAAA");
  EXPECT_EQ(d[0].slot, 0);  // 17 is no slot
  EXPECT_EQ(d[0].enclosureId, "DRW2");
  ASSERT_EQ(d[1].srns.size(), 2u);
  EXPECT_EQ(d[1].srns[0].srn, "2A000");
  // The first and last occurrences are chosen by date, then time, not by file order. The 09:00
  // line comes third in the file yet is the first; the 01 Jul line comes first yet is the last.
  const SRNEvns& twice = d[1].srns[1];
  EXPECT_EQ(twice.srn, "44C95");
  EXPECT_EQ(twice.count, 2u);
  EXPECT_EQ(twice.firstDate, "30 Jun 1999");
  EXPECT_EQ(twice.firstTime, "09:00:00");
  EXPECT_EQ(twice.lastDate, "01 Jul 1999");
  EXPECT_EQ(twice.lastTime, "10:00:00");
  // The enclosure and slot come from the one B line that carries them; the other two B lines have
  // none.
  EXPECT_EQ(d[1].enclosureId, "DRW1");
  EXPECT_EQ(d[1].slot, 3);
  EXPECT_TRUE(d[2].srns.empty());  // no SRN field: the device without rows of SRNs
  EXPECT_TRUE(d[2].enclosureId.empty());
}

TEST(AnalysisReportTest, OccurrencesOnOneDayAreOrderedByTime) {
  // The constructor counts the first occurrence, so the four calls below bring the count to 5.
  SRNEvns r("44C95", "01 Jul 1999", "10:00:00");
  r.AddOccurrence("01 Jul 1999", "10:00:00", 19990701);  // equal: neither end moves
  // On one day the time decides: 09:59:59 moves the first occurrence back, 23:00:00 moves the last
  // one forward, and 12:00:00 moves neither.
  r.AddOccurrence("01 Jul 1999", "09:59:59", 19990701);
  r.AddOccurrence("01 Jul 1999", "23:00:00", 19990701);
  r.AddOccurrence("01 Jul 1999", "12:00:00", 19990701);
  EXPECT_EQ(r.count, 5u);
  EXPECT_EQ(r.firstTime, "09:59:59");
  EXPECT_EQ(r.lastTime, "23:00:00");
}

// The date is taken with the length of the first line's date: 10, 11 or 8 characters here. The
// time follows the space after it.
TEST(AnalysisReportTest, DateLengthFromTheFirstLine) {
  const struct {
    const char* report;
    const char* date;
    const char* time;
  } cases[] = {
      {"13/12/1999 10:11:12|KEY|x|y|12345\n", "13/12/1999", "10:11:12"},
      {"13-Dec-1999 10:11:12|KEY|x|y|12345\n", "13-Dec-1999", "10:11:12"},
      {"13 Dec 1999 10:11:12|KEY|x|y|12345\n", "13 Dec 1999", "10:11:12"},
      {"12/13/99 10:11:12|KEY|x|y|12345\n", "12/13/99", "10:11:12"},
  };
  for (const auto& c : cases) {
    const std::vector<AnalysedEvns> d = ReadAnalysisReport(c.report, nullptr);
    ASSERT_EQ(d.size(), 1u) << c.report;
    ASSERT_EQ(d[0].srns.size(), 1u);
    EXPECT_EQ(d[0].srns[0].firstDate, c.date);
    EXPECT_EQ(d[0].srns[0].firstTime, c.time);
  }
}

TEST(AnalysisReportTest, LinesEndAfter73CharactersAndFieldsAfterSeven) {
  // A line of 74 characters: its last character begins a line of its own,
  // which has no device field.
  std::string first = "13 Dec 1999 10:11:12|KEY000000000001|Disk|" + std::string(19, 'N') + "|12345|ENCL|7";
  // 20 characters of date and time, then bar, 15, bar, 4, bar, 19, bar, 5, bar, 4, bar come to 73,
  // ending at the bar before the slot. The digit 7 is the 74th character.
  ASSERT_EQ(first.size(), 74u);
  const std::vector<AnalysedEvns> d = ReadAnalysisReport((first + "\n").c_str(), nullptr);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].enclosureId, "ENCL");
  EXPECT_EQ(d[0].slot, 0);  // the slot's digit went to the next line

  // An eighth field stays inside the seventh.
  const std::vector<AnalysedEvns> e = ReadAnalysisReport("13 Dec 1999 10:11:12|K|c|t|12345|E1|5|9|9\n", nullptr);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].slot, 5);
}

// The adapter's key is padded with blanks to its full width. In adapter mode the lines of keys
// beginning AB123456 are kept and the ZZ line is dropped.
TEST(AnalysisReportTest, AdapterModeKeepsOnlyThatAdaptersLines) {
  const char* report =
      "13 Dec 1999 10:11:12|AB123456       |Adapter|SSA_HDW_ERROR|24000\n"
      "13 Dec 1999 10:11:12|AB123456000000AB|Enclosure|SSA_ENCL_ERR1|80232|DRW1\n"
      "13 Dec 1999 10:11:12|ZZ123456       |Adapter|SSA_HDW_ERROR|24000\n";
  std::vector<AnalysedEvns> d = ReadAnalysisReport(report, "AB123456");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].key, "AB123456000000AB");  // the enclosure's whole identifier
  EXPECT_TRUE(ReadAnalysisReport(report, "XX000000").empty());
  // An empty report and a null report both give no devices.
  EXPECT_TRUE(ReadAnalysisReport("", nullptr).empty());
  EXPECT_TRUE(ReadAnalysisReport(nullptr, nullptr).empty());
}

TEST(AnalysisReportTest, EnclosuresKeepARowEachAndAreFixedByTheirId) {
  // Two enclosures whose identifiers differ in the last character only,
  // and a disk in one of them.
  const std::string report =
      "13 Dec 1999 10:11:12|0004ace000000002|Enclosure|SSA_ENCL_ERR1|80232|DRW2\n"
      "13 Dec 1999 10:11:13|0004ace000000001|Enclosure|SSA_ENCL_ERR1|80232|DRW1\n"
      "13 Dec 1999 10:11:14|AC50A13A7B0001D|Disk|SSA_DISK_ERR4|44C95|DRW1|1\n";
  // The rows are sorted by key, so ...0001 comes before ...0002 although the file has them the
  // other way round.
  const std::vector<AnalysedEvns> d = ReadAnalysisReport(report.c_str(), nullptr);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].key, "0004ace000000001");
  EXPECT_EQ(d[0].fixKey, "DRW1");
  EXPECT_EQ(d[1].key, "0004ace000000002");
  EXPECT_EQ(d[1].fixKey, "DRW2");
  // A disk is fixed by its own key, while an enclosure is fixed by its enclosure id.
  EXPECT_EQ(d[2].fixKey, "AC50A13A7B0001D");
  PageRun run(GetRequest("/ssa?pageid=17"));
  // The result is the number of devices written. With the last argument 1 the table has the
  // serial-number column and check boxes, which the adapter-mode run below lacks.
  EXPECT_EQ(WriteAnalysisReport(run.page, report.c_str(), nullptr, 1), 3u);
  const std::string out = run.Finish();
  EXPECT_TRUE(Has(out, "value=\"DRW2\"")) << out;
  EXPECT_TRUE(Has(out, " nowrap>0004ace000000002</td>")) << out;
  EXPECT_TRUE(Has(out, "value=\"AC50A13A7B0001D\"")) << out;
}

TEST(AnalysisReportTest, TableInBothModesWithEveryReportTextEscaped) {
  // Every field of the first line carries markup or quotes, so each place the report's text is
  // written can be checked for escaping.
  const std::string report =
      "13 Dec 1999 10:11:12|<b>'x\"&</i>  |Disk|SSA_DISK_ERR4|4'<a>|<s>|2\n"
      "13 Dec 1999 10:11:12|AB123456000000|Adapter|SSA_HDW_ERROR|24000\n";
  {
    PageRun run(GetRequest("/ssa?pageid=17"));
    EXPECT_EQ(WriteAnalysisReport(run.page, report.c_str(), nullptr, 1), 2u);
    const std::string out = run.Finish();
    EXPECT_FALSE(Has(out, "<b>'x")) << out;
    EXPECT_FALSE(Has(out, "4'<a>"));
    EXPECT_FALSE(Has(out, "<s>"));
    EXPECT_TRUE(Has(out, "&lt;b&gt;&#39;x&quot;&amp;&lt;/i&gt;"));
    // The key's two trailing blanks are kept in the hidden value, so a Fix sends the key exactly
    // as read.
    EXPECT_TRUE(Has(out, "name=\"event\"\n       value=\"&lt;b&gt;&#39;x&quot;&amp;&lt;/i&gt;  \""));
    // The SRN's help link: the same value in the address and the script,
    // encoded so that it can end neither.
    EXPECT_TRUE(Has(out, "href=\"help/ssasrn.htm#4%27%3ca%3e\""));
    EXPECT_TRUE(Has(out, "onClick='window.open( \"help/ssasrn.htm#4%27%3ca%3e\", \"help\", \"toolbar=0,location=0,"
                         "directories=0,menubar=1,resizable=1,scrollbars=1,width=600,height=400\")'>4&#39;&lt;a&gt;</a>"));
    EXPECT_TRUE(Has(out, "onMouseOver=\"window.status='Display help for this SRN'; return true\""));
    EXPECT_TRUE(Has(out, "<b>Serial number</b>"));
    // The slot 2 from the report fills the slot cell.
    EXPECT_TRUE(Has(out, "<td align=center rowspan=1 nowrap>2 </td>"));
    EXPECT_TRUE(Has(out, "<td colspan=2 rowspan=1></td>"));  // the adapter has no enclosure
    EXPECT_TRUE(Has(out, "  <td nowrap> </td>\n  <td> </td>"));  // one occurrence: no last
  }
  {
    PageRun run(GetRequest("/ssa?pageid=1&node=11&Local=1&adpsn=AB123456"));
    // The 9 bytes copy the serial and its terminating NUL.
    std::memcpy(run.page.adapterSerial, "AB123456", 9);
    run.page.pageId = 1;
    EXPECT_EQ(WriteAnalysisReport(run.page, report.c_str(), "AB123456", 0), 1u);
    const std::string out = run.Finish();
    // Adapter mode moves the page to 18 and keeps 1 as the page to go back to.
    EXPECT_EQ(run.page.pageId, 18u);
    EXPECT_EQ(run.page.previousPageId, 1u);
    EXPECT_TRUE(Has(out, "Entries found on Event Log for this adapter"));
    EXPECT_TRUE(Has(out, "<br><b>AB123456</b>"));
    EXPECT_FALSE(Has(out, "Serial number"));
    EXPECT_FALSE(Has(out, "type=checkbox"));
  }
  {
    PageRun run(GetRequest("/ssa?pageid=1"));
    // No matching adapter and a null report both write nothing and return 0, so Finish gives an
    // empty string.
    EXPECT_EQ(WriteAnalysisReport(run.page, report.c_str(), "XX000000", 0), 0u);
    EXPECT_EQ(WriteAnalysisReport(run.page, nullptr, nullptr, 1), 0u);
    EXPECT_EQ(run.Finish(), "");
  }
}

// The code is both read and rewritten in place by LoggerReplyMessage; the table gives the value
// each code 0 to 15 becomes.
TEST(LoggerReplyMessageTest, EveryCode) {
  const uint32_t expected[] = {4075, 4076, 4077, 4078, 4079, 4080, 4081, 4082,
                               4083, 4084, 4085, 4086, 4087, 0,    4089, 4090};
  PageRun run(GetRequest("/ssa?pageid=15"));
  for (uint32_t code = 0; code < 16; ++code) {
    uint32_t c = code;
    LoggerReplyMessage(run.page, c);
    EXPECT_EQ(c, expected[code]) << code;
  }
  // Any code past the table, up to 0xFFFFFFFF, ends up as 4090, the same as code 15.
  for (uint32_t code : {42u, 0xFFFFFFFFu}) {
    LoggerReplyMessage(run.page, code);
    EXPECT_EQ(code, 4090u);
  }
}

// The cases fit (budget × waits + 30 + waits) seconds, in milliseconds. For example, 120 with one
// wait gives 151 s, or 151000; 120 with three waits gives 393000. Zero waits counts as one,
// anything under 60000 is raised to 60000, and an overflow saturates at 0xFFFFFFFF.
TEST(LoggerWaitTest, ReplyWaitCoversTheBudgetAndNeverFallsBelowAMinute) {
  const struct {
    uint32_t budget, waits, ms;
  } cases[] = {
      {9, 1, 60000},       {15, 1, 60000},      {29, 1, 60000},     {30, 1, 61000},
      {120, 1, 151000},    {3600, 1, 3631000},  {120, 3, 393000},   {120, 0, 151000},
      {0xFFFFFFFF, 1, 0xFFFFFFFF}, {3600, 2000000, 0xFFFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(LoggerReplyTimeout(c.budget, c.waits), c.ms) << c.budget << " " << c.waits;
}

// Event logger page ----------------------------------------------------------

TEST_F(LoggerPagesTest, VersionAndItsCheckWindow) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  std::string out = Run("pageid=15");
  EXPECT_TRUE(Has(out, "<b>v1.43</b>")) << out;
  EXPECT_TRUE(Has(out, "window.open( 'http://"));
  // \x26 is the '&' written inside the script's string, so the page's markup has no bare
  // ampersand.
  EXPECT_TRUE(Has(out, "?ELVersion=v1.43\\x26OS=NT4', 'ELoggerVersionCheck',"));
  EXPECT_TRUE(Has(out, "width=410,height=400"));
  ASSERT_EQ(g_sent.size(), 1u);
  // The status request carries only the budget, which is 15 with no ssatout.bin.
  EXPECT_EQ(g_sent[0].fields, std::vector<std::string>{U32(15)});
  for (const char* b : {"Refresh", "Stop", "Clear", "Analyse", "View", "Ctrl file"})
    EXPECT_TRUE(HasButton(out, b)) << b;
  EXPECT_FALSE(HasButton(out, "Start"));
  EXPECT_TRUE(Has(out, "This will erase all the events kept in the SSA Event Logger."));
  EXPECT_TRUE(Has(out, "name=\"timeOut\"\n       value=\"15\""));

  // When field 0 cannot be read as a version, the version is shown as four blanks, and the blanks
  // go into the address as '+'.
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status", Text(0, "1043"));  // no version a logger gives
  out = Run("pageid=15");
  EXPECT_TRUE(Has(out, "<b>v    </b>"));
  EXPECT_TRUE(Has(out, "?ELVersion=v++++\\x26OS=NT4"));
}

TEST_F(LoggerPagesTest, LoggerDownOffersStartOnly) {
  // Status 4070 shows the not-responding message, offers only Start and Refresh, and gives no
  // version check.
  g_answers[REQ_LOGGER_STATUS] = Reply(4070, {U32(0)});
  std::string out = Run("pageid=15");
  EXPECT_TRUE(Has(out, "SSA Event Logger is NOT responding.")) << out;
  EXPECT_FALSE(Has(out, "ELoggerVersionCheck"));
  for (const char* b : {"Stop", "Clear", "Analyse", "View", "Ctrl file"}) EXPECT_FALSE(HasButton(out, b)) << b;
  EXPECT_TRUE(HasButton(out, "Start"));
  EXPECT_TRUE(HasButton(out, "Refresh"));

  // A stop ends without a reply: Start is offered without asking again.
  g_sent.clear();
  g_answers[REQ_LOGGER_STOP] = Reply(4070, {U32(0)});
  // After a Stop the page treats the logger as down without sending another status request.
  out = Run("pageid=15&action=Stop");
  EXPECT_EQ(SentCount(REQ_LOGGER_STATUS), 0u);
  EXPECT_TRUE(HasButton(out, "Start"));
  EXPECT_FALSE(HasButton(out, "Stop"));
  EXPECT_FALSE(Has(out, "NOT responding"));

  // Any other status than 4070: nothing is written.
  g_answers[REQ_LOGGER_STATUS] = Reply(202, {U32(0)});
  uint32_t result = 0;
  // For a status neither 0 nor 4070 the page writes nothing and the dispatcher's result is 4072.
  out = Run("pageid=15", &result);
  EXPECT_EQ(result, 4072u);
  EXPECT_FALSE(Has(out, "<h1>"));
}

TEST_F(LoggerPagesTest, StartAndClearReportWhatTheBackEndAnswered) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  const struct {
    uint32_t status;
    const char* text;
  } starts[] = {{5, "Access to the SSA Event Logger service was denied."},
                {1060, "The SSA Event Logger service is not installed."},
                {1067, "Failed to start the SSA Event Logger service."},
                {0, nullptr}};
  // Each back-end status of a Start has its own sentence. A recorded success adds no message, and
  // every Start is followed by exactly one status request.
  for (const auto& c : starts) {
    g_sent.clear();
    g_answers[REQ_LOGGER_START] = c.status == 0 ? Recorded("logger_start") : Reply(c.status, {});
    const std::string out = Run("pageid=15&action=Start");
    if (c.text) {
      EXPECT_TRUE(Has(out, c.text)) << c.status;
    }
    EXPECT_EQ(SentCount(REQ_LOGGER_STATUS), 1u);  // asked again at once
    EXPECT_FALSE(Has(out, "Failed to process"));
    if (c.text == nullptr) {
      EXPECT_FALSE(Has(out, "SSA Event Logger service"));
    }
  }
  const struct {
    uint32_t status, code;
    bool warned;
  } clears[] = {{0, 13, false}, {0, 10, true}, {4070, 0, true}};
  for (const auto& c : clears) {
    g_answers[REQ_LOGGER_CLEAR] = c.code == 13 ? Recorded("logger_clear") : Reply(c.status, {U32(c.code)});
    // The browser asked first: the page comes back through a redirect,
    // which clears nothing more.
    g_sent.clear();
    const std::string out = FollowRedirect(Run("pageid=15&action=Clear&answer=Yes"));
    // Exactly one clear request means that following the redirect did not repeat the action.
    EXPECT_EQ(SentCount(REQ_LOGGER_CLEAR), 1u) << c.status << " " << c.code;
    EXPECT_EQ(Has(out, "Failed to clear SSA Event Log."), c.warned) << c.status << " " << c.code;
  }
  // An unknown action still gives the logger page with its version, plus a message.
  const std::string out = Run("pageid=15&action=Dump");
  EXPECT_TRUE(Has(out, "Invalid action."));
  EXPECT_TRUE(Has(out, "<b>v1.43</b>"));
}

TEST_F(LoggerPagesTest, OnlyTheLevelsThatChangeSettingsChangeTheBudget) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  g_answers[REQ_LOGGER_VIEW] = Recorded("logger_view_empty");
  const struct {
    uint8_t level;
    bool saved;
  } users[] = {{0x40, false}, {0x60, true}, {0x70, true}};
  for (const char* action : {"Refresh", "View"}) {
    for (const auto& u : users) {
      // The file is removed and reread so each run starts from the budget of 15.
      std::remove("ssatout.bin");
      ReadLoggerTimeout();
      PageRun run(GetRequest(std::string("/ssa?pageid=15&timeOut=120&action=") + action));
      run.page.SetLoggedLevel(u.level);
      run.page.DispatchPage();
      const std::string out = run.Finish();
      const std::string what = std::string(action) + " at level " + std::to_string(u.level);
      EXPECT_EQ(LoggerTimeout(), u.saved ? 120u : 15u) << what;
      EXPECT_EQ(access("ssatout.bin", F_OK) == 0, u.saved) << what;
      // On the page, or in the redirect that carries the messages.
      EXPECT_EQ(Has(out, "appropriate privileges") || Has(out, "appropriate%20privileges"), !u.saved) << what << out;
    }
  }
  // The budget unchanged is no change, at any level.
  std::remove("ssatout.bin");
  ReadLoggerTimeout();
  PageRun run(GetRequest("/ssa?pageid=15&timeOut=15&action=Refresh"));
  run.page.SetLoggedLevel(0x40);
  run.page.DispatchPage();
  EXPECT_FALSE(Has(run.Finish(), "privileges"));
}

TEST_F(LoggerPagesTest, TimeoutEntriesAreBoundedOnEveryPath) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  const struct {
    const char* entry;
    uint32_t saved;  // 0: nothing saved
  } cases[] = {
      {"5", 9},       {"15", 0},   {"abc", 9},    {"120", 120},    {"-5", 9},
      {"-4294967295", 9}, {"3601", 3600}, {"4294967305", 3600}, {"99999999999999999999", 3600}, {"40", 40},
  };
  for (const char* action : {"Refresh", "Analyse"}) {
    for (const auto& c : cases) {
      ReadLoggerTimeout();
      std::remove("ssatout.bin");
      // With the file gone, this read sets the budget back to 15 before the entry is tried.
      ReadLoggerTimeout();
      Run(std::string("pageid=15&action=") + action + "&timeOut=" + c.entry);
      if (c.saved == 0) {
        EXPECT_NE(access("ssatout.bin", F_OK), 0) << c.entry;
        EXPECT_EQ(LoggerTimeout(), 15u);
      } else {
        EXPECT_EQ(LoggerTimeout(), c.saved) << action << " " << c.entry;
      }
    }
  }
  // The saved file holds the value's four bytes and nothing more.
  EXPECT_EQ(testsupport::ReadFile(dir.dir.path() + "/ssatout.bin"), std::string("\x28\0\0\0", 4));
  // The requests carry the new budget.
  g_sent.clear();
  Run("pageid=15");
  // After the last case saved 40, the next request carries 40 as its budget.
  EXPECT_EQ(g_sent.back().fields, std::vector<std::string>{U32(40)});
}

// Log view -------------------------------------------------------------------

TEST_F(LoggerPagesTest, ViewShowsTheLogAsText) {
  // The logger's view of an adapter's error, the NUL that ends it left out.
  g_answers[REQ_LOGGER_VIEW] = Recorded("logger_view");
  std::string out = Run("pageid=15&action=View");
  EXPECT_TRUE(Has(out, "<pre>\n01 Jan 2000 00:00:00  S0712011         Adapter    SSA_HDW_ERROR         SRN D2B35  "
                       "Open\n\n\n</pre>\n"))
      << out;
  // The view is shown as its own page under a VIEW heading, not as a redirect.
  EXPECT_TRUE(Has(out, "<h2>VIEW</h2>"));

  // Texts no logger writes: markup stays text, the text ends at its field's
  // end or at a NUL.
  g_answers[REQ_LOGGER_VIEW] = Recorded("logger_view", Text(1, "one\ntwo <script>alert(1)</script> & x\nthree\n"));
  out = Run("pageid=15&action=View");
  EXPECT_TRUE(Has(out, "<pre>\none\ntwo &lt;script&gt;alert(1)&lt;/script&gt; &amp; x\nthree\n\n</pre>\n")) << out;
  EXPECT_FALSE(Has(out, "<script>alert"));
  // The NUL inside the field ends the text, so "after" is never shown.
  g_answers[REQ_LOGGER_VIEW] = Recorded("logger_view", Text(1, std::string("line\n\0after", 11)));
  // Page 16 asked for directly, with 15 as the previous page, sends the view request without an
  // action.
  out = Run("pageid=16&prevpgId=15");
  EXPECT_TRUE(Has(out, "<pre>\nline\n\n</pre>"));
  EXPECT_FALSE(Has(out, "after"));
  // An empty field gives an empty pre block.
  g_answers[REQ_LOGGER_VIEW] = Recorded("logger_view", Text(1, ""));
  out = Run("pageid=16&prevpgId=15");
  EXPECT_TRUE(Has(out, "<pre>\n</pre>"));
}

TEST_F(LoggerPagesTest, ViewFailuresLeadToTheLoggerPage) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  const struct {
    uint32_t status, code;
    const char* text;
  } cases[] = {
      {0, 6, "Info=SSA%20Event%20Log%20view%20file%20is%20empty"},
      {0, 42, "Error=Unknown%20error"},
      {202, 0, "Error=Failed%20to%20process%20action"},
  };
  // Each failure redirects to page 15 with an Info= or Error= message, its spaces percent-encoded.
  for (const auto& c : cases) {
    g_answers[REQ_LOGGER_VIEW] = Reply(c.status, {U32(c.code)});
    const std::string out = Run("pageid=15&action=View");
    EXPECT_TRUE(Has(out, "Location: ") && Has(out, "pageid=15")) << out;
    EXPECT_TRUE(Has(out, c.text)) << out;
  }
  // Page 16's own Refresh: the logger page in its place, with the message.
  g_answers[REQ_LOGGER_VIEW] = Recorded("logger_view_empty");
  // Page 16's Refresh draws the logger page in place, not through a redirect.
  std::string out = Run("pageid=16&prevpgId=15&action=Refresh");
  EXPECT_TRUE(Has(out, "SSA Event Log file is empty.")) << out;
  EXPECT_TRUE(Has(out, "<b>v1.43</b>"));
  // The logger does not answer: its page with Start.
  g_answers[REQ_LOGGER_VIEW] = Reply(4070, {U32(0)});
  out = Run("pageid=15&action=View");
  EXPECT_TRUE(Has(out, "SSA Event Logger is NOT responding."));
  EXPECT_TRUE(HasButton(out, "Start"));
}

// Analysis -------------------------------------------------------------------

const char kReport[] =
    "13 Dec 2026 10:00:00|BBBBBBBBBBBBBBB|Disk|SSA_DISK_ERR4|44C95|DRW1|3\n"
    "13 Dec 2026 11:00:00|AAAAAAAAAAAAAAA|Disk|SSA_DISK_ERR4|2A000\n";

TEST_F(LoggerPagesTest, AnalysisTableAndItsFailures) {
  // Two devices no logger reports in this order: the rows come sorted.
  g_answers[REQ_LOGGER_ANALYSE] = Recorded("logger_analyse", Text(1, std::string(kReport) + '\0'));
  std::string out = Run("pageid=15&action=Analyse");
  EXPECT_TRUE(Has(out, "<h2>ANALYSIS</h2>")) << out;
  // The rows come sorted by key, so device A is written before device B although the report lists
  // B first.
  EXPECT_LT(out.find(">AAAAAAAAAAAAAAA<"), out.find(">BBBBBBBBBBBBBBB<"));
  // The logger's analysis of an adapter's error.
  g_answers[REQ_LOGGER_ANALYSE] = Recorded("logger_analyse");
  out = Run("pageid=15&action=Analyse");
  EXPECT_TRUE(Has(out, ">D2B35</a>")) << out;
  EXPECT_TRUE(Has(out, "S0712011"));
  EXPECT_TRUE(HasButton(out, "Fix"));
  EXPECT_TRUE(Has(out, "Fixing means to flag all current error entries"));

  // After the error was fixed (2), and the logger's failure codes.
  const struct {
    uint32_t status;
    std::vector<std::string> fields;
    const char* text;  // null: no message
  } cases[] = {
      {0, {U32(2)}, "Info=SSA%20Event%20Log%20analysed%20and%20report%20is%20empty"},
      {0, {U32(3)}, "Info=No%20entries%20found"},
      {0, {U32(11)}, "Error=Unable%20to%20read%20from%20SSA%20Event%20Log%20file"},
      {0, {U32(1)}, "Error=Failed%20to%20process%20action"},
      {0, {U32(1), "no NUL"}, "Error=Failed%20to%20process%20action"},
      {4070, {U32(0)}, "Info=SSA%20Event%20Logger%20is%20NOT%20responding"},
      {4071, {U32(0)}, "Error=Failed%20to%20process%20action"},
      {115, {U32(0)}, nullptr},
      {111, {U32(0)}, nullptr},
  };
  for (const auto& c : cases) {
    // Only the code-2 case uses a recording; the rest are built from their status and fields.
    g_answers[REQ_LOGGER_ANALYSE] = c.fields == std::vector<std::string>{U32(2)} ? Recorded("logger_analyse_fixed")
                                                                                 : Reply(c.status, c.fields);
    // Every case redirects to page 15 and shows no analysis.
    out = Run("pageid=17&prevpgId=15");
    EXPECT_TRUE(Has(out, "302")) << out;
    EXPECT_TRUE(Has(out, "pageid=15")) << out;
    if (c.text) {
      EXPECT_TRUE(Has(out, c.text)) << c.status << out;
    } else {
      EXPECT_FALSE(Has(out, "Info=") || Has(out, "Error=")) << out;
    }
    EXPECT_FALSE(Has(out, "<h2>ANALYSIS"));
  }
}

TEST_F(LoggerPagesTest, FixAsksFirstSendsEachKeyOnceThenAnalysesAgain) {
  g_answers[REQ_LOGGER_ANALYSE] = Recorded("logger_analyse");
  g_answers[REQ_LOGGER_FIX] = Recorded("logger_fix");

  // Without the browser's answer: the confirmation page, which carries the
  // devices and the action back.
  std::string out = Run("pageid=17&prevpgId=15&action=Fix&event=AAAAAAAAAAAAAAA");
  // No request is sent before the browser has answered the confirmation.
  EXPECT_TRUE(g_sent.empty());
  EXPECT_TRUE(Has(out, "Do you really want to fix these records ?")) << out;
  EXPECT_TRUE(Has(out, "name=\"event\"\n       value=\"AAAAAAAAAAAAAAA\""));
  EXPECT_TRUE(Has(out, "name=\"pageid\"\n       value=\"17\""));

  // Nothing ticked: a message and the analysis.
  out = Run("pageid=17&prevpgId=15&action=Fix&event=");
  EXPECT_TRUE(Has(out, "No analysed events were selected to fix.")) << out;
  EXPECT_EQ(SentCount(REQ_LOGGER_FIX), 0u);
  EXPECT_EQ(SentCount(REQ_LOGGER_ANALYSE), 1u);

  // Answered No: nothing fixed.
  g_sent.clear();
  Run("pageid=17&prevpgId=15&action=Fix&answer=No&event=AAAAAAAAAAAAAAA");
  EXPECT_EQ(SentCount(REQ_LOGGER_FIX), 0u);

  // Yes: the same device twice is sent once; the analysis follows through
  // a redirect, which fixes nothing more.
  g_sent.clear();
  out = Run("pageid=17&prevpgId=15&action=Fix&answer=Yes&event=AAAAAAAAAAAAAAA&event=BBBBBBBBBBBBBBB"
            "&event=AAAAAAAAAAAAAAA");
  // Duplicate keys are dropped. The rest go in one request as one NUL-terminated field joined by
  // '.', followed by the key count 2 and the budget 15.
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].code, static_cast<uint32_t>(REQ_LOGGER_FIX));
  EXPECT_EQ(g_sent[0].fields, (std::vector<std::string>{std::string("AAAAAAAAAAAAAAA.BBBBBBBBBBBBBBB") + '\0',
                                                        U32(2), U32(15)}));
  // The redirect goes back to page 17 without the action, so following it analyses and fixes
  // nothing more.
  EXPECT_TRUE(RedirectQuery(out).starts_with("pageid=17&")) << out;
  out = FollowRedirect(out);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].code, static_cast<uint32_t>(REQ_LOGGER_ANALYSE));
  EXPECT_FALSE(Has(out, "Errors were"));
  EXPECT_TRUE(Has(out, "<h2>ANALYSIS</h2>"));

  g_sent.clear();
  Run("pageid=17&prevpgId=15&action=Fix&answer=Yes&event=AAAAAAAAAAAAAAA&event=AAAAAAAAAAAAAAA");
  // Two copies of one key send that key alone with a count of 1.
  EXPECT_EQ(g_sent[0].fields[0], std::string("AAAAAAAAAAAAAAA") + '\0');
  EXPECT_EQ(g_sent[0].fields[1], U32(1));

  // A fix the logger did not make is said; the analysis follows all the same.
  g_answers[REQ_LOGGER_FIX] = Recorded("logger_fix_nothing");
  // A fix that was not made is reported on the analysis page that the redirect leads to.
  out = FollowRedirect(Run("pageid=17&prevpgId=15&action=Fix&answer=Yes&event=AAAAAAAAAAAAAAA"));
  EXPECT_TRUE(Has(out, "Errors were not flagged as fixed.")) << out;
  EXPECT_TRUE(Has(out, "<h2>ANALYSIS</h2>"));
  g_answers[REQ_LOGGER_FIX] = Reply(4070, {U32(0)});
  out = FollowRedirect(Run("pageid=17&prevpgId=15&action=Fix&answer=Yes&event=AAAAAAAAAAAAAAA"));
  EXPECT_TRUE(Has(out, "SSA Event Logger is NOT responding."));
}

// Control file -----------------------------------------------------------------

std::string Entry(uint8_t type, const char* pattern) { return std::string(1, static_cast<char>(type)) + pattern + '\0'; }

// The control file written with SNMP and link-speed checks on and two
// pop-up entries (templates 6 and 20).
TEST_F(LoggerPagesTest, ControlFileFormShowsTheFileAsRead) {
  // The recorded control file has SNMP and link-speed checks on and pop-up entries for templates 6
  // and 20.
  g_answers[REQ_LOGGER_READ_CTRL] = Recorded("logger_control_popups");
  const std::string out = Run("pageid=15&action=Ctrl+file");
  EXPECT_TRUE(Has(out, "<h2>CONTROL FILE</h2>")) << out;
  EXPECT_TRUE(Has(out, "name=\"lfn\"\n       value=\"ssaevent.log\""));
  EXPECT_TRUE(Has(out, "name=\"ls\"\n       value=\"1024\""));
  // A ticked box is written with an empty value and CHECKED; kx, being unticked, lacks CHECKED.
  EXPECT_TRUE(Has(out, "name=\"lspeed\"\n       value=\"\" CHECKED"));
  EXPECT_TRUE(Has(out, "name=\"kx\"\n       value=\"\">"));
  EXPECT_TRUE(Has(out, "name=\"snmp\"\n       value=\"1\""));
  EXPECT_TRUE(Has(out, "name=\"pup\"\n       value=\"6\" CHECKED"));
  EXPECT_TRUE(Has(out, "name=\"06_2\"\n       value=\"c\""));
  EXPECT_TRUE(Has(out, "name=\"06_4\"\n       value=\"?\""));
  // Template 20, though in the file, gets no field on the form.
  EXPECT_FALSE(Has(out, "name=\"pup\"\n       value=\"20\""));
  EXPECT_FALSE(Has(out, "20_0"));
  // A template that is not ticked still has its fields on the form, written empty.
  EXPECT_TRUE(Has(out, "name=\"07_0\"\n       value=\"\""));
  for (const char* b : {"Refresh", "OK", "Cancel"}) EXPECT_TRUE(HasButton(out, b)) << b;
}

TEST_F(LoggerPagesTest, ControlFileReadFailureShowsTheLoggerPage) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  // The one field is three U32 values joined together.
  g_answers[REQ_LOGGER_READ_CTRL] = Reply(5119, {U32(5119) + U32(0) + U32(0)});
  std::string out = Run("pageid=15&action=Ctrl+file");
  EXPECT_TRUE(Has(out, "Failed to open the SSA Event Logger control file.")) << out;
  EXPECT_TRUE(Has(out, "<b>v1.43</b>"));
  // Page 22's Refresh reads the file again and, on failure, also falls back to the logger page.
  out = Run("pageid=22&action=Refresh");
  EXPECT_TRUE(Has(out, "Failed to open the SSA Event Logger control file.")) << out;
  EXPECT_TRUE(Has(out, "<b>v1.43</b>"));
}

TEST_F(LoggerPagesTest, ControlFileSaveSendsTheFormAndShowsTheLoggerPage) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  g_answers[REQ_LOGGER_WRITE_CTRL] = Recorded("logger_write_control");
  std::string out = Run("pageid=22&answer=OK&lfn=my_log.bin&ls=2048&lspeed=&snmp=1&pup=6&06_0=4&06_1=4&06_2=C"
                        "&pup=2&02_0=a&02_1=&02_2=f");
  const Sent* sent = LastSent(REQ_LOGGER_WRITE_CTRL);
  ASSERT_NE(sent, nullptr) << out;
  EXPECT_EQ(sent->fields, (std::vector<std::string>{std::string("my_log.bin") + '\0', U32(2048),
                                                    std::string(1, 8 | 2), U32(2),
                                                    Entry(6, "44C??") + Entry(2, "a?f??"), U32(15)}));
  EXPECT_TRUE(Has(out, "<b>v1.43</b>")) << out;
  EXPECT_FALSE(Has(out, "Error") && Has(out, "error.gif"));

  // Nothing ticked: no entries.
  Run("pageid=22&answer=OK&lfn=a&ls=1");
  sent = LastSent(REQ_LOGGER_WRITE_CTRL);
  EXPECT_EQ(sent->fields[2], std::string(1, '\0'));
  EXPECT_EQ(sent->fields[3], U32(0));
  EXPECT_EQ(sent->fields[4], "");

  // The logger reloaded with a problem: a warning, the file was written. Its
  // answer when it kept the old log (14) is recorded; its other answers are
  // put in that one's place.
  const struct {
    uint32_t code;
    const char* text;
  } reloads[] = {{10, "Unable to work with desired file."},
                 {11, "Unable to read from the SSA event log file."},
                 {12, "SSA Event Logger is closing."},
                 {14, "Unable to open new SSA event log file."},
                 {99, "General error processing transaction."}};
  // Each reload code with a problem shows its warning on the logger page, so the file counts as
  // written.
  for (const auto& r : reloads) {
    g_answers[REQ_LOGGER_WRITE_CTRL] = r.code == 14 ? Recorded("logger_write_control_kept_old")
                                                    : Recorded("logger_write_control_kept_old", Text(0, U32(r.code)));
    out = Run("pageid=22&answer=OK&lfn=a&ls=1");
    EXPECT_TRUE(Has(out, r.text)) << r.code;
  }
  // Status 4071 shows that no response was received.
  g_answers[REQ_LOGGER_WRITE_CTRL] = Reply(4071, {U32(4071) + U32(0) + U32(0)});
  out = Run("pageid=22&answer=OK&lfn=a&ls=1");
  EXPECT_TRUE(Has(out, "No response received from the SSA Event Logger.")) << out;

  // Cancel goes back to the logger page.
  g_sent.clear();
  // Cancel sends nothing and redirects to page 15.
  out = Run("pageid=22&answer=Cancel&lfn=a&ls=1");
  EXPECT_TRUE(g_sent.empty());
  EXPECT_TRUE(Has(out, "Location: ") && Has(out, "pageid=15")) << out;
}

TEST_F(LoggerPagesTest, ControlFileChecksRefuseBeforeAnythingIsSent) {
  g_answers[REQ_LOGGER_STATUS] = Recorded("logger_status");
  std::string many;
  for (int i = 0; i < 24; ++i) many += "&pup=1";
  const struct {
    std::string query;
    const char* text;
  } cases[] = {
      {"ls=1", "No control file specified."},
      {"lfn=&ls=1", "No control file specified."},
      {"lfn=../../etc/passwd&ls=1", "Wrong log file name"},
      {"lfn=a/b&ls=1", "Wrong log file name"},
      {"lfn=a%5Cb&ls=1", "Wrong log file name"},
      {"lfn=..&ls=1", "Wrong log file name"},
      {"lfn=a..b&ls=1", "Wrong log file name"},
      {"lfn=a%20b&ls=1", "Wrong log file name"},
      {"lfn=a%3Db&ls=1", "Wrong log file name"},
      {"lfn=a%09b&ls=1", "Wrong log file name"},
      {"lfn=" + std::string(51, 'a') + "&ls=1", "Wrong log file name"},
      {"lfn=a", "No control max. file size specified."},
      {"lfn=a&ls=", "No control max. file size specified."},
      {"lfn=a&ls=0", "Wrong log size"},
      {"lfn=a&ls=-1", "Wrong log size"},
      {"lfn=a&ls=12x", "Wrong log size"},
      {"lfn=a&ls=2097152", "Wrong log size"},
      {"lfn=a&ls=4294968320", "Wrong log size"},
      {"lfn=a&ls=1&pup=24", "Wrong SSA Template specified."},
      {"lfn=a&ls=1&pup=0", "Wrong SSA Template specified."},
      {"lfn=a&ls=1&pup=x", "Wrong SSA Template specified."},
      {"lfn=a&ls=1" + many, "Wrong SSA Template specified."},
      {"lfn=a&ls=1&pup=6&06_3=g", "Wrong SRN specified."},
      {"lfn=a&ls=1&pup=6&06_0=%20", "Wrong SRN specified."},
  };
  for (const auto& c : cases) {
    g_sent.clear();
    const std::string out = Run("pageid=22&answer=OK&" + c.query);
    EXPECT_EQ(SentCount(REQ_LOGGER_WRITE_CTRL), 0u) << c.query;
    EXPECT_TRUE(Has(out, c.text)) << c.query << out;
  }
  g_answers[REQ_LOGGER_WRITE_CTRL] = Recorded("logger_write_control");
  g_sent.clear();
  // 2097151, one below the first refused size, goes through with 23 templates.
  Run("pageid=22&answer=OK&lfn=a&ls=2097151" + many.substr(0, 23 * 6));
  EXPECT_EQ(SentCount(REQ_LOGGER_WRITE_CTRL), 1u);
  // '-' and ':' are name characters.
  for (const char* name : {"log-1.bin", "c:ssa.log"}) {
    Run(std::string("pageid=22&answer=OK&ls=64&lfn=") + name);
    const Sent* sent = LastSent(REQ_LOGGER_WRITE_CTRL);
    ASSERT_NE(sent, nullptr);
    // The name is sent as typed, ending in a NUL.
    EXPECT_EQ(sent->fields[0], std::string(name) + '\0');
  }
}

}  // namespace
