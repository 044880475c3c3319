// The message that the pages and the back-end exchange: a request code or a
// reply status, tables of request and reply fields, sender and destination
// names, a message id that pairs a reply with its request, and a time-out.
//
// On the way it travels as one flat buffer of the IPC library (all integers
// little-endian, header packed):
//
//   0  u32 total length          18 u32 code (request, ping) or status (reply)
//   4  u16 header length 32      22 u16 number of fields n
//   6  u16 kind (0 request, 1 reply, 2 ping, 3 ping reply)
//   8  u16 sender length S (NUL counted)   24 u16 offset of the size table
//  10  u16 offset of the sender  26 u16 offset of the field data
//  12  u16 destination length D  28 u32 message id
//  14  u16 offset of the destination       32 sender, destination, n sizes
//  16  u16 0                                  (u32), then the fields' bytes
//
// A received buffer is read only after every offset and length in it has
// been checked against its size (ValidMessageBuffer).
#pragma once

#include "platform/bytes.h"

#include <cstddef>
#include <cstdint>

// Status words of a sent request.
constexpr uint32_t kIpcNotSent = 0xFFFF0000;
constexpr uint32_t kIpcNoReply = 0xFFFF0002;
constexpr uint32_t kIpcDefaultTimeout = 15000;

constexpr uint16_t kIpcKindRequest = 0;
constexpr uint16_t kIpcKindReply = 1;
constexpr uint16_t kIpcKindPing = 2;
constexpr uint16_t kIpcKindPingReply = 3;
constexpr uint32_t kIpcHeaderLength = 32;

// Flag bits of a message.
constexpr uint32_t kIpcDeferredReply = 0x1;   // the handler keeps the message and answers later
constexpr uint32_t kIpcReleaseFields = 0x2;   // request fields are freed as they are serialised

class IpcMessage {
 public:
  explicit IpcMessage(uint32_t code = 0);
  IpcMessage(const IpcMessage& other);
  IpcMessage& operator=(const IpcMessage&) = delete;
  virtual ~IpcMessage();

  // The wire form of the reply (kind 1) or of the request (kind 0, with a new
  // message id); null when no buffer could be had or the names and size table
  // would not fit the 16-bit offsets.
  virtual void* SerializeReply();
  virtual void* SerializeRequest();
  // Runs when a sent request is completed: reply, time-out or failure.
  virtual void OnComplete() {}

  // Fields are numbered from 0 in the order added. The Add forms copy the
  // bytes, the Adopt forms take a malloc'd block. 1 on success, 0 when no
  // memory could be had (nothing is added, an adopted block is freed).
  int AddParam(const void* data, uint32_t size);
  int AddReplyParam(const void* data, uint32_t size);
  int AdoptParam(void* block, uint32_t size);
  int AdoptReplyParam(void* block, uint32_t size);
  // Null or 0 when i is not below the count.
  void* Param(uint32_t i) const;
  uint32_t ParamSize(uint32_t i) const;
  void* ReplyParam(uint32_t i) const;
  uint32_t ReplyParamSize(uint32_t i) const;
  // Hands field i's block (free it with free) to the caller and empties the
  // slot; the count stays.
  void* TakeParam(uint32_t i, uint32_t* size);
  void* TakeReplyParam(uint32_t i, uint32_t* size);
  uint32_t ParamCount() const { return request_.count; }
  uint32_t ReplyParamCount() const { return reply_.count; }
  // Room of the field arrays (what a new field may still take without growing).
  uint32_t ParamRoom() const { return request_.room; }
  uint32_t ReplyParamRoom() const { return reply_.room; }

  void ClearRequest();
  void ClearReply();

  const char* Sender() const { return sender_; }
  const char* Destination() const { return destination_; }
  void SetSender(const char* name);
  void SetDestination(const char* name);
  // The name cut at its first "::" (the whole name without one), as a new
  // malloc'd text for the caller to free; null when there is no name.
  char* SenderContext() const;
  char* DestinationContext() const;

  uint32_t Code() const { return code_; }
  void SetCode(uint32_t code) { code_ = code; }
  uint32_t Status() const { return status_; }
  void SetStatus(uint32_t status) { status_ = status; }
  uint32_t Timeout() const { return timeout_; }
  void SetTimeout(uint32_t ms) { timeout_ = ms; }
  uint32_t MessageId() const { return messageId_; }
  void SetMessageId(uint32_t id) { messageId_ = id; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  // Gives the message the next id of the process-wide counter.
  void AssignMessageId();

  // Reads a request buffer (kind 0) into the request table: code and id, the
  // buffer's destination as sender and its sender as destination, so that the
  // reply goes back. 0 when the buffer is not a well-formed request.
  int ParseRequest(const void* buffer);
  int ParseRequest(const void* buffer, size_t size);
  // Reads a reply buffer (kind 1 or 3) carrying this message's id into the
  // reply table. 0 when it is not a well-formed reply to this message.
  int ParseReply(const void* buffer);
  int ParseReply(const void* buffer, size_t size);

 protected:
  void* Serialize(uint16_t kind, bool request);

 private:
  struct FieldTable {
    uint32_t count = 0;
    uint32_t room = 0;
    uint32_t* sizes = nullptr;
    void** data = nullptr;
  };
  static bool InitTable(FieldTable& t, uint32_t room);
  static void FreeTable(FieldTable& t);
  static void CopyTable(FieldTable& to, const FieldTable& from);
  static int Append(FieldTable& t, void* block, uint32_t size);
  // Names and fields of a checked buffer into `t`; 0 when memory ran out.
  int ReadBody(FieldTable& t, const uint8_t* buffer);

  uint32_t code_;
  uint32_t status_ = 0;
  FieldTable request_;
  FieldTable reply_;
  char* sender_ = nullptr;
  char* destination_ = nullptr;
  uint32_t messageId_ = 0;
  uint32_t timeout_ = kIpcDefaultTimeout;
  uint32_t flags_ = 0;
};

// A ping and its answer: kinds 2 and 3, otherwise a message like any other.
class PingMessage : public IpcMessage {
 public:
  using IpcMessage::IpcMessage;
  void* SerializeReply() override;
  void* SerializeRequest() override;
};

// True when `buffer` holds a well-formed message of `size` bytes: a 32-byte
// header whose total fits the size, names that lie inside and end in a NUL,
// and a size table and field data that lie inside.
bool ValidMessageBuffer(const void* buffer, size_t size);
// The size a buffer states for itself (its first u32); the IPC library
// allocates received buffers of exactly that size.
uint32_t MessageBufferSize(const void* buffer);
uint16_t MessageBufferKind(const void* buffer);
uint32_t MessageBufferId(const void* buffer);
bool IsRequestBuffer(const void* buffer);
bool IsReplyBuffer(const void* buffer);

// The IPC library's buffer allocation and release (its ordinals 5 and 6).
void* AllocateMessageBuffer(uint32_t size);
void FreeMessageBuffer(void* buffer);

