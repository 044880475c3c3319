/*
 * Connects to the daemon's Unix socket under the state directory, sends one command line and
 * gathers reply lines until an empty line or the end of the stream. Every failure leaves a reason
 * in `reply` and returns false.
 */
#include "control.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/statedir.h"
#include "platform/unixsock.h"

namespace qvxsim {

std::string ControlSocketPath() { return plat::StatePath("qvxsim/control"); }

bool SendControl(const std::string& command, std::string& reply) {
  reply.clear();
  if (plat::StateDir().empty()) {
    reply = "SSA_STATE_DIR is not set";
    return false;
  }
  int fd = plat::ConnectUnix(ControlSocketPath());
  if (fd < 0) {
    reply = "no simulator answers at " + ControlSocketPath() + ": " + std::strerror(errno);
    return false;
  }
  bool ok = plat::SendLine(fd, command);
  std::string line;
  plat::LineReader reader(fd);
  // A failed send skips reading, so the reply stays empty and is reported below as a closed
  // connection.
  while (ok && reader.Next(line)) {
    if (line.empty()) break;
    reply += line + "\n";
  }
  ::close(fd);
  if (reply.empty()) {
    reply = "the simulator closed the connection";
    return false;
  }
  // A reply that ends without its empty line still counts as success.
  return ok;
}

}  // namespace qvxsim
