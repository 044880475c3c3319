// The web servers' connection gate with the request framing, as clients
// meet it: the bytes one client sends
// arrive in pieces whose sizes the input's first byte sets, over a loopback
// connection to the listening gate, and the client then stops sending. The
// gate either hands the request on whole (and then exactly what was sent) or
// drops the client; a second client's plain request is handed on in any case,
// so a broken request holds up no other. The framing of the bytes as they
// came in, piece by piece, must agree with the framing of all of them. The
// first byte's high bit picks the gate that leaves a request's body in the
// socket (the web host's): what it took out of the socket and what is still
// there must then be what was sent, in its order.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "platform/connectiongate.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/http.h"

namespace {

constexpr char kPlain[] = "GET /ssa?pageid=0 HTTP/1.0\r\n\r\n";

void Send(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Closes a client's socket with a reset: thousands of connections a second
// would otherwise fill the loopback's ports with closed ones waiting out
// their time.
void Abort(int fd) {
  const linger now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(fd);
}

// A loopback connection to the gate. When the machine's ports are all taken
// for a moment (other programs' connections waiting out their time), it
// tries again for up to a second before the harness gives up.
int Connect(uint16_t port) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = testsupport::ConnectLoopback(port);
    if (fd >= 0) return fd;
    ::usleep(10000);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::Reached(data, size);
  const size_t piece = data[0] % 64 + 1;
  const bool leaveBody = (data[0] & 0x80) != 0;
  ++data;
  --size;

  // Framing piece by piece: once a prefix is whole or refused, so is every
  // longer one; going on from what the last piece found gives what all the
  // bytes so far give.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  plat::Framing before = plat::Framing::kIncomplete;
  plat::FrameState state;
  for (size_t end = piece < size ? piece : size;; end = end + piece < size ? end + piece : size) {
    const plat::Framing now = FrameRequest(all.substr(0, end));
    if (before == plat::Framing::kRefused && now != plat::Framing::kRefused) std::abort();
    if (before == plat::Framing::kComplete && now != plat::Framing::kComplete) std::abort();
    if (before == plat::Framing::kIncomplete && FrameRequest(all.substr(0, end), state) != now) std::abort();
    before = now;
    if (end == size) break;
  }

  auto makeGate = [](bool leave) {
    plat::GateOptions options;
    options.address = htonl(INADDR_LOOPBACK);
    options.requestMs = 60000;
    options.frame = FrameRequest;
    options.maxRequest = kMaxRequestBytes;
    options.leaveBodyInSocket = leave;
    return options;
  };
  static plat::ConnectionGate takes(makeGate(false)), leaves(makeGate(true));
  plat::ConnectionGate& gate = leaveBody ? leaves : takes;
  fuzz::Require(gate.Valid(), "the connection gate does not listen");
  const int client = Connect(gate.Port());
  const int other = Connect(gate.Port());
  fuzz::Require(client >= 0 && other >= 0, "no connection to the gate");
  for (size_t at = 0; at < size; at += piece) Send(client, data + at, piece < size - at ? piece : size - at);
  ::shutdown(client, SHUT_WR);
  Send(other, reinterpret_cast<const uint8_t*>(kPlain), sizeof kPlain - 1);

  // The client's request is handed on exactly when the bytes hold a whole
  // one, and then as the bytes that had come in by then.
  const bool whole = before == plat::Framing::kComplete;
  bool plainSeen = false, clientSeen = false;
  while (!plainSeen || (whole && !clientSeen)) {
    plat::ClientRequest request;
    if (!gate.Next(request)) std::abort();
    if (request.bytes == kPlain && !plainSeen) {
      plainSeen = true;
    } else if (!whole || clientSeen || request.bytes.size() > size ||
               all.substr(0, request.bytes.size()) != request.bytes || request.taken > request.bytes.size() ||
               (!leaveBody && (request.taken != 0 || FrameRequest(request.bytes) != plat::Framing::kComplete))) {
      std::abort();
    } else {
      clientSeen = true;
      if (leaveBody) {
        // The socket holds the rest of what was sent, the body at least.
        std::string rest(size - request.taken, '\0');
        size_t got = 0;
        for (ssize_t n; got < rest.size() && (n = ::recv(request.socket, rest.data() + got, rest.size() - got,
                                                           MSG_DONTWAIT)) > 0;)
          got += static_cast<size_t>(n);
        if (all.substr(request.taken, got) != std::string_view(rest).substr(0, got) ||
            FrameRequest(all.substr(0, request.taken + got)) != plat::Framing::kComplete)
          std::abort();
      }
    }
    gate.Close(request.socket);
  }
  Abort(client);
  Abort(other);
  return 0;
}
