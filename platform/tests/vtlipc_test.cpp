// The IPC library on its own, through the entries a program binds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "platform/vtlipc/vtlipc.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Loads VTLIPC.DLL through the platform loader and binds six entries by name into typed function
// pointers; the destructor frees the module.
struct Entries {
  Entries() {
    module = plat::LoadLibraryA("VTLIPC.DLL");
    create = reinterpret_cast<VtlCreateSvcNodeFn>(plat::GetProcAddress(module, "CreateSvcNode"));
    remove = reinterpret_cast<VtlDeleteSvcNodeFn>(plat::GetProcAddress(module, "DeleteSvcNode"));
    exists = reinterpret_cast<VtlSvcNodeExistsFn>(plat::GetProcAddress(module, "SvcNodeExists"));
    enqueue = reinterpret_cast<VtlEnqueueMessageFn>(plat::GetProcAddress(module, "EnqueueMessage"));
    allocate = reinterpret_cast<VtlAllocateBufferFn>(plat::GetProcAddress(module, "AllocateBuffer"));
    release = reinterpret_cast<VtlReleaseBufferFn>(plat::GetProcAddress(module, "ReleaseBuffer"));
  }
  ~Entries() { plat::FreeLibrary(module); }
  plat::HMODULE module;
  VtlCreateSvcNodeFn create;
  VtlDeleteSvcNodeFn remove;
  VtlSvcNodeExistsFn exists;
  VtlEnqueueMessageFn enqueue;
  VtlAllocateBufferFn allocate;
  VtlReleaseBufferFn release;
};

// The app pointer registered with each node. A call with a null buffer is a tick and is only
// counted; when deleteSelf is set, the tick also deletes the node "Self" from inside its own
// callback.
struct Inbox {
  std::mutex mu;
  std::vector<std::string> buffers;
  std::atomic<int> ticks{0};
  std::atomic<bool> deleteSelf{false};
  VtlReleaseBufferFn release = nullptr;
  VtlDeleteSvcNodeFn remove = nullptr;
  static int Callback(void* app, void* buffer, uint32_t) {
    auto* in = static_cast<Inbox*>(app);
    if (buffer == nullptr) {
      ++in->ticks;
      if (in->deleteSelf) in->remove("Self");
      return 0;
    }
    auto* p = static_cast<const uint8_t*>(buffer);
    std::lock_guard<std::mutex> l(in->mu);
    // The buffer's length sits little-endian in its first two bytes. For "Box", Addressed stores
    // 37 in byte 0 and 0 in byte 1, so 37 bytes are copied. The callback then owns the buffer and
    // must release it.
    in->buffers.emplace_back(reinterpret_cast<const char*>(p), p[0] | p[1] << 8);
    in->release(buffer);
    return 0;
  }
};

// A minimal buffer addressed to `destination`.
void* Addressed(Entries& e, const std::string& destination) {
  // The destination string and its terminator go at offset 33, after 33 fixed bytes. For "Box" the
  // total is 32 + 1 + 3 + 1 = 37. Byte 0 holds the total in one byte, so destinations must stay
  // under 222 characters.
  uint32_t total = 32 + 1 + static_cast<uint32_t>(destination.size()) + 1;
  auto p = static_cast<uint8_t*>(e.allocate(total));
  std::memset(p, 0, total);
  p[0] = static_cast<uint8_t>(total);
  p[4] = 32;
  p[8] = 1;
  p[10] = 32;
  // Byte 12 takes the destination's length including its terminator, and byte 14 takes its offset,
  // 33.
  p[12] = static_cast<uint8_t>(destination.size() + 1);
  p[14] = 33;
  std::memcpy(p + 33, destination.c_str(), destination.size() + 1);
  return p;
}

// Members are built in order: the state directory first, then the loaded library, then the inbox.
// SetUp hands the inbox the release and delete entries that its callback uses.
class VtlipcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(e.module, nullptr);
    inbox.release = e.release;
    inbox.remove = e.remove;
  }
  testsupport::TempStateDir state;
  Entries e;
  Inbox inbox;
};

// A second create under a taken name returns 0. Ticks arrive with no messages sent, and none
// arrive once remove has returned. After that, an enqueue to the node is refused, the caller still
// owns the buffer, and a second remove returns 0.
TEST_F(VtlipcTest, BuffersReachTheNodeAndTicksKeepComing) {
  ASSERT_NE(e.create("Box", &inbox, &Inbox::Callback), 0u);
  EXPECT_EQ(e.exists("Box"), 1);
  EXPECT_EQ(e.create("Box", &inbox, &Inbox::Callback), 0u);  // taken
  void* b = Addressed(e, "Box");
  ASSERT_EQ(e.enqueue(b), 1);  // now the library's
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::lock_guard<std::mutex> l(inbox.mu);
    return inbox.buffers.size() == 1;
  }));
  EXPECT_TRUE(testsupport::WaitFor([&] { return inbox.ticks >= 2; }, 5000));
  EXPECT_EQ(e.remove("Box"), 1);
  int ticks = inbox.ticks;
  EXPECT_EQ(e.exists("Box"), 0);
  void* late = Addressed(e, "Box");
  EXPECT_EQ(e.enqueue(late), 0);  // the caller keeps it
  e.release(late);
  EXPECT_EQ(inbox.ticks, ticks);  // no callback after the delete returned
  EXPECT_EQ(e.remove("Box"), 0);
}

TEST_F(VtlipcTest, UnreachableOrMalformedDestinationsAreRefused) {
  // An unknown node, an empty name, and names containing "..", "::" or "/" must all be refused as
  // destinations.
  const char* refused[] = {"Nobody", "../registry", "", "other::Box", "a/b"};
  ASSERT_NE(e.create("Box", &inbox, &Inbox::Callback), 0u);
  for (const char* d : refused) {
    SCOPED_TRACE(d);
    void* b = Addressed(e, d);
    EXPECT_EQ(e.enqueue(b), 0);
    // A refused enqueue leaves the buffer with the caller, so it is released here.
    e.release(b);
  }
  void* b = Addressed(e, "Box");
  static_cast<uint8_t*>(b)[14] = 200;  // destination outside the buffer
  EXPECT_EQ(e.enqueue(b), 0);
  e.release(b);
  EXPECT_EQ(e.create("../x", &inbox, &Inbox::Callback), 0u);
  e.remove("Box");
}

// The next tick deletes the node from within its own callback; the test expects the node to be
// gone within 5000 ms.
TEST_F(VtlipcTest, NodeMayDeleteItselfFromItsCallback) {
  ASSERT_NE(e.create("Self", &inbox, &Inbox::Callback), 0u);
  inbox.deleteSelf = true;
  EXPECT_TRUE(testsupport::WaitFor([&] { return e.exists("Self") == 0; }, 5000));
}

TEST(VtlipcPathTest, SocketPathTooLongFailsClearly) {
  testsupport::TempStateDir state;
  // A state directory more than 90 characters deeper than the temporary one, where the test
  // expects node creation to fail.
  std::string deep = state.path() + "/" + std::string(90, 'd');
  setenv("SSA_STATE_DIR", deep.c_str(), 1);
  Entries e;
  Inbox inbox;
  EXPECT_EQ(e.create("StorBase", &inbox, &Inbox::Callback), 0u);
  // Puts back the temporary directory before e, inbox and state are destroyed, in reverse order of
  // declaration.
  setenv("SSA_STATE_DIR", state.path().c_str(), 1);
}

}  // namespace
