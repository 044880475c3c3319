// A read that the adapter refuses, or that fails on its way to the adapter,
// once: where the library's procedure asks again (a list's second pass, a
// candidate page asked again at the same index), the question reaches the
// adapter again, and a refusal of a moment is not the answer of the whole
// request.
#include <functional>

#include "base/tests/storbase_fixture.h"

namespace {

constexpr int kPresence = 1;
constexpr int kListPage = 3;
constexpr int kCandidatePage = 6;

// The ways one read fails once, for the IACL opcode given.
std::vector<std::string> FailuresOnce(int opcode) {
  const std::string op = std::to_string(opcode);
  return {
      "fault iacl-result node=11 op=" + op + " result=-17 count=1",          // the adapter in transition
      "fault answer triple=2/101/6 op=" + op + " node=11 app=-5 count=1",   // refused
      "fault answer triple=2/101/6 op=" + op + " node=11 cc=-9 count=1",    // failed in the driver
      "fault answer triple=2/101/6 op=" + op + " node=11 net=-3 count=1",   // failed on the network
  };
}

class RetriedReadsTest : public StorBaseTest {
 protected:
  // The IACL requests of `opcode` that reached the simulator since the
  // trace was cleared.
  size_t Sent(int opcode) {
    size_t n = 0;
    for (const qvxsim::testing::TracedRequest& t : qvxsim::testing::ParseTrace(sim.Control("trace 100000")))
      n += t.Opcode() == opcode;
    return n;
  }
  void Arm(const std::string& fault) {
    sim.Control("trace clear");
    sim.Control(fault);
    ASSERT_NE(sim.Control("faults").find("count="), std::string::npos) << fault;
  }
  // The fault fired within the request.
  void UsedUp() { EXPECT_EQ(sim.Control("faults").find("count="), std::string::npos) << sim.Control("faults"); }
  // Request 150 for a new 'K' array on node 11, with the fields of the
  // creation form (asked for here, so that the requests a test counts are
  // 150's own); empty when the form did not come.
  std::vector<std::string> CandidatesRequest() {
    const Reply form = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter('K')}));
    EXPECT_EQ(form.status, 0u);
    if (form.fields.size() <= 3) return {};
    return Node11({Letter('K'), U32(form.U32(0)), form.fields[3]});
  }
  // Each way of failing once, of the first `opcode` request that `ask`
  // sends, leaves its reply as a clean run gives it, with that request sent
  // once more.
  void ExpectAnsweredAsClean(int opcode, const std::function<Reply()>& ask) {
    sim.Control("trace clear");
    const Reply clean = ask();
    ASSERT_EQ(clean.status, 0u);
    const size_t sent = Sent(opcode);
    for (const std::string& fault : FailuresOnce(opcode)) {
      SCOPED_TRACE(fault);
      Arm(fault);
      const Reply r = ask();
      EXPECT_EQ(r.status, 0u);
      EXPECT_EQ(r.fields, clean.fields);
      EXPECT_EQ(Sent(opcode), sent + 1);
      UsedUp();
    }
  }
  Reply DiskList() { return Ask(REQ_RESOURCE_LIST, Node11({Letter('D')})); }
  Reply ConfigurationBlock() { return Ask(REQ_ADAPTER_CONFIG, Node11({})); }
};

// A page of the disk list that fails once leaves its disks out of the first
// pass; the second pass asks that page again and the list comes back whole.
TEST_F(RetriedReadsTest, AListPageThatFailsOnceIsReadAgainByTheSecondPass) {
  Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
  ASSERT_EQ(Records(DiskList().fields.at(0)).size(), 32u);
  ExpectAnsweredAsClean(kListPage, [this] { return DiskList(); });
}

// A candidate page that fails does not advance the first index: the next
// page request asks for the same entries again, of the adapter, and the
// request ends with the candidates that the pages it was allowed brought.
TEST_F(RetriedReadsTest, ACandidatePageThatFailsOnceIsAskedAgainAtTheSameIndex) {
  Start(testsupport::ReadFile(qvxsim::testing::LargeHardwarePath()));
  const std::vector<std::string> request = CandidatesRequest();
  ASSERT_FALSE(request.empty());
  const auto candidates = [&] {
    const Reply r = Ask(REQ_ARRAY_CANDIDATES, request);
    EXPECT_EQ(r.status, 0u);
    return r.fields.size() > 2 ? Records(r.fields[2]).size() : 0;
  };
  sim.Control("trace clear");
  ASSERT_EQ(candidates(), 22u);
  const size_t clean = Sent(kCandidatePage);
  ASSERT_EQ(clean, 2u);
  for (const std::string& fault : FailuresOnce(kCandidatePage)) {
    SCOPED_TRACE(fault);
    Arm(fault);
    EXPECT_EQ(candidates(), 16u);
    EXPECT_EQ(Sent(kCandidatePage), clean);
    UsedUp();
  }
}

// A filter whose presence the adapter refused for a moment is made again
// where the request asks for it, and its presence goes to the adapter
// again: only the adapter's word that the filter does not exist holds for
// the whole request. The disk list asks first for the 'D' filter, the
// configuration block for the 'A' filter, the candidates for the 'K' one.
TEST_F(RetriedReadsTest, APresenceRefusedOnceIsAskedAgain) {
  Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
  ASSERT_EQ(Records(DiskList().fields.at(0)).size(), 32u);
  ExpectAnsweredAsClean(kPresence, [this] { return DiskList(); });
  ExpectAnsweredAsClean(kPresence, [this] { return ConfigurationBlock(); });
}

TEST_F(RetriedReadsTest, APresenceRefusedOnceLeavesTheCandidates) {
  Start(testsupport::ReadFile(qvxsim::testing::LargeHardwarePath()));
  const std::vector<std::string> request = CandidatesRequest();
  ASSERT_FALSE(request.empty());
  const auto candidates = [&] { return Ask(REQ_ARRAY_CANDIDATES, request); };
  ASSERT_EQ(Records(candidates().fields.at(2)).size(), 22u);
  ExpectAnsweredAsClean(kPresence, candidates);
}

}  // namespace
