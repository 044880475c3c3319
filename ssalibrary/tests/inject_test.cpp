/*
 * Tests the service-call wrappers and Inject. The fixture swaps in a recording entry that copies
 * each block, writes a chosen completion code and returns 77, so the tests can check how each
 * wrapper builds its block and reacts to the answer. TearDown puts Inject back, and the InjectTest
 * cases that follow rely on that. Those cases call Inject directly for memory, the service query,
 * printing, a completion routine and the exits that end the process.
 */
#include <gtest/gtest.h>

#include "fake_driver.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

namespace {

// Holds copies taken before RecordingEntry writes its answer, so each entry shows the request as
// the wrapper built it.
std::vector<DPB> g_seen;
int8_t g_answerCompletion = 0;

int32_t RecordingEntry(DPB* d) {
  g_seen.push_back(*d);
  d->completionCode = g_answerCompletion;
  // Only the allocate block gets an address, so AllocateMemory's result can be told apart from
  // null.
  if (d->DPB_Number == DPB_Allocate) d->svc.address = reinterpret_cast<void*>(0x1234);
  return 77;
}

class ServiceCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_answerCompletion = 0;
    SetServiceEntry(RecordingEntry);
  }
  // Without this, later tests outside the fixture would still reach RecordingEntry instead of
  // Inject.
  void TearDown() override { SetServiceEntry(Inject); }
};

int g_completions = 0;
int16_t g_resultSeen = 0;
uint8_t g_flagSeen = 0;
// Records what the block held when the routine ran, for the flag-two test.
void Completion(DPB* d) {
  ++g_completions;
  g_resultSeen = d->tcb.ApplicationResult;
  g_flagSeen = d->DPB_Flag;
}

}  // namespace

// Both error calls use number 32, with subCode 1 for a plain error and 2 for a fatal one.
// PrintMessage uses 31 with flag 0, and every wrapper passes the entry's 77 back.
TEST_F(ServiceCallTest, EachCallBuildsItsBlock) {
  EXPECT_EQ(RaiseError(21), 77);
  EXPECT_EQ(RaiseFatalError(29), 77);
  EXPECT_EQ(PrintMessage("%d-%s", 4, "x"), 77);
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].DPB_Number, 32);
  EXPECT_EQ(g_seen[0].svc.subCode, 1);
  EXPECT_EQ(g_seen[0].svc.errorCode, 21);
  EXPECT_EQ(g_seen[1].svc.subCode, 2);
  EXPECT_EQ(g_seen[1].svc.errorCode, 29);
  EXPECT_EQ(g_seen[2].DPB_Number, 31);
  EXPECT_EQ(g_seen[2].svc.subCode, 1);
  EXPECT_EQ(g_seen[2].DPB_Flag, 0);
}

TEST_F(ServiceCallTest, LocalServiceNumberIsTheQueryServicesAnswer) {
  EXPECT_EQ(GetLocalServiceNumber(), 0u);  // the recording entry answers nothing
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].DPB_Number, 6);
  EXPECT_EQ(g_seen[0].DPB_Flag, 5);
}

// With -3 the result is null and no second call is made. With -5 the recording entry's address
// still comes back, and a fatal error (code 28) follows because the entry does not end the
// process.
TEST_F(ServiceCallTest, AllocateMemoryByCompletionCode) {
  struct Case {
    int8_t completion;
    void* result;
    size_t calls;  // with the fatal error raised for an unexpected failure
  } cases[] = {
      {0, reinterpret_cast<void*>(0x1234), 1},
      {-3, nullptr, 1},
      {-5, reinterpret_cast<void*>(0x1234), 2},
  };
  for (auto& c : cases) {
    g_seen.clear();
    g_answerCompletion = c.completion;
    EXPECT_EQ(AllocateMemory(64, 3), c.result) << int(c.completion);
    ASSERT_EQ(g_seen.size(), c.calls);
    EXPECT_EQ(g_seen[0].DPB_Number, 13);
    EXPECT_EQ(g_seen[0].DPB_Flag, 5);
    EXPECT_EQ(g_seen[0].svc.size, 64u);
    EXPECT_EQ(g_seen[0].svc.option, 3);
    if (c.calls == 2) {
      EXPECT_EQ(g_seen[1].DPB_Number, 32);
      EXPECT_EQ(g_seen[1].svc.errorCode, 28);
    }
  }
  // A completion code of 1 on free makes FreeMemory raise a second call with error code 29.
  g_seen.clear();
  g_answerCompletion = 1;
  FreeMemory(nullptr);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].svc.errorCode, 29);
}

TEST(InjectTest, ServesMemoryAndTheServiceQuery) {
  // 3u << 20 is 3145728 bytes, and writing the last byte checks that the whole block is usable.
  void* big = AllocateMemory(3u << 20);  // above 2 MB is allowed
  ASSERT_NE(big, nullptr);
  static_cast<char*>(big)[(3u << 20) - 1] = 1;
  FreeMemory(big);

  DPB d;
  d.DPB_Number = 6;
  // Starts at 9 so the test can show that Inject resets it to 0.
  d.completionCode = 9;
  EXPECT_EQ(Inject(&d), 0);
  EXPECT_EQ(d.svc.answer, 1u);
  EXPECT_EQ(d.completionCode, 0);
  // The service call asks the same query through the installed entry.
  EXPECT_EQ(GetLocalServiceNumber(), 1u);
}

TEST(InjectTest, PrintMessagePrintsTheFinishedText) {
  ::testing::internal::CaptureStdout();
  PrintMessage("%s %d\n", "two", 2);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "two 2\n");
}

TEST(InjectTest, FlagTwoRunsTheCompletionRoutineOnceAfterTheResults) {
  testsupport::TempStateDir state;
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Create("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1", k), 0);
  k.SetString("Driver", "qvxssa");
  ssatest::FakeDriver driver({1});
  // A 141-byte buffer gets 11 in its last byte, and any other buffer gets 42 at offset 136. That
  // 42 is the ApplicationResult the completion routine is expected to see.
  driver.script = [](int, std::vector<uint8_t>& b) {
    if (b.size() == 141)
      b[140] = 11;
    else
      b[136] = 42;
    return true;
  };
  OpenAdapters();
  DPB d;
  d.DPB_Number = DPB_Device;
  d.DPB_Flag = 2;
  d.completionRoutine = Completion;
  d.tcb.nodeNumber = 11;
  g_completions = 0;
  Inject(&d);
  EXPECT_EQ(g_completions, 1);
  EXPECT_EQ(g_resultSeen, 42);
  EXPECT_EQ(g_flagSeen, 2);
  // The block is run with flag 5, as byte 38 of the last send shows, but the caller's flag 2 is
  // back by the time the routine runs and afterwards.
  EXPECT_EQ(d.DPB_Flag, 2);
  EXPECT_EQ(driver.sent.back()[38], 5);  // executed with flag 5
  CloseAdapters();
}

TEST(InjectDeathTest, EndsTheProcessWithItsExitCodes) {
  // The threadsafe style re-runs the test binary for each death check. Exit 10 is a bad flag, 11
  // an unknown number, and 30 both fatal paths; the parentheses in the assert pattern are escaped
  // because it is a regex.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DPB bad;
  bad.DPB_Flag = 1;
  EXPECT_EXIT(Inject(&bad), ::testing::ExitedWithCode(10), "Inject: DPB_Flag=1\n");
  DPB unknown;
  unknown.DPB_Number = 7;
  EXPECT_EXIT(Inject(&unknown), ::testing::ExitedWithCode(11), "Inject: DPB_Number=7\n");
  EXPECT_EXIT(PrintFatal("gone %d\n", 5), ::testing::ExitedWithCode(30), "gone 5\n");
  EXPECT_EXIT(AssertFailed("window.c", 120, "no window"), ::testing::ExitedWithCode(30),
              "Assert window.c\\(120\\): no window\n");
}
