// qvxsimd's side of a client connection: what a client sends on a port's
// socket (request headers and buffers) or on the control socket (command
// lines), read and answered by the engine on the fuzzing system (fuzz/system.hw:
// built once, put back before each input). The
// input's first byte picks the socket (even: port (byte / 2) % 4; odd: the
// control socket), the rest is what the client sends before it stops
// sending. The daemon goes on until the client is gone or breaks the framing,
// and its answers are read as they come.
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "fuzzsupport.h"
#include "platform/unixsock.h"
#include "qvxsim/serving.h"

namespace {

// The client's reading side: one thread for the process, which reads a
// connection's answers until the daemon's side closes. A thread started and
// joined for every input cost more than the daemon's work (the sanitizer
// maps and unmaps the stack and shadow of each).
class Reader {
 public:
  static Reader& Get() {
    static Reader* reader = new Reader;
    return *reader;
  }
  void Start(int fd) {
    std::lock_guard<std::mutex> l(mu_);
    fd_ = fd;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(mu_);
    changed_.wait(l, [this] { return fd_ < 0; });
  }

 private:
  Reader() { std::thread([this] { Run(); }).detach(); }
  void Run() {
    char sink[4096];
    for (;;) {
      int fd;
      {
        std::unique_lock<std::mutex> l(mu_);
        changed_.wait(l, [this] { return fd_ >= 0; });
        fd = fd_;
      }
      while (::read(fd, sink, sizeof sink) > 0) {
      }
      std::lock_guard<std::mutex> l(mu_);
      fd_ = -1;
      changed_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable changed_;
  int fd_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  // The engine is driven here without the system's ports: its control
  // commands and requests may change anything.
  system.Changed();
  int pair[2];
  fuzz::Require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "no socket pair");
  // The client: everything sent first (a socket holds more than an input),
  // then its answers read until the daemon's side closes.
  fuzz::Require(plat::WriteAll(pair[0], data + 1, size - 1), "the socket does not hold the input");
  fuzz::Reached(data, size);
  ::shutdown(pair[0], SHUT_WR);
  Reader& client = Reader::Get();
  client.Start(pair[0]);
  if (data[0] & 1) qvxsim::ServeControlStream(system.engine(), pair[1], [] {});
  else qvxsim::ServePortStream(system.engine(), pair[1], (data[0] / 2) % 4, 1, false);
  ::close(pair[1]);
  client.Wait();
  ::close(pair[0]);
  return 0;
}
