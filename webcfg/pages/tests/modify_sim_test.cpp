// The modify-attributes step through the page context against the
// simulator, with storbase's handlers answering in this process as in the
// standalone server: the adapter holds the new values afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/dispatcher.h"
#include "pagefixtures.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr const char* kHardware =
    "loop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=05 serial=S0712011 uid=0004AC7100000000 sic0=L1 sic1=L2\n"
    "disk D01 loop=L1\ndisk D02 loop=L1\ndisk D03 loop=L1\n"
    "array R5 adapter=A1 kind=K members=D01,D02,D03\n";

std::string ArrayLine(qvxsim::testing::SimDaemon& sim) {
  const std::string config = sim.Control("config");
  const size_t at = config.find("  array R5 ");
  return at == std::string::npos ? "" : config.substr(at, config.find('\n', at) - at);
}

TEST(ModifyAgainstTheSimulator, TheAdapterHoldsTheNewValues) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start(kHardware));
  InjectInit();
  SetInProcessRequests(StorBaseDispatch);
  auto run = [&](const std::string& values) {
    PageRun page(GetRequest("/ssa?pageid=5&prevpgId=4" + values));
    page.page.address.nodeNumber = 11;
    page.page.address.local = 1;
    std::memcpy(page.page.adapterSerial, "S0712011", 8);
    page.page.filterLetter = 'K';
    std::memcpy(page.page.name, "R5____________K", 15);
    const uint32_t result = SendModifyAttributes(page.page, 'K');
    page.Finish();
    return result;
  };
  EXPECT_EQ(run("&1=512&21=A&12=6&16=30"), 0u);
  std::string line = ArrayLine(sim);
  EXPECT_NE(line.find("12:6"), std::string::npos) << line;
  EXPECT_NE(line.find("16:30"), std::string::npos) << line;
  // Out of its limits: refused by the page, the adapter keeps the values.
  EXPECT_EQ(run("&1=512&21=A&12=6&16=61"), 4717u);
  EXPECT_EQ(ArrayLine(sim), line);
  SetInProcessRequests(nullptr);
  InjectTerm();
}

}  // namespace
