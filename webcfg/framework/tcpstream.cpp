#include "webcfg/framework/tcpstream.h"

#include <algorithm>
#include <climits>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "codepage/cpxlate.h"
#include "platform/clock.h"

using plat::INVALID_SOCKET;
using plat::SOCKET;

tcpstreambuf::tcpstreambuf(SOCKET socket) : tcpstreambuf(plat::TcpInit(socket)) {
  // Without a handle nothing could close the socket later.
  if (connection_ == nullptr && socket != INVALID_SOCKET) ::close(socket);
}

tcpstreambuf::tcpstreambuf(plat::TcpConnection* connection) : connection_(connection) {
  setg(block_, block_, block_);
  setp(block_ + kAreaSize, block_ + 2 * kAreaSize);
}

tcpstreambuf::~tcpstreambuf() {
  sync();
  if (closer_ && connection_ != nullptr && connection_->socket != INVALID_SOCKET) {
    const SOCKET s = connection_->socket;
    connection_->socket = INVALID_SOCKET;  // the handle goes, the socket stays open
    plat::TcpClose(connection_);
    closer_(s);
    return;
  }
  plat::TcpClose(connection_);
}

int tcpstreambuf::Preload(const char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return 0;
  if (count > kAreaSize) count = kAreaSize;
  std::memcpy(block_, bytes, static_cast<size_t>(count));
  setg(block_, block_, block_ + count);
  return count;
}

void tcpstreambuf::Prepend(std::string bytes) {
  pending_ = std::move(bytes);
  pendingAt_ = 0;
}

int tcpstreambuf::Unread(const char** bytes) const {
  *bytes = gptr();
  return static_cast<int>(egptr() - gptr());
}

void tcpstreambuf::SetMappings(CPMapping* local, CPMapping* client) {
  local_ = local;
  client_ = client;
}

tcpstreambuf::int_type tcpstreambuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (pendingAt_ < pending_.size()) {
    size_t n = std::min(pending_.size() - pendingAt_, static_cast<size_t>(kAreaSize));
    std::memcpy(block_, pending_.data() + pendingAt_, n);
    pendingAt_ += n;
    if (pendingAt_ == pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
    }
    setg(block_, block_, block_ + n);
    return traits_type::to_int_type(*gptr());
  }
  int wait = plat::TcpTimeout();
  if (deadline_ != 0) {
    const uint64_t now = plat::GetClock().SteadyMs();
    if (now >= deadline_) return traits_type::eof();
    wait = static_cast<int>(std::min<uint64_t>(deadline_ - now, static_cast<uint64_t>(wait)));
  }
  int n = plat::TcpRecvWithin(connection_, block_, kAreaSize, wait);
  if (n <= 0) return traits_type::eof();
  setg(block_, block_, block_ + n);
  return traits_type::to_int_type(*gptr());
}

int tcpstreambuf::HeadBytes(const char* bytes, int n) {
  int i = 0;
  while (i < n && !headEnded_) {
    const char c = bytes[i++];
    if (c == '\n') {
      headEnded_ = lineStart_;
      lineStart_ = true;
    } else if (c != '\r' || !lineStart_) {
      lineStart_ = false;
    }
  }
  return i;
}

int tcpstreambuf::SendPutArea() {
  char* area = pbase();
  int n = static_cast<int>(pptr() - area);
  if (n == 0) return 0;
  if (headOnly_) {
    const int head = headEnded_ ? 0 : HeadBytes(area, n);
    if (head < n) {
      // The body is dropped as if sent; the head (plain text, ended by a
      // line feed) leaves nothing held back.
      const int sent = head > 0 ? plat::TcpSend(connection_, area, head) : 1;
      setp(area, epptr());
      return sent > 0 ? 0 : -1;
    }
  }
  int sent;
  int heldBack = 0;
  if (local_ == nullptr || client_ == nullptr) {
    sent = plat::TcpSend(connection_, area, n);
  } else {
    // To UCS-2 first, then to the browser's code page in the same buffer: no
    // value yields more than two bytes, so the output never overtakes the
    // values still to be read.
    auto* ucs = reinterpret_cast<uint16_t*>(convert_);
    int values = 0;
    int i = 0;
    while (i < n) {
      if (i == n - 1) {
        // A lead byte whose trail byte has not been written yet waits for
        // the next send.
        char probe[3] = {area[i], 'A', '\0'};
        uint16_t ignored;
        int unmappable = 0;
        if (KXConvertCPCharToUnicode(local_, probe, &ignored, '*', &unmappable) == 2) {
          heldBack = 1;
          break;
        }
      }
      char pair[3] = {area[i], i + 1 < n ? area[i + 1] : '\0', '\0'};
      uint16_t value = 0;
      int unmappable = 0;
      int taken = KXConvertCPCharToUnicode(local_, pair, &value, '*', &unmappable);
      if (taken <= 0) break;
      ucs[values++] = value;
      i += taken;
    }
    int out = 0;
    for (int v = 0; v < values; ++v) {
      uint16_t value = ucs[v];
      char bytes[2];
      int unmappable = 0;
      int count = KXConvertUnicodeCharToCP(client_, value, bytes, '*', &unmappable);
      for (int b = 0; b < count; ++b) convert_[out++] = bytes[b];
    }
    sent = out > 0 ? plat::TcpSend(connection_, convert_, out) : (i > 0 ? 1 : 0);
    if (i + heldBack < n) heldBack = n - i;  // a byte no conversion took stays too
  }
  if (heldBack > 0) std::memmove(area, area + n - heldBack, static_cast<size_t>(heldBack));
  setp(area, epptr());
  pbump(heldBack);
  return sent > 0 ? 0 : -1;
}

int tcpstreambuf::sync() {
  if (pptr() == pbase()) return 0;
  return SendPutArea();
}

tcpstreambuf::int_type tcpstreambuf::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (pptr() == epptr()) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize tcpstreambuf::xsputn(const char* bytes, std::streamsize n) {
  // Text to be converted goes through the area, which the conversion is
  // made for. Other bytes that do not fit what is left of it go out with
  // what it holds in one send, through the same sending steps as a full
  // area: an answer of a few kilobytes is one send, not one per 512 bytes.
  if (n <= epptr() - pptr() || (local_ != nullptr && client_ != nullptr) || n > INT_MAX - kAreaSize)
    return std::streambuf::xsputn(bytes, n);
  std::string whole(pbase(), pptr());
  whole.append(bytes, static_cast<size_t>(n));
  char* const area = pbase();
  char* const end = epptr();
  setp(whole.data(), whole.data() + whole.size());
  pbump(static_cast<int>(whole.size()));
  const int sent = SendPutArea();
  setp(area, end);
  return sent == 0 ? n : 0;
}

tcpstream::tcpstream(const char* host, uint16_t port) : std::iostream(nullptr) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host == nullptr || getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    setstate(std::ios::badbit);
    return;
  }
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = port;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (s != INVALID_SOCKET) ::close(s);
    setstate(std::ios::badbit);
    return;
  }
  Adopt(std::make_unique<tcpstreambuf>(s));
}

tcpstream::tcpstream(const sockaddr_in& address) : std::iostream(nullptr) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == INVALID_SOCKET) {
    setstate(std::ios::badbit);
    return;
  }
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    s = INVALID_SOCKET;
  }
  Adopt(std::make_unique<tcpstreambuf>(s));
}

tcpstream::tcpstream(std::unique_ptr<std::streambuf> buffer) : std::iostream(nullptr) { Adopt(std::move(buffer)); }

tcpstream::~tcpstream() {
  // The buffer flushes and closes while the stream still points at it.
  buffer_.reset();
  rdbuf(nullptr);
}

void tcpstream::Adopt(std::unique_ptr<std::streambuf> buffer) {
  buffer_ = std::move(buffer);
  connection_ = dynamic_cast<tcpstreambuf*>(buffer_.get());
  rdbuf(buffer_.get());
}

uint32_t PeerAddressValue(const in_addr& address) { return ntohl(address.s_addr); }

ListenSocket::ListenSocket(uint16_t port, uint32_t address) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == INVALID_SOCKET) return;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  linger lg{1, 20};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = address;
  // The system's usual queue: a short one drops connection attempts under
  // many clients at once, which they retry only a second later.
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(s, SOMAXCONN) != 0) {
    ::close(s);
    return;
  }
  socket_ = s;
}

ListenSocket::~ListenSocket() {
  if (socket_ != INVALID_SOCKET) ::close(socket_);
}

uint16_t ListenSocket::Port() const {
  if (!Valid()) return 0;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return ntohs(local.sin_port);
}

SOCKET ListenSocket::Accept(uint32_t* peerAddress) {
  if (!Valid()) return INVALID_SOCKET;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  SOCKET s = ::accept4(socket_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  linger lg{1, 20};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  if (peerAddress) *peerAddress = PeerAddressValue(peer.sin_addr);
  return s;
}

void ListenSocket::Close() {
  if (Valid()) ::shutdown(socket_, SHUT_RDWR);
}
