// The back-end's request dispatcher: reads the code and the fields of a
// request, runs the handler of the code and leaves the reply in the message.
// storbase runs it in its receive callback; the standalone web server calls
// it directly with the same messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"

// A read view of the request fields in the three forms the senders use.
class RequestParams {
 public:
  explicit RequestParams(const IpcMessage& message) : message_(message) {}
  uint32_t Count() const { return message_.ParamCount(); }
  uint32_t Size(uint32_t i) const { return message_.ParamSize(i); }
  const void* Data(uint32_t i) const { return message_.Param(i); }
  // The first four bytes, little-endian: a shorter field's bytes widened,
  // 0 for a missing or empty one.
  uint32_t U32(uint32_t i) const;
  // The field's bytes in a zero-filled block of `width` bytes.
  void Block(uint32_t i, void* out, uint32_t width) const;
  // A copy of exactly the field's bytes for the caller to free(); null for an
  // empty field, and status 111 when no memory could be had.
  void* Heap(uint32_t i, uint32_t* status) const;
  const IpcMessage& message() const { return message_; }

 private:
  const IpcMessage& message_;
};

// The caller owns the copy; see RequestParams::Heap.
void* CopyRequestParam(const IpcMessage& message, uint32_t index, uint32_t* status);

// How a reply text file is read into one reply field, after which it is
// deleted.
enum class TextReply {
  None,
  ReportLinesWithNul,  // lines cut after the report's 128 characters, then a NUL
  LinesWithNul,    // lines of any length, then a NUL
  WordsNoNul,      // the words (white space separates them), each followed
                   // by a line feed, no NUL
};

// The reply fields a handler builds.
class ReplyFields {
 public:
  ReplyFields() = default;
  ~ReplyFields();
  ReplyFields(const ReplyFields&) = delete;
  ReplyFields& operator=(const ReplyFields&) = delete;

  // Copies the bytes; false when no memory could be had.
  bool Add(const void* data, uint32_t size);
  bool AddU32(uint32_t value);
  bool AddStatus(const RequestStatus& status);
  // Takes a malloc'd block.
  bool Adopt(void* block, uint32_t size);
  // Names a temporary text file to be read into the next field and deleted.
  void SetTextFile(const std::string& path, TextReply mode);

  size_t Count() const { return fields_.size(); }
  void Clear();

 private:
  friend void StorBaseDispatch(IpcMessage* message);
  struct Field {
    void* data;
    uint32_t size;
  };
  std::vector<Field> fields_;
  std::string textFile_;
  TextReply textMode_ = TextReply::None;
};

// How the reply is built from the handler's status and fields.
enum class ReplyForm {
  Normal,       // success: the fields; failure: the status record alone
  StatusFirst,  // the status record first, then the fields on success
  Own,          // the handler builds every field itself, also on failure
};

using RequestHandler = RequestStatus (*)(const RequestParams& params, ReplyFields& reply);

// 0 when the request's fields hold together, else the status it is refused
// with before its handler runs: 13 for a count its field cannot hold, too
// many components or order bytes, or a text without its end; 412 to 414
// for the name of a new resource the adapter cannot take.
uint32_t CheckRequestFields(uint32_t code, const RequestParams& params);

// Answers one request in place: reply fields and status word. The request's
// heap copies and the handler's buffers are freed before it returns.
void StorBaseDispatch(IpcMessage* message);

// The handler and reply form of a code; false for a code without a handler.
bool FindRequestHandler(uint32_t code, RequestHandler* handler, ReplyForm* form);
// Replaces the handler of a code (for checking the reply rules); gives the
// previous one.
RequestHandler ReplaceRequestHandler(uint32_t code, RequestHandler handler, ReplyForm form);

// Reads a reply text file in the given form; false when it cannot be read.
bool ReadReplyText(const std::string& path, TextReply mode, std::vector<uint8_t>& out);
