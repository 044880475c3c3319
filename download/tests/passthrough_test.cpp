// The SCSI pass-through of the enclosure downloader repeats what the
// enclosure asks to have repeated, on the clock seam and never without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/encdl.h"
#include "download/frame.h"
#include "platform/clock.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "ssalibrary/tests/simfixture.h"

namespace {

TEST(PassThrough, RepeatsAreBounded) {
  testsupport::TempStateDir state;
  plat::ManualClock clock;
  plat::ScopedClock useClock(&clock);
  qvxsim::Engine engine;
  ssatest::SimDriver sim(engine);
  ASSERT_TRUE(sim.Load(testsupport::ReadFile(QVXSIM_DEFAULT_HARDWARE)));

  struct Case {
    const char* fault;
    int32_t rc;
    size_t attempts;
    size_t pauses;
  } cases[] = {
      {"", 0, 1, 0},
      {"sense sk=2 asc=0x35 ascq=2 count=3", 0, 4, 3},     // becoming ready: repeated after a pause
      {"sense bytes=8 count=2", 0, 3, 2},                  // short sense: the same
      {"sense sk=2 asc=0x35 ascq=2 count=100", -20, 21, 20},  // but not for ever
      {"answer triple=2/59/16 app=-7 count=100", -7, 21, 20},  // an unknown result likewise
      {"sense sk=4 asc=0x35 ascq=3 count=100", -20, 10, 0},  // at most 10 attempts, at once
      {"sense sk=4 asc=0x35 ascq=3 count=4", 0, 5, 0},
      {"sense sk=5 asc=0x24 ascq=0", -20, 1, 0},           // any other sense: returned
      {"answer triple=2/59/16 app=-14", -14, 1, 0},        // known failures: returned
      {"answer triple=2/59/16 app=-4", -4, 1, 0},
      {"answer triple=2/59/16 app=-40", -40, 1, 0},
  };
  for (const Case& c : cases) {
    const uint8_t options[3] = {1, 0, 0};
    uint32_t handle = 0;
    ASSERT_EQ(OpenDevice(11, 16, 0x100, options, &handle), 0);
    if (*c.fault) {
      ASSERT_EQ(engine.Control(std::string("fault ") + c.fault), "ok\n") << c.fault;
    }
    sim.Sent();
    clock.ClearSleeps();
    std::vector<uint8_t> page(256);
    EXPECT_EQ(DiagPassThrough(11, 16, handle, false, 0, page.data(), 256), c.rc) << c.fault;
    size_t attempts = 0;
    for (const auto& e : sim.Sent()) attempts += e.command == 59 ? 1 : 0;
    EXPECT_EQ(attempts, c.attempts) << c.fault;
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(c.pauses, 1000)) << c.fault;
    if (c.rc == 0) {
      EXPECT_EQ(page[3], 7) << "page 0 read in the end: " << c.fault;
    }
    engine.Control("clear");
    EXPECT_EQ(CloseDevice(11, 16, handle), 0);
  }
}

}  // namespace
