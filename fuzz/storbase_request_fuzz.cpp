// A request to the back-end as it arrives on the wire: read into a message, dispatched to its handler against the
// simulated adapters of the fuzzing system (fuzz/system.hw: built once, put back before each input), and the reply
// written out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "appfw/ipcmessage.h"
#include "base/dispatcher.h"
#include "fuzzsupport.h"
#include "qvxsim/inprocess.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* buffer = std::malloc(size ? size : 1);
  if (size) std::memcpy(buffer, data, size);
  IpcMessage message;
  const bool parsed = message.ParseRequest(buffer, size);
  std::free(buffer);
  if (!parsed) return 0;

  fuzz::System::Input input(fuzz::System::Get());
  fuzz::Reached(data, size);
  StorBaseDispatch(&message);
  if (void* reply = message.SerializeReply()) FreeMessageBuffer(reply);
  return 0;
}
