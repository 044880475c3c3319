// What a request keeps from the requests before it: the answers that come
// with an adapter's card, while the adapter's VPD reads the same, and the
// node numbers the driver has no adapter at.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/answercache.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/inject.h"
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
  // The commands sent since the last call, by IACL opcode (-1 for others).
  std::map<int, size_t> SentByOpcode() {
    std::map<int, size_t> n;
    for (const auto& e : Sent()) ++n[e.command == 101 && !e.parm.empty() ? e.parm[0] : -1];
    return n;
  }
};

// The filters come with the microcode: asked once, refusals once more to be
// sure of them, and then no more while the VPD stays; new microcode (another
// VPD) has every one asked again, and what it says shows at once.
TEST_F(KeptAnswersTest, FiltersAreKeptWhileTheVpdStays) {
  const std::string letters = LettersInARequest();
  EXPECT_EQ(letters, "ABCDEFGKOPTUWXYZ");
  EXPECT_EQ(SentByOpcode()[1], 26u);
  EXPECT_EQ(LettersInARequest(), letters);
  EXPECT_EQ(SentByOpcode()[1], 26u - letters.size());  // the refusals, confirmed
  EXPECT_EQ(LettersInARequest(), letters);
  auto sent = SentByOpcode();
  EXPECT_EQ(sent[1], 0u);
  EXPECT_EQ(sent[19], 1u);  // the VPD, read by every request

  // New microcode: another ROS level in the VPD, and no RAID-5 filter.
  TamperIacl([](IaclExchange& x) {
    if (x.opcode == 19 && x.statSize > 40) x.stat[40] ^= 1;
    if (x.opcode == 1 && x.letter == 'K') plat::StoreLE16(x.result, static_cast<uint16_t>(-301));
  });
  EXPECT_EQ(LettersInARequest(), "ABCDEFGOPTUWXYZ");
  EXPECT_EQ(SentByOpcode()[1], 26u);

  // Outside a request every question goes out.
  TamperIacl(nullptr);
  Adapter plain(11, nullptr);
  EXPECT_EQ(SentByOpcode()[1], 26u);
}

// A refusal that passes (here one injected) is not taken for the adapter's
// word: the next request asks again and finds the filter.
TEST_F(KeptAnswersTest, AOneOffRefusalIsNotKept) {
  ASSERT_EQ(Control("fault iacl-result node=11 op=1 result=-5"), "ok\n");
  EXPECT_EQ(LettersInARequest(), "BCDEFGKOPTUWXYZ");
  EXPECT_EQ(LettersInARequest(), "ABCDEFGKOPTUWXYZ");
  EXPECT_EQ(LettersInARequest(), "ABCDEFGKOPTUWXYZ");
}

// A node number without an adapter is asked once while the ports stay open;
// a node that a port reports is asked every time, also after the driver
// once answered that it has no adapter there; reopening the ports forgets.
TEST_F(KeptAnswersTest, NodesWithoutAnAdapterAreAskedOnce) {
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
  EXPECT_EQ(nodes(), "11 12 13 14 ");
  EXPECT_EQ(asked(), 52u);
  EXPECT_EQ(nodes(), "11 12 13 14 ");
  EXPECT_EQ(asked(), 4u);

  // Node 11 asks for node 12's adapter through its gateway first.
  ASSERT_EQ(Control("fault answer triple=2/101/6 op=19 node=12 cc=-8 count=2"), "ok\n");
  EXPECT_EQ(nodes(), "11 13 14 ");
  EXPECT_EQ(nodes(), "11 12 13 14 ");

  InjectTerm();
  InjectInit();
  Sent();
  EXPECT_EQ(nodes(), "11 12 13 14 ");
  EXPECT_EQ(asked(), 52u);
}

}  // namespace
