// The resource, candidate and component lists against the simulator in
// this process, checked against the simulator's own configuration listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "config/resources.h"
#include "config/resourcescreens.h"
#include "config/sds.h"
#include "resourcefixture.h"

namespace cfgtest {
namespace {

class ResourceListTest : public ResourceFixture {
 protected:
  // The list requests (IACL opcodes) sent since the last call, with the
  // first index and number of each page where the trace keeps them.
  std::vector<std::string> Pages() {
    std::vector<std::string> out;
    for (const auto& e : Sent()) {
      if (TripleOf(e) != "2/101/6" || e.parm.size() < 12) continue;
      const uint16_t op = static_cast<uint16_t>(e.parm[0] | e.parm[1] << 8);
      if (op != 3 && op != 6 && op != 10 && op != 18) continue;
      const size_t at = op == 3 ? 4 : op == 6 ? 36 : 20;
      auto word = [&](size_t o) { return e.parm[o] | e.parm[o + 1] << 8; };
      if (at + 8 > e.parm.size())
        out.push_back(std::to_string(op));
      else
        out.push_back(std::to_string(op) + ":" + std::to_string(word(at)) + "+" + std::to_string(word(at + 4)));
    }
    engine.ClearTrace();
    return out;
  }

  void SetAttachmentNumber(int index, uint32_t number) {
    std::lock_guard<std::mutex> hold(engine.lock());
    engine.world().domains[0].attachments[index].number = number;
  }
};

TEST_F(ResourceListTest, FilterListsMatchTheSimulatorAndArePaged) {
  ASSERT_TRUE(Start(System(20, "array R5 adapter=A1 kind=K members=D18,D19,D20\n")));
  engine.ClearTrace();
  // 17 free disks: a page of 16 and a page of 1, in the adapter's order.
  ASSERT_EQ(GenerateResourceList('A', 11, &data.ResourceList), 0);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"3:0+16", "3:16+1"}));
  std::vector<std::string> free;
  for (auto& [name, disk] : Disks())
    if (disk.second == "free") free.push_back(disk.first);
  std::vector<std::string> listed = Serials(&data.ResourceList);
  EXPECT_EQ(data.ResourceList.count, 17);
  EXPECT_EQ(data.ResourceList.Filter, 'A');
  std::sort(listed.begin(), listed.end());
  std::sort(free.begin(), free.end());
  EXPECT_EQ(listed, free);

  // A second list starts anew; the array's components come in one page.
  ASSERT_EQ(GenerateResourceList('K', 11, &data.ResourceList), 0);
  ASSERT_EQ(data.ResourceList.count, 1);
  auto* array = reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue));
  EXPECT_EQ(array->SerialNumber[14], 'K');
  ASSERT_EQ(BuildComponentList(array, 'K', &data.componentList), 0);
  EXPECT_EQ(Serials(&data.componentList),
            (std::vector<std::string>{SerialOf("D18"), SerialOf("D19"), SerialOf("D20")}));
  // Short names: the display form is a copy, the serial stays whole.
  EXPECT_NE(array->displayName, array->SerialNumber);
  EXPECT_STREQ(array->SerialNumber + 14, "K");
}

TEST_F(ResourceListTest, ForeignDisksAddTheSecondFilterAfterTheFirst) {
  ASSERT_TRUE(Start(System(4, "listed D1 adapter=A1 filter=B\nlisted D3 adapter=A1 filter=U\n"
                              "listed D2 adapter=A1 filter=B\n")));
  ASSERT_EQ(GenerateResourceList('B', 11, &data.ResourceList), 0);
  ASSERT_EQ(GenerateResourceList('U', 11, &data.ResourceList), 0);
  const std::vector<std::string> serials = Serials(&data.ResourceList);
  ASSERT_EQ(serials.size(), 3u);
  EXPECT_EQ(serials[2], SerialOf("D3"));
  EXPECT_EQ(data.ResourceList.count, 3);
  auto* last = reinterpret_cast<ResourceItem*>(Que_Last(&data.ResourceList.queue));
  auto* first = reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue));
  EXPECT_EQ(last->secondFilter, 1);
  EXPECT_EQ(first->secondFilter, 0);

  // An adapter without 'U' answers -16: the 'B' disks alone, no error
  // screen. The same answer to 'B' is a failure.
  engine.Control("fault iacl-result op=2 result=-16");
  EXPECT_EQ(GenerateResourceList('B', 11, &data.ResourceList), -1);
  EXPECT_EQ(data.ResourceList.count, 0);
  EXPECT_EQ(ErrorScreens(), 1);
  ASSERT_EQ(GenerateResourceList('B', 11, &data.ResourceList), 0);
  engine.Control("fault iacl-result op=2 result=-16");
  ASSERT_EQ(GenerateResourceList('U', 11, &data.ResourceList), 0);
  EXPECT_EQ(data.ResourceList.count, 2);
  EXPECT_EQ(ErrorScreens(), 1);
}

TEST_F(ResourceListTest, AttachedDisksInDiskNumberOrderWithDuplicates) {
  ASSERT_TRUE(Start(System(5, "attach D1 adapter=A1 number=9\nattach D2 adapter=A1 number=3\n"
                              "attach D3 adapter=A1 number=5\nattach D4 adapter=A1 number=4\n")));
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  EXPECT_EQ(Serials(&data.ResourceList),
            (std::vector<std::string>{SerialOf("D2"), SerialOf("D4"), SerialOf("D3"), SerialOf("D1")}));
  std::vector<int> numbers;
  for (QUE* q = Que_First(&data.ResourceList.queue); q && q != &data.ResourceList.queue; q = Que_Next(q))
    numbers.push_back(reinterpret_cast<ResourceItem*>(q)->diskNumber);
  EXPECT_EQ(numbers, (std::vector<int>{3, 4, 5, 9}));

  // D1 and D3 both carry 5: both listed, the later one after the earlier,
  // the call says so and the log names the two.
  SetAttachmentNumber(0, 5);
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), -2);
  EXPECT_EQ(Serials(&data.ResourceList),
            (std::vector<std::string>{SerialOf("D2"), SerialOf("D4"), SerialOf("D1"), SerialOf("D3")}));
  EXPECT_NE(LogText().find("Two disks with same DiskNumber!"), std::string::npos);
  // The SDS of 'C' was asked for once for all of this.
  int metadata = 0;
  for (const auto& e : Sent())
    if (TripleOf(e) == "2/101/6" && e.parm.size() >= 8 && e.parm[0] == 12) ++metadata;
  EXPECT_EQ(metadata, 2);  // the length, then the whole answer
}

TEST_F(ResourceListTest, BlankSerialsAreCountedAndAskedAboutOnce) {
  ASSERT_TRUE(Start(System(5, "")));
  {
    std::lock_guard<std::mutex> hold(engine.lock());
    for (int d : {0, 2, 3}) engine.world().disks[d].serial = std::string(15, ' ');
  }
  // Escape answers no: the list is left empty.
  term.Keys({"\x1b"});
  EXPECT_EQ(GenerateResourceList('A', 11, &data.ResourceList), -1);
  EXPECT_EQ(data.ResourceList.count, 0);
  EXPECT_NE(term.output.find("listed 3 resources without"), std::string::npos);
  // Enter takes the default, yes: the two others are listed.
  term.Keys({"\r"});
  EXPECT_EQ(GenerateResourceList('A', 11, &data.ResourceList), 0);
  EXPECT_EQ(Serials(&data.ResourceList), (std::vector<std::string>{SerialOf("D2"), SerialOf("D5")}));
}

TEST_F(ResourceListTest, RequestFailuresEmptyTheListAndShowTheirScreen) {
  struct Case {
    const char* fault;
    char filter;
  } cases[] = {
      {"fault iacl-result op=2 result=-5", 'A'},
      {"fault iacl-result op=3 result=-5", 'A'},
      {"fault iacl-result op=4 result=-5", 'C'},
  };
  ASSERT_TRUE(Start(System(3, "attach D1 adapter=A1 number=1\n")));
  int screens = ErrorScreens();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(GenerateResourceList(c.filter, 11, &data.ResourceList), 0);
    ASSERT_GT(data.ResourceList.count, 0);
    engine.Control(c.fault);
    EXPECT_EQ(GenerateResourceList(c.filter, 11, &data.ResourceList), -1);
    EXPECT_EQ(data.ResourceList.count, 0);
    EXPECT_EQ(Que_First(&data.ResourceList.queue), nullptr);
    EXPECT_EQ(ErrorScreens(), ++screens);
  }
}

TEST_F(ResourceListTest, CandidateOrderUnderEitherFlag) {
  // Candidates of letters K, F and G and disks D, inserted in that order.
  const char* entries[] = {"AAAAAAAAAAAAAAD", "BBBBBBBBBBBBBBK", "CCCCCCCCCCCCCCF", "DDDDDDDDDDDDDDD",
                           "EEEEEEEEEEEEEEG"};
  const struct {
    int flag;
    std::vector<char> order;  // first characters
  } cases[] = {{0, {'C', 'E', 'B', 'A', 'D'}}, {1, {'D', 'A', 'C', 'E', 'B'}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    FilteredList list{};
    Que_Init(&list.queue);
    for (const char* serial : entries) {
      auto* item = new ResourceItem{};
      std::memcpy(item->SerialNumber, serial, 16);
      InsertCandidate(&list, item, c.flag);
    }
    std::vector<char> got;
    while (QUE* q = Que_RemoveHead(&list.queue)) {
      auto* item = reinterpret_cast<ResourceItem*>(q);
      got.push_back(item->SerialNumber[0]);
      delete item;
    }
    EXPECT_EQ(got, c.order);
  }
}

TEST_F(ResourceListTest, CandidatesAndExchangeCandidatesFromTheAdapter) {
  ASSERT_TRUE(Start(System(20, "array R5 adapter=A1 kind=K members=D1,D2,D3\n")));
  // The attributes of the array there serve for a new one.
  ASSERT_EQ(GenerateResourceList('K', 11, &data.ResourceList), 0);
  auto* array = reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue));
  uint8_t view[kViewAnswerSize];
  ASSERT_EQ(ResourceView(array->SerialNumber, 'K', 11, view), 0);
  engine.ClearTrace();
  ASSERT_EQ(BuildCandidateList('K', 11, view + 16, 0, 0, nullptr, &data.candidateList), 0);
  EXPECT_EQ(data.candidateList.count, 17);
  EXPECT_EQ(Pages(), (std::vector<std::string>{"6", "6"}));

  ASSERT_EQ(BuildCandidateList('K', 11, view + 16, 0, 1, array->SerialNumber, &data.candidateList), 0);
  EXPECT_GT(data.candidateList.count, 0);
  for (const std::string& s : Serials(&data.candidateList)) EXPECT_EQ(s[14], 'D');
  const auto pages = Pages();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front().substr(0, 5), "18:0+");
}

// An adapter whose count of a list is damaged (a resource count, a view's
// component count, a candidate count): storcfg reads the list the adapter
// holds and stops at the first empty page, and an adapter that fills every
// page costs no more than the pages of the most entries any adapter lists.
// Past 300 pages the adapter fails the request, so that a read without end
// fails here rather than hangs.
TEST_F(ResourceListTest, DamagedCountsReadNoFurtherThanTheList) {
  ASSERT_TRUE(Start(System(20, "array R5 adapter=A1 kind=K members=D18,D19,D20\n")));
  ASSERT_EQ(GenerateResourceList('K', 11, &data.ResourceList), 0);
  auto* array = reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue));
  ASSERT_NE(array, nullptr);
  uint8_t view[kViewAnswerSize];
  ASSERT_EQ(ResourceView(array->SerialNumber, 'K', 11, view), 0);
  uint8_t attributes[32];
  std::memcpy(attributes, view + 16, sizeof attributes);

  const struct Case {
    const char* what;
    uint8_t countOp;  // the request whose count is damaged
    uint8_t pageOp;   // and the one that asks for its pages
    std::function<int(FilteredList*)> read;
    int entries;  // in the list the adapter holds
  } cases[] = {
      {"resources", 2, 3, [](FilteredList* l) { return GenerateResourceList('A', 11, l); }, 17},
      {"components", 4, 10, [&](FilteredList* l) { return BuildComponentList(array, 'K', l); }, 3},
      {"candidates", 5, 6, [&](FilteredList* l) { return BuildCandidateList('K', 11, attributes, 0, 0, nullptr, l); },
       17},
      {"exchange candidates", 17, 18,
       [&](FilteredList* l) { return BuildCandidateList('K', 11, attributes, 0, 1, array->SerialNumber, l); }, 17},
  };
  for (const Case& c : cases) {
    for (const uint32_t count : {0x01000000u, 0xfffffff1u}) {
      for (const bool fullPages : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count) + (fullPages ? " full pages" : ""));
        int pages = 0;
        TamperIacl([&](ssatest::IaclExchange& x) {
          if (x.opcode == c.countOp && x.stat && x.statSize >= 12) plat::StoreLE32(x.stat + 8, count);
          if (x.opcode != c.pageOp || !x.stat || x.statSize < kListAnswerSize) return;
          if (++pages > 300) {
            plat::StoreLE16(x.result, static_cast<uint16_t>(-5));
            return;
          }
          if (!fullPages) return;
          plat::StoreLE32(x.stat + 4, kListPage * kListEntrySize);
          for (uint32_t i = 0; i < kListPage; ++i) {
            uint8_t* entry = x.stat + 8 + i * kListEntrySize;
            std::snprintf(reinterpret_cast<char*>(entry), 16, "X%08d%05uD", pages, i);
            entry[16] = 20;
          }
        });
        FilteredList list{};
        Que_Init(&list.queue);
        EXPECT_EQ(c.read(&list), 0);
        EXPECT_EQ(list.count, fullPages ? 4096 : c.entries);
        // The pages of the list, and one that came back empty.
        EXPECT_EQ(pages, fullPages ? 4096 / 16 : c.entries / 16 + 2);
        TamperIacl(nullptr);
        EmptyResourceList(&list);
      }
    }
  }
}

TEST_F(ResourceListTest, StateAndSizeTexts) {
  ASSERT_TRUE(Start(System(2, "")));
  EXPECT_EQ(StateText(41, 0), "Online");
  EXPECT_EQ(StateText(50, 37), "Formatting 37%");
  EXPECT_EQ(StateText(99, 0), "Unknown - 0x63");
  EXPECT_EQ(SizeText(SerialOf("D1").c_str(), 'Z', 11), "");
  EXPECT_NE(SizeText(SerialOf("D1").c_str(), 'A', 11).find('G'), std::string::npos);
  const int screens = ErrorScreens();
  EXPECT_EQ(SizeText("NOSUCHSERIAL00A", 'A', 11), "Size Unknown");
  EXPECT_EQ(ErrorScreens(), screens + 1);
}

// The rows of a list screen, its ids and texts, in order.
std::vector<std::pair<int32_t, std::string>> Rows(ScreenData& block) {
  std::vector<std::pair<int32_t, std::string>> rows;
  QUE* head = &block.pMenu->menuItems;
  for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q)) {
    auto* item = reinterpret_cast<MENUITEM*>(q);
    rows.push_back({item->id, item->text});
  }
  return rows;
}

TEST_F(ResourceListTest, ListScreensNumberTheirRows) {
  ASSERT_TRUE(Start(System(6, "attach D1 adapter=A1 number=16\nattach D2 adapter=A1 number=10\n"
                              "array R1 adapter=A1 kind=G members=D3,D4\n")));
  data.screen.level = 2;
  data.screen.promptMask = PromptExit | PromptSelect | PromptHelp;

  // Attached disks: number in hex at the row's end, then the extra line.
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  data.extraLine = 1;
  term.Keys({"\x1b"});
  ASSERT_EQ(ShowResourceList(&data, true), 0);
  EXPECT_EQ(data.extraLine, 0);
  auto rows = Rows(ResourceMenuData);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first, 1);
  EXPECT_EQ(rows[0].second.substr(rows[0].second.size() - 5), "   Ah");
  EXPECT_NE(rows[0].second.find("Public"), std::string::npos);
  EXPECT_EQ(rows[1].second.substr(rows[1].second.size() - 5), "  10h");
  EXPECT_EQ(rows[2], (std::pair<int32_t, std::string>{3, " "}));
  EXPECT_NE(term.output.find("System Disks (PC) Resources"), std::string::npos);

  // An empty filter: one read-only line.
  ASSERT_EQ(GenerateResourceList('K', 11, &data.ResourceList), 0);
  term.Keys({"\x1b"});
  ASSERT_EQ(ShowResourceList(&data, true), 0);
  rows = Rows(ResourceMenuData);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, 0);
  RemoveResourceList();
  RemoveActiveWindow();

  // The mirror's components, then free disks as candidates with their size.
  ASSERT_EQ(GenerateResourceList('G', 11, &data.ResourceList), 0);
  ScreenData components{};
  term.Keys({"\x1b"});
  ASSERT_EQ(BuildComponentList(reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue)), 'G',
                               &data.componentList), 0);
  ASSERT_EQ(ShowComponentList(&data.screen, &components, &data.componentList, true), 0);
  rows = Rows(components);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].first, 2);
  EXPECT_EQ(rows[1].second.back(), ' ');
  RemoveComponentList(&components);
  RemoveActiveWindow();

  uint8_t view[kViewAnswerSize];
  ASSERT_EQ(ResourceView(reinterpret_cast<ResourceItem*>(Que_First(&data.ResourceList.queue))->SerialNumber, 'G',
                         11, view), 0);
  ASSERT_EQ(BuildCandidateList('G', 11, view + 16, 0, 0, nullptr, &data.candidateList), 0);
  term.Keys({"\x1b"});
  ASSERT_EQ(ShowCandidateList(&data.screen, &data.candidateList, true), 0);
  rows = Rows(CandidateMenuData);
  ASSERT_EQ(rows.size(), 2u);  // D5 and D6
  EXPECT_EQ(rows[0].second.substr(0, 4), " 1. ");
  EXPECT_NE(rows[0].second.find("G"), std::string::npos) << rows[0].second;
  RemoveCandidateList();
  RemoveActiveWindow();
}

TEST(SdsFieldTest, DescriptorsWidthsAndBitFields) {
  // Descriptors as the adapter sends them: id, size, bit offset, limits.
  auto descriptor = [](uint8_t id, uint8_t size, uint16_t offset) {
    std::vector<uint8_t> d(kSdsDescriptorSize, 0);
    d[0] = id;
    d[1] = size;
    std::memcpy(d.data() + 2, &offset, 2);
    return d;
  };
  const struct {
    uint8_t size;
    uint16_t offset;
    bool malformed;
  } cases[] = {
      {32, 0, false}, {16, 16, false}, {8, 248, false}, {3, 13, false}, {7, 249, false},
      {0, 0, true},   {12, 0, true},   {16, 4, true},   {33, 0, true}, {32, 232, true}, {2, 255, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bits at " + std::to_string(c.offset));
    std::vector<uint8_t> sds = {0, 0, 0, 1};
    const auto d = descriptor(9, c.size, c.offset);
    sds.insert(sds.end(), d.begin(), d.end());
    SdsField f{};
    ASSERT_TRUE(FindSdsField(sds.data(), static_cast<uint32_t>(sds.size()), 9, &f));
    EXPECT_EQ(SdsFieldMalformed(f), c.malformed);
  }
  // A count of descriptors past the data finds nothing beyond it.
  std::vector<uint8_t> sds = {0, 0, 0, 5};
  const auto d = descriptor(2, 16, 16);
  sds.insert(sds.end(), d.begin(), d.end());
  SdsField f{};
  EXPECT_TRUE(FindSdsField(sds.data(), static_cast<uint32_t>(sds.size()), 2, &f));
  EXPECT_FALSE(FindSdsField(sds.data(), static_cast<uint32_t>(sds.size()), 3, &f));

  // 3 bits at bit 13 are bits 5 to 7 of byte 1, and nothing else.
  uint8_t block[32];
  std::memset(block, 0xff, sizeof block);
  const SdsField bits{12, 3, 13, 0, 7, 0, 1, 0};
  WriteSdsValue(bits, 5, block);
  EXPECT_EQ(block[1], 0xbf);  // 101 in bits 5..7: bit 6 cleared
  EXPECT_EQ(block[0], 0xff);
  EXPECT_EQ(block[2], 0xff);
  EXPECT_EQ(ReadSdsValue(bits, block), 5u);
}

TEST(ListAnswerTest, APageHoldsAtMostSixteenEntries) {
  const struct {
    uint32_t bytes;
    uint32_t entries;
  } cases[] = {{0, 0}, {19, 0}, {40, 2}, {320, 16}, {340, 16}, {0xffffffffu, 16}};
  for (const auto& c : cases) {
    uint8_t answer[kListAnswerSize] = {};
    std::memcpy(answer + 4, &c.bytes, 4);
    EXPECT_EQ(ListAnswerEntries(answer), c.entries) << c.bytes;
  }
}

}  // namespace
}  // namespace cfgtest
