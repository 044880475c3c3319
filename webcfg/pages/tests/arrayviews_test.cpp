// The array view, the disk view, their actions, the attach page and the
// component exchange page, run through the dispatcher against storbase's
// replies recorded on the default system and on tests/states.hw (failures
// and damaged replies are made here).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "followredirect.h"
#include "pagefixtures.h"
#include "standinbackend.h"
#include "webcfg/pages/resourceops.h"
#include "webcfg/pages/wizard.h"

namespace {

using namespace standin;

constexpr const char* kRaid5 = "RAID5A________K";
// The default system's free disk D10, whose record and view are recorded.
constexpr const char* kDisk = "ACD000000A0000D";

Bytes Serial16(const char* serial) {
  Bytes b(16, 0);
  std::memcpy(b.data(), serial, std::strlen(serial));
  return b;
}

const Sent* Last(uint32_t code) {
  for (auto it = g_sent.rbegin(); it != g_sent.rend(); ++it)
    if (it->code == code) return &*it;
  return nullptr;
}

uint32_t U32At(const Bytes& b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24; }

// Writes `text` (and NULs up to `width`) at `at` of reply field `field`.
void Put(recorded::Reply& r, size_t field, size_t at, const std::string& text, size_t width) {
  std::memset(&r.fields.at(field).at(at), 0, width);
  std::memcpy(&r.fields.at(field).at(at), text.data(), text.size());
}

class ArrayViewsTest : public StandInPagesTest {
 protected:
  // The array view and member list of a recorded array ("RAID5A" of the
  // default system, "states/..." of tests/states.hw).
  void ShowArray(const std::string& view, const std::string& members) {
    g_answers[Key(REQ_ARRAY_VIEW)] = Recorded(view);
    g_answers[Key(REQ_RESOURCE_MEMBERS)] = Recorded(members);
  }
  void ShowRaid5() { ShowArray("array_view_RAID5A", "members_RAID5A"); }
  // The attached disk S19 of tests/states.hw in the array view ('C').
  void ShowHostDisk() { ShowArray("states/array_view_S19", "states/members_S19"); }
  static constexpr const char* kHostDisk = "AC510001900000D";
  std::string ArrayPage(const std::string& extra, uint32_t* result = nullptr, const std::string& headers = "") {
    return Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=" + kRaid5 + extra, result, headers);
  }
  // The disk view's record (as a resource and as a component) and its view
  // for a recorded disk: the default system's free disk D10 unless named.
  void ShowDisk(const std::string& record = "resource_record_D10", const std::string& view = "disk_view_D10") {
    g_answers[Key(REQ_RESOURCE_RECORD)] = Recorded(record);
    g_answers[Key(REQ_COMPONENT_RECORD)] = Recorded(record);
    g_answers[Key(REQ_DISK_VIEW)] = Recorded(view);
  }
  // The disk view as the physical view links to it.
  std::string PhysicalDiskPage(const std::string& extra, uint32_t* result = nullptr) {
    return Run(std::string("pageid=6&prevpgId=2") + kLocal + "&wrap=1&disksn=" + kDisk + extra, result);
  }
};

// Operations ------------------------------------------------------------------

TEST(ResourceOps, DiskTestResultTexts) {
  const struct {
    int32_t code;
    uint32_t text;
  } cases[] = {{0, 6600}, {-481, 6601}, {-17, 6611}, {-24, 6614}, {202, 6615}, {400, 6615}, {-5, 6616}, {1, 6616}};
  for (const auto& c : cases) EXPECT_EQ(DiskTestResultText(c.code), c.text) << c.code;
}

TEST_F(ArrayViewsTest, DiskNumbersAreTwoHexadecimalDigitsOtherThanZero) {
  ShowDisk();
  g_answers[Key(REQ_ATTACH_DISK)] = Recorded("states/attach_disk_S20");
  const struct {
    const char* number;
    uint32_t sent;     // 0: nothing sent
    const char* text;  // the message shown instead
  } cases[] = {{"0A", 10, nullptr},
               {"ff", 255, nullptr},
               {"A", 0, "No valid resource number specified."},
               {"000", 0, "No valid resource number specified."},
               {"00", 0, "No valid resource number specified."},
               {"G1", 0, "Resource number was not in hexadecimal notation."}};
  for (const auto& c : cases) {
    g_sent.clear();
    const std::string out =
        FollowRedirect(PhysicalDiskPage(std::string("&filter=A&action=Attach&answer=Attach&diskNum=") + c.number));
    const Sent* attach = Last(REQ_ATTACH_DISK);
    if (c.sent == 0) {
      EXPECT_EQ(attach, nullptr) << c.number;
      EXPECT_TRUE(Has(out, c.text)) << c.number << out;
    } else {
      ASSERT_NE(attach, nullptr) << c.number;
      EXPECT_EQ(U32At(attach->fields[4]), c.sent);
      EXPECT_EQ(U32At(attach->fields[5]), 0u);
    }
  }
}

TEST_F(ArrayViewsTest, FastWriteActionsNameTheCacheAndLeaveThePageAlone) {
  ShowRaid5();
  g_answers[Key(REQ_DELETE_RESOURCE)] = Recorded("states/delete_resource_R5B6");
  // Delete FW from the array's own view: the array's serial with 'E', and
  // the view comes back through a redirect, with the explorer refresh.
  std::string out = ArrayPage("&fw=1&action=Delete%20FW");
  EXPECT_TRUE(RedirectQuery(out).starts_with("rExp=1&pageid=5&prevpgId=4&")) << out;
  out = FollowRedirect(out);
  EXPECT_EQ(SentCount(REQ_DELETE_RESOURCE), 1u);
  const Sent* del = Last(REQ_DELETE_RESOURCE);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(U32At(del->fields[3]), static_cast<uint32_t>('E'));
  EXPECT_EQ(del->fields[4], Serial16("RAID5A________E"));
  EXPECT_EQ(U32At(del->fields[5]), 3049u);
  EXPECT_EQ(U32At(del->fields[6]), 1u);
  // The page's own serial is unchanged: the next request names the array.
  EXPECT_EQ(Last(REQ_ARRAY_VIEW)->fields[4], Serial16(kRaid5));
  EXPECT_TRUE(Has(out, Hidden("arrname", kRaid5)));
  EXPECT_TRUE(Has(out, "top.frames[1].location.reload"));

  // The covered serial that the page carried is sent as it is.
  g_sent.clear();
  Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=E&arrname=RAID5A________E&fwpr=" + kRaid5 +
      "&action=Delete%20FW");
  EXPECT_EQ(Last(REQ_DELETE_RESOURCE)->fields[4], Serial16(kRaid5));
}

// Array view ------------------------------------------------------------------

// RAID10P's six members are assigned to pools 2, 2, 2, 3, 3 and none.
TEST_F(ArrayViewsTest, Raid10PairsAndPoolCells) {
  ShowArray("states/array_view_RAID10P", "states/members_RAID10P");
  const std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=O&arrname=RAID10P_______O");
  EXPECT_TRUE(Has(out, "<b>Component Order</b>"));
  EXPECT_TRUE(Has(out, "<b>Pool ID</b>"));
  for (const char* order : {">1 (Primary)<", ">1 (Secondary)<", ">2 (Primary)<", ">2 (Secondary)<", ">3 (Primary)<",
                            ">3 (Secondary)<"})
    EXPECT_EQ(Count(out, order), 1u) << order << out;
  EXPECT_TRUE(Has(out, "bgcolor=lightgreen rowspan=3>2</td>")) << out;
  EXPECT_TRUE(Has(out, "bgcolor=lightgreen rowspan=2>3</td>"));
  EXPECT_EQ(Count(out, "bgcolor=lightgreen"), 2u);
  // Members link to their disk views with the array's name.
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=5&node=11&Local=1&adpsn=S0712011&filter=O&arrname=RAID10P_______O"
                       "&disksn=AC510000100000D"));
}

TEST_F(ArrayViewsTest, MissingMemberAndOfflineCache) {
  // LOST5's member S10 has failed: it links to its disk view, without a size.
  ShowArray("states/array_view_LOST5", "states/members_LOST5");
  std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=LOST5_________K");
  EXPECT_TRUE(Has(out, "disksn=AC510001000000D\" onMouseOver")) << out;
  EXPECT_TRUE(Has(out, ">00010000</a></td>\n    <td></td>\n    <td align=center nowrap>Not present</td>")) << out;

  // The cache card has failed: FAST5's fast-write resource is offline. One
  // request, no component table.
  g_sent.clear();
  g_answers[Key(REQ_ARRAY_VIEW)] = Recorded("states/array_view_FAST5_E");
  out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=E&arrname=FAST5_________K");
  EXPECT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].fields[4], Serial16("FAST5_________E"));
  EXPECT_EQ(U32At(g_sent[0].fields[3]), static_cast<uint32_t>('E'));
  EXPECT_FALSE(Has(out, "<b>Serial number</b>"));
  // The substitution is undone before anything is written.
  EXPECT_TRUE(Has(out, Hidden("arrname", "FAST5_________K"))) << out;
}

// S19 of tests/states.hw is attached as disk number 10 and public.
TEST_F(ArrayViewsTest, HostDiskShowsAccessAndNumber) {
  ShowHostDisk();
  const std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kHostDisk);
  EXPECT_TRUE(Has(out, "<td>public</td>")) << out;
  EXPECT_TRUE(Has(out, "<td>0Ah</td>"));
  EXPECT_TRUE(Has(out, Hidden("rsrcState", "C")));
  // Public is not offered again; the others ask first.
  EXPECT_FALSE(Has(out, "value=\"Public\""));
  EXPECT_TRUE(Has(out, "value=\"NoAccess\""));
}

TEST_F(ArrayViewsTest, NvramEntries) {
  g_answers[Key(REQ_RESOURCE_LIST, 'X')] = Recorded("states/resource_list_X");
  uint32_t result = 0;
  std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=X&arrname=OLDRAID5______K", &result);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Has(out, "Non-Volatile RAM entry view"));
  out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=X&arrname=NOSUCHENTRY___K", &result);
  EXPECT_EQ(result, 4512u);
}

TEST_F(ArrayViewsTest, RequestValuesAreCheckedAndEscaped) {
  uint32_t result = 0;
  Run(std::string("pageid=5&prevpgId=4") + kLocal + "&arrname=" + kRaid5, &result);
  EXPECT_EQ(result, 5004u);
  Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=SHORT", &result);
  EXPECT_EQ(result, 4509u);
  EXPECT_TRUE(g_sent.empty());

  // A name with markup in it (no adapter gives one) comes back as text.
  g_answers[Key(REQ_ARRAY_VIEW)] = Damaged("array_view_RAID5A", [](recorded::Reply& r) {
    Put(r, 1, rec::resource::kSerial, "<b>\"x'________K", 16);
  });
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = Recorded("members_RAID5A");
  const std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=<b>%22x'________K");
  EXPECT_FALSE(Has(out, "<b>\"x'")) << out;
  EXPECT_TRUE(Has(out, "&lt;b&gt;&quot;x&#39;"));
}

// Array view actions ------------------------------------------------------------

TEST_F(ArrayViewsTest, DeleteOfAnArraySendsAtOnceUnlessCrossSite) {
  ShowRaid5();
  g_answers[Key(REQ_DELETE_RESOURCE)] = Recorded("states/delete_resource_R5B6");
  uint32_t result = 0;
  std::string out = ArrayPage("&action=Delete", &result);
  const Sent* del = Last(REQ_DELETE_RESOURCE);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(U32At(del->fields[3]), static_cast<uint32_t>('K'));
  EXPECT_EQ(del->fields[4], Serial16(kRaid5));
  EXPECT_EQ(U32At(del->fields[5]), 3010u);
  EXPECT_EQ(U32At(del->fields[6]), 0u);
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(Has(out, "pageid=4")) << out;

  g_sent.clear();
  ArrayPage("&action=Delete", &result, "Origin: http://elsewhere.example\r\n");
  EXPECT_TRUE(g_sent.empty());
}

// The view's Delete asks first, since an array this host has not attached
// may hold another host's data; the answer the question sets leaves the
// deletion as it was.
TEST_F(ArrayViewsTest, DeleteOfAnArrayAsksInTheBrowserFirst) {
  // The recorded RAID-5 array as another host's: not attached here.
  g_answers[Key(REQ_ARRAY_VIEW)] = Damaged("array_view_RAID5A", [](recorded::Reply& r) {
    const uint32_t usage = 'K';
    std::memcpy(&r.fields.at(1).at(rec::resource::kUsage), &usage, sizeof usage);
  });
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = Recorded("members_RAID5A");
  g_answers[Key(REQ_DELETE_RESOURCE)] = Recorded("states/delete_resource_R5B6");
  const std::string out = ArrayPage("");
  const size_t button = out.find("value=\"Delete\"");
  ASSERT_NE(button, std::string::npos) << out;
  const std::string click = out.substr(button, out.find('>', button) - button);
  EXPECT_TRUE(Has(click, "window.confirm( 'Are you sure you want to delete this resource ?\\n\\nDeleting an SSA resource"))
      << click;
  EXPECT_TRUE(Has(click, "document.CfgForm.answer.value = 'Yes'; return true; } else return false")) << click;
  EXPECT_EQ(Last(REQ_DELETE_RESOURCE), nullptr);
  uint32_t result = 0;
  ArrayPage("&action=Delete&answer=Yes", &result);
  const Sent* del = Last(REQ_DELETE_RESOURCE);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(U32At(del->fields[3]), static_cast<uint32_t>('K'));
  EXPECT_EQ(del->fields[4], Serial16(kRaid5));
  EXPECT_EQ(result, 1u);
}

TEST_F(ArrayViewsTest, DeleteAndDetachOfAHostDiskAskFirst) {
  ShowHostDisk();
  g_answers[Key(REQ_DELETE_RESOURCE)] = Recorded("states/delete_resource_R5B6");
  const std::string base = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kHostDisk;
  // The form of the view carries the use of a host disk.
  const struct {
    const char* action;
    char letter;
  } cases[] = {{"Delete", 'D'}, {"Detach", 'C'}};
  for (const auto& [action, letter] : cases) {
    g_sent.clear();
    std::string out = Run(base + "&rsrcState=C&action=" + action);
    EXPECT_TRUE(g_sent.empty()) << action;
    EXPECT_TRUE(Has(out, "Are you sure you want to")) << out;
    EXPECT_TRUE(Has(out, Hidden("rsrcState", "C")));
    EXPECT_TRUE(Has(out, Hidden("action", action)));
    out = Run(base + "&rsrcState=C&action=" + action + "&answer=No");
    EXPECT_EQ(Last(REQ_DELETE_RESOURCE), nullptr);
    Run(base + "&rsrcState=C&action=" + action + "&answer=Yes");
    const Sent* del = Last(REQ_DELETE_RESOURCE);
    ASSERT_NE(del, nullptr) << action;
    EXPECT_EQ(U32At(del->fields[3]), static_cast<uint32_t>(letter));
  }
}

// A disk's Delete goes through its confirmation step, as its button does,
// except for hot spares and rejected disks, whose button deletes at once: a
// link made by hand deletes nothing the confirmation did not lead to.
TEST_F(ArrayViewsTest, DeletingADiskTakesItsConfirmationStep) {
  ShowDisk();
  g_answers[Key(REQ_DELETE_RESOURCE)] = Recorded("states/delete_resource_R5B6");
  const struct {
    char letter;
    const char* explanation;  // null: deleted at once
  } cases[] = {{'C', "Ensure that this is not your system disk"},
               {'B', "This disk is formatted for Tarvos"},
               {'U', "previously configured for a function not supported"},
               {'A', "Ensure that this is not your system disk"},
               {'Y', nullptr},
               {'W', nullptr}};
  for (const auto& c : cases) {
    const std::string base = std::string("pageid=6&prevpgId=4") + kLocal + "&filter=" + c.letter + "&disksn=" + kDisk +
                             "&action=Delete";
    g_sent.clear();
    std::string out = Run(base);
    if (c.explanation == nullptr) {
      ASSERT_NE(Last(REQ_DELETE_RESOURCE), nullptr) << c.letter;
      continue;
    }
    EXPECT_EQ(Last(REQ_DELETE_RESOURCE), nullptr) << c.letter;
    EXPECT_TRUE(Has(out, "Are you sure you want to delete this resource ?")) << c.letter << out;
    EXPECT_TRUE(Has(out, c.explanation)) << c.letter;
    EXPECT_TRUE(Has(out, Hidden("action", "Delete"))) << c.letter;
    Run(base + "&answer=No");
    EXPECT_EQ(Last(REQ_DELETE_RESOURCE), nullptr) << c.letter;
    Run(base + "&answer=Yes");
    const Sent* del = Last(REQ_DELETE_RESOURCE);
    ASSERT_NE(del, nullptr) << c.letter;
    EXPECT_EQ(U32At(del->fields[3]), static_cast<uint32_t>(c.letter));
    EXPECT_EQ(del->fields[4], Serial16(kDisk));
  }
}

TEST_F(ArrayViewsTest, AccessModesAndPoolNumbers) {
  ShowHostDisk();
  g_answers[Key(REQ_SET_ACCESS)] = Recorded("states/set_access_S19");
  const std::string base = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kHostDisk;
  const struct {
    const char* action;
    uint32_t mode;
  } modes[] = {{"Private", 0}, {"Public", 2}, {"NoAccess", 3}};
  for (const auto& m : modes) {
    Run(base + "&action=" + m.action);
    const Sent* set = Last(REQ_SET_ACCESS);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->fields[4].size(), 15u);
    EXPECT_EQ(U32At(set->fields[5]), m.mode) << m.action;
  }

  // A pool number that is no number from 0 to 255 is not sent.
  ShowRaid5();
  g_answers[Key(REQ_ASSIGN_POOL)] = Recorded("states/assign_pool_RAID10P");
  for (const char* pool : {"", "&hpId=", "&hpId=256", "&hpId=-1", "&hpId=2x", "&hpId=%3Cb%3E"}) {
    g_sent.clear();
    const std::string out = ArrayPage(std::string("&action=Assign%20Hot-spare%20Pool") + pool);
    EXPECT_EQ(Last(REQ_ASSIGN_POOL), nullptr) << pool;
    EXPECT_TRUE(Has(out, "Failed to assign the specified hot-spare pool")) << pool;
  }
  ArrayPage("&action=Assign%20Hot-spare%20Pool&hpId=7");
  const Sent* assign = Last(REQ_ASSIGN_POOL);
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(assign->fields[5], Bytes(16, 0));
  EXPECT_EQ(U32At(assign->fields[6]), 7u);
}

// Disk view -------------------------------------------------------------------

TEST_F(ArrayViewsTest, DiskViewVpdAndItsLevelCheck) {
  ShowDisk();
  std::string out = PhysicalDiskPage("");
  EXPECT_TRUE(Has(out, "Check Code Level"));
  EXPECT_TRUE(Has(out, "HDE Serial Number"));
  EXPECT_TRUE(Has(out, "QXD000000A0000"));
  // From the physical view without a filter the record is asked as a disk's.
  const Sent* record = Last(REQ_RESOURCE_RECORD);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(U32At(record->fields[3]), static_cast<uint32_t>('D'));
  // Certify, Format and Service Mode from the physical view.
  EXPECT_TRUE(Has(out, "value=\"Certify\""));
  EXPECT_TRUE(Has(out, "Format()"));
  EXPECT_TRUE(Has(out, "value=\"Service Mode\""));

  // A view with four texts of the eight.
  g_answers[Key(REQ_DISK_VIEW)] = Damaged("disk_view_D10", [](recorded::Reply& r) {
    r.fields[0] = {4, 0, 0, 0};
    Bytes& texts = r.fields[4];
    size_t end = 0;
    for (int i = 0; i < 4; ++i) end = std::find(texts.begin() + static_cast<long>(end), texts.end(), 0) - texts.begin() + 1;
    texts.resize(end);
    r.fields[1] = {static_cast<uint8_t>(end), 0, 0, 0};
  });
  out = PhysicalDiskPage("");
  EXPECT_FALSE(Has(out, "Check Code Level"));
  EXPECT_TRUE(Has(out, "ROS revision"));
  EXPECT_FALSE(Has(out, "RAM revision"));

  // Not from the physical view: no Format, Certify or Service Mode.
  out = Run(std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&disksn=" + kDisk);
  EXPECT_FALSE(Has(out, "Format()"));
  EXPECT_FALSE(Has(out, "value=\"Certify\""));
  EXPECT_FALSE(Has(out, "value=\"Service Mode\""));
}

TEST_F(ArrayViewsTest, DiskViewOfABlankPlaceOrAMissingDisk) {
  ShowDisk("states/component_record_blank");
  std::string out = Run(std::string("pageid=6&prevpgId=5") + kLocal + "&filter=K&arrname=BLANK5________K"
                        "&disksn=Blank%20ReservedZ");
  EXPECT_EQ(Last(REQ_DISK_VIEW), nullptr);
  EXPECT_TRUE(Has(out, "Disk view"));
  EXPECT_FALSE(Has(out, "value=\"Diagnostics\""));
  const Sent* record = Last(REQ_COMPONENT_RECORD);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->fields[0], Serial16("Blank ReservedZ"));
  EXPECT_EQ(record->fields[5], Serial16("BLANK5________K"));

  uint32_t result = 0;
  Run(std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&disksn=SHORT", &result);
  EXPECT_EQ(result, 4630u);
  Run(std::string("pageid=6&prevpgId=4") + kLocal + "&disksn=" + kDisk, &result);
  EXPECT_EQ(result, 5004u);
}

TEST_F(ArrayViewsTest, FormatAsksAndTakesOnlyTheTwoBlockSizes) {
  ShowDisk();
  g_answers[Key(REQ_FORMAT_DISK)] = Recorded("states/format_disk_S26");
  // Without the script the confirmation page asks.
  std::string out = PhysicalDiskPage("&action=Format");
  EXPECT_EQ(Last(REQ_FORMAT_DISK), nullptr);
  EXPECT_TRUE(Has(out, "Are you sure you want to format this resource ?"));
  const struct {
    const char* size;
    uint32_t sent;
  } cases[] = {{"", 512}, {"&fbsize=524", 524}, {"&fbsize=512", 512}, {"&fbsize=1024", 0}, {"&fbsize=524x", 0}};
  for (const auto& c : cases) {
    g_sent.clear();
    // Answered, the disk view comes back through a redirect.
    out = FollowRedirect(PhysicalDiskPage(std::string("&action=Format&answer=Yes") + c.size));
    EXPECT_EQ(SentCount(REQ_FORMAT_DISK), c.sent == 0 ? 0u : 1u) << c.size;
    const Sent* format = Last(REQ_FORMAT_DISK);
    if (c.sent == 0) {
      EXPECT_EQ(format, nullptr) << c.size;
      EXPECT_TRUE(Has(out, "Failed to format resource.")) << c.size;
    } else {
      ASSERT_NE(format, nullptr) << c.size;
      EXPECT_EQ(U32At(format->fields[5]), c.sent) << c.size;
    }
  }
}

TEST_F(ArrayViewsTest, ServiceModeResults) {
  ShowDisk();
  const struct {
    uint32_t status;
    const char* text;
  } cases[] = {{416, "does not comply with the conditions to be wrapped"},
               {202, "The resource was not found."},
               {7, "Failed to set Service Mode."}};
  for (const auto& c : cases) {
    g_answers[Key(REQ_SERVICE_MODE)] = ReplyFailure(c.status);
    const std::string out = PhysicalDiskPage("&action=Service%20Mode");
    EXPECT_TRUE(Has(out, c.text)) << c.status << out;
    EXPECT_TRUE(Has(out, "Disk view"));
  }
  g_answers[Key(REQ_SERVICE_MODE)] = Recorded("states/service_mode_S18");
  uint32_t result = 0;
  PhysicalDiskPage("&action=Service%20Mode", &result);
  EXPECT_EQ(result, 1u);
}

TEST_F(ArrayViewsTest, DiagnosticsAskFirstAndReportTheResult) {
  ShowDisk();
  std::string out = PhysicalDiskPage("&action=Diagnostics");
  EXPECT_EQ(Last(REQ_DISK_TEST), nullptr);
  EXPECT_TRUE(Has(out, "Terminate all disk drive operations"));
  // Answered, the disk view comes back with the verdict through a redirect.
  g_answers[Key(REQ_DISK_TEST)] = ReplyFailure(400);
  out = FollowRedirect(PhysicalDiskPage("&action=Diagnostics&answer=Yes"));
  EXPECT_TRUE(Has(out, "error.gif")) << out;
  EXPECT_TRUE(Has(out, "resource was not found!"));
  // A negative verdict comes with its status record; an IPC failure without.
  g_answers[Key(REQ_DISK_TEST)] = ReplyFailure(static_cast<uint32_t>(-17));
  out = FollowRedirect(PhysicalDiskPage("&action=Diagnostics&answer=Yes"));
  EXPECT_TRUE(Has(out, "the resource is offline!")) << out;
  g_answers.erase(Key(REQ_DISK_TEST));
  out = FollowRedirect(PhysicalDiskPage("&action=Diagnostics&answer=Yes"));
  EXPECT_FALSE(Has(out, "Disk Diagnostics completed"));
  EXPECT_TRUE(Has(out, "Disk view"));
}

// Attach and component exchange -------------------------------------------------

TEST_F(ArrayViewsTest, AttachPageProposesTheNextNumber) {
  ShowDisk();
  g_answers[Key(REQ_NEXT_DISK_NUMBER)] = Recorded("states/next_disk_number");
  std::string out = Run(std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&mbr=1&disksn=" + kDisk +
                        "&action=Attach");
  EXPECT_TRUE(Has(out, "value=\"08\"")) << out;
  EXPECT_TRUE(Has(out, "Master Boot Record"));
  EXPECT_TRUE(Has(out, "Delete MBR and Attach"));
  EXPECT_TRUE(Has(out, Hidden("action", "Attach")));
  EXPECT_TRUE(Has(out, Hidden("pageid", "6")));

  g_answers[Key(REQ_ATTACH_DISK)] = Recorded("states/attach_disk_S20");
  uint32_t result = 0;
  Run(std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&disksn=" + kDisk +
          "&action=Attach&answer=Delete%20MBR%20and%20Attach&diskNum=0A",
      &result);
  const Sent* attach = Last(REQ_ATTACH_DISK);
  ASSERT_NE(attach, nullptr);
  EXPECT_EQ(attach->fields[3], Serial16(kDisk));
  EXPECT_EQ(U32At(attach->fields[5]), 1u);
  EXPECT_EQ(result, 1u);
}

// LOST5's member S11 of tests/states.hw, whose candidates are the free
// disks S18, S20 and S26 and the blank place.
TEST_F(ArrayViewsTest, ExchangeCandidates) {
  ShowDisk("states/component_record_S11", "states/disk_view_S11");
  g_answers[Key(REQ_EXCHANGE_CANDIDATES)] = Recorded("states/exchange_candidates_LOST5");
  const std::string member = "AC510001100000D";
  const std::string base = std::string("pageid=6&prevpgId=5") + kLocal + "&filter=K&arrname=LOST5_________K";
  std::string out = Run(base + "&disksn=" + member + "&action=Comp.%20Exchange");
  EXPECT_TRUE(Has(out, "Blank reserved")) << out;
  for (const char* free : {"AC510001800000D", "AC510002000000D", "AC510002600000D"})
    EXPECT_TRUE(Has(out, std::string("value=\"") + free + "\"")) << free;
  EXPECT_TRUE(Has(out, "&nbsp</td>"));
  EXPECT_TRUE(Has(out, Hidden("action", "Comp. Exchange")));
  EXPECT_EQ(U32At(Last(REQ_EXCHANGE_CANDIDATES)->fields[3]), static_cast<uint32_t>('K'));

  // A blank place is offered no blank place.
  out = Run(base + "&disksn=Blank%20ReservedZ&action=Comp.%20Exchange");
  EXPECT_FALSE(Has(out, "Blank reserved<"));

  // Without a choice nothing is sent; the wrong component has its message.
  out = Run(base + "&disksn=" + member + "&action=Comp.%20Exchange&answer=Exchange");
  EXPECT_EQ(Last(REQ_EXCHANGE_COMPONENT), nullptr);
  EXPECT_TRUE(Has(out, "No%20resource%20selected")) << out;
  g_answers[Key(REQ_EXCHANGE_COMPONENT)] = [](IpcMessage& m) {
    Bytes b;
    U32(b, 5);
    U32(b, static_cast<uint16_t>(-494));
    U32(b, 0);
    m.AddReplyParam(b.data(), static_cast<uint32_t>(b.size()));
    return 5u;
  };
  // Refused, the disk view comes back through a redirect.
  out = FollowRedirect(Run(base + "&disksn=" + member + "&action=Comp.%20Exchange&answer=Exchange&compExch=AC510001800000D"));
  EXPECT_EQ(SentCount(REQ_EXCHANGE_COMPONENT), 1u);
  const Sent* exchange = Last(REQ_EXCHANGE_COMPONENT);
  ASSERT_NE(exchange, nullptr);
  EXPECT_EQ(exchange->fields[4], Serial16("LOST5_________K"));
  EXPECT_EQ(exchange->fields[5], Serial16(member.c_str()));
  EXPECT_EQ(exchange->fields[6], Serial16("AC510001800000D"));
  EXPECT_TRUE(Has(out, "wrong component was selected")) << out;
}

// Answered actions ------------------------------------------------------------

// An action the user was asked about (by the browser, the confirmation page
// or a page of its own) ends, done or refused, on a redirect whose address
// carries no action: the page the browser then shows, and reloads, sends
// nothing again. S19 of tests/states.hw is attached to the host.
TEST_F(ArrayViewsTest, AnsweredActionsEndOnAnAddressWithoutThem) {
  ShowHostDisk();
  ShowDisk("states/resource_record_S19", "states/disk_view_S19");
  g_answers[Key(REQ_POOL_VIEW)] = Recorded("pools/pool_view_A1");
  g_answers[Key(REQ_RESOURCE_ATTRIBUTES)] = Recorded("states/resource_attributes_FAST5");
  const std::string hostArray = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kHostDisk;
  const std::string hostDisk = std::string("pageid=6&prevpgId=4") + kLocal + "&filter=C&disksn=" + kHostDisk;
  const std::string physical = std::string("pageid=6&prevpgId=2") + kLocal + "&filter=C&disksn=" + kHostDisk + "&wrap=1";
  const std::string pool = std::string("pageid=25&prevpgId=24") + kLocal + "&filter=Y&hpId=A1";
  const struct {
    std::string query;
    uint32_t request;
    Reply reply;
    std::string to;     // the address the redirect begins with
    const char* shown;  // the message the page then shows (null: none)
  } cases[] = {
      // With every field of the view's form: the pool its prompt asks for
      // is no state of the view.
      {hostArray + "&bs=512&rsrcState=C&hpId=0&action=Delete&answer=Yes", REQ_DELETE_RESOURCE, ReplyFailure(202),
       hostArray, "Failed to detach resource."},
      {hostArray + "&rsrcState=C&action=Detach&answer=Yes", REQ_DELETE_RESOURCE, ReplyFailure(202), hostArray,
       "Failed to detach resource."},
      {hostArray + "&action=Private&answer=Yes", REQ_SET_ACCESS, ReplyFailure(202), hostArray,
       "Failed to set resource access as private."},
      {hostArray + "&action=Public&answer=Yes", REQ_SET_ACCESS, Recorded("states/set_access_S19"), hostArray, nullptr},
      {hostArray + "&action=Attach&answer=Attach&diskNum=0A", REQ_ATTACH_DISK, ReplyFailure(202), hostArray,
       "Failed to attach resource."},
      {hostArray + "&action=Delete%20FW", REQ_DELETE_RESOURCE, ReplyFailure(202), hostArray, "Failed to detach resource."},
      {hostDisk + "&action=Detach&answer=Yes", REQ_DELETE_RESOURCE, ReplyFailure(202), hostDisk,
       "Failed to detach resource."},
      {hostDisk + "&action=NoAccess&answer=Yes", REQ_SET_ACCESS, ReplyFailure(202), hostDisk,
       "Failed to set resource access as no access."},
      {physical + "&action=Detach&answer=Yes", REQ_DELETE_RESOURCE, Recorded("states/delete_resource_R5B6"), physical,
       nullptr},
      {physical + "&action=Attach&answer=Attach&diskNum=0A", REQ_ATTACH_DISK, Recorded("states/attach_disk_S20"),
       physical, nullptr},
      {pool + "&action=Modify%20Attribs&answer=Modify&1=512&21=A&12=6&16=20", REQ_MODIFY_ATTRIBUTES, ReplyFailure(202),
       pool, "Failed to get the resource details."},
  };
  for (const auto& c : cases) {
    g_sent.clear();
    g_answers[Key(c.request)] = c.reply;
    const std::string answer = Run(c.query);
    EXPECT_EQ(SentCount(c.request), 1u) << c.query;
    const std::string to = RedirectQuery(answer);
    EXPECT_TRUE(to.starts_with(c.to + "&") || to == c.to) << c.query << "\n" << answer;
    EXPECT_FALSE(Has(to, "bs=") || Has(to, "rsrcState=") || Has(to, "diskNum=")) << to;
    EXPECT_EQ(Has(to, "hpId="), Has(c.to, "hpId=")) << to;
    const std::string out = FollowRedirect(answer);
    EXPECT_EQ(SentCount(c.request), 1u) << c.query << ": the page it comes back to sends it no more";
    EXPECT_TRUE(Has(out, "name=\"CfgForm\"")) << c.query << "\n" << out;
    if (c.shown) {
      EXPECT_TRUE(Has(out, std::string(">") + c.shown + "</font>")) << c.query << "\n" << out;
    }
  }
}

// Creation and attribute pages ---------------------------------------------------

// FAST5 of tests/states.hw has a fast-write resource over it; the default
// system's D07 too, and S19 could have one.
TEST_F(ArrayViewsTest, AttributeValuesFollowTheDetails) {
  // The array's own values, then those of the fast-write resource over it.
  ShowArray("states/array_view_FAST5", "states/members_FAST5");
  std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=FAST5_________K");
  const size_t raid = out.find("RAID Attributes"), fw = out.find("FW Attributes");
  ASSERT_NE(raid, std::string::npos) << out;
  ASSERT_NE(fw, std::string::npos) << out;
  EXPECT_LT(raid, fw);
  EXPECT_LT(out.find("Data scrub rate"), fw) << out;
  EXPECT_LT(out.find("<b>Delay</b>"), fw);
  EXPECT_GT(out.find("Allow data delete"), fw);
  EXPECT_FALSE(Has(out, "<input type=text")) << "read-only";
  EXPECT_TRUE(Has(out, Hidden("fw", "1")));
  EXPECT_LT(raid, out.find("</table>", raid)) << "inside the details table";

  // RAID5A has no fast-write resource: its own attributes only.
  ShowRaid5();
  out = ArrayPage("");
  EXPECT_TRUE(Has(out, "RAID Attributes")) << out;
  EXPECT_FALSE(Has(out, "FW Attributes")) << out;

  // The disk view shows the fast-write resource's values only.
  ShowDisk("resource_record_D07", "disk_view_D07");
  out = Run(std::string("pageid=6&prevpgId=2") + kLocal + "&wrap=1&filter=C&disksn=ACD00000070000D");
  EXPECT_TRUE(Has(out, "FW Attributes")) << out;
  EXPECT_GT(out.find("FW Attributes"), out.find("HDE Serial Number"));
  ShowDisk("states/resource_record_S19", "states/disk_view_S19");
  out = Run(std::string("pageid=6&prevpgId=2") + kLocal + "&wrap=1&filter=C&disksn=" + kHostDisk);
  EXPECT_TRUE(Has(out, "HDE Serial Number")) << out;
  EXPECT_FALSE(Has(out, "FW Attributes"));
}

// The creation and modify buttons of both views open the wizard's and the
// modify page for the right letter and serial; their answers send the
// request and draw the view again (a creation through a redirect to it).
TEST_F(ArrayViewsTest, CreationAndModifyButtons) {
  ShowRaid5();
  ShowDisk("states/resource_record_S19", "states/disk_view_S19");  // could have a fast-write resource
  g_answers[Key(REQ_CREATE_ATTRIBUTES)] = Recorded("states/create_attributes_E");
  g_answers[Key(REQ_FW_ATTRIBUTES)] = Recorded("states/fw_attributes_R5B1");
  g_answers[Key(REQ_RESOURCE_ATTRIBUTES, 'K')] = Recorded("states/resource_attributes_FAST5");
  g_answers[Key(REQ_RESOURCE_ATTRIBUTES, 'E')] = Recorded("states/resource_attributes_FAST5_E");
  g_answers[Key(REQ_MODIFY_ATTRIBUTES)] = Recorded("states/modify_attributes_FAST5");
  g_answers[Key(REQ_CREATE_RESOURCE)] = Recorded("states/create_resource_S19_E");
  const std::string array = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=" + kRaid5;
  const std::string diskPage = std::string("pageid=6&prevpgId=4") + kLocal + "&filter=C&disksn=" + kHostDisk;
  const std::string arrayRedirect = std::string("/ssa?pageid=5&prevpgId=4") + kLocal +
                                    "&filter=K&arrname=RAID5A%5f%5f%5f%5f%5f%5f%5f%5fK\r\n";
  const struct {
    std::string query;
    uint32_t request;     // the request the button sends
    char letter;          // its filter letter
    const char* serial;   // the serial it names (nullptr: none)
    std::string shown;    // a text of the page that follows (a page's form
                          // carries the action back to the view; after the
                          // change, the redirect's address is the view's)
  } cases[] = {
      {array + "&action=Create", REQ_FW_ATTRIBUTES, 'K', kRaid5, Hidden("action", "Create")},
      {array + "&action=Create%20FW", REQ_CREATE_ATTRIBUTES, 'E', nullptr, Hidden("action", "Create FW")},
      {array + "&action=Modify%20Attribs", REQ_RESOURCE_ATTRIBUTES, 'K', kRaid5, Hidden("action", "Modify Attribs")},
      {array + "&action=Modify%20FW%20Attr", REQ_RESOURCE_ATTRIBUTES, 'E', "RAID5A________E",
       Hidden("action", "Modify FW Attr")},
      {diskPage + "&action=Create%20FW", REQ_CREATE_ATTRIBUTES, 'E', nullptr, Hidden("action", "Create FW")},
      {diskPage + "&action=Modify%20FW%20Attr", REQ_RESOURCE_ATTRIBUTES, 'E', nullptr, Hidden("action", "Modify FW Attr")},
      {array + "&action=Modify%20Attribs&answer=Modify&1=512&21=A&12=6&16=20", REQ_MODIFY_ATTRIBUTES, 'K', kRaid5,
       arrayRedirect},
      {array + "&action=Modify%20FW%20Attr&answer=Modify&1=512&31=1", REQ_MODIFY_ATTRIBUTES, 'E', "RAID5A________E",
       arrayRedirect},
      {diskPage + "&action=Modify%20FW%20Attr&answer=Modify&1=512&31=1", REQ_MODIFY_ATTRIBUTES, 'E', nullptr,
       "/ssa?pageid=6&prevpgId=4" + std::string(kLocal) + "&filter=C&disksn=" + kHostDisk + "\r\n"},
      {diskPage + "&action=Create%20FW&answer=OK&cArrCandSN=" + kHostDisk + "&1=512&31=1", REQ_CREATE_RESOURCE, 'E',
       nullptr, "/ssa?rExp=1&pageid=6&prevpgId=4" + std::string(kLocal) + "&filter=C&disksn=" + kHostDisk + "\r\n"},
  };
  for (const auto& c : cases) {
    g_sent.clear();
    const std::string out = Run(c.query);
    const Sent* sent = Last(c.request);
    ASSERT_NE(sent, nullptr) << c.query << out;
    EXPECT_EQ(U32At(sent->fields[3]), static_cast<uint32_t>(c.letter)) << c.query;
    if (c.serial != nullptr) {
      EXPECT_EQ(sent->fields[4], Serial16(c.serial)) << c.query;
    }
    EXPECT_TRUE(Has(out, c.shown)) << c.query << out;
    EXPECT_FALSE(Has(out, "Unavailable action")) << c.query;
  }
  const Sent* made = Last(REQ_CREATE_RESOURCE);
  EXPECT_EQ(made->fields[5], Serial16(kHostDisk)) << "the fast-write resource over the disk";
}

// "Create FW" carries the covered resource's block size: a value attribute 1
// allows fixes it; any other fails the page with 4729 and the view follows.
TEST_F(ArrayViewsTest, CreateFastWriteTakesOnlyABlockSizeTheAttributeAllows) {
  // A fast-write resource's block size is 512 to 524 in steps of 12.
  ShowRaid5();
  g_answers[Key(REQ_CREATE_ATTRIBUTES)] = Recorded("states/create_attributes_E");
  ShowDisk("states/resource_record_S19", "states/disk_view_S19");
  const struct {
    std::string start;
    const char* view;
  } views[] = {
      {std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=" + kRaid5 + "&action=Create%20FW",
       "Array view"},
      {std::string("pageid=6&prevpgId=4") + kLocal + "&filter=C&disksn=" + kHostDisk + "&action=Create%20FW",
       "Disk view"},
  };
  for (const auto& v : views) {
    for (const char* bs : {"600", "518", "500", "x", "512x", "-512", "4294967808", "%20512"}) {
      const std::string out = Run(v.start + "&bs=" + bs);
      EXPECT_TRUE(Has(out, "Invalid block size transferred.")) << bs << out;
      EXPECT_TRUE(Has(out, v.view)) << bs;
      EXPECT_FALSE(Has(out, Hidden("action", "Create FW"))) << bs;
    }
    for (const char* bs : {"524", ""}) {
      const std::string out = Run(v.start + "&bs=" + bs);
      EXPECT_FALSE(Has(out, "Invalid block size transferred.")) << bs << out;
      EXPECT_TRUE(Has(out, Hidden("action", "Create FW"))) << bs;
    }
  }
}

TEST_F(ArrayViewsTest, AFailedModifyPageLeavesTheViewAsItWas) {
  ShowRaid5();
  g_answers[Key(REQ_RESOURCE_ATTRIBUTES)] = ReplyFailure(202);
  uint32_t result = 9;
  std::string out = ArrayPage("&action=Modify%20Attribs", &result);
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(Has(out, "Array view")) << out;
  EXPECT_TRUE(Has(out, Hidden("pageid", "5")));
  EXPECT_TRUE(Has(out, Hidden("prevpgId", "4")));
  EXPECT_FALSE(Has(out, "value=\"Modify\""));
  EXPECT_NE(Last(REQ_ARRAY_VIEW), nullptr);

  // A fast-write attribute page that cannot be written: the view again,
  // with no wizard action pending.
  g_answers[Key(REQ_CREATE_ATTRIBUTES)] = ReplyFailure(202);
  out = ArrayPage("&action=Create%20FW", &result);
  EXPECT_TRUE(Has(out, "Array view")) << out;
  EXPECT_TRUE(Has(out, Hidden("pageid", "5")));
  EXPECT_FALSE(Has(out, Hidden("action", "Create FW")));
}

}  // namespace
