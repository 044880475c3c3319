#include "appfw/ipcmessage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "appfw/ipcentries.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kTableStep = 32;

// One counter for the process, started from the tick count; taken atomically
// because pages send from several threads at once and a reply is matched to
// its request by this id alone.
std::atomic<uint32_t>& IdCounter() {
  static std::atomic<uint32_t> counter{plat::GetTickCount()};
  return counter;
}

char* CopyName(const char* name) { return name ? strdup(name) : nullptr; }

char* ContextOf(const char* name) {
  if (name == nullptr) return nullptr;
  const char* sep = std::strstr(name, "::");
  return sep ? strndup(name, static_cast<size_t>(sep - name)) : strdup(name);
}

// A name field: its offset and length lie inside the buffer and its last
// byte is the NUL.
bool ValidName(const uint8_t* p, size_t total, size_t lengthAt) {
  size_t length = plat::LoadLE16(p + lengthAt), offset = plat::LoadLE16(p + lengthAt + 2);
  return length >= 1 && offset >= kIpcHeaderLength && offset + length <= total && p[offset + length - 1] == 0;
}

}  // namespace

// ---- wire form checks ------------------------------------------------------

uint32_t MessageBufferSize(const void* buffer) { return plat::LoadLE32(static_cast<const uint8_t*>(buffer)); }
uint16_t MessageBufferKind(const void* buffer) { return plat::LoadLE16(static_cast<const uint8_t*>(buffer) + 6); }
uint32_t MessageBufferId(const void* buffer) { return plat::LoadLE32(static_cast<const uint8_t*>(buffer) + 28); }

bool ValidMessageBuffer(const void* buffer, size_t size) {
  if (buffer == nullptr || size < kIpcHeaderLength) return false;
  auto p = static_cast<const uint8_t*>(buffer);
  size_t total = plat::LoadLE32(p);
  if (total < kIpcHeaderLength || total > size || plat::LoadLE16(p + 4) != kIpcHeaderLength) return false;
  if (!ValidName(p, total, 8) || !ValidName(p, total, 12)) return false;
  uint64_t n = plat::LoadLE16(p + 22), table = plat::LoadLE16(p + 24), data = plat::LoadLE16(p + 26);
  if (n == 0) return true;  // nothing is read at the offsets (a ping answer leaves them 0)
  if (table < kIpcHeaderLength || table + 4 * n > total || data < kIpcHeaderLength || data > total) return false;
  uint64_t sum = 0;
  for (uint64_t i = 0; i < n; ++i) sum += plat::LoadLE32(p + table + 4 * i);
  return sum <= total - data;
}

bool IsRequestBuffer(const void* buffer) { return buffer && MessageBufferKind(buffer) == kIpcKindRequest; }
bool IsReplyBuffer(const void* buffer) { return buffer && MessageBufferKind(buffer) == kIpcKindReply; }

void* AllocateMessageBuffer(uint32_t size) {
  const IpcEntryTable* e = IpcEntries();
  return e ? e->AllocateBuffer(size) : nullptr;
}

void FreeMessageBuffer(void* buffer) {
  const IpcEntryTable* e = IpcEntries();
  if (e && buffer) e->ReleaseBuffer(buffer);
}

// ---- field tables ----------------------------------------------------------

bool IpcMessage::InitTable(FieldTable& t, uint32_t room) {
  t.count = 0;
  t.sizes = static_cast<uint32_t*>(std::calloc(room, sizeof(uint32_t)));
  t.data = static_cast<void**>(std::calloc(room, sizeof(void*)));
  if (t.sizes == nullptr || t.data == nullptr) {
    std::free(t.sizes);
    std::free(t.data);
    t.sizes = nullptr;
    t.data = nullptr;
    t.room = 0;
    return false;
  }
  t.room = room;
  return true;
}

void IpcMessage::FreeTable(FieldTable& t) {
  for (uint32_t i = 0; i < t.count; ++i) std::free(t.data[i]);
  std::free(t.sizes);
  std::free(t.data);
  t = FieldTable();
}

void IpcMessage::CopyTable(FieldTable& to, const FieldTable& from) {
  if (!InitTable(to, (from.count / kTableStep + 1) * kTableStep)) return;
  for (uint32_t i = 0; i < from.count; ++i) {
    void* block = nullptr;
    if (from.data[i] != nullptr) {
      block = std::malloc(from.sizes[i] ? from.sizes[i] : 1);
      if (block) std::memcpy(block, from.data[i], from.sizes[i]);
    }
    to.data[i] = block;
    to.sizes[i] = block ? from.sizes[i] : 0;
  }
  to.count = from.count;
}

int IpcMessage::Append(FieldTable& t, void* block, uint32_t size) {
  // The arrays never fill: they grow by 32 when the new field would make the
  // count a multiple of 32.
  if (t.room == 0 || (t.count + 1) % kTableStep == 0) {
    uint32_t room = t.count + kTableStep + 1;
    auto sizes = static_cast<uint32_t*>(std::calloc(room, sizeof(uint32_t)));
    auto data = static_cast<void**>(std::calloc(room, sizeof(void*)));
    if (sizes == nullptr || data == nullptr) {
      std::free(sizes);
      std::free(data);
      std::free(block);
      return 0;
    }
    if (t.count) {
      std::memcpy(sizes, t.sizes, t.count * sizeof(uint32_t));
      std::memcpy(data, t.data, t.count * sizeof(void*));
    }
    std::free(t.sizes);
    std::free(t.data);
    t.sizes = sizes;
    t.data = data;
    t.room = room;
  }
  t.sizes[t.count] = size;
  t.data[t.count] = block;
  ++t.count;
  return 1;
}

// ---- construction ------------------------------------------------------------

IpcMessage::IpcMessage(uint32_t code) : code_(code) {
  InitTable(request_, kTableStep);
  InitTable(reply_, kTableStep);
}

IpcMessage::IpcMessage(const IpcMessage& other)
    : code_(other.code_),
      status_(other.status_),
      sender_(CopyName(other.sender_)),
      destination_(CopyName(other.destination_)),
      messageId_(other.messageId_),
      timeout_(other.timeout_),
      flags_(other.flags_) {
  CopyTable(request_, other.request_);
  CopyTable(reply_, other.reply_);
}

IpcMessage::~IpcMessage() {
  FreeTable(request_);
  FreeTable(reply_);
  std::free(sender_);
  std::free(destination_);
}

int IpcMessage::AddParam(const void* data, uint32_t size) {
  void* block = std::malloc(size ? size : 1);
  if (block == nullptr) return 0;
  if (size) std::memcpy(block, data, size);
  return Append(request_, block, size);
}

int IpcMessage::AddReplyParam(const void* data, uint32_t size) {
  void* block = std::malloc(size ? size : 1);
  if (block == nullptr) return 0;
  if (size) std::memcpy(block, data, size);
  return Append(reply_, block, size);
}

int IpcMessage::AdoptParam(void* block, uint32_t size) { return Append(request_, block, size); }
int IpcMessage::AdoptReplyParam(void* block, uint32_t size) { return Append(reply_, block, size); }

void* IpcMessage::Param(uint32_t i) const { return i < request_.count ? request_.data[i] : nullptr; }
uint32_t IpcMessage::ParamSize(uint32_t i) const { return i < request_.count ? request_.sizes[i] : 0; }
void* IpcMessage::ReplyParam(uint32_t i) const { return i < reply_.count ? reply_.data[i] : nullptr; }
uint32_t IpcMessage::ReplyParamSize(uint32_t i) const { return i < reply_.count ? reply_.sizes[i] : 0; }

namespace {
void* Take(uint32_t count, uint32_t* sizes, void** data, uint32_t i, uint32_t* size) {
  if (i >= count) {
    if (size) *size = 0;
    return nullptr;
  }
  void* block = data[i];
  if (size) *size = sizes[i];
  data[i] = nullptr;
  sizes[i] = 0;
  return block;
}
}  // namespace

void* IpcMessage::TakeParam(uint32_t i, uint32_t* size) {
  return Take(request_.count, request_.sizes, request_.data, i, size);
}
void* IpcMessage::TakeReplyParam(uint32_t i, uint32_t* size) {
  return Take(reply_.count, reply_.sizes, reply_.data, i, size);
}

void IpcMessage::ClearRequest() {
  FreeTable(request_);
  InitTable(request_, kTableStep);
  code_ = 0;
  timeout_ = kIpcDefaultTimeout;
  flags_ = 0;
}

void IpcMessage::ClearReply() {
  FreeTable(reply_);
  InitTable(reply_, kTableStep);
  status_ = 0;
}

void IpcMessage::SetSender(const char* name) {
  char* copy = CopyName(name);
  std::free(sender_);
  sender_ = copy;
}

void IpcMessage::SetDestination(const char* name) {
  char* copy = CopyName(name);
  std::free(destination_);
  destination_ = copy;
}

char* IpcMessage::SenderContext() const { return ContextOf(sender_); }
char* IpcMessage::DestinationContext() const { return ContextOf(destination_); }

void IpcMessage::AssignMessageId() { messageId_ = IdCounter().fetch_add(1); }

// ---- wire form ---------------------------------------------------------------

void* IpcMessage::Serialize(uint16_t kind, bool request) {
  FieldTable& t = request ? request_ : reply_;
  uint64_t s = sender_ ? std::strlen(sender_) + 1 : 1;
  uint64_t d = destination_ ? std::strlen(destination_) + 1 : 1;
  uint64_t n = t.count;
  uint64_t tableAt = kIpcHeaderLength + s + d;
  uint64_t dataAt = tableAt + 4 * n;
  uint64_t total = dataAt;
  for (uint32_t i = 0; i < t.count; ++i) total += t.sizes[i];
  // The offsets are 16 bits wide, the total 32.
  if (dataAt > 0xFFFF || n > 0xFFFF || total > 0xFFFFFFFFull) return nullptr;
  auto p = static_cast<uint8_t*>(AllocateMessageBuffer(static_cast<uint32_t>(total)));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, kIpcHeaderLength);
  plat::StoreLE32(p + 0, static_cast<uint32_t>(total));
  plat::StoreLE16(p + 4, kIpcHeaderLength);
  plat::StoreLE16(p + 6, kind);
  plat::StoreLE16(p + 8, static_cast<uint16_t>(s));
  plat::StoreLE16(p + 10, kIpcHeaderLength);
  plat::StoreLE16(p + 12, static_cast<uint16_t>(d));
  plat::StoreLE16(p + 14, static_cast<uint16_t>(kIpcHeaderLength + s));
  plat::StoreLE32(p + 18, request ? code_ : status_);
  plat::StoreLE16(p + 22, static_cast<uint16_t>(n));
  plat::StoreLE16(p + 24, static_cast<uint16_t>(tableAt));
  plat::StoreLE16(p + 26, static_cast<uint16_t>(dataAt));
  plat::StoreLE32(p + 28, messageId_);
  std::memcpy(p + kIpcHeaderLength, sender_ ? sender_ : "", s);
  std::memcpy(p + kIpcHeaderLength + s, destination_ ? destination_ : "", d);
  uint8_t* out = p + dataAt;
  bool release = request && (flags_ & kIpcReleaseFields);
  for (uint32_t i = 0; i < t.count; ++i) {
    plat::StoreLE32(p + tableAt + 4 * i, t.sizes[i]);
    if (t.sizes[i]) std::memcpy(out, t.data[i], t.sizes[i]);
    out += t.sizes[i];
    if (release) {
      std::free(t.data[i]);
      t.data[i] = nullptr;
      t.sizes[i] = 0;
    }
  }
  return p;
}

void* IpcMessage::SerializeRequest() {
  AssignMessageId();
  return Serialize(kIpcKindRequest, true);
}

void* IpcMessage::SerializeReply() { return Serialize(kIpcKindReply, false); }

void* PingMessage::SerializeRequest() {
  AssignMessageId();
  return Serialize(kIpcKindPing, true);
}

void* PingMessage::SerializeReply() { return Serialize(kIpcKindPingReply, false); }

int IpcMessage::ReadBody(FieldTable& t, const uint8_t* p) {
  // The names swap: the message answers back to where the buffer came from.
  SetSender(reinterpret_cast<const char*>(p + plat::LoadLE16(p + 14)));
  SetDestination(reinterpret_cast<const char*>(p + plat::LoadLE16(p + 10)));
  uint32_t n = plat::LoadLE16(p + 22), tableAt = plat::LoadLE16(p + 24), dataAt = plat::LoadLE16(p + 26);
  const uint8_t* in = p + dataAt;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t size = plat::LoadLE32(p + tableAt + 4 * i);
    void* block = std::malloc(size ? size : 1);
    if (block == nullptr) return 0;
    if (size) std::memcpy(block, in, size);
    in += size;
    if (!Append(t, block, size)) return 0;
  }
  return 1;
}

int IpcMessage::ParseRequest(const void* buffer) {
  return buffer ? ParseRequest(buffer, MessageBufferSize(buffer)) : (ClearRequest(), 0);
}

int IpcMessage::ParseRequest(const void* buffer, size_t size) {
  ClearRequest();
  if (!ValidMessageBuffer(buffer, size)) return 0;
  auto p = static_cast<const uint8_t*>(buffer);
  if (plat::LoadLE16(p + 6) != kIpcKindRequest) return 0;
  code_ = plat::LoadLE32(p + 18);
  messageId_ = plat::LoadLE32(p + 28);
  if (!ReadBody(request_, p)) {
    ClearRequest();
    return 0;
  }
  return 1;
}

int IpcMessage::ParseReply(const void* buffer) {
  return buffer ? ParseReply(buffer, MessageBufferSize(buffer)) : (ClearReply(), 0);
}

int IpcMessage::ParseReply(const void* buffer, size_t size) {
  ClearReply();
  if (!ValidMessageBuffer(buffer, size)) return 0;
  auto p = static_cast<const uint8_t*>(buffer);
  uint16_t kind = plat::LoadLE16(p + 6);
  if ((kind != kIpcKindReply && kind != kIpcKindPingReply) || plat::LoadLE32(p + 28) != messageId_) return 0;
  status_ = plat::LoadLE32(p + 18);
  if (!ReadBody(reply_, p)) {
    ClearReply();
    return 0;
  }
  return 1;
}
