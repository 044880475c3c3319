#include "serving.h"

#include <cstdint>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/device.h"
#include "platform/unixsock.h"

namespace qvxsim {

void ServePortStream(Engine& engine, int fd, int port, uint64_t client, bool wait) {
  std::vector<uint8_t> buffer;
  for (;;) {
    uint32_t head[3];
    if (!plat::ReadAll(fd, head, sizeof head)) break;
    if (head[0] != plat::kDeviceWireMagic || head[2] > plat::kDeviceWireMaxLength) break;
    buffer.resize(head[2]);
    if (!plat::ReadAll(fd, buffer.data(), buffer.size())) break;
    uint32_t returned = 0, delay = 0;
    bool ok = engine.Ioctl(port, head[1], buffer.data(), head[2], &returned, &delay, client);
    // The answer takes the time the engine says (outside the engine's lock,
    // so that other clients are answered meanwhile).
    if (delay && wait) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    uint32_t reply[3] = {ok ? 1u : 0u, returned, ok ? head[2] : 0u};
    if (!plat::WriteAll(fd, reply, sizeof reply) || (ok && !plat::WriteAll(fd, buffer.data(), buffer.size())))
      break;
  }
  // What the program opened and left open is let go with it, as when a
  // download is interrupted.
  engine.ClientGone(client);
}

void ServeControlStream(Engine& engine, int fd, const std::function<void()>& stop) {
  std::string line;
  plat::LineReader reader(fd);
  // The replies to lines that came together go out together, up to a
  // socket's worth; a client that waits for each reply before it sends the
  // next line gets each at once.
  constexpr size_t kRepliesHeld = 64 * 1024;
  std::string replies;
  while (reader.Next(line, 4096)) {
    bool stopping = false;
    if (line == "ping") {
      replies += "ok\n";
    } else if (line == "shutdown") {
      replies += "ok\n";
      stopping = true;
    } else {
      replies += engine.Control(line);
    }
    replies += "\n";
    if (stopping || replies.size() >= kRepliesHeld || !reader.LineWaiting()) {
      if (!plat::WriteAll(fd, replies.data(), replies.size())) break;
      replies.clear();
    }
    if (stopping && stop) stop();
  }
}

}  // namespace qvxsim
