// The attribute form, the reading of its values and the creation wizard's
// steps, run against storbase's replies recorded on the default system and
// on tests/states.hw (failures are made here).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "followredirect.h"
#include "pagefixtures.h"
#include "recordedreplies.h"
#include "webcfg/pages/wizard.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The stand-in back-end: what it was asked, and its replies by request code.
struct Backend {
  // Every request in arrival order: its code and a copy of each parameter's bytes, so tests can
  // check what a page sent after it returns.
  std::vector<std::pair<uint32_t, std::vector<Bytes>>> sent;
  // Replies are keyed by request code alone; a code with no entry gets kIpcNoReply as its status.
  std::map<uint32_t, std::function<uint32_t(IpcMessage&)>> replies;
  // How many requests with this code were sent, so a test can prove that a refused submission
  // asked nothing.
  size_t Count(uint32_t code) const {
    size_t n = 0;
    for (const auto& s : sent) n += s.first == code;
    return n;
  }
  // The fields of the latest request with this code, searched from the end. It returns null when
  // there was none, so tests assert it before indexing.
  const std::vector<Bytes>* Last(uint32_t code) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->first == code) return &it->second;
    return nullptr;
  }
};
// Set by SetUp and cleared by TearDown. Answer uses it directly, so requests may only come while a
// WizardTest runs.
Backend* g_backend = nullptr;

// The in-process request handler. It records the request before looking up a reply, so Count and
// Last see even unanswered requests, then sets the status to what the reply returns.
void Answer(IpcMessage* m) {
  std::vector<Bytes> fields;
  for (uint32_t i = 0; i < m->ParamCount(); ++i) {
    const auto* p = static_cast<const uint8_t*>(m->Param(i));
    fields.emplace_back(p, p + m->ParamSize(i));
  }
  g_backend->sent.emplace_back(m->Code(), fields);
  auto it = g_backend->replies.find(m->Code());
  m->SetStatus(it == g_backend->replies.end() ? kIpcNoReply : it->second(*m));
}

// Answers with storbase's reply recorded under that name.
std::function<uint32_t(IpcMessage&)> Recorded(const std::string& name) {
  // A status of 0xFFFFFFFF marks a name that could not be loaded; the test fails, yet a reply is
  // still returned.
  const recorded::Reply r = recorded::Load(name);
  EXPECT_NE(r.status, 0xFFFFFFFFu) << "no recorded reply " << name;
  // The lambda keeps its own copy of the loaded reply, so it still answers after this function
  // returns.
  return [r](IpcMessage& m) { return recorded::Answer(r, m); };
}

// The little-endian bytes of v, the form in which u32 fields are compared below: U32(3) is {3, 0,
// 0, 0}.
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Builds an attribute entry. The value is stored as def; width and offset are in bits and place
// the value in the RDV block, as RdvBlockRefusesEntriesOutsideIt shows.
SdsEntry Entry(uint8_t id, uint32_t min, uint32_t max, uint32_t value, uint32_t step, uint32_t flags = 0,
               uint8_t width = 8, uint16_t offset = 0) {
  SdsEntry e{};
  e.id = id;
  e.width = width;
  e.offset = offset;
  e.minimum = min;
  e.maximum = max;
  e.def = value;
  e.step = step;
  e.flags = flags;
  return e;
}

// The RAID 5 list ('K'), page 4 reached from page 3. Each wizard step appends its action, answer
// and values.
constexpr const char* kList = "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K";

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend pointer is set before the handler is installed, so no request reaches Answer
    // while it is null.
    g_backend = &backend;
    SetInProcessRequests(Answer);
    // A RAID-5 array's attributes on the default system: block size,
    // network, size (read-only), rebuild priority (a select), strip size
    // (doubling), rebuild delay (a text input) and mode flags (not for a new
    // array); 3 to 16 components.
    backend.replies[REQ_CREATE_ATTRIBUTES] = Recorded("create_attributes_K");
    backend.replies[REQ_RESOURCE_LIST] = Recorded("resource_list_T");  // an empty list
    // The replies for the creation requests come from the recorded states and faults sets; a test
    // replaces any of them by assigning to replies.
    backend.replies[REQ_CREATE_RESOURCE] = Recorded("states/create_resource_S19_E");
    backend.replies[REQ_CREATE_HOTSPARES] = Recorded("faults/create_hotspares_D16");
    backend.replies[REQ_FLASH_DISKS] = Recorded("faults/flash_disks_primaries");
  }
  void TearDown() override {
    SetInProcessRequests(nullptr);
    g_backend = nullptr;
  }
  std::string Run(const std::string& query, uint32_t* result = nullptr) {
    return DispatchQuery(query, result, "Referer: http://web.example:8080/ssa\r\n");
  }
  // Reads the attributes of a creation submission with these arguments.
  uint32_t Read(const std::string& args, AttributeValues& values, uint32_t previous = 4) {
    PageRun run(GetRequest("/ssa?" + args));
    run.page.filterLetter = 'K';
    run.page.previousPageId = previous;
    return ReadAttributes(run.page, kFormCreate, values).Code;
  }
  Backend backend;
};

// For Min 512, Max 524 and step 12: 511 gets 4716 and 525 gets 4717. 518 gets 4730, because 518 -
// 512 = 6 is no multiple of 12. 524 passes. In the last case 0xFFFFFFFF is 3 over a multiple of 7,
// so it fails the step.
TEST(AttributeChecks, ValidateAttributeValue) {
  struct Case {
    SdsEntry e;
    uint32_t value, code;
  } cases[] = {
      {Entry(1, 512, 524, 512, 12), 511, 4716},
      {Entry(1, 512, 524, 512, 12), 525, 4717},
      {Entry(1, 512, 524, 512, 12), 518, 4730},
      {Entry(1, 512, 524, 512, 12), 524, 0},
      {Entry(3, 16, 64, 32, 16, kSdsDoubling), 48, 4733},  // in step, not a power of two
      {Entry(3, 16, 64, 32, 16, kSdsDoubling), 64, 0},
      {Entry(5, 0, 100, 0, 0), 37, 0},  // a step of 0 checks nothing but the limits
      {Entry(5, 0, 0xFFFFFFFF, 0, 7), 0xFFFFFFFF, 4730},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidateAttributeValue(c.value, c.e), c.code) << c.value;
}

// A value passes when it is Min times a power of two and at most Max: 16, 32 and 64 for 16 to 64.
// 128 is over Max, and with Min 0 only 0 passes. 3 << 30 = 3221225472 fits under 0xFFFFFFFF.
TEST(AttributeChecks, PowerOfTwoMultipleEdges) {
  struct Case {
    uint32_t min, max, value;
    bool ok;
  } cases[] = {
      {16, 64, 16, true},          {16, 64, 64, true},           {16, 64, 128, false},
      {16, 60, 64, false},         {16, 64, 48, false},          {0, 64, 0, true},
      {0, 64, 16, false},          {0x80000000u, 0xFFFFFFFFu, 0x80000000u, true},
      {0x80000000u, 0xFFFFFFFFu, 0, false},  // the doubling passes 2^32: no wrap back to 0
      {3, 0xFFFFFFFFu, 3u << 30, true},      {3, 0xFFFFFFFFu, 7, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPowerOfTwoMultiple(c.min, c.max, c.value), c.ok) << c.min << " " << c.value;
  // The enumeration ends too: Min 0 doubles to nothing, a large Min stops before 2^32.
  EXPECT_EQ(AllowedValues(Entry(3, 0, 100, 0, 1, kSdsDoubling), 16).size(), 1u);
  EXPECT_EQ(AllowedValues(Entry(3, 0x80000000u, 0xFFFFFFFFu, 0, 1, kSdsDoubling), 16).size(), 1u);
  EXPECT_EQ(AllowedValues(Entry(3, 0xFFFFFFF0u, 0xFFFFFFFFu, 0, 8, 0), 16).size(), 2u);
}

// The name is the serial's last five characters followed by the number in nine digits. 123 becomes
// 000000123, and 1700000000 keeps its first nine digits, 170000000. A serial shorter than five
// characters, such as "AB", adds nothing.
TEST(AttributeChecks, UniqueNameFitsTheNameInput) {
  EXPECT_EQ(MakeUniqueName("S0712011", 123), "12011000000123");
  EXPECT_EQ(MakeUniqueName("S0712011", 1700000000), "12011170000000");
  EXPECT_EQ(MakeUniqueName("S0712011", 1700000000).size(), 14u);
  EXPECT_EQ(MakeUniqueName("AB", 5), "000000005");
}

// A name is padded with '_' to 14 characters, and the letter is added as the 15th; out is filled
// even when the name is refused.
TEST(AttributeChecks, PadResourceName) {
  struct Case {
    const char* typed;
    char letter;
    const char* padded;
    bool ok;
  } cases[] = {
      {"array1", 'K', "array1________K", true},
      {"ABCDEFGHIJKLMN", 'O', "ABCDEFGHIJKLMNO", true},
      {"a", 'K', "a_____________K", true},
      {"_", 'Y', "______________Y", false},  // too few letters and digits
      {"<b>x", 'K', "<b>x__________K", false},
      {"", 'F', "______________F", false},
  };
  for (const Case& c : cases) {
    // 15 characters and the terminator.
    char out[16];
    EXPECT_EQ(PadResourceName(c.typed, c.letter, out), c.ok) << c.typed;
    EXPECT_STREQ(out, c.padded);
  }
}

// A select is written for up to 15 allowed values, and from 16 on a text input checked by
// CheckRDVInputChange together with the listSDS array. 1 to 15 in steps of 1 is 15 values, 1 to 16
// is 16, and doubling from 1 to 0x40000 = 2^18 gives 19. On/off entries read on/off for id 31 but
// Primary/Secondary for id 17. Network entries read A and B for 0 and 1 and a number above that,
// and a value of 254 selects A.
TEST_F(WizardTest, ControlChosenPerEntry) {
  struct Case {
    SdsEntry e;
    const char* expect;
    bool text;
  } cases[] = {
      {Entry(5, 1, 15, 1, 1), "<select name=5 size=1>", false},                     // 15 values
      {Entry(5, 1, 16, 1, 1), "CheckRDVInputChange( '5' )", true},                  // 16 values
      {Entry(5, 1, 100, 1, 0), "'5', 1, 100, 1, 1", true},                          // step 0 goes in as 1
      {Entry(5, 1, 0x40000, 1, 16, kSdsDoubling), "'5', 1, 262144, 1, 1", true},   // doubling: 19 values
      {Entry(5, 16, 64, 32, 16, kSdsDoubling), "<option selected>32", false},
      {Entry(31, 0, 1, 1, 1, kUnitOnOff), "<option selected>on\n  <option>off", false},
      {Entry(17, 0, 1, 1, 1, kUnitOnOff), "<option>Primary\n  <option selected>Secondary", false},
      {Entry(21, 0, 1, 254, 1, kUnitNetwork), "<option selected>A\n  <option>B\n</select>", false},
      {Entry(21, 0, 7, 5, 1, kUnitNetwork), "<option>B\n  <option selected>5", false},
      {Entry(21, 0, 1, 1, 1, kUnitNetwork), "<option>A\n  <option selected>B", false},
      {Entry(5, 3, 3, 3, 1), "<td nowrap>3", false},                                 // fixed
      {Entry(5, 1, 100, 2, 1, 64), "min,", true},
  };
  for (const Case& c : cases) {
    PageRun run(GetRequest("/ssa?pageid=4"));
    run.page.filterLetter = 'K';
    WriteAttributeForm(run.page, &c.e, 1, 3, 3, true, kFormCreate, nullptr, 3);
    const std::string out = run.Finish();
    EXPECT_TRUE(Has(out, c.expect)) << c.expect << "\n" << out;
    EXPECT_EQ(Has(out, "listSDS = new Array("), c.text) << c.expect;
  }
}

// Entry 1 carries flag 0x08000000 and is left out of the create form, as is entry 7 with
// kSdsNotCreate; entry 8 with kSdsCreateOnly is shown.
TEST_F(WizardTest, FormFlagsLeaveEntriesOut) {
  const std::vector<SdsEntry> entries = {Entry(1, 512, 524, 512, 12, 0x08000000), Entry(7, 0, 5, 1, 1, kSdsNotCreate),
                                         Entry(8, 0, 5, 2, 1, kSdsCreateOnly), Entry(2, 0, 1023, 5000, 1, kSdsReadOnly)};
  PageRun create(GetRequest("/ssa?pageid=4"));
  create.page.filterLetter = 'K';
  WriteAttributeForm(create.page, entries.data(), 4, 3, 16, true, kFormCreate, nullptr, 3);
  std::string out = create.Finish();
  EXPECT_FALSE(Has(out, "name=1 ")) << out;
  EXPECT_FALSE(Has(out, "<select name=7"));
  EXPECT_TRUE(Has(out, "<select name=8"));
  // A read-only entry whose value fails its check travels hidden.
  EXPECT_TRUE(Has(out, "name=\"2\"\n       value=\"5000\""));
  EXPECT_TRUE(Has(out, "name=\"newarn\"")) << out;

  // The view form shows entry 1 as plain text, leaves out entry 2, and sets the value 8 in the
  // page's resourceFlags.
  PageRun view(GetRequest("/ssa?pageid=5"));
  view.page.filterLetter = 'K';
  WriteAttributeForm(view.page, entries.data(), 4, 3, 16, false, kFormView, nullptr, 3);
  out = view.Finish();
  EXPECT_TRUE(Has(out, "RAID Attributes"));
  EXPECT_TRUE(Has(out, "<td nowrap>1 "));
  EXPECT_FALSE(Has(out, ">2 "));
  EXPECT_NE(view.page.resourceFlags & 8, 0u);
}

// Each case reads the same seven entries of create_attributes_K, and a failing read leaves entries
// empty. Network takes "B" or "1" as 1, but "yes" gets 4732. 513 is off the step of 12 and gets
// 4730. A strip of 48 is no power-of-two multiple of the minimum, so 4733. 61 is over its Max,
// 4717, and a missing 12 gets 4726.
TEST_F(WizardTest, ReadAttributesConversions) {
  struct Case {
    const char* args;
    uint32_t code;
    uint32_t block, network, strip;
  } cases[] = {
      {"1=524&21=B&12=7&3=64&16=60", 0, 524, 1, 64},
      {"1=512&21=1&12=0&3=16&16=0&5=9", 0, 512, 1, 16},  // 5 is not for a new array: a forged field has no effect
      {"1=512&21=yes&12=0&3=16&16=0", 4732, 0, 0, 0},
      {"1=513&21=A&12=0&3=16&16=0", 4730, 0, 0, 0},
      {"1=4294967808&21=A&12=0&3=16&16=0", 4732, 0, 0, 0},  // 2^32 + 512 does not wrap into range
      {"1=512&21=A&12=0&3=48&16=0", 4733, 0, 0, 0},
      {"1=512&21=A&12=0&3=16&16=61", 4717, 0, 0, 0},
      {"1=512&21=A&3=16&16=0", 4726, 0, 0, 0},
      {"1=x&21=A&12=0&3=16&16=0", 4732, 0, 0, 0},
  };
  for (const Case& c : cases) {
    AttributeValues v;
    EXPECT_EQ(Read(std::string("pageid=4&") + c.args, v), c.code) << c.args;
    if (c.code != 0) {
      EXPECT_TRUE(v.entries.empty());
      continue;
    }
    // Entry 0 is the block size, entry 1 the network and entry 4 the strip size; entry 6 stays 0
    // even when 5=9 is sent.
    ASSERT_EQ(v.entries.size(), 7u);
    EXPECT_EQ(v.entries[0].def, c.block);
    EXPECT_EQ(v.entries[1].def, c.network);
    EXPECT_EQ(v.entries[4].def, c.strip);
    EXPECT_EQ(v.entries[6].def, 0u);
    EXPECT_TRUE(v.networkGiven);
    EXPECT_EQ(v.minComponents, 3u);
  }
  // From the pool view a missing field ends the reading with the reply's
  // values for it and all after it.
  AttributeValues v;
  // With 12 missing, entries 3 and after keep the reply's values, 4 and 32, although 3=64 was
  // sent.
  EXPECT_EQ(Read("pageid=25&1=524&21=B&3=64", v, 25), 0u);
  EXPECT_EQ(v.entries[0].def, 524u);
  EXPECT_EQ(v.entries[1].def, 1u);
  EXPECT_EQ(v.entries[3].def, 4u);
  EXPECT_EQ(v.entries[4].def, 32u);

  // On/off (a fast-write resource's "Allow data delete"): "on" and "1" are
  // one value.
  backend.replies[REQ_CREATE_ATTRIBUTES] = Recorded("states/create_attributes_E");
  // Entry 1 of the fast-write reply is id 31; "on" and "1" both store 1, and "off" stores 0.
  for (const char* on : {"1=512&31=on", "1=512&31=1"}) {
    EXPECT_EQ(Read(on, v), 0u) << on;
    EXPECT_EQ(v.entries[1].def, 1u) << on;
  }
  EXPECT_EQ(Read("1=512&31=off", v), 0u);
  EXPECT_EQ(v.entries[1].def, 0u);
}

// Each def is packed low byte first, at its bit offset, into 32 bytes. 0x0200 in 16 bits at 0
// gives the bytes 0x00 and 0x02. One bit at 17 sets bit 1 of byte 2. 0xA1B2C3D4 at bit 224 fills
// bytes 28 to 31.
TEST(AttributeChecks, RdvBlockRefusesEntriesOutsideIt) {
  uint8_t block[32];
  const std::vector<SdsEntry> good = {Entry(1, 0, 0, 0x0200, 0, 0, 16, 0), Entry(17, 0, 0, 1, 0, 0, 1, 17),
                                      Entry(9, 0, 0, 0xA1B2C3D4, 0, 0, 32, 224)};
  ASSERT_TRUE(BuildRdvBlock(good.data(), good.size(), block));
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x02);
  EXPECT_EQ(block[2], 0x02);
  EXPECT_EQ(block[28], 0xD4);
  EXPECT_EQ(block[31], 0xA1);
  // Refused: 32 bits at 232 end at bit 264, past the block's 256 bits; widths 12, 40 and 0 are
  // refused at any offset.
  for (const SdsEntry& bad : {Entry(9, 0, 0, 1, 0, 0, 32, 232), Entry(9, 0, 0, 1, 0, 0, 12, 0),
                              Entry(9, 0, 0, 1, 0, 0, 40, 0), Entry(9, 0, 0, 1, 0, 0, 0, 0)})
    EXPECT_FALSE(BuildRdvBlock(&bad, 1, block)) << int(bad.width) << "@" << bad.offset;
}

// Each select names a pair and a side, and the refs are sorted by pair with Primary first, so "2P,
// 1P, 1S, 2S" gives 1203. All "default" keeps the order. A duplicate, or "default" mixed with
// numbers, gets 6817.
TEST_F(WizardTest, ComponentOrders) {
  // Builds refs with index "00", "01", ... and serial DISK0, DISK1, ..., adds an r<index> field
  // only for a non-empty select, and returns the serials' digits in their new order.
  auto order = [](const std::vector<std::string>& selects, uint32_t* code) {
    std::string args = "pageid=4&filter=O";
    std::vector<CandidateRef> refs;
    for (size_t i = 0; i < selects.size(); ++i) {
      CandidateRef r;
      r.index = "0" + std::to_string(i);
      r.serial = "DISK" + std::to_string(i);
      refs.push_back(r);
      if (!selects[i].empty()) args += "&r" + r.index + "=" + selects[i];
    }
    PageRun run(GetRequest("/ssa?" + args));
    *code = ApplyComponentOrder(run.page, refs);
    std::string out;
    for (const CandidateRef& r : refs) out += r.serial.substr(4);
    return out;
  };
  struct Case {
    std::vector<std::string> selects;
    uint32_t code;
    const char* order;
  } cases[] = {
      {{"2+(Secondary)", "2+(Primary)", "1+(Secondary)", "1+(Primary)"}, 0, "3210"},
      {{"default", "default", "default", "default"}, 0, "0123"},
      {{"1+(Primary)", "1+(Primary)", "2+(Primary)", "2+(Secondary)"}, 6817, ""},
      {{"2+(Primary)", "1+(Primary)", "1+(Secondary)", "2+(Secondary)"}, 0, "1203"},
      {{"2+(Primary)", "1+(Primary)", "default", "1+(Secondary)"}, 6817, ""},
  };
  for (const Case& c : cases) {
    uint32_t code = 0;
    const std::string got = order(c.selects, &code);
    EXPECT_EQ(code, c.code) << c.selects[0];
    if (c.code == 0) {
      EXPECT_EQ(got, c.order);
    }
  }
}

// Codes by case: a row ending in B among rows ending in A gives 6507. Three components for 'O'
// gives 4714. numacomp 4 with one row gives 4731. No newarn gives 4509, an empty numacomp 4511,
// and markup in a serial 4713.
TEST_F(WizardTest, CandidateSelectionChecks) {
  struct Case {
    const char* args;
    int32_t network;
    uint32_t code;
  } cases[] = {
      {"filter=O&newarn=n&numacomp=4&cArrCandSN=00AAAAAAAAAAAAAADA&cArrCandSN=01BBBBBBBBBBBBBBDB"
       "&cArrCandSN=02CCCCCCCCCCCCCCDA&cArrCandSN=03DDDDDDDDDDDDDDDA",
       1, 6507},
      {"filter=O&newarn=n&numacomp=3&cArrCandSN=00AAAAAAAAAAAAAADA&cArrCandSN=01BBBBBBBBBBBBBBDA"
       "&cArrCandSN=02CCCCCCCCCCCCCCDA",
       1, 4714},
      {"filter=K&newarn=n&numacomp=4&cArrCandSN=00AAAAAAAAAAAAAADA", 0, 4731},
      {"filter=K&numacomp=1&cArrCandSN=00AAAAAAAAAAAAAADA", 0, 4509},
      {"filter=K&newarn=n&numacomp=&cArrCandSN=00AAAAAAAAAAAAAADA", 0, 4511},
      {"filter=K&newarn=n&numacomp=1&cArrCandSN=%22%3EAAAAAAAAAAAAAAD", 0, 4713},
      {"filter=K&newarn=n&numacomp=1&cArrCandSN=00AAAAAAAAAAAAAAAD", 0, 0},
  };
  for (const Case& c : cases) {
    PageRun run(GetRequest(std::string("/ssa?pageid=4&") + c.args));
    CandidateSelection sel;
    EXPECT_EQ(ReadCandidateSelection(run.page, true, false, c.network, sel), c.code) << c.args;
  }
}

// One list query goes through three steps: the attribute page, "OK" to the candidates, and
// "Create" to send the request.
TEST_F(WizardTest, CreateArrayRunsTheWizard) {
  // First step: the attribute page, coming back to the resource list.
  std::string out = Run(std::string(kList) + "&action=Create+array");
  ASSERT_EQ(backend.Count(REQ_CREATE_ATTRIBUTES), 1u) << out;
  EXPECT_TRUE(Has(out, "name=\"newarn\"")) << out;
  EXPECT_TRUE(Has(out, "ATTRIBUTES"));
  EXPECT_TRUE(Has(out, "return CheckRDVs()"));
  EXPECT_TRUE(Has(out, "value=\"Auto\""));
  EXPECT_TRUE(Has(out, "name=\"pageid\"\n       value=\"4\""));
  EXPECT_TRUE(Has(out, "name=\"action\"\n       value=\"Create array\""));
  EXPECT_FALSE(Has(out, "Unavailable action"));

  // "OK": the candidate page with the default system's seven free disks of
  // network A (D10 to D16), where they sit, and its pool for the array.
  backend.replies[REQ_ARRAY_CANDIDATES] = Recorded("array_candidates_K");
  const std::string values = "&1=512&21=A&12=4&3=32&16=10";
  // The typed name array1 comes back padded, as array1________K, in a hidden field.
  out = Run(std::string(kList) + "&action=Create+array&answer=OK&newarn=array1&numacomp=3" + values);
  ASSERT_EQ(backend.Count(REQ_ARRAY_CANDIDATES), 1u) << out;
  EXPECT_TRUE(Has(out, "value=\"00ACD000000A0000DA\"\nonClick=")) << out;
  EXPECT_TRUE(Has(out, "<td nowrap>DRW1-10<input type=hidden")) << "where D10 sits";
  EXPECT_TRUE(Has(out, "name=\"p00\"\n       value=\"0\"")) << "the pool offered";
  EXPECT_TRUE(Has(out, "name=\"newarn\"\n       value=\"array1________K\""));
  EXPECT_TRUE(Has(out, "return CheckCompSelection( true )"));
  EXPECT_TRUE(Has(out, "rowspan=7><b>A</b>")) << out;

  // "Create": request 270 with the name, the serials, the block and each
  // component's pool.
  std::string create = std::string(kList) + "&action=Create+array&answer=Create&newarn=array1________K&numacomp=3" +
                       values + "&cArrCandSN=00ACD000000A0000DA&cArrCandSN=01ACD000000B0000DA&cArrCandSN=02ACD000000C0000DA";
  out = Run(create);
  // Fields 3 to 7 hold the filter letter, the padded name, the count 3, the serials and the RDV
  // block. The serials are three 16-byte slots (48 bytes), stripped of each row's two-digit index
  // and last letter; the second, ACD000000B0000D, sits at offset 16.
  const std::vector<Bytes>* sent = backend.Last(REQ_CREATE_RESOURCE);
  ASSERT_NE(sent, nullptr) << out;
  ASSERT_GE(sent->size(), 8u);
  EXPECT_EQ((*sent)[3], U32('K'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*sent)[4].data())), "array1________K");
  EXPECT_EQ((*sent)[5], U32(3));
  ASSERT_EQ((*sent)[6].size(), 48u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*sent)[6].data() + 16)), "ACD000000B0000D");
  EXPECT_EQ((*sent)[7][0], 0x00);  // 512 at bit 0
  EXPECT_EQ((*sent)[7][1], 0x02);

  // Forged submissions: nothing is sent; the list comes back through a
  // redirect with the refusal.
  struct Forged {
    std::string args;
    const char* message;
  } forged[] = {
      {"&newarn=array1________K&numacomp=3&1=512&21=A&12=9&3=32&16=10", "An RDV value is too big."},
      {"&newarn=%3Cb%3Ex________K&numacomp=3" + values, "Invalid array name."},
      {"&newarn=array1________K&numacomp=17" + values, "Too many components for the array."},
  };
  // backend.sent is cleared for each case so Count sees only this submission. 12=9 is over its
  // maximum, the name has markup, and 17 is over 16 components. Each sends 17 rows, so only the
  // named field can cause the refusal.
  for (const Forged& f : forged) {
    backend.sent.clear();
    std::string args = std::string(kList) + "&action=Create+array&answer=Create" + f.args;
    // Rows 00AC50A1000010D0DA to 16AC50A1000026D0DA, with the index padded to two digits.
    for (int i = 0; i < 17; ++i) args += "&cArrCandSN=" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "AC50A10000" + std::to_string(10 + i) + "D0DA";
    out = FollowRedirect(Run(args));
    EXPECT_EQ(backend.Count(REQ_CREATE_RESOURCE), 0u) << f.args;
    EXPECT_TRUE(Has(out, f.message)) << f.args << "\n" << out;
    EXPECT_FALSE(Has(out, "<b>x")) << f.args;
  }
}

// Each reply returns the code as its status, with a 12-byte parameter that starts with the code.
// The page asks once and shows that code's message. The name auto1 reaches field 4 padded to 14
// characters with 'K' after.
TEST_F(WizardTest, AutoCreateMessages) {
  struct Case {
    uint32_t code;
    const char* message;
  } cases[] = {{106, "Insufficient candidates"}, {4720, "Insufficient candidates"},
               {7002, "Not all the components"}, {202, "Failed to create array."}};
  for (const Case& c : cases) {
    backend.replies[REQ_AUTO_CREATE] = [c](IpcMessage& m) {
      Bytes status = U32(c.code);
      status.resize(12, 0);
      m.AddReplyParam(status.data(), 12);
      return c.code;
    };
    backend.sent.clear();
    const std::string out = FollowRedirect(
        Run(std::string(kList) + "&action=Create+array&answer=Auto&newarn=auto1&numacomp=3&1=512&21=A&12=4&3=32&16=10"));
    EXPECT_EQ(backend.Count(REQ_AUTO_CREATE), 1u) << c.code << ": refused, shown without asking again";
    const std::vector<Bytes>* sent = backend.Last(REQ_AUTO_CREATE);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>((*sent)[4].data())), "auto1_________K");
    EXPECT_TRUE(Has(out, c.message)) << c.code << "\n" << out;
  }
}

// From the free list 'Y' the attribute step has no name field. Create sends the count 2 in field
// 3, two 16-byte serials in field 4, and the 32-byte RDV block in field 5, where network B is 1 in
// byte 4.
TEST_F(WizardTest, HotsparesFromTheFreeList) {
  const std::string list = "pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=Y";
  backend.replies[REQ_CREATE_ATTRIBUTES] = Recorded("create_attributes_Y");
  std::string out = Run(list + "&action=Create+Hot-spare");
  EXPECT_TRUE(Has(out, "Create Hot-spare")) << out;
  EXPECT_FALSE(Has(out, "name=\"newarn\""));
  out = Run(list + "&action=Create+Hot-spare&answer=Create&1=512&21=B&43=on&44=0&45=1&46=0&47=1"
                   "&cArrCandSN=AC50A1000001D0D"
                   "&cArrCandSN=AC50A1000002D0D");
  const std::vector<Bytes>* sent = backend.Last(REQ_CREATE_HOTSPARES);
  ASSERT_NE(sent, nullptr) << out;
  EXPECT_EQ((*sent)[3], U32(2));
  EXPECT_EQ((*sent)[4].size(), 32u);
  // The attributes of the first step go along: the network chosen is B.
  ASSERT_EQ(sent->size(), 6u);
  ASSERT_EQ((*sent)[5].size(), 32u);
  EXPECT_EQ((*sent)[5][4], 1) << "network B";
  // Done, the list is shown by a redirect to it, which a reload repeats
  // without creating again.
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302 OK")) << out;
  EXPECT_TRUE(Has(out, "Location: http://")) << out;
  EXPECT_TRUE(Has(out, "/ssa?rExp=1&pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=Y\r\n")) << out;
  backend.sent.clear();
  // A serial one character short: nothing is sent and the refusal is shown.
  out = FollowRedirect(Run(list + "&action=Create+Hot-spare&answer=Create&cArrCandSN=AC50A1000001D0"));
  EXPECT_EQ(backend.Count(REQ_CREATE_HOTSPARES), 0u);
  EXPECT_TRUE(Has(out, "Wrong component serial number.")) << out;
}

// Page 26 confirms the mirrored pairs in the chosen order; the same query with Flash Primaries,
// Flash All Off or Create acts on that order.
TEST_F(WizardTest, MirroringConfirmationKeepsTheOrder) {
  const std::string base = "pageid=26&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=O&newarn=mirror1_______O"
                           "&numacomp=4&1=512&21=A&12=4&3=32&16=10";
  std::string rows;
  // Four rows, 00AC50A1000000D0DA to 03AC50A1000003D0DA, all of network A.
  for (int i = 0; i < 4; ++i) rows += "&cArrCandSN=0" + std::to_string(i) + "AC50A100000" + std::to_string(i) + "D0DA";
  // Reverse orders put the last row first; the page shows them so.
  const std::string orders = "&r00=2+(Secondary)&r01=2+(Primary)&r02=1+(Secondary)&r03=1+(Primary)";
  std::string out = Run(base + rows + orders);
  // The reverse orders put row 3's serial before row 0's.
  const size_t first = out.find("AC50A1000003D0D"), last = out.find("AC50A1000000D0D");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, last);
  EXPECT_TRUE(Has(out, "rowspan=3 nowrap><b><font color=red>mirrored with")) << out;
  EXPECT_TRUE(Has(out, "value=\"Flash Primaries\""));

  // Flash Primaries: 750 with the serials in the new order and mode 0.
  out = Run(base + rows + orders + "&answer=Flash+Primaries");
  const std::vector<Bytes>* sent = backend.Last(REQ_FLASH_DISKS);
  ASSERT_NE(sent, nullptr) << out;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*sent)[3].data())), "AC50A1000003D0D");
  // Field 4 is the count 4, and field 5 is the mode: 0 for Flash Primaries, 3 for Flash All Off.
  EXPECT_EQ((*sent)[4], U32(4));
  EXPECT_EQ((*sent)[5], U32(0));
  EXPECT_TRUE(Has(out, "The primary resources are flashing"));
  Run(base + rows + orders + "&answer=Flash+All+Off");
  EXPECT_EQ((*backend.Last(REQ_FLASH_DISKS))[5], U32(3));

  // A duplicate order is refused and nothing is created.
  backend.sent.clear();
  out = Run(base + rows + "&r00=1+(Primary)&r01=1+(Primary)&r02=2+(Primary)&r03=2+(Secondary)&answer=Create");
  EXPECT_EQ(backend.Count(REQ_CREATE_RESOURCE), 0u);
  // The refusal text is looked for in its %20-encoded form.
  EXPECT_TRUE(Has(out, "not%20in%20order")) << out;

  // Create: 270 with the pairs in order, answered by a redirect.
  out = Run(base + rows + orders + "&p00=0&p01=0&p02=0&p03=0&answer=Create");
  sent = backend.Last(REQ_CREATE_RESOURCE);
  ASSERT_NE(sent, nullptr) << out;
  // Serials are 16 bytes apart: row 3's comes first, and row 0's sits at offset 48, the fourth
  // place.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*sent)[6].data())), "AC50A1000003D0D");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*sent)[6].data() + 48)), "AC50A1000000D0D");
  EXPECT_TRUE(Has(out, "302")) << out;
}

// FAST5 of tests/states.hw: its own attributes and its fast-write
// resource's (block size, read-only, and "Allow data delete").
TEST_F(WizardTest, ModifyAttributesPage) {
  // The attributes reply is chosen by byte 0 of parameter 3: 'E' gets the fast-write resource's
  // attributes, and anything else gets the array's.
  const auto array = Recorded("states/resource_attributes_FAST5"), cache = Recorded("states/resource_attributes_FAST5_E");
  backend.replies[REQ_RESOURCE_ATTRIBUTES] = [=](IpcMessage& m) {
    return static_cast<const uint8_t*>(m.Param(3))[0] == 'E' ? cache(m) : array(m);
  };
  PageRun run(GetRequest("/ssa?pageid=5&prevpgId=4"));
  run.page.pageId = 5;
  run.page.filterLetter = 'K';
  std::memcpy(run.page.name, "RAID5A________K", 15);
  // ModifyRDVs with 'E' asks for the name with its last letter replaced, RAID5A________E. It
  // writes the fast-write form and moves the page to 14.
  ASSERT_EQ(ModifyRDVs(run.page, 'E'), 0u);
  const std::string out = run.Finish();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*backend.Last(REQ_RESOURCE_ATTRIBUTES))[4].data())),
            "RAID5A________E");
  EXPECT_TRUE(Has(out, "Modify Fast Write attributes")) << out;
  EXPECT_TRUE(Has(out, "<select name=31")) << out;
  EXPECT_TRUE(Has(out, "<option selected>off")) << out;
  EXPECT_EQ(run.page.pageId, 14u);

  backend.replies[REQ_MODIFY_ATTRIBUTES] = Recorded("states/modify_attributes_FAST5");
  // 12=6 is taken from the query; 13 is read-only, so 13=99 is ignored.
  PageRun send(GetRequest("/ssa?pageid=5&1=512&21=A&12=6&13=99&16=10"));
  send.page.filterLetter = 'K';
  std::memcpy(send.page.name, "RAID5A________K", 15);
  EXPECT_EQ(SendModifyAttributes(send.page, 'K'), 0u);
  const std::vector<Bytes>* sent = backend.Last(REQ_MODIFY_ATTRIBUTES);
  ASSERT_NE(sent, nullptr);
  // The entries go in field 6 as seven raw SdsEntry structs in the reply's order, with 13 at index
  // 2 before 12 at index 3.
  SdsEntry e[7];
  ASSERT_EQ((*sent)[6].size(), sizeof e);
  std::memcpy(e, (*sent)[6].data(), sizeof e);
  EXPECT_EQ(e[3].id, 12u);
  EXPECT_EQ(e[3].def, 6u);
  EXPECT_EQ(e[2].id, 13u);
  EXPECT_EQ(e[2].def, 35547048u);  // read-only (the size) keeps its value
}

}  // namespace
