// The web host's reading of a request, and storwebd's, beside the gate's
// framing of the same bytes. The gate hands a connection on once the
// framing finds its request whole; the worker then reads the head (and a
// form body) itself, from what the gate took out of the socket and then from
// the socket. Each must end the head at the same byte: a reader that wants
// more than the framing found holds its worker on a client that has sent all
// it will, and one that stops short hands the rest of the head to the
// plug-in as body. storwebd's reader must take the body the framing counted,
// and read no request the framing refused.
//
// The input's first byte sets the size of the pieces the gate takes out of
// the socket while a head is not all there (1 to 64 bytes); the rest is what
// the client sent. The framing runs over all of it at once and piece by
// piece. The host's reading runs in memory, to see where it ends the head,
// and as a worker runs it, over a socket that holds all the bytes, and with
// the pieces the gate would have taken before the head's end (the first,
// the last, up to the end itself) handed to it first. storwebd's reading
// runs in memory.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "platform/clock.h"
#include "platform/vtlweb/webhost.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/tcpstream.h"

namespace {

// More than an input of this size would not fit a socket pair's buffer at
// once, and every bound of a head is reached well below it.
constexpr size_t kMostBytes = 65536;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Reading {
  HeadReading result = HeadReading::kShort;
  size_t consumed = 0;  // bytes the reading took of those sent
  RequestHead head;
};

// A worker's reading: the socket holds what follows `taken`.
Reading ReadAsWorker(std::string_view bytes, size_t taken) {
  int pair[2];
  fuzz::Require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "no socket pair");
  const std::string_view rest = bytes.substr(taken);
  fuzz::Require(::send(pair[1], rest.data(), rest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(rest.size()),
                "the socket pair does not take the input");
  ::shutdown(pair[1], SHUT_WR);
  Reading r;
  {
    tcpstreambuf buffer(pair[0]);
    r.result = ReadHandedRequest(buffer, std::string(bytes.substr(0, taken)), plat::GetClock().SteadyMs() + 60000,
                                 r.head);
    // What the reading left: in the buffer, then in the socket.
    char sink[4096];
    size_t left = 0;
    for (std::streamsize n; (n = buffer.sgetn(sink, sizeof sink)) > 0;) left += static_cast<size_t>(n);
    r.consumed = bytes.size() - left;
  }
  ::close(pair[1]);
  return r;
}

// The input's bytes as a stream, read where they lie.
struct View : std::streambuf {
  explicit View(std::string_view bytes) {
    char* at = const_cast<char*>(bytes.data());
    setg(at, at, at + bytes.size());
  }
  size_t Consumed() const { return static_cast<size_t>(gptr() - eback()); }
};

// storwebd's reading of the bytes against the framing's: when the framing
// found the request whole, the reader takes its head to the same end and
// the body's length the framing counted, and reads that body when it reads
// a form; when the framing refused at a line the client ended, the reader
// refuses too, or finds no request line. (A line the client has not ended
// is where the reader's stream ends; behind the gate it never gets there.)
void CheckStorwebdReading(std::string_view bytes, plat::Framing framing, const plat::FrameState& whole) {
  auto owned = std::make_unique<View>(bytes);
  const View& view = *owned;
  const http request(std::move(owned));
  const size_t consumed = view.Consumed();
  if (framing == plat::Framing::kComplete) {
    Check(!request.Refused());
    // A request line without a blank: the reader stops after it.
    if (request.Method() == nullptr) {
      Check(consumed == bytes.find('\n') + 1);
      return;
    }
    Check(request.ContentLength() == std::max(whole.length, 0LL));
    const bool form = request.Method()[0] == 'P' && request.Boundary() == nullptr;
    Check(consumed == whole.headEnd + (form ? static_cast<size_t>(request.ContentLength()) : 0));
  } else if (framing == plat::Framing::kRefused) {
    const size_t ended = bytes.rfind('\n') + 1;
    if (FrameRequest(bytes.substr(0, ended)) == plat::Framing::kRefused)
      Check(request.Refused() || request.Method() == nullptr);
  }
}

bool Same(const Reading& a, const Reading& b) {
  return a.result == b.result && a.consumed == b.consumed && a.head.method == b.head.method &&
         a.head.path == b.head.path && a.head.arguments == b.head.arguments && a.head.headers == b.head.headers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > kMostBytes) return 0;
  const size_t piece = data[0] % 64 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::Reached(data, size);

  // The framing of all the bytes, and piece by piece as the gate frames
  // them, going on each time from where it stopped.
  plat::FrameState whole;
  const plat::Framing framing = FrameRequest(bytes, whole);
  plat::FrameState state;
  plat::Framing pieces = plat::Framing::kIncomplete;
  for (size_t end = 0; end < bytes.size() && pieces == plat::Framing::kIncomplete;) {
    end = std::min(end + piece, bytes.size());
    pieces = FrameRequest(bytes.substr(0, end), state);
  }
  if (bytes.empty()) pieces = FrameRequest(bytes, state);
  Check(pieces == framing && state.headEnd == whole.headEnd && (framing != plat::Framing::kComplete ||
                                                                state.length == whole.length));
  const size_t headEnd = whole.headEnd;
  const size_t length = whole.length > 0 ? static_cast<size_t>(whole.length) : 0;

  // Where the reading ends the head: where the framing does, or, refusing
  // the request line, after that line; never where the framing found no end.
  {
    View view(bytes);
    std::istream in(&view);
    RequestHead head;
    const HeadReading result = ReadRequestHead(in, head, false);
    const size_t consumed = view.Consumed();
    if (headEnd == 0) {
      Check(result != HeadReading::kRead);
    } else if (result == HeadReading::kRefused) {
      Check(consumed == bytes.find('\n') + 1);
    } else {
      Check(result == HeadReading::kRead && consumed == headEnd);
    }
  }

  // The worker's reading, over the socket, is the same whatever part of the
  // head the gate took out first; when the framing has found the request
  // whole, it ends with the head or with the body the framing counted, and
  // never wants more.
  const Reading all = ReadAsWorker(bytes, 0);
  const size_t limit = headEnd != 0 ? headEnd : bytes.size();
  const std::set<size_t> splits = {std::min(piece, limit), limit / piece * piece, limit};
  for (size_t taken : splits) {
    if (taken != 0) Check(Same(ReadAsWorker(bytes, taken), all));
  }
  if (headEnd == 0) Check(all.result != HeadReading::kRead);
  if (framing == plat::Framing::kComplete) {
    Check(all.result != HeadReading::kShort);
    if (all.result == HeadReading::kRead) Check(all.consumed == headEnd || all.consumed == headEnd + length);
  }
  CheckStorwebdReading(bytes, framing, whole);
  return 0;
}
