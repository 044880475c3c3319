// The enclosure list, view and settings pages through the dispatcher against
// storbase's replies recorded on the default system and on it made to fail
// (failures and damaged replies are made here), and the element cells and
// drawings of the view and the forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "enclosurefixtures.h"
#include "followredirect.h"
#include "pagefixtures.h"
#include "standinbackend.h"
#include "webcfg/pages/enclosurepages.h"

namespace {

using namespace standin;

constexpr const char* kAdapter = "&node=11&Local=1&adpsn=S0712011";
constexpr const char* kElid = "&elid=0004ace000000001";

class EnclosurePagesTest : public StandInPagesTest {
 protected:
  // The default system's enclosure E1 (model 'T', 24 degrees, thresholds
  // 55, 45, 10 and 5), or its view recorded under `view`.
  void Answer(const std::string& view = "enclosure_view_E1", const std::string& settings = "enclosure_E1") {
    // Answer every read and the write, so each case can count which requests a page sends; tests
    // that need a failing write override the settings reply after calling this.
    g_answers[Key(REQ_ENCLOSURE)] = Recorded(settings);
    g_answers[Key(REQ_ENCLOSURE_VIEW)] = Recorded(view);
    g_answers[Key(REQ_ENCLOSURE_SETTINGS)] = Recorded("enclosure_settings_E1");
  }
};

// List ----------------------------------------------------------------------

TEST_F(EnclosurePagesTest, ListWithoutEnclosuresShowsTheNote) {
  g_answers[Key(REQ_ENCLOSURE_LIST)] = Recorded("wiring/enclosure_list");  // an adapter without disks
  // Starts non-zero so that the zero checked afterwards proves Run stored the result.
  uint32_t result = 1;
  // Page 27 is the enclosure list, reached from page 1; the adapter fields say which adapter's
  // enclosures are listed.
  const std::string out = Run(std::string("pageid=27&prevpgId=1") + kAdapter, &result);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Has(out, "No SES Enclosures detected.<br>(SES = SCSI Enclosure Services)")) << out;
  EXPECT_FALSE(Has(out, "<table border>"));
  // With no enclosures, the list request is the only message; nothing is read for individual
  // enclosures.
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].fields.size(), 3u);  // node, Local, SSA UID
}

// E1 of the default system with fan 1 stopped, fan 2 at medium speed and
// power supply 2 not installed, then with fan 3 failed too (non-critical).
TEST_F(EnclosurePagesTest, ListRowsColourAndElements) {
  // Each recorded list reply, paired with the name cell its row must open with.
  const struct {
    const char* reply;
    const char* cell;
  } cases[] = {{"enclosure_list", "<td align=left nowrap>"},
               {"faults/enclosure_list_fans", "<td align=left nowrap>"},
               {"faults/enclosure_list_fan_failed", "<td align=left bgcolor=#B8860B nowrap>"}};
  for (const auto& c : cases) {
    g_answers[Key(REQ_ENCLOSURE_LIST)] = Recorded(c.reply);
    const std::string out = Run(std::string("pageid=27&prevpgId=1") + kAdapter);
    EXPECT_TRUE(Has(out, c.cell)) << c.reply << out;
    // Each row links to the view, page 28, with the list as its parent; the ampersands are escaped
    // inside the attribute.
    EXPECT_TRUE(Has(out, "href=\"ssa?pageid=28&amp;prevpgId=27&amp;node=11&amp;Local=1&amp;adpsn=S0712011"
                         "&amp;elid=0004ace000000001\""))
        << out;
    EXPECT_TRUE(Has(out, ">DRW1</a></td>"));
    EXPECT_TRUE(Has(out, ">DRW2</a></td>"));
  }
  // The fans reply again, to check the element columns: supply 1 populated and 2 empty, then fan 1
  // stopped and fan 2 at medium speed.
  g_answers[Key(REQ_ENCLOSURE_LIST)] = Recorded("faults/enclosure_list_fans");
  const std::string out = Run(std::string("pageid=27&prevpgId=1") + kAdapter);
  EXPECT_TRUE(Has(out, "<td nowrap>Populated</td>\n    <td nowrap>Empty</td>")) << out;
  EXPECT_TRUE(Has(out, "<td nowrap>Stop</td>\n    <td nowrap>med</td>")) << out;
}

TEST_F(EnclosurePagesTest, ListFailureGoesToTheParentWithItsMessage) {
  // A failed list read sets a non-zero result, which the dispatcher treats as going back to the
  // parent; only the result is checked here.
  g_answers[Key(REQ_ENCLOSURE_LIST)] = ReplyFailure(202);
  uint32_t result = 0;
  Run(std::string("pageid=27&prevpgId=1") + kAdapter, &result);
  EXPECT_NE(result, 0u);
}

// View and its handler ---------------------------------------------------------

TEST_F(EnclosurePagesTest, HandlerCases) {
  // For each query: how many view reads, settings reads and settings writes it must send, and a
  // text its final page shows. Only an OK answer on page 29 writes. An OK on page 28 and a Cancel
  // only show the view, and Modify reads the settings for the form.
  const struct {
    const char* what;
    std::string query;
    size_t views, settings, writes;
    const char* shows;
  } cases[] = {
      {"view", "pageid=28&prevpgId=27", 1, 0, 0, "Check Encl Version"},
      {"refresh", "pageid=28&prevpgId=27&action=Refresh", 1, 0, 0, "Check Encl Version"},
      {"modify", "pageid=28&prevpgId=27&action=Modify", 0, 1, 0, "name=\"edsp\""},
      {"ok", "pageid=29&prevpgId=28&action=Modify&answer=OK&lwt=12&hwt=40", 1, 0, 1, "Check Encl Version"},
      {"cancel", "pageid=29&prevpgId=28&action=Modify&answer=Cancel&lwt=12", 1, 0, 0, "Check Encl Version"},
      {"ok on the view", "pageid=28&prevpgId=27&action=Modify&answer=OK&lwt=12", 1, 0, 0, "Check Encl Version"},
      {"other action", "pageid=28&prevpgId=27&action=Delete", 1, 0, 0, "Invalid action."},
  };
  for (const auto& c : cases) {
    // Cleared on each pass, so the counts below belong to this case alone.
    g_sent.clear();
    Answer();
    uint32_t result = 1;
    std::string out = Run(c.query + kAdapter + kElid, &result);
    // The settings written come back to the view through a redirect, whose
    // address writes nothing more.
    if (c.writes) {
      // A successful write answers with a redirect instead of a page.
      EXPECT_EQ(result, kRedirected) << c.what;
      EXPECT_TRUE(RedirectQuery(out).starts_with("pageid=28&prevpgId=27&")) << c.what << out;
      // Following the redirect renders the view, which is where the single view read of the write
      // cases is counted.
      out = FollowRedirect(out);
    } else {
      EXPECT_EQ(result, 0u) << c.what;
    }
    EXPECT_EQ(SentCount(REQ_ENCLOSURE_VIEW), c.views) << c.what;
    EXPECT_EQ(SentCount(REQ_ENCLOSURE), c.settings) << c.what;
    EXPECT_EQ(SentCount(REQ_ENCLOSURE_SETTINGS), c.writes) << c.what;
    EXPECT_TRUE(Has(out, c.shows)) << c.what << out;
    if (c.writes) {
      // The write is the first message sent, before the view is read again.
      EXPECT_EQ(g_sent.front().code, static_cast<uint32_t>(REQ_ENCLOSURE_SETTINGS)) << c.what;
    }
  }
}

// A settings write that storbase reports failed shows its message above the
// view, which reads the enclosure again.
TEST_F(EnclosurePagesTest, ARefusedSettingsWriteShowsItsMessage) {
  // A failure code and detail for the write, with the message the view must show for them.
  const struct {
    uint32_t code, detail;
    const char* message;
  } cases[] = {
      {5, 0xFFEF, "Last transaction failed, the resource is offline."},      // -17, a stale generation code
      {5, 0xFFF2, "Last transaction failed, reservation conflict."},        // -14, busy
      {600, 0, "The enclosure was not found."},
  };
  for (const auto& c : cases) {
    g_sent.clear();
    Answer();
    // Set after Answer, which would otherwise restore the recorded write reply.
    g_answers[Key(REQ_ENCLOSURE_SETTINGS)] = ReplyFailure(c.code, c.detail);
    // The failure is carried through the redirect to the view page, which shows it with the error
    // image above the drawing.
    const std::string out =
        FollowRedirect(Run(std::string("pageid=29&prevpgId=28&action=Modify&answer=OK&lwt=12") + kAdapter + kElid));
    EXPECT_EQ(SentCount(REQ_ENCLOSURE_SETTINGS), 1u) << c.message;
    EXPECT_EQ(SentCount(REQ_ENCLOSURE_VIEW), 1u) << c.message;
    EXPECT_TRUE(Has(out, "error.gif")) << out;
    EXPECT_TRUE(Has(out, c.message)) << out;
    EXPECT_TRUE(Has(out, "Check Encl Version"));
  }
}

TEST_F(EnclosurePagesTest, SettingsPageCarriesItsStateAndParent) {
  Answer();
  const std::string out = Run(std::string("pageid=28&prevpgId=27&action=Modify") + kAdapter + kElid);
  // The form posts back to page 29 with page 28 as its parent, and it keeps the identifier and the
  // action in hidden fields.
  EXPECT_TRUE(Has(out, "name=\"elid\"\n       value=\"0004ace000000001\"")) << out;
  EXPECT_TRUE(Has(out, "name=\"action\"\n       value=\"Modify\""));
  EXPECT_TRUE(Has(out, "name=\"prevpgId\"\n       value=\"28\""));
  EXPECT_TRUE(Has(out, "name=\"pageid\"\n       value=\"29\""));
  // The arguments are the field, its current value and its lower and upper limits: lwt at 10
  // within 0 to 24, and hwt at 45 within 25 to 50. The apply test below refuses lwt=-1, hwt=24 and
  // hwt=51 on the server side as well.
  EXPECT_TRUE(Has(out, "CheckValueLimits( 'lwt', 10, 0, 24 );")) << out;
  EXPECT_TRUE(Has(out, "CheckValueLimits( 'hwt', 45, 25, 50 );"));
  EXPECT_TRUE(Has(out, "return ConfirmBypassChanges()"));
}

TEST_F(EnclosurePagesTest, IdentifierThatIsNotSixteenHexDigitsSendsNothing) {
  // Empty, fifteen digits, seventeen digits, a non-hex letter and a quote with script characters;
  // each is tried on the view, the form and the apply.
  for (const char* elid : {"", "0004ace00000000", "0004ace0000000011", "0004ace00000000g", "0004ace0000000');"}) {
    for (const char* page : {"pageid=28&prevpgId=27", "pageid=28&prevpgId=27&action=Modify",
                             "pageid=29&prevpgId=28&action=Modify&answer=OK&lwt=10"}) {
      g_sent.clear();
      Answer();
      // Only the three enclosure requests are counted, so a list request the page may send is
      // answered but not checked.
      g_answers[Key(REQ_ENCLOSURE_LIST)] = Recorded("wiring/enclosure_list");
      std::string out = Run(std::string(page) + kAdapter + "&elid=" + elid);
      // An apply answers with a redirect, so the message is looked for on the page it leads to.
      if (Has(page, "answer=OK")) out = FollowRedirect(out);
      EXPECT_EQ(SentCount(REQ_ENCLOSURE) + SentCount(REQ_ENCLOSURE_VIEW) + SentCount(REQ_ENCLOSURE_SETTINGS), 0u)
          << elid << " " << page;
      EXPECT_TRUE(Has(out, "No enclosure specified.")) << elid << out;
    }
  }
}

TEST_F(EnclosurePagesTest, ViewFailures) {
  const struct {
    // Answers are functions, so recorded, failing and damaged replies can sit in one table.
    std::function<uint32_t(IpcMessage&)> answer;
    const char* message;
  } cases[] = {
      {ReplyFailure(600), "The enclosure was not found."},
      {ReplyFailure(202), "Failed to get all the enclosure data."},
      // An empty enclosure record without its descriptor page; a record cut
      // to three bytes.
      {ReplyFields({Packed(CDrawerEnclosure())}), "Failed to get all the enclosure data."},
      {Damaged("enclosure_view_E1", [](recorded::Reply& r) { r.fields.resize(1), r.fields[0].resize(3); }),
       "Failed to get all the enclosure data."},
  };
  for (const auto& c : cases) {
    g_answers[Key(REQ_ENCLOSURE_VIEW)] = c.answer;
    // The same list answer as in the identifier test.
    g_answers[Key(REQ_ENCLOSURE_LIST)] = Recorded("wiring/enclosure_list");
    const std::string out = Run(std::string("pageid=28&prevpgId=27") + kAdapter + kElid);
    EXPECT_TRUE(Has(out, c.message)) << out;
    // On any failure, no enclosure drawing appears, so its level-check link is absent.
    EXPECT_FALSE(Has(out, "Check Encl Version"));
  }
}

TEST_F(EnclosurePagesTest, ViewPartsFollowTheElements) {
  // E1 with its controller not reported and no thresholds: no level check
  // and the thresholds hidden, in the view and on the settings page.
  Answer("faults/enclosure_view_E1_quiet", "faults/enclosure_E1_quiet");
  std::string out = Run(std::string("pageid=28&prevpgId=27") + kAdapter + kElid);
  EXPECT_FALSE(Has(out, "Check Encl Version")) << out;
  // With no thresholds, the temperature image has no size and marks them unavailable.
  EXPECT_TRUE(Has(out, "<img src=\"ssatmp.gif\" alt=\"Temperature threshold (unavailable )\">")) << out;
  out = Run(std::string("pageid=28&prevpgId=27&action=Modify") + kAdapter + kElid);
  EXPECT_TRUE(Has(out, "name=\"edsp\"")) << out;
  // The threshold fields are left out of the form altogether, not just disabled.
  EXPECT_FALSE(Has(out, "lwt")) << out;
  EXPECT_FALSE(Has(out, "hwt")) << out;
  // As it is: the thresholds shown.
  Answer();
  out = Run(std::string("pageid=28&prevpgId=27") + kAdapter + kElid);
  // At 24 degrees the image is the plain one, 31 high.
  EXPECT_TRUE(Has(out, "src=\"ssatmp.gif\" alt=\"Temperature threshold\" border=0 height=31 width=33")) << out;

  // At 60 degrees, above its high critical threshold.
  Answer("faults/enclosure_view_E1_hot");
  out = Run(std::string("pageid=28&prevpgId=27") + kAdapter + kElid);
  // At 60 degrees the critical image is drawn at 45 high.
  EXPECT_TRUE(Has(out, "src=\"ssatmpc.gif\" alt=\"Temperature threshold\" border=0 height=45 width=33")) << out;
  EXPECT_TRUE(Has(out, "EncLevelCheck"));
  // The level-check query carries the enclosure name, code level and system; each \x26 is an
  // ampersand escaped inside a script string.
  EXPECT_TRUE(Has(out, "?enc=SSA+DRAWER++DRW1\\x26level=0000042\\x26OS=NT4")) << out;
  EXPECT_TRUE(Has(out, "name=\"elid\"\n       value=\"0004ace000000001\""));
}

TEST_F(EnclosurePagesTest, VpdHintCarriesTheReencodedIdentifier) {
  Answer();
  // The identifier is given in upper case here.
  const std::string out = Run(std::string("pageid=28&prevpgId=27") + kAdapter + "&elid=0004ACE000000001");
  // The hint shows it in lower case, so the identifier is parsed and written again rather than
  // echoed from the query.
  EXPECT_TRUE(Has(out, "Enclosure Logical Identifier:\\t0004ace000000001\\nVendor ID:\\t\\tQVX")) << out;
  EXPECT_FALSE(Has(out, "0004ACE000000001\\n"));
}

// Apply ------------------------------------------------------------------------

const Bytes& SettingsRecord() {
  // The record is field 4 of the first settings write. When none was sent, an empty record is
  // returned, which a static keeps valid behind the reference.
  for (const auto& s : g_sent)
    if (s.code == REQ_ENCLOSURE_SETTINGS) return s.fields.at(4);
  static const Bytes none;
  return none;
}

TEST_F(EnclosurePagesTest, ApplyWithOnlyLwtDiffersFromAnEmptyRecordThere) {
  Answer();
  Run(std::string("pageid=29&prevpgId=28&action=Modify&answer=OK&lwt=12") + kAdapter + kElid);
  // The record a freshly made enclosure packs to, to compare byte by byte with the one sent.
  const Bytes empty = Packed(CDrawerEnclosure());
  const Bytes sent = SettingsRecord();
  ASSERT_EQ(sent.size(), empty.size());
  std::vector<size_t> differ;
  for (size_t i = 0; i < sent.size(); ++i)
    if (sent[i] != empty[i]) differ.push_back(i);
  ASSERT_EQ(differ.size(), 1u);
  // lwt=12 is stored as 32, so the record holds that threshold offset by 20.
  EXPECT_EQ(sent[differ[0]], 12 + 20);
}

TEST_F(EnclosurePagesTest, ApplyReadsEveryField) {
  Answer();
  // Every kind of form field, each set away from its default: thresholds, the display text, an
  // entity swap, a bypass mode, a bypass swap and a power supply swap.
  Run(std::string("pageid=29&prevpgId=28&action=Modify&answer=OK&lwt=08&hwt=41&edsp=AB&edss=1&encs03=1"
                  "&bpm02=8&bps04=1&pw01=1&lct=-5&hct=60") +
      kAdapter + kElid);
  CDrawerEnclosure e;
  const Bytes& sent = SettingsRecord();
  // The record must unpack in full; a null return means it did not parse.
  ASSERT_NE(e.Unpack(sent.data(), sent.data() + sent.size(), 0), nullptr);
  EXPECT_EQ(e.GetTemperature().GetLowWarningThreshold(), 8);
  EXPECT_EQ(e.GetTemperature().GetHighWarningThreshold(), 41);
  EXPECT_EQ(e.GetTemperature().GetLowCriticalThreshold(), -5);
  EXPECT_EQ(e.GetTemperature().GetHighCriticalThreshold(), 60);
  // Two letters entered become a four-character identifier padded with spaces.
  EXPECT_EQ(std::string(e.GetEnclosureId(), 4), "AB  ");
  EXPECT_TRUE(e.GetDisplay().IsSwapped());
  EXPECT_TRUE(e.GetEntity(3)->IsSwapped());
  EXPECT_EQ(e.GetBypass(2)->GetForcedMode(), 8u);
  // A mode given for card 2 is also written to its pair partner, card 3.
  EXPECT_EQ(e.GetBypass(3)->GetForcedMode(), 8u);  // its partner
  // bps04 swaps card 4 and its partner 5 together.
  EXPECT_TRUE(e.GetBypass(4)->IsSwapped() && e.GetBypass(5)->IsSwapped());
  EXPECT_TRUE(e.GetPowerSupply(1)->IsSwapped());
  // pw01 marks only power supply 1; supply 0 keeps its state.
  EXPECT_FALSE(e.GetPowerSupply(0)->IsSwapped());
}

TEST_F(EnclosurePagesTest, ApplyRefusesWhatTheFormWouldNotLetThrough) {
  // Values around those the apply accepts: lct=-5 and hct=60 pass while -21 and 235 fail. A sign
  // written as %2B, an exponent or trailing letters fail, and so do an empty, five-character or
  // control-character display text and bypass modes other than the accepted 8.
  for (const char* field : {"lwt=30", "lwt=abc", "lwt=", "lwt=-1", "lwt=1x", "hwt=51", "hwt=24", "hwt=%2B30",
                            "lct=-21", "hct=235", "hct=1e2", "edsp=", "edsp=ABCDE", "edsp=A%01", "bpm00=3",
                            "bpm00=abc", "bpm01=16", "bpm00=-4"}) {
    g_sent.clear();
    Answer();
    const std::string out =
        FollowRedirect(Run(std::string("pageid=29&prevpgId=28&action=Modify&answer=OK&") + field + kAdapter + kElid));
    EXPECT_EQ(SentCount(REQ_ENCLOSURE_SETTINGS), 0u) << field;
    EXPECT_TRUE(Has(out, "Invalid value. Value out of the limits.")) << field;
    // A refused apply writes nothing, but the redirect still reads and shows the view.
    EXPECT_EQ(SentCount(REQ_ENCLOSURE_VIEW), 1u) << field;
  }
}

// Drawings ----------------------------------------------------------------------

struct Drawn {
  std::string view, form;
};

// Draws one enclosure's view and form without the dispatcher, choosing the model 'T' writers by
// the model letter; with descriptors false, the view gets no descriptor page.
Drawn Draw(const EnclosurePages& pages, bool descriptors = true) {
  Drawn d;
  CDrawerEnclosure e = pages.Build();
  const Bytes page7 = DescriptorPage();
  const uint8_t id[8] = {};
  {
    PageRun run(GetRequest("/ssa?pageid=28"), 0);
    if (e.GetModelLetter() == 'T') WriteModelTEnclosureLayout(run.page, e, descriptors ? page7.data() : nullptr);
    else WriteEnclosureLayout(run.page, e, descriptors ? page7.data() : nullptr);
    d.view = run.Finish();
  }
  {
    PageRun run(GetRequest("/ssa?pageid=29"), 0);
    if (e.GetModelLetter() == 'T') WriteModelTSettingsForm(run.page, e, id);
    else WriteEnclosureSettingsForm(run.page, e, id);
    d.form = run.Finish();
  }
  return d;
}

TEST(EnclosureDrawings, ModelLetterPicksTheLayout) {
  // A space and a digit are tried to show that every letter but 'T' gets the standard layout.
  for (char model : {'T', 'S', ' ', '7'}) {
    const Drawn d = Draw(EnclosurePages("DRW1", model));
    const bool t = model == 'T';
    EXPECT_EQ(Has(d.view, "<td rowspan=9> &nbsp </td>"), t) << model;
    EXPECT_EQ(Has(d.view, "F<br>R<br>O<br>N<br>T<br>"), t) << model;
    EXPECT_EQ(Has(d.view, "(viewed from the front)"), !t) << model;
    EXPECT_EQ(Has(d.form, "F<br>R<br>O<br>N<br>T<br>"), t) << model;
    // Both layouts draw sixteen free disk slots.
    EXPECT_EQ(Count(d.view, "freedisk.gif"), 16u) << model;
  }
}

TEST(EnclosureDrawings, RearRowStartsWithSlotSixteen) {
  const Drawn d = Draw(EnclosurePages());
  // Disk serials number slots from zero, so DRIVE0000015D is slot sixteen.
  const size_t front = d.view.find("disksn=DRIVE0000000D");
  const size_t rear = d.view.find("disksn=DRIVE0000015D");
  const size_t twelve = d.view.find("disksn=DRIVE0000012D");
  const size_t eight = d.view.find("disksn=DRIVE0000008D");
  ASSERT_NE(front, std::string::npos);
  // The rear row comes after the front one and runs downward: 15 before 12 before 8.
  EXPECT_LT(front, rear);
  EXPECT_LT(rear, twelve);
  EXPECT_LT(twelve, eight);
}

// Pair cells: present, with a card missing, and with only the partner
// faulty, at each position of both layouts and forms.
TEST(EnclosureDrawings, PairCellsInEveryPosition) {
  // card index of the first and the partner of each pair
  const struct {
    // Indices into the bypass cards of the first card of each pair and its partner, with the title
    // the drawing gives the pair.
    uint32_t first, partner;
    const char* title;
  } pairs[] = {{0, 1, "Bypass 1/16"}, {2, 3, "Bypass 4/5"}, {4, 5, "Bypass 8/9"}, {6, 7, "Bypass 12/13"}};
  for (char model : {'S', 'T'}) {
    for (const auto& p : pairs) {
      {
        EnclosurePages pages("DRW1", model);
        pages.Bypass(p.partner)[3] = 0x40;  // only the partner faulty
        pages.Bypass(p.partner)[0] = 3;
        const Drawn d = Draw(pages);
        // A fault on the partner alone marks the whole pair once, with one fault image and one red
        // cell, in both the view and the form.
        EXPECT_EQ(Count(d.view, "ssabypf.gif"), 1u) << model << p.title << d.view;
        EXPECT_EQ(Count(d.view, "bgcolor=#FF0000"), 1u) << model << p.title;
        EXPECT_EQ(Count(d.form, "ssabypf.gif"), 1u) << model << p.title;
        EXPECT_EQ(Count(d.form, "bgcolor=#FF0000"), 1u) << model << p.title;
      }
      {
        EnclosurePages pages("DRW1", model);
        pages.Bypass(p.partner)[0] = 5;  // the partner missing
        const Drawn d = Draw(pages);
        // With one card of four missing, three plain bypass images remain.
        EXPECT_EQ(Count(d.view, "ssabyp.gif"), 3u) << model << p.title;
        // A missing card's pair is quiet among the slots and at the model
        // 'T' bottom, plain elsewhere.
        EXPECT_EQ(Count(d.view, "bgcolor=#f1f9dc"), model == 'T' && p.first == 4 ? 3u : 2u) << model << p.title;
        // The model 'T' form leaves out pairs 4/5, 12/13 and 8/9 with a card
        // missing; the standard form draws every pair.
        const bool drawnInForm = model != 'T' || p.first == 0;
        EXPECT_EQ(Count(d.form, "alt=\"" + std::string(p.title) + "\""), drawnInForm ? 1u : 0u) << model << p.title;
      }
      {
        // All cards present: four bypass images, two quiet cells and one mode selector per pair.
        const Drawn d = Draw(EnclosurePages("DRW1", model));
        EXPECT_EQ(Count(d.view, "ssabypf.gif"), 0u);
        EXPECT_EQ(Count(d.view, "ssabyp.gif"), 4u) << model;
        EXPECT_EQ(Count(d.view, "bgcolor=#f1f9dc"), 2u) << model;
        EXPECT_EQ(Count(d.form, "<select name=\"bpm"), 4u) << model;
      }
    }
  }
}

TEST(EnclosureDrawings, DetailBoxesWithAndWithoutTheDescriptorPage) {
  EnclosurePages pages;
  pages.Bypass(2)[2] = 0x00 | 2;  // cards 4 and 5 single
  pages.Bypass(3)[2] = 0x00 | 1;
  pages.page2[140] = 0x11;        // power supply 2 swapped
  Drawn with = Draw(pages, true);
  // Detail texts sit inside script strings, so their newlines and tabs appear escaped as \n and
  // \t.
  EXPECT_TRUE(Has(with.view, "\\n\\nOPERATOR PANEL\\n\\nFault:\\t\\tFalse\\nSwap:\\t\\tFalse\\n\\nVital Product Data"))
      << with.view;
  EXPECT_TRUE(Has(with.view, "\\n\\nCONTROLLER\\n\\nFault:\\t\\tFalse\\n\\nVital Product Data\\nFRU Part Number:\\tCTLFRU"
                             "\\nSerial number:\\t\\nCode level:\\t0042"));
  EXPECT_TRUE(Has(with.view, "\\n\\nFAN 1\\n\\nFault:\\t\\tFalse\\n\\nVital Product Data\\nFRU Part Number:\\t')"));
  EXPECT_TRUE(Has(with.view, "\\n\\nPOWER SUPPLY 2\\n\\nSwap:\\t\\tTrue\\nFault:\\t\\tFalse"));
  EXPECT_TRUE(Has(with.view, "* <a"));
  EXPECT_TRUE(Has(with.view, "\\n\\nBYPASS CARD\\n\\nBypass 4\\tSingle\\nCable type on 04:\\t40MB Copper"
                             "\\nCable type on 05:\\t20MB Optical"))
      << with.view;
  // The second card of a single pair follows a separator; its cable line has an empty position.
  EXPECT_TRUE(Has(with.view, "\\n\\t----------\\n\\nBypass 5\\tSingle\\nCable type on :\\t20MB Optical"));
  EXPECT_TRUE(Has(with.view, "alt=\"Bypass 5\""));
  EXPECT_TRUE(Has(with.view, "\\n\\nBYPASS CARD\\n\\nBypass 1/16\\tDouble\\nCable type on 01:"));
  EXPECT_TRUE(Has(with.view, "FRU Part Number:\\tFRU-B1\\nSerial number:\\tSER-B1"));

  // Without the descriptor page, the panel is dropped and other parts fall back to short generic
  // texts.
  Drawn without = Draw(pages, false);
  EXPECT_FALSE(Has(without.view, "OPERATOR PANEL")) << without.view;
  EXPECT_TRUE(Has(without.view, "\\n\\nCONTROLLER\\n\\nFault:\\t\\tFalse')"));
  // Each of the four pairs gets the generic alt text instead of its own title.
  EXPECT_EQ(Count(without.view, "alt=\"Bypass card\""), 4u);
  EXPECT_TRUE(Has(without.view, "<img src=\"ssafan.gif\" alt=\"Fan 1\">"));
  EXPECT_TRUE(Has(without.view, "<img src=\"ssapow.gif\" alt=\"Power supply 2\">"));
}

TEST(EnclosureDrawings, PanelAndPowerStates) {
  EnclosurePages pages;
  pages.page2[160] = 5;            // panel not installed
  pages.page2[136] = 0x13;         // power supply 1 not OK (code 3), swapped
  pages.page2[139] = 0x40;         // and faulty
  Drawn d = Draw(pages);
  EXPECT_TRUE(Has(d.view, "\\n\\nOPERATOR PANEL\\n\\nSlot empty')")) << d.view;
  // The failing supply's cell spans five columns in dark red.
  EXPECT_TRUE(Has(d.view, "<td colspan=5 bgcolor=#8B0000><a")) << d.view;

  EnclosurePages noController;
  noController.page2[152] = 0x80;
  d = Draw(noController);
  // Only page2[152] is changed here, and it empties the controller's table to a single blank cell.
  EXPECT_TRUE(Has(d.view, "<table border=1>\n  <tr align=center>\n    <td></td>\n  </tr>\n</table>")) << d.view;
}

TEST(EnclosureDrawings, EnclosureTextsAreEscapedWhereTheyLand) {
  EnclosurePages pages("<b>'", 'S');
  CDrawerEnclosure e = pages.Build();
  PageRun run(GetRequest("/ssa?pageid=28"), 0);
  const Bytes page7 = DescriptorPage();
  WriteEnclosurePanelTable(run.page, e, page7.data());
  const std::string out = run.Finish();
  // The name lands in the panel table escaped, including the apostrophe.
  EXPECT_FALSE(Has(out, "<b>'")) << out;
  EXPECT_TRUE(Has(out, "&lt;b&gt;&#39;")) << out;
}

}  // namespace
