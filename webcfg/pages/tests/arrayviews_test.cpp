// The array view, the disk view, their actions, the attach page and the
// component exchange page, run through the dispatcher against recorded
// back-end replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pagefixtures.h"
#include "standinbackend.h"
#include "webcfg/pages/resourceops.h"
#include "webcfg/pages/wizard.h"

namespace {

using namespace standin;

constexpr const char* kRaid5 = "RAID5A________K";
constexpr const char* kDisk = "AC50A13A7B00D0D";

Bytes EntryBytes(const std::vector<SdsEntry>& entries) {
  Bytes b(entries.size() * sizeof(SdsEntry));
  if (!entries.empty()) std::memcpy(b.data(), entries.data(), b.size());
  return b;
}

// An entry as the adapters describe an attribute with its current value.
SdsEntry Entry(uint8_t id, uint32_t value, uint32_t max = 100, uint32_t flags = 0) {
  SdsEntry e{};
  e.id = id;
  e.width = 8;
  e.maximum = max;
  e.def = value;
  e.step = 1;
  e.flags = flags;
  return e;
}

// A count field and, when there are any, the entries.
void AddEntries(std::vector<Bytes>& fields, const std::vector<SdsEntry>& entries) {
  Bytes count;
  U32(count, static_cast<uint32_t>(entries.size()));
  fields.push_back(count);
  if (!entries.empty()) fields.push_back(EntryBytes(entries));
}

// The array view's reply: adapter type, detail record, the SDS entries (and,
// for a fast-write resource over it, the fast-write entries).
std::vector<Bytes> ArrayViewReply(const ResourceBytes& r, uint32_t components, const std::vector<SdsEntry>& sds = {},
                                  const std::vector<SdsEntry>* fastWrite = nullptr) {
  Bytes type, detail(r.bytes, r.bytes + sizeof r.bytes);
  U32(type, 0x3130);
  U32(detail, components);
  U32(detail, 0);
  U32(detail, 0);
  std::vector<Bytes> fields = {type, detail};
  AddEntries(fields, sds);
  if (fastWrite != nullptr) AddEntries(fields, *fastWrite);
  return fields;
}

std::vector<Bytes> MembersReply(const std::vector<ResourceBytes>& members, uint8_t pools = 4) {
  Bytes flag;
  U32(flag, pools);
  return {flag, ListField(members)};
}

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

class ArrayViewsTest : public StandInPagesTest {
 protected:
  void ShowRaid5(std::vector<ResourceBytes> members) {
    g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(Array(kRaid5, 'K', ')'), static_cast<uint32_t>(members.size())));
    g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply(members));
  }
  std::string ArrayPage(const std::string& extra, uint32_t* result = nullptr, const std::string& headers = "") {
    return Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=" + kRaid5 + extra, result, headers);
  }
  void DiskRecord(const ResourceBytes& r) {
    Bytes flags{0};
    g_answers[Key(REQ_RESOURCE_RECORD)] = ReplyFields({flags, Bytes(r.bytes, r.bytes + sizeof r.bytes)});
    g_answers[Key(REQ_COMPONENT_RECORD)] = ReplyFields({flags, Bytes(r.bytes, r.bytes + sizeof r.bytes)});
  }
  // The disk view's reply with `items` VPD items and the entries of a
  // fast-write resource over the disk.
  void Vpd(uint32_t items, const std::vector<SdsEntry>& fastWrite = {}) {
    const char* texts[] = {"QVX     ", "DCHC09  ", "09L1234", "5858", "5858", "98K07", "0A0B", "68111444"};
    Bytes block;
    for (uint32_t i = 0; i < items; ++i) block.insert(block.end(), texts[i], texts[i] + std::strlen(texts[i]) + 1);
    Bytes n, size, type, sds;
    U32(n, items);
    U32(size, static_cast<uint32_t>(block.size()));
    U32(type, 0x3130);
    U32(sds, static_cast<uint32_t>(fastWrite.size()));
    std::vector<Bytes> fields = {n, size, type, sds, block};
    if (!fastWrite.empty()) fields.push_back(EntryBytes(fastWrite));
    g_answers[Key(REQ_DISK_VIEW)] = ReplyFields(fields);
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
  DiskRecord(Disk(kDisk));
  Vpd(8);
  g_answers[Key(REQ_ATTACH_DISK)] = ReplyFields({});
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
        PhysicalDiskPage(std::string("&filter=A&action=Attach&answer=Attach&diskNum=") + c.number);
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
  ShowRaid5({});
  g_answers[Key(REQ_DELETE_RESOURCE)] = ReplyFields({});
  // Delete FW from the array's own view: the array's serial with 'E', and
  // the view is drawn again with the explorer refresh.
  std::string out = ArrayPage("&fw=1&action=Delete%20FW");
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

TEST_F(ArrayViewsTest, Raid10PairsAndPoolCells) {
  std::vector<ResourceBytes> members;
  const uint8_t pools[] = {2, 2, 2, 3, 255};
  for (int i = 0; i < 5; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "AC50A1000%d00D0D", i);
    members.push_back(Disk(serial, ')', 0));
    members.back().bytes[rec::resource::kPoolId] = pools[i];
  }
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(Array("RAID10A_______O", 'O', ')'), 5));
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply(members));
  const std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=O&arrname=RAID10A_______O");
  EXPECT_TRUE(Has(out, "<b>Component Order</b>"));
  EXPECT_TRUE(Has(out, "<b>Pool ID</b>"));
  EXPECT_EQ(Count(out, ">1 (Primary)<"), 1u) << out;
  EXPECT_EQ(Count(out, ">1 (Secondary)<"), 1u);
  EXPECT_EQ(Count(out, ">2 (Primary)<"), 1u);
  EXPECT_EQ(Count(out, ">3 (Primary)<"), 1u);
  EXPECT_TRUE(Has(out, "bgcolor=lightgreen rowspan=3>2</td>"));
  EXPECT_TRUE(Has(out, "bgcolor=lightgreen rowspan=1>3</td>"));
  EXPECT_EQ(Count(out, "bgcolor=lightgreen"), 2u);
  // Members link to their disk views with the array's name.
  EXPECT_TRUE(Has(out, "pageid=6&prevpgId=5&node=11&Local=1&adpsn=S0712011&filter=O&arrname=RAID10A_______O&disksn=AC50A10000"));
}

TEST_F(ArrayViewsTest, MissingMembersAndOfflineCache) {
  ShowRaid5({Disk("AC50A10001D0D0D", '<'), Array("SUBARRAY______F", 'F')});
  std::string out = ArrayPage("");
  // A missing member links to the disk view without a size; an array
  // member to its own view.
  EXPECT_TRUE(Has(out, "</a></td>\n    <td></td>")) << out;
  EXPECT_TRUE(Has(out, "pageid=5&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=K&arrname=SUBARRAY______F"));

  // An offline fast-write resource: one request, no component table.
  g_sent.clear();
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(Array("RAID5A________E", 'E', '('), 4));
  out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=E&arrname=" + kRaid5);
  EXPECT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].fields[4], Serial16("RAID5A________E"));
  EXPECT_EQ(U32At(g_sent[0].fields[3]), static_cast<uint32_t>('E'));
  EXPECT_FALSE(Has(out, "<b>Serial number</b>"));
  // The substitution is undone before anything is written.
  EXPECT_TRUE(Has(out, Hidden("arrname", kRaid5))) << out;
}

TEST_F(ArrayViewsTest, HostDiskShowsAccessAndNumber) {
  ResourceBytes host = Disk(kDisk);
  host.Set(rec::resource::kUsage, 'C').Set(rec::resource::kDiskAccess, 2).Set(rec::resource::kDiskNumber, 10);
  host.Set(rec::resource::kHasBootRecord, 1);
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(host, 0));
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply({}, 0));
  const std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kDisk);
  EXPECT_TRUE(Has(out, "<td>public</td>")) << out;
  EXPECT_TRUE(Has(out, "<td>0Ah</td>"));
  EXPECT_TRUE(Has(out, Hidden("rsrcState", "C")));
  EXPECT_TRUE(Has(out, Hidden("mbr", "1")));
  // Public is not offered again; the others ask first.
  EXPECT_FALSE(Has(out, "value=\"Public\""));
  EXPECT_TRUE(Has(out, "value=\"NoAccess\""));
}

TEST_F(ArrayViewsTest, NvramEntries) {
  g_answers[Key(REQ_RESOURCE_LIST, 'X')] = ReplyFields({ListField({Array("OLDRAID5______K", 'X', 'G')})});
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

  // A name with markup in it comes back as text.
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(Array("<b>\"x'________K", 'K', ')'), 0));
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply({}));
  const std::string out = Run(std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=<b>%22x'________K");
  EXPECT_FALSE(Has(out, "<b>\"x'")) << out;
  EXPECT_TRUE(Has(out, "&lt;b&gt;&quot;x&#39;"));
}

// Array view actions ------------------------------------------------------------

TEST_F(ArrayViewsTest, DeleteOfAnArraySendsAtOnceUnlessCrossSite) {
  ShowRaid5({});
  g_answers[Key(REQ_DELETE_RESOURCE)] = ReplyFields({});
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

TEST_F(ArrayViewsTest, DeleteAndDetachOfAHostDiskAskFirst) {
  ResourceBytes host = Disk(kDisk);
  host.Set(rec::resource::kUsage, 'C');
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(host, 0));
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply({}, 0));
  g_answers[Key(REQ_DELETE_RESOURCE)] = ReplyFields({});
  const std::string base = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kDisk;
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
  DiskRecord(Disk(kDisk));
  Vpd(8);
  g_answers[Key(REQ_DELETE_RESOURCE)] = ReplyFields({});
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
  ResourceBytes host = Disk(kDisk);
  host.Set(rec::resource::kUsage, 'C');
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(host, 0));
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply({}, 0));
  g_answers[Key(REQ_SET_ACCESS)] = ReplyFields({});
  const std::string base = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=C&arrname=" + kDisk;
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
  ShowRaid5({});
  g_answers[Key(REQ_ASSIGN_POOL)] = ReplyFields({});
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
  DiskRecord(Disk(kDisk));
  Vpd(8);
  std::string out = PhysicalDiskPage("");
  EXPECT_TRUE(Has(out, "Check Code Level"));
  EXPECT_TRUE(Has(out, "HDE Serial Number"));
  EXPECT_TRUE(Has(out, "68111444"));
  // From the physical view without a filter the record is asked as a disk's.
  const Sent* record = Last(REQ_RESOURCE_RECORD);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(U32At(record->fields[3]), static_cast<uint32_t>('D'));
  // Certify, Format and Service Mode from the physical view.
  EXPECT_TRUE(Has(out, "value=\"Certify\""));
  EXPECT_TRUE(Has(out, "Format()"));
  EXPECT_TRUE(Has(out, "value=\"Service Mode\""));

  Vpd(4);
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
  ResourceBytes blank = Disk("Blank ReservedZ", 'D');
  DiskRecord(blank);
  std::string out = Run(std::string("pageid=6&prevpgId=5") + kLocal + "&filter=K&arrname=" + kRaid5 +
                        "&disksn=Blank%20ReservedZ");
  EXPECT_EQ(Last(REQ_DISK_VIEW), nullptr);
  EXPECT_TRUE(Has(out, "Disk view"));
  EXPECT_FALSE(Has(out, "value=\"Diagnostics\""));
  const Sent* record = Last(REQ_COMPONENT_RECORD);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->fields[0], Serial16("Blank ReservedZ"));
  EXPECT_EQ(record->fields[5], Serial16(kRaid5));

  uint32_t result = 0;
  Run(std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&disksn=SHORT", &result);
  EXPECT_EQ(result, 4630u);
  Run(std::string("pageid=6&prevpgId=4") + kLocal + "&disksn=" + kDisk, &result);
  EXPECT_EQ(result, 5004u);
}

TEST_F(ArrayViewsTest, FormatAsksAndTakesOnlyTheTwoBlockSizes) {
  ResourceBytes disk = Disk(kDisk);
  disk.Set(rec::resource::kUsage, 1);
  DiskRecord(disk);
  Vpd(8);
  g_answers[Key(REQ_FORMAT_DISK)] = ReplyFields({});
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
    out = PhysicalDiskPage(std::string("&action=Format&answer=Yes") + c.size);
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
  DiskRecord(Disk(kDisk));
  Vpd(8);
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
  g_answers[Key(REQ_SERVICE_MODE)] = ReplyFields({});
  uint32_t result = 0;
  PhysicalDiskPage("&action=Service%20Mode", &result);
  EXPECT_EQ(result, 1u);
}

TEST_F(ArrayViewsTest, DiagnosticsAskFirstAndReportTheResult) {
  DiskRecord(Disk(kDisk));
  Vpd(8);
  std::string out = PhysicalDiskPage("&action=Diagnostics");
  EXPECT_EQ(Last(REQ_DISK_TEST), nullptr);
  EXPECT_TRUE(Has(out, "Terminate all disk drive operations"));
  g_answers[Key(REQ_DISK_TEST)] = ReplyFailure(400);
  out = PhysicalDiskPage("&action=Diagnostics&answer=Yes");
  EXPECT_TRUE(Has(out, "error.gif")) << out;
  EXPECT_TRUE(Has(out, "resource was not found!"));
  // A negative verdict comes with its status record; an IPC failure without.
  g_answers[Key(REQ_DISK_TEST)] = ReplyFailure(static_cast<uint32_t>(-17));
  out = PhysicalDiskPage("&action=Diagnostics&answer=Yes");
  EXPECT_TRUE(Has(out, "the resource is offline!")) << out;
  g_answers.erase(Key(REQ_DISK_TEST));
  out = PhysicalDiskPage("&action=Diagnostics&answer=Yes");
  EXPECT_FALSE(Has(out, "Disk Diagnostics completed"));
  EXPECT_TRUE(Has(out, "Disk view"));
}

// Attach and component exchange -------------------------------------------------

TEST_F(ArrayViewsTest, AttachPageProposesTheNextNumber) {
  ResourceBytes free = Disk(kDisk);
  free.Set(rec::resource::kUsage, 'A');
  DiskRecord(free);
  Vpd(8);
  Bytes next;
  U32(next, 10);
  g_answers[Key(REQ_NEXT_DISK_NUMBER)] = ReplyFields({next});
  std::string out = Run(std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&mbr=1&disksn=" + kDisk +
                        "&action=Attach");
  EXPECT_TRUE(Has(out, "value=\"0A\"")) << out;
  EXPECT_TRUE(Has(out, "Master Boot Record"));
  EXPECT_TRUE(Has(out, "Delete MBR and Attach"));
  EXPECT_TRUE(Has(out, Hidden("action", "Attach")));
  EXPECT_TRUE(Has(out, Hidden("pageid", "6")));

  g_answers[Key(REQ_ATTACH_DISK)] = ReplyFields({});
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

TEST_F(ArrayViewsTest, ExchangeCandidates) {
  ResourceBytes member = Disk(kDisk);
  member.Set(rec::resource::kUsage, 'K');
  DiskRecord(member);
  Vpd(8);
  ResourceBytes blank = Disk("Blank ReservedZ", 'D');
  blank.Set(rec::resource::kSize, 0);
  g_answers[Key(REQ_EXCHANGE_CANDIDATES)] = ReplyFields({ListField({Disk("AC50A1FREE01D0D"), blank})});
  const std::string base = std::string("pageid=6&prevpgId=5") + kLocal + "&filter=K&arrname=" + kRaid5;
  std::string out = Run(base + "&disksn=" + kDisk + "&action=Comp.%20Exchange");
  EXPECT_TRUE(Has(out, "Blank reserved")) << out;
  EXPECT_TRUE(Has(out, "value=\"AC50A1FREE01D0D\""));
  EXPECT_TRUE(Has(out, "&nbsp</td>"));
  EXPECT_TRUE(Has(out, Hidden("action", "Comp. Exchange")));
  EXPECT_EQ(U32At(Last(REQ_EXCHANGE_CANDIDATES)->fields[3]), static_cast<uint32_t>('K'));

  // A blank place is offered no blank place.
  out = Run(base + "&disksn=Blank%20ReservedZ&action=Comp.%20Exchange");
  EXPECT_FALSE(Has(out, "Blank reserved<"));

  // Without a choice nothing is sent; the wrong component has its message.
  out = Run(base + "&disksn=" + kDisk + "&action=Comp.%20Exchange&answer=Exchange");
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
  out = Run(base + "&disksn=" + kDisk + "&action=Comp.%20Exchange&answer=Exchange&compExch=AC50A1FREE01D0D");
  const Sent* exchange = Last(REQ_EXCHANGE_COMPONENT);
  ASSERT_NE(exchange, nullptr);
  EXPECT_EQ(exchange->fields[4], Serial16(kRaid5));
  EXPECT_EQ(exchange->fields[5], Serial16(kDisk));
  EXPECT_EQ(exchange->fields[6], Serial16("AC50A1FREE01D0D"));
  EXPECT_TRUE(Has(out, "wrong component was selected")) << out;
}

// Creation and attribute pages ---------------------------------------------------

TEST_F(ArrayViewsTest, AttributeValuesFollowTheDetails) {
  // The array's own values, then those of the fast-write resource over it.
  ResourceBytes covered = Array(kRaid5, 'K', ')');
  covered.Set(rec::resource::kFastWriteState, 2);
  const std::vector<SdsEntry> fastWrite = {Entry(16, 33)};
  g_answers[Key(REQ_ARRAY_VIEW)] = ReplyFields(ArrayViewReply(covered, 0, {Entry(9, 57), Entry(12, 3)}, &fastWrite));
  g_answers[Key(REQ_RESOURCE_MEMBERS)] = ReplyFields(MembersReply({}));
  std::string out = ArrayPage("");
  const size_t raid = out.find("RAID Attributes"), fw = out.find("FW Attributes");
  ASSERT_NE(raid, std::string::npos) << out;
  ASSERT_NE(fw, std::string::npos);
  EXPECT_LT(raid, fw);
  EXPECT_LT(out.find("Rebuild priority"), fw);
  EXPECT_LT(out.find("Data scrub rate"), fw);
  EXPECT_GT(out.find("<b>Delay</b>"), fw);
  EXPECT_TRUE(Has(out, "<td nowrap>57")) << out;
  EXPECT_TRUE(Has(out, "<td nowrap>33"));
  EXPECT_FALSE(Has(out, "<input type=text")) << "read-only";
  EXPECT_TRUE(Has(out, Hidden("fw", "1")));
  EXPECT_LT(raid, out.find("</table>", raid)) << "inside the details table";

  // No entries, no attribute rows.
  ShowRaid5({});
  out = ArrayPage("");
  EXPECT_FALSE(Has(out, "Attributes<")) << out;

  // The disk view shows the fast-write resource's values only.
  ResourceBytes disk = Disk(kDisk);
  disk.Set(rec::resource::kFastWriteState, 2);
  DiskRecord(disk);
  Vpd(8, fastWrite);
  out = PhysicalDiskPage("&filter=A");
  EXPECT_TRUE(Has(out, "FW Attributes")) << out;
  EXPECT_TRUE(Has(out, "<td nowrap>33"));
  EXPECT_GT(out.find("FW Attributes"), out.find("HDE Serial Number"));
  disk.Set(rec::resource::kFastWriteState, 1);
  DiskRecord(disk);
  Vpd(8);
  out = PhysicalDiskPage("&filter=A");
  EXPECT_FALSE(Has(out, "FW Attributes"));
}

// The creation and modify buttons of both views open the wizard's and the
// modify page for the right letter and serial; their answers send the
// request and draw the view again (a creation through a redirect to it).
TEST_F(ArrayViewsTest, CreationAndModifyButtons) {
  ShowRaid5({});
  ResourceBytes disk = Disk(kDisk);
  disk.Set(rec::resource::kFastWriteState, 1);
  DiskRecord(disk);
  Vpd(8);
  const std::vector<SdsEntry> entries = {Entry(9, 50), Entry(16, 20)};
  g_answers[Key(REQ_CREATE_ATTRIBUTES)] = ReplyFields([&] {
    Bytes count, lo, hi;
    U32(count, 2);
    U32(lo, 1);
    U32(hi, 1);
    return std::vector<Bytes>{count, lo, hi, EntryBytes(entries)};
  }());
  g_answers[Key(REQ_FW_ATTRIBUTES)] = g_answers[Key(REQ_CREATE_ATTRIBUTES)];
  std::vector<Bytes> modify;
  AddEntries(modify, entries);
  g_answers[Key(REQ_RESOURCE_ATTRIBUTES)] = ReplyFields(modify);
  g_answers[Key(REQ_MODIFY_ATTRIBUTES)] = ReplyFields({});
  g_answers[Key(REQ_CREATE_RESOURCE)] = ReplyFields({});
  const std::string array = std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=" + kRaid5;
  const std::string diskPage = std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&disksn=" + kDisk;
  const struct {
    std::string query;
    uint32_t request;     // the request the button sends
    char letter;          // its filter letter
    const char* serial;   // the serial it names (nullptr: none)
    std::string shown;    // a text of the page that follows (a page's form
                          // carries the action back to the view)
  } cases[] = {
      {array + "&action=Create", REQ_FW_ATTRIBUTES, 'K', kRaid5, Hidden("action", "Create")},
      {array + "&action=Create%20FW", REQ_CREATE_ATTRIBUTES, 'E', nullptr, Hidden("action", "Create FW")},
      {array + "&action=Modify%20Attribs", REQ_RESOURCE_ATTRIBUTES, 'K', kRaid5, Hidden("action", "Modify Attribs")},
      {array + "&action=Modify%20FW%20Attr", REQ_RESOURCE_ATTRIBUTES, 'E', "RAID5A________E",
       Hidden("action", "Modify FW Attr")},
      {diskPage + "&action=Create%20FW", REQ_CREATE_ATTRIBUTES, 'E', nullptr, Hidden("action", "Create FW")},
      {diskPage + "&action=Modify%20FW%20Attr", REQ_RESOURCE_ATTRIBUTES, 'E', nullptr, Hidden("action", "Modify FW Attr")},
      {array + "&action=Modify%20Attribs&answer=Modify&9=60&16=20", REQ_MODIFY_ATTRIBUTES, 'K', kRaid5, "Array view"},
      {array + "&action=Modify%20FW%20Attr&answer=Modify&9=60&16=20", REQ_MODIFY_ATTRIBUTES, 'E', "RAID5A________E",
       "Array view"},
      {diskPage + "&action=Modify%20FW%20Attr&answer=Modify&9=60&16=20", REQ_MODIFY_ATTRIBUTES, 'E', nullptr,
       "Disk view"},
      {diskPage + "&action=Create%20FW&answer=OK&cArrCandSN=" + kDisk + "&9=60&16=20", REQ_CREATE_RESOURCE, 'E',
       nullptr, "/ssa?rExp=1&pageid=6&prevpgId=4" + std::string(kLocal) + "&filter=A&disksn=" + kDisk + "\r\n"},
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
  EXPECT_EQ(made->fields[5], Serial16(kDisk)) << "the fast-write resource over the disk";
}

// "Create FW" carries the covered resource's block size: a value attribute 1
// allows fixes it; any other fails the page with 4729 and the view follows.
TEST_F(ArrayViewsTest, CreateFastWriteTakesOnlyABlockSizeTheAttributeAllows) {
  ShowRaid5({});
  SdsEntry blockSize = Entry(1, 512, 524);
  blockSize.width = 16;
  blockSize.minimum = 512;
  blockSize.step = 12;
  g_answers[Key(REQ_CREATE_ATTRIBUTES)] = ReplyFields([&] {
    Bytes count, lo, hi;
    U32(count, 2);
    U32(lo, 1);
    U32(hi, 1);
    return std::vector<Bytes>{count, lo, hi, EntryBytes({blockSize, Entry(16, 20)})};
  }());
  ResourceBytes disk = Disk(kDisk);
  disk.Set(rec::resource::kFastWriteState, 1);
  DiskRecord(disk);
  Vpd(8);
  const struct {
    std::string start;
    const char* view;
  } views[] = {
      {std::string("pageid=5&prevpgId=4") + kLocal + "&filter=K&arrname=" + kRaid5 + "&action=Create%20FW",
       "Array view"},
      {std::string("pageid=6&prevpgId=4") + kLocal + "&filter=A&disksn=" + kDisk + "&action=Create%20FW",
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
  ShowRaid5({});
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
