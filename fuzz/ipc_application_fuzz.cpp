// The IPC application's dispatch of the buffers its node receives: requests
// (parsed, handed to the application and answered), replies (matched to the
// request that waits for them and parsed into it) and pings (answered), and
// the sweep of the requests that wait. The IPC library is the in-process
// stand-in, so the application plays no thread of its own. The input is a
// byte, then one received buffer: when the byte is odd, the buffer's message
// id is made the id of the request that waits, so that the reading of a
// reply is reached.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "appfw/tests/fakeipc.h"
#include "fuzzsupport.h"
#include "platform/bytes.h"

namespace {

constexpr uint32_t kIdOffset = 28;

// Answers every request with its own fields, as a back-end handler would.
class Echo : public IpcApplication {
 public:
  Echo() : IpcApplication("FuzzNode") {}
  int ProcessMessage(IpcMessage* message) override {
    message->ClearReply();
    for (uint32_t i = 0; i < message->ParamCount(); ++i) message->AddReplyParam(message->Param(i), message->ParamSize(i));
    message->SetStatus(0);
    return 1;
  }
};

struct Harness {
  FakeIpc ipc;
  Echo application;
  Harness() { application.SetImmediateProcessing(1); }
  // A request of ours that waits for its reply; its id.
  uint32_t Waiting() {
    if (application.PendingCount() == 0) {
      auto* message = new IpcMessage(100);
      message->SetDestination("StorBase");
      message->SetTimeout(1000000);
      application.Post(message, 1, 0);
    }
    return waitingId_ = LastQueuedId();
  }
  void DropQueued() {
    for (void* b : ipc.TakeQueued()) std::free(b);
  }

 private:
  uint32_t LastQueuedId() {
    for (void* b : ipc.TakeQueued()) {
      waitingId_ = MessageBufferId(b);
      std::free(b);
    }
    return waitingId_;
  }
  uint32_t waitingId_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  if (size < 1) return 0;
  const uint32_t waiting = h.Waiting();
  const bool answer = data[0] & 1;
  ++data;
  --size;
  // The IPC library hands on a buffer that holds at least the length its
  // first word gives (it allocated it so); anything past that is the input's.
  const uint32_t held = static_cast<uint32_t>(size < 4 ? 4 : size);
  void* buffer = AllocateMessageBuffer(held);
  fuzz::Require(buffer != nullptr, "no message buffer");
  fuzz::Reached(data - 1, size + 1);
  std::memset(buffer, 0, held);
  std::memcpy(buffer, data, size);
  if (plat::LoadLE32(buffer) > held) plat::StoreLE32(static_cast<uint8_t*>(buffer), held);
  if (answer && size >= kIdOffset + 4) plat::StoreLE32(static_cast<uint8_t*>(buffer) + kIdOffset, waiting);
  IpcApplication::OnReceive(&h.application, buffer, 10);
  // The sweep that follows the buffer: one tick.
  IpcApplication::OnReceive(&h.application, nullptr, 1);
  h.DropQueued();
  return 0;
}
