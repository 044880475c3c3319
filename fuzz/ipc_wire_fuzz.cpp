// The IPC message wire form as it arrives from another process: read as a
// request and as a reply; what reads is written back and must read again the
// same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "appfw/ipcmessage.h"
#include "fuzzsupport.h"

namespace {

void CheckSameFields(const IpcMessage& a, const IpcMessage& b, bool request) {
  uint32_t n = request ? a.ParamCount() : a.ReplyParamCount();
  if (n != (request ? b.ParamCount() : b.ReplyParamCount())) std::abort();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t size = request ? a.ParamSize(i) : a.ReplyParamSize(i);
    if (size != (request ? b.ParamSize(i) : b.ReplyParamSize(i))) std::abort();
    if (size && std::memcmp(request ? a.Param(i) : a.ReplyParam(i), request ? b.Param(i) : b.ReplyParam(i),
                            size) != 0)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  // A buffer of exactly the input's size, as the IPC library hands one over,
  // so that a read past its end is caught.
  void* buffer = std::malloc(size ? size : 1);
  if (size) std::memcpy(buffer, data, size);
  bool valid = ValidMessageBuffer(buffer, size);

  IpcMessage request;
  if (request.ParseRequest(buffer, size)) {
    if (!valid) std::abort();
    // The request's fields travel back out as the fields of a reply.
    IpcMessage echo(request.Code());
    echo.SetMessageId(request.MessageId());
    echo.SetSender(request.Sender());
    echo.SetDestination(request.Destination());
    for (uint32_t i = 0; i < request.ParamCount(); ++i) echo.AddReplyParam(request.Param(i), request.ParamSize(i));
    if (void* wire = echo.SerializeReply()) {
      IpcMessage back;
      back.SetMessageId(request.MessageId());
      if (!back.ParseReply(wire, MessageBufferSize(wire))) std::abort();
      CheckSameFields(echo, back, false);
      FreeMessageBuffer(wire);
    }
  }

  IpcMessage reply;
  if (size >= 32) reply.SetMessageId(MessageBufferId(buffer));
  if (reply.ParseReply(buffer, size) && !valid) std::abort();

  std::free(buffer);
  return 0;
}
