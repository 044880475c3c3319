/*
 * Checks IpcMessage's wire format byte by byte, its parsing of requests and replies, its field
 * storage and its refusal of damaged buffers. As the tests read it, a buffer is a 32-byte header
 * of little-endian fields: total length at 0, header length at 4, kind at 6, sender length and
 * offset at 8 and 10, destination length and offset at 12 and 14, code or status at 18, field
 * count at 22, size-table and data offsets at 24 and 26, and message id at 28. The NUL-terminated
 * names follow, then a 4-byte size for each field, then the field data. MakeBuffer builds such
 * buffers directly, so single bytes can be spoiled.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "appfw/ipcmessage.h"
#include "fakeipc.h"

namespace {

// Owns a serialised buffer and releases it with std::free; U32 and U16 read little-endian values
// at any byte offset, aligned or not.
struct Buffer {
  explicit Buffer(void* p) : p(static_cast<uint8_t*>(p)) {}
  ~Buffer() { std::free(p); }
  uint8_t* p;
  uint32_t U32(size_t at) const { return plat::LoadLE32(p + at); }
  uint16_t U16(size_t at) const { return plat::LoadLE16(p + at); }
};

class IpcMessageTest : public ::testing::Test {
 protected:
  FakeIpc ipc;
};

TEST_F(IpcMessageTest, EmptyRequestIs34Bytes) {
  IpcMessage m(100);
  Buffer b(m.SerializeRequest());
  ASSERT_NE(b.p, nullptr);
  // Empty names still take one byte each for their NUL, sender at 32 and destination at 33, so
  // both the size table and the data start at 34, the end.
  EXPECT_EQ(b.U32(0), 34u);
  EXPECT_EQ(b.U16(4), 32u);
  EXPECT_EQ(b.U16(6), kIpcKindRequest);
  EXPECT_EQ(b.U16(8), 1u);
  EXPECT_EQ(b.U16(10), 32u);
  EXPECT_EQ(b.U16(12), 1u);
  EXPECT_EQ(b.U16(14), 33u);
  EXPECT_EQ(b.U16(16), 0u);
  EXPECT_EQ(b.U32(18), 100u);
  EXPECT_EQ(b.U16(22), 0u);
  EXPECT_EQ(b.U16(24), 34u);
  EXPECT_EQ(b.U16(26), 34u);
  EXPECT_EQ(b.U32(28), m.MessageId());
  EXPECT_EQ(b.p[32], 0);
  EXPECT_EQ(b.p[33], 0);
}

TEST_F(IpcMessageTest, RequestLayoutWithNamesAndFields) {
  IpcMessage m(230);
  m.SetSender("S");
  m.SetDestination("A::B");
  uint32_t four = 0x04030201;
  uint64_t eight = 0x0807060504030201ull;
  m.AddParam(&four, 4);
  m.AddParam(&eight, 8);
  Buffer b(m.SerializeRequest());
  ASSERT_NE(b.p, nullptr);
  // 59 = 32 header + 2 for "S" + 5 for "A::B" + 2 × 4 size entries + 4 + 8 data. The table at 39
  // and the data at 47 are not aligned.
  EXPECT_EQ(b.U32(0), 59u);
  EXPECT_EQ(b.U16(8), 2u);
  EXPECT_EQ(b.U16(12), 5u);
  EXPECT_EQ(b.U16(14), 34u);
  EXPECT_EQ(b.U16(22), 2u);
  EXPECT_EQ(b.U16(24), 39u);
  EXPECT_EQ(b.U16(26), 47u);
  EXPECT_EQ(b.U32(39), 4u);
  EXPECT_EQ(b.U32(43), 8u);
  EXPECT_EQ(std::memcmp(b.p + 47, &four, 4), 0);
  EXPECT_EQ(std::memcmp(b.p + 51, &eight, 8), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(b.p + 32), "S");
  EXPECT_STREQ(reinterpret_cast<char*>(b.p + 34), "A::B");
}

TEST_F(IpcMessageTest, RequestAndReplyRoundTrip) {
  IpcMessage sent(410);
  sent.SetSender("webssaDLL");
  sent.SetDestination("StorBase");
  sent.AddParam("abc", 3);
  sent.AddParam("", 0);
  sent.AddParam("0123456789", 10);
  void* request = sent.SerializeRequest();

  IpcMessage got(0);
  // Parsing turns the names round so got is ready to answer: its sender is the request's
  // destination.
  ASSERT_EQ(got.ParseRequest(request), 1);
  std::free(request);
  EXPECT_EQ(got.Code(), 410u);
  EXPECT_EQ(got.MessageId(), sent.MessageId());
  EXPECT_STREQ(got.Sender(), "StorBase");  // the reply goes back
  EXPECT_STREQ(got.Destination(), "webssaDLL");
  ASSERT_EQ(got.ParamCount(), 3u);
  EXPECT_EQ(std::memcmp(got.Param(0), "abc", 3), 0);
  // A zero-length field keeps its own slot.
  EXPECT_EQ(got.ParamSize(1), 0u);
  EXPECT_EQ(std::memcmp(got.Param(2), "0123456789", 10), 0);

  got.SetStatus(202);
  uint32_t record[3] = {1, 2, 3};
  got.AddReplyParam(record, sizeof record);
  void* reply = got.SerializeReply();
  ASSERT_EQ(MessageBufferKind(reply), kIpcKindReply);
  // sent accepts the reply because the id is its own, and its names stay as they were before
  // sending.
  ASSERT_EQ(sent.ParseReply(reply), 1);
  std::free(reply);
  EXPECT_EQ(sent.Status(), 202u);
  EXPECT_STREQ(sent.Sender(), "webssaDLL");
  EXPECT_STREQ(sent.Destination(), "StorBase");
  ASSERT_EQ(sent.ReplyParamCount(), 1u);
  EXPECT_EQ(std::memcmp(sent.ReplyParam(0), record, sizeof record), 0);
}

TEST_F(IpcMessageTest, ReplyIsTakenOnlyForItsOwnIdAndKind) {
  IpcMessage m(1);
  m.SetMessageId(77);
  auto other = MakeBuffer(kIpcKindReply, "b", "a", 5, 78, {"x"});
  // Id 78 is not 77, so the reply is refused and no reply fields are taken.
  EXPECT_EQ(m.ParseReply(other.data(), other.size()), 0);
  EXPECT_EQ(m.ReplyParamCount(), 0u);
  auto request = MakeBuffer(kIpcKindRequest, "b", "a", 5, 77, {});
  EXPECT_EQ(m.ParseReply(request.data(), request.size()), 0);
  auto ping = MakeBuffer(kIpcKindPingReply, "b", "a", 0, 77, {});
  // A ping reply with the right id counts as a reply, a request does not, and ParseRequest refuses
  // a reply.
  EXPECT_EQ(m.ParseReply(ping.data(), ping.size()), 1);
  auto reply = MakeBuffer(kIpcKindReply, "b", "a", 0, 77, {});
  IpcMessage r(0);
  EXPECT_EQ(r.ParseRequest(reply.data(), reply.size()), 0);
}

TEST_F(IpcMessageTest, FieldArraysGrowBeforeTheyFill) {
  IpcMessage m(1);
  EXPECT_EQ(m.ParamRoom(), 32u);
  for (int i = 0; i < 31; ++i) m.AddParam(&i, sizeof i);
  EXPECT_EQ(m.ParamRoom(), 32u);
  m.AddParam("x", 1);  // the 32nd
  // The array grows by 32 as soon as the count reaches the room, as at 32 and at 64, so a slot
  // stays free after each add shown.
  EXPECT_EQ(m.ParamRoom(), 64u);
  for (int i = 32; i < 63; ++i) m.AddParam(&i, sizeof i);
  EXPECT_EQ(m.ParamRoom(), 64u);
  m.AddParam("y", 1);  // the 64th
  EXPECT_EQ(m.ParamRoom(), 96u);
  // The copy sizes its room from the count and copies each field's bytes into a block of its own.
  IpcMessage copy(m);
  EXPECT_EQ(copy.ParamRoom(), 96u);  // (64 / 32 + 1) * 32
  EXPECT_EQ(copy.ParamCount(), 64u);
  EXPECT_NE(copy.Param(5), m.Param(5));
  EXPECT_EQ(*static_cast<int*>(copy.Param(5)), 5);
}

TEST_F(IpcMessageTest, FieldAccessOutOfRangeAndTaking) {
  IpcMessage m(1);
  m.AddParam("ab", 2);
  EXPECT_EQ(m.Param(1), nullptr);
  EXPECT_EQ(m.ParamSize(1), 0u);
  EXPECT_EQ(m.ReplyParam(0), nullptr);
  uint32_t size = 99;
  // An index out of range gives null and sets the size to 0.
  EXPECT_EQ(m.TakeParam(1, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // Taking hands the block to the caller to free; the slot becomes null, but the count stays 1.
  void* block = m.TakeParam(0, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 2u);
  std::free(block);
  EXPECT_EQ(m.Param(0), nullptr);
  EXPECT_EQ(m.ParamCount(), 1u);
  m.SetTimeout(5);
  m.SetFlags(2);
  // ClearRequest also restores the default time-out and clears the flags.
  m.ClearRequest();
  EXPECT_EQ(m.ParamCount(), 0u);
  EXPECT_EQ(m.Code(), 0u);
  EXPECT_EQ(m.Timeout(), kIpcDefaultTimeout);
  EXPECT_EQ(m.Flags(), 0u);
}

TEST_F(IpcMessageTest, ContextsAreCutAtTheFirstSeparator) {
  IpcMessage m(1);
  EXPECT_EQ(m.DestinationContext(), nullptr);
  m.SetDestination("A::B::StorBase");
  m.SetSender("webssaDLL");
  // Both results are heap copies the caller frees: the part before the first "::", or the whole
  // name when there is none. With no destination the result is null.
  char* d = m.DestinationContext();
  char* s = m.SenderContext();
  EXPECT_STREQ(d, "A");
  EXPECT_STREQ(s, "webssaDLL");
  std::free(d);
  std::free(s);
}

TEST_F(IpcMessageTest, ReleaseFieldsFlagEmptiesSlotsAsTheyAreWritten) {
  IpcMessage m(1);
  m.AddParam("abcd", 4);
  m.SetFlags(kIpcReleaseFields);
  // With kIpcReleaseFields each field is freed once copied into the buffer, leaving a null slot.
  Buffer b(m.SerializeRequest());
  EXPECT_EQ(std::memcmp(b.p + b.U16(26), "abcd", 4), 0);
  EXPECT_EQ(m.Param(0), nullptr);
}

TEST_F(IpcMessageTest, OversizedNamesAreNotSerialised) {
  IpcMessage m(1);
  std::string longName(70000, 'x');
  m.SetDestination(longName.c_str());
  // Name lengths and offsets are 16-bit in the header, so a 70000-character name cannot be
  // described, and serialising gives null.
  EXPECT_EQ(m.SerializeRequest(), nullptr);
}

TEST_F(IpcMessageTest, MessageIdsAreUniqueAcrossThreads) {
  std::vector<std::vector<uint32_t>> ids(8);
  std::vector<std::thread> threads;
  for (auto& v : ids)
    threads.emplace_back([&v] {
      for (int i = 0; i < 2000; ++i) {
        IpcMessage m(1);
        // Eight threads assign ids at once, and 8 × 2000 = 16000 distinct values show no id was
        // handed out twice.
        m.AssignMessageId();
        v.push_back(m.MessageId());
      }
    });
  for (auto& t : threads) t.join();
  std::set<uint32_t> all;
  for (auto& v : ids) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), 16000u);
}

// Each case breaks one offset or length; every one must be refused, and
// nothing outside the buffer read (the buffers are exact heap blocks, so the
// sanitizer build sees any stray read).
struct Malformed {
  const char* name;
  // Edits a copy of one valid buffer in place to break exactly one rule.
  void (*spoil)(std::vector<uint8_t>&);
};

TEST_F(IpcMessageTest, MalformedBuffersAreDropped) {
  const Malformed cases[] = {
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(20); }},
      {"total beyond the buffer", [](std::vector<uint8_t>& b) { plat::StoreLE32(&b[0], static_cast<uint32_t>(b.size() + 1)); }},
      {"total below the header", [](std::vector<uint8_t>& b) { plat::StoreLE32(&b[0], 31); }},
      {"header length not 32", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[4], 40); }},
      {"sender length 0", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[8], 0); }},
      {"sender beyond the end", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[10], 0xFFF0); }},
      {"sender inside the header", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[10], 4); }},
      {"sender without its NUL", [](std::vector<uint8_t>& b) { b[32 + 5] = 'x'; }},
      {"destination longer than the buffer", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[12], 0xFFFF); }},
      {"destination without its NUL", [](std::vector<uint8_t>& b) { b[plat::LoadLE16(&b[14]) + plat::LoadLE16(&b[12]) - 1] = 'y'; }},
      {"size table beyond the end", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[24], static_cast<uint16_t>(b.size() - 2)); }},
      {"more fields than the table holds", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[22], 0x4000); }},
      {"data offset beyond the end", [](std::vector<uint8_t>& b) { plat::StoreLE16(&b[26], static_cast<uint16_t>(b.size() + 1)); }},
      {"field larger than the data", [](std::vector<uint8_t>& b) { plat::StoreLE32(&b[plat::LoadLE16(&b[24])], 1000); }},
      {"sizes that wrap 32 bits", [](std::vector<uint8_t>& b) {
         // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, less than the 8 data bytes, yet the buffer must
         // still be refused.
         plat::StoreLE32(&b[plat::LoadLE16(&b[24])], 0xFFFFFFFF);
         plat::StoreLE32(&b[plat::LoadLE16(&b[24]) + 4], 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Base layout: sender "abcde" (6 bytes) at 32, destination "StorBase" (9) at 38, size table at
    // 47, data at 55, total 63, so the missing-NUL case overwrites byte 37.
    auto bytes = MakeBuffer(kIpcKindRequest, "abcde", "StorBase", 100, 9, {"1234", "5678"});
    c.spoil(bytes);
    // An exact-size heap copy, so reading even one byte past the end is an overflow the sanitizer
    // reports.
    void* heap = std::malloc(bytes.size());
    std::memcpy(heap, bytes.data(), bytes.size());
    EXPECT_FALSE(ValidMessageBuffer(heap, bytes.size()));
    IpcMessage m(0);
    // A refused parse leaves no fields behind.
    EXPECT_EQ(m.ParseRequest(heap, bytes.size()), 0);
    EXPECT_EQ(m.ParamCount(), 0u);
    IpcMessage r(0);
    r.SetMessageId(9);
    // ParseReply refuses the buffer too, although the id 9 matches.
    EXPECT_EQ(r.ParseReply(heap, bytes.size()), 0);
    std::free(heap);
  }
  auto good = MakeBuffer(kIpcKindRequest, "abcde", "StorBase", 100, 9, {"1234", "5678"});
  // The unspoiled buffer passes, so each refusal above comes from its single edit.
  EXPECT_TRUE(ValidMessageBuffer(good.data(), good.size()));
}

}  // namespace
