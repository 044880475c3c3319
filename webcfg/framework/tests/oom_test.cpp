// The HTTP library with memory running out at each allocation in turn, as a
// huge request can make it: the request whose text cannot be stored is
// refused, and the process goes on to parse the next one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "webcfg/framework/http.h"
#include "webcfg/framework/tests/fixtures.h"

// The replacement allocator pairs malloc with free itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Allocations left before the next one fails; -1 for no limit.
std::atomic<long> g_left{-1};

}  // namespace

void* operator new(std::size_t size) {
  for (long left = g_left.load(); left >= 0;) {
    if (left == 0) throw std::bad_alloc();
    if (g_left.compare_exchange_weak(left, left - 1)) break;
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(OutOfMemory, ARequestThatCannotBeStoredIsRefusedAndTheProcessGoesOn) {
  const std::string request =
      "POST /ssa?pageid=1&node=12 HTTP/1.0\r\nHost: server\r\nAuthorization: Basic YWRtaW46c2VjcmV0\r\n"
      "X-One: 1\r\nX-Two: 2\r\nContent-length: 9\r\n\r\nx=1&y=2&z";
  const std::vector<std::string> args = {"pageid=1", "node=12", "x=1", "y=2", "z"};
  int refused = 0, whole = 0, owner = 0;
  for (long k = 0; k < 2000 && whole == 0; ++k) {
    auto buffer = std::make_unique<MemoryBuf>(request);
    std::unique_ptr<http> h;
    g_left = k;
    try {
      h = std::make_unique<http>(std::move(buffer));
    } catch (const std::bad_alloc&) {
      // Before the parsing began: the request's owner refuses it.
      ++owner;
    }
    g_left = -1;
    if (!h) continue;
    if (h->Refused()) {
      ++refused;
      continue;
    }
    // Not refused: the request was stored whole.
    EXPECT_EQ(ArgsOf(*h), args) << k;
    EXPECT_STREQ(h->User(), "admin");
    EXPECT_EQ(h->HeaderCount(), 5);
    ++whole;
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(whole, 1) << "memory enough for the whole request";
  // And the next request is parsed as any other.
  http after(std::make_unique<MemoryBuf>(request));
  EXPECT_FALSE(after.Refused());
  EXPECT_EQ(ArgsOf(after), args);
  (void)owner;
}

}  // namespace
