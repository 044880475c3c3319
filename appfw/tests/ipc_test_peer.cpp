// A serving process for the IPC tests and the benchmark:
//   ipc_test_peer <node name>
// Request codes: 1 echoes the fields back with status 1; 2 waits the number
// of milliseconds in field 0 first; 3 ends the process without answering.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "appfw/ipcapplication.h"

namespace {

class Peer : public IpcApplication {
 public:
  using IpcApplication::IpcApplication;
  int ProcessMessage(IpcMessage* m) override {
    if (m->Code() == 3) _exit(0);
    if (m->Code() == 2 && m->ParamSize(0) == 4) {
      uint32_t ms;
      std::memcpy(&ms, m->Param(0), 4);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    for (uint32_t i = 0; i < m->ParamCount(); ++i) m->AddReplyParam(m->Param(i), m->ParamSize(i));
    m->SetStatus(m->Code());
    return 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ipc_test_peer <node>\n");
    return 2;
  }
  Peer peer(argv[1]);
  if (!peer.IsRegistered()) {
    std::fprintf(stderr, "ipc_test_peer: cannot register %s\n", argv[1]);
    return 1;
  }
  peer.Run();
  return 0;
}
