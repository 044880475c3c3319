// A read that the adapter refuses, or that fails on its way to the adapter,
// once: where the library's procedure asks again (a list's second pass, a
// candidate page asked again at the same index), the question reaches the
// adapter again, and a refusal of a moment is not the answer of the whole
// request.
#include "base/tests/storbase_fixture.h"

namespace {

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
};

// A page of the disk list that fails once leaves its disks out of the first
// pass; the second pass asks that page again and the list comes back whole.
TEST_F(RetriedReadsTest, AListPageThatFailsOnceIsReadAgainByTheSecondPass) {
  Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
  const auto disks = [this] {
    const Reply r = Ask(REQ_RESOURCE_LIST, Node11({Letter('D')}));
    EXPECT_EQ(r.status, 0u);
    return r.fields.empty() ? 0 : Records(r.fields[0]).size();
  };
  sim.Control("trace clear");
  ASSERT_EQ(disks(), 32u);
  const size_t clean = Sent(3);
  for (const std::string& fault : FailuresOnce(3)) {
    SCOPED_TRACE(fault);
    Arm(fault);
    EXPECT_EQ(disks(), 32u);
    EXPECT_EQ(Sent(3), clean + 1);
    UsedUp();
  }
}

// A candidate page that fails does not advance the first index: the next
// page request asks for the same entries again, of the adapter, and the
// request ends with the candidates that the pages it was allowed brought.
TEST_F(RetriedReadsTest, ACandidatePageThatFailsOnceIsAskedAgainAtTheSameIndex) {
  Start(testsupport::ReadFile(qvxsim::testing::LargeHardwarePath()));
  const Reply form = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter('K')}));
  ASSERT_EQ(form.status, 0u);
  ASSERT_GT(form.fields.size(), 3u);
  const std::vector<std::string> request = Node11({Letter('K'), U32(form.U32(0)), form.fields[3]});
  const auto candidates = [&] {
    const Reply r = Ask(REQ_ARRAY_CANDIDATES, request);
    EXPECT_EQ(r.status, 0u);
    return r.fields.size() > 2 ? Records(r.fields[2]).size() : 0;
  };
  sim.Control("trace clear");
  ASSERT_EQ(candidates(), 22u);
  const size_t clean = Sent(6);
  ASSERT_EQ(clean, 2u);
  for (const std::string& fault : FailuresOnce(6)) {
    SCOPED_TRACE(fault);
    Arm(fault);
    EXPECT_EQ(candidates(), 16u);
    EXPECT_EQ(Sent(6), clean);
    UsedUp();
  }
}

}  // namespace
