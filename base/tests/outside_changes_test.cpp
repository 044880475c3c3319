// What storbase keeps from one request to the next is never stale: after a
// change made outside it (by the simulator's control, by another program
// through the library, by an adapter's own event) its next replies are
// those of a storbase started afresh, which keeps nothing.
#include <functional>
#include <map>

#include "base/tests/storbase_fixture.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/resource.h"

namespace {

class OutsideChangesTest : public DefaultSystemTest {
 protected:
  // The replies of the requests whose answers storbase keeps parts of.
  std::map<std::string, Reply> AskAll() {
    const std::vector<std::string> pool = Node11({U32(0), U32(0)});
    return {{"100", Ask(REQ_ADAPTER_LIST)},
            {"120", Ask(REQ_LOGICAL_VIEW, Node11({}))},
            {"610", Ask(REQ_ALL_RESOURCES, {Letter('C')})},
            {"680", Ask(REQ_POOL_LIST, Node11({}))},
            {"690", Ask(REQ_POOL_VIEW, pool)},
            {"530", Ask(REQ_ADAPTER_CONFIG, Node11({}))}};
  }
  void RestartStorBase() {
    client.reset();
    storbase.Stop();
    ASSERT_TRUE(storbase.Start({STORBASE_PATH}, plat::StatePath("storbase2.log")));
    ASSERT_TRUE(testsupport::WaitFor([] { return ServiceNodeExists("StorBase") != 0; }));
    client = std::make_unique<IpcApplication>("TestPages");
    ASSERT_TRUE(testsupport::WaitFor([this] {
      IpcMessage m(kUnservedCode);
      m.SetDestination("StorBase");
      m.SetTimeout(60000);
      return client->SendAndWait(&m) == 1 && m.Status() == kReqUnknownRequest;
    }));
  }
};

bool Same(const Reply& a, const Reply& b) { return a.status == b.status && a.fields == b.fields; }

TEST_F(OutsideChangesTest, TheNextRepliesAreThoseOfAFreshStorbase) {
  // Progress of rebuilds would make two askings differ by the moment alone.
  // (The control's replies are checked by what each change shows.)
  ASSERT_EQ(sim.Control("clock speed=0").rfind("sim=", 0), 0u);
  struct Change {
    const char* name;
    std::function<void()> make;
    const char* shows;  // a request whose reply it changes
  } changes[] = {
      {"a disk of an array fails and the pool's hot spare takes its place",
       [this] {
         sim.Control("disk D05 fail");
         ASSERT_EQ(sim.Control("clock step=11000").rfind("sim=", 0), 0u);
       },
       "690"},
      {"another program deletes a hot spare",
       [] {
         InjectInit();
         Adapter a(11, nullptr);
         Filter* y = a.GetFilter('Y');
         ASSERT_NE(y, nullptr);
         ASSERT_GT(y->RefreshResources(1), 0);
         Resource* spare = nullptr;
         ASSERT_EQ(y->GetResource(0, spare), 0);
         int16_t failing = 0;
         EXPECT_EQ(y->DeleteResource(spare->GetSerialNumber(), failing, 1), 0);
         InjectTerm();
       },
       "680"},
      {"an adapter fails its self-test", [this] { sim.Control("fault sick node=12 srn=50001"); },
       "100"},
      {"the adapter's own attached disk fails", [this] { sim.Control("disk D07 fail"); },
       "610"},
  };
  AskAll();
  AskAll();
  std::map<std::string, Reply> before = AskAll();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    const std::map<std::string, Reply> after = AskAll();
    EXPECT_FALSE(Same(after.at(c.shows), before.at(c.shows))) << c.shows;
    RestartStorBase();
    const std::map<std::string, Reply> fresh = AskAll();
    for (const auto& [code, reply] : fresh) EXPECT_TRUE(Same(after.at(code), reply)) << code;
    // The fresh storbase keeps what it learnt for the next change.
    AskAll();
    before = AskAll();
  }
}

}  // namespace
