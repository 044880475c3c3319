// Queues, the integer stack and the memory wrappers.
#include <gtest/gtest.h>

#include "config/intstack.h"
#include "config/memory.h"
#include "config/queue.h"
#include "ssalibrary/inject.h"

namespace {

// links comes first so that a QUE pointer to it can be cast back to its Element, as Values does.
struct Element {
  QUE links;
  int value;
};

// Records every service call, so that reports of fatal errors are seen.
std::vector<int> g_raised;
// Keeps the error code of each DPB_Error call, then passes every call on to Inject so the service
// still runs as usual.
int32_t RecordingEntry(DPB* d) {
  if (d->DPB_Number == DPB_Error) g_raised.push_back(d->svc.errorCode);
  return Inject(d);
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_raised.clear();
    // Installed before the Que_Init calls, so any error raised during setup is recorded too;
    // TearDown puts Inject back.
    SetServiceEntry(RecordingEntry);
    Que_Init(&head);
    Que_Init(&other);
    for (int i = 0; i < 3; ++i) e[i].value = i;
  }
  void TearDown() override { SetServiceEntry(Inject); }
  std::vector<int> Values(QUE* q) {
    std::vector<int> v;
    // The queue is circular: Que_Next of the last element gives the head, so the walk stops there;
    // the null check covers an empty queue.
    for (QUE* p = Que_First(q); p && p != q; p = Que_Next(p)) v.push_back(reinterpret_cast<Element*>(p)->value);
    return v;
  }
  QUE head, other;
  Element e[3];
};

TEST_F(QueueTest, InsertIterateAndRemove) {
  EXPECT_EQ(Que_First(&head), nullptr);
  EXPECT_EQ(Que_Last(&head), nullptr);
  // An empty queue gives nullptr from First, Last and RemoveHead, not the head itself.
  EXPECT_EQ(Que_RemoveHead(&head), nullptr);
  Que_InsertTail(&head, &e[1].links);
  Que_InsertHead(&head, &e[0].links);
  Que_InsertTail(&head, &e[2].links);
  EXPECT_EQ(Values(&head), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Que_Next(&e[2].links), &head);
  EXPECT_EQ(Que_Prev(&e[0].links), &head);
  EXPECT_EQ(Que_Last(&head), &e[2].links);
  EXPECT_EQ(Que_Contains(&head, &e[1].links), 1);
  EXPECT_EQ(Que_Remove(&e[1].links), &e[1].links);
  EXPECT_EQ(Values(&head), (std::vector<int>{0, 2}));
  EXPECT_EQ(Que_RemoveHead(&head), &e[0].links);
  EXPECT_EQ(Values(&head), (std::vector<int>{2}));
}

TEST_F(QueueTest, RemoveIfPresentLeavesOtherQueuesAlone) {
  Que_InsertTail(&head, &e[0].links);
  Que_InsertTail(&other, &e[1].links);
  // e[1] lies in other, so 0 comes back and other keeps it.
  EXPECT_EQ(Que_RemoveIfPresent(&head, &e[1].links), 0);
  EXPECT_EQ(Values(&other), (std::vector<int>{1}));
  EXPECT_EQ(Que_RemoveIfPresent(&head, &e[0].links), 1);
  EXPECT_EQ(Values(&head), std::vector<int>{});
}

TEST_F(QueueTest, NullArgumentsAreReportedAndIgnored) {
  Que_Init(nullptr);
  Que_InsertTail(nullptr, &e[0].links);
  Que_InsertHead(&head, nullptr);
  EXPECT_EQ(Que_Remove(nullptr), nullptr);
  EXPECT_EQ(Que_First(nullptr), nullptr);
  EXPECT_EQ(Que_Next(nullptr), nullptr);
  EXPECT_EQ(Que_Contains(&head, nullptr), 0);
  // The seven null calls each record one code, in call order; head stays empty afterwards.
  EXPECT_EQ(g_raised, (std::vector<int>{33, 33, 34, 34, 33, 34, 34}));
  EXPECT_EQ(Values(&head), std::vector<int>{});
}

TEST(IntStack, CapacityEmptyAndFull) {
  // Starts as a non-null pointer, so the test can see that the failed create sets it to nullptr.
  STACK* s = reinterpret_cast<STACK*>(1);
  EXPECT_EQ(StackCreate(0, &s), -1);
  EXPECT_EQ(s, nullptr);
  ASSERT_EQ(StackCreate(40, &s), 0);
  int32_t v = 0;
  EXPECT_EQ(StackPop(s, &v), -5);
  // Pushing 40 down to 1 fills all 40 places and leaves 1 on top, so Peek gives 1 and the pops
  // give 1 up to 40.
  for (int i = 40; i >= 1; --i) ASSERT_EQ(StackPush(s, i), 0);
  EXPECT_EQ(s->state, kStackFull);
  EXPECT_EQ(StackPush(s, 99), -4);
  EXPECT_EQ(StackPeek(s, &v), 0);
  EXPECT_EQ(v, 1);
  for (int i = 1; i <= 40; ++i) {
    ASSERT_EQ(StackPop(s, &v), 0);
    EXPECT_EQ(v, i);
  }
  EXPECT_EQ(s->state, kStackEmpty);
  EXPECT_EQ(StackPop(s, &v), -5);
  EXPECT_EQ(StackPeek(s, &v), -5);
  // One value after being empty gives kStackHolding.
  EXPECT_EQ(StackPush(s, 7), 0);
  EXPECT_EQ(s->state, kStackHolding);
  EXPECT_EQ(StackPop(s, &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(StackPop(s, &v), -5);
  EXPECT_EQ(StackDestroy(s), 0);
}

TEST(Memory, WrappersGoThroughTheService) {
  void* p = MemAlloc(100, __FILE__, __LINE__);
  ASSERT_NE(p, nullptr);
  MemFree(p);
  // Freeing nullptr must return without failing.
  MemFree(nullptr);
}

}  // namespace
