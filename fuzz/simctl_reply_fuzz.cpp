// What the simulator daemon answers on its control socket, as qvxsimctl reads it: the input is the daemon's whole
// reply to one command. The reply read holds whole lines and never an empty one (that ends it), and a call that
// succeeds says what the daemon sent.
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "qvxsim/control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Daemon::At("qvxsim/control").Answer(data, size);
  fuzz::Reached(data, size);
  std::string reply;
  const bool ok = qvxsim::SendControl("status", reply);
  if (ok && (reply.empty() || reply.back() != '\n' || reply.find("\n\n") != std::string::npos || reply[0] == '\n'))
    __builtin_trap();
  return 0;
}
