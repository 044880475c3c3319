// What a request keeps from the requests before it: nothing. Each asks the
// adapters afresh, so that a fault that came or went, new microcode or an
// adapter that joined shows in the next request's answers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/answercache.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/tests/simfixture.h"
#include "ssalibrary/tests/storage_hw.h"

namespace {

using ssatest::SimTest;

class KeptAnswersTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(ssatest::kStorageHardware)); }

  // The letters of node 11's adapter, read as one request reads them.
  std::string LettersInARequest() {
    AnswerCache request;
    Adapter a(11, nullptr);
    std::string letters;
    for (Filter* f = a.FirstFilter(); f; f = a.NextFilter()) letters += f->GetType();
    return letters;
  }
  // The presence questions sent since the last call.
  size_t PresenceAsked() {
    size_t n = 0;
    for (const auto& e : Sent()) n += e.command == 101 && !e.parm.empty() && e.parm[0] == 1;
    return n;
  }
};

constexpr char kAll[] = "ABCDEFGKOPTUWXYZ";

// Each request asks every letter, and sees what the adapter says now: a
// refusal of a moment, or one that lasted a whole request, is gone from the
// next; one that comes later shows at once.
TEST_F(KeptAnswersTest, EveryRequestAsksTheFiltersAfresh) {
  struct Step {
    const char* fault;  // armed before the request, or null
    const char* letters;
  } steps[] = {
      {nullptr, kAll},
      {nullptr, kAll},
      {"fault iacl-result node=11 op=1 result=-5", "BCDEFGKOPTUWXYZ"},
      {nullptr, kAll},
      {"fault iacl-result node=11 op=1 result=-17 count=26", ""},
      {nullptr, kAll},
      {"fault iacl-result node=11 op=1 result=-301 count=5", "FGKOPTUWXYZ"},
      {nullptr, kAll},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.fault ? s.fault : "no fault");
    if (s.fault) {
      ASSERT_EQ(Control(s.fault), "ok\n");
    }
    EXPECT_EQ(LettersInARequest(), s.letters);
    EXPECT_EQ(PresenceAsked(), 26u);
  }
}

// Whether the adapter takes IACL requests is asked once by each request,
// which keeps the answer to its end, and afresh by the next: a refusal
// that came, lasted or passed between two requests shows in the next one.
TEST_F(KeptAnswersTest, EveryRequestAsksWhetherTheAdapterTakesIacl) {
  struct Step {
    const char* control;  // sent before the request, or null
    uint32_t accepts;
  } steps[] = {
      {nullptr, 1},
      {"fault iacl-refused node=11", 0},
      {nullptr, 0},
      {"clear iacl-refused", 1},
      {"fault iacl-refused node=11 count=1", 0},  // the request keeps the one refusal
      {nullptr, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.control ? s.control : "nothing changed");
    if (s.control) {
      ASSERT_EQ(Control(s.control), "ok\n");
    }
    {
      AnswerCache request;
      Adapter a(11, nullptr);
      Filter* disks = a.GetFilter('D');
      ASSERT_NE(disks, nullptr);
      ASSERT_GT(disks->RefreshResources(1), 0);
      Resource* disk = nullptr;
      ASSERT_EQ(disks->GetResource(0, disk), kStatusOk);
      EXPECT_EQ(disk->AdapterAcceptsIacl(), s.accepts);
      EXPECT_EQ(disk->AdapterAcceptsIacl(), s.accepts);
    }
    size_t asked = 0;
    for (const auto& e : Sent()) asked += e.command == 101 && e.parm.empty();
    EXPECT_EQ(asked, 1u);
  }
}

// A node number without an adapter is asked by every scan: an adapter may
// join the driver between two requests.
TEST_F(KeptAnswersTest, EveryScanAsksEveryNode) {
  auto nodes = [] {
    AnswerCache request;
    SSA root(0);
    std::string out;
    for (uint32_t i = 0; i < root.GetNodeCount(); ++i) out += std::to_string(root.GetNode(i)->GetNodeNumber()) + " ";
    return out;
  };
  auto asked = [this] {
    std::set<uint32_t> n;
    for (const auto& e : Sent()) n.insert(e.node);
    return n.size();
  };
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(nodes(), "11 12 13 14 ");
    EXPECT_EQ(asked(), 52u);
  }
  // Node 11 asks for node 12's adapter through its gateway first.
  ASSERT_EQ(Control("fault answer triple=2/101/6 op=19 node=12 cc=-8 count=2"), "ok\n");
  EXPECT_EQ(nodes(), "11 13 14 ");
  EXPECT_EQ(nodes(), "11 12 13 14 ");
}

}  // namespace
