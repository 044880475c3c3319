#include "webcfg/framework/http.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <istream>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "codepage/cpxlate.h"
#include "platform/computername.h"
#include "platform/filecache.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Any other character counts as 'A'-'F' would: its offset from 'A'.
  return (c - 'A' + 10) & 0xFF;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Converts a decoded text in place from one code page to another through
// UCS-2, never writing beyond its length.
void ConvertInPlace(char* text, CPMapping* from, CPMapping* to) {
  size_t length = std::strlen(text);
  if (length == 0) return;
  std::vector<uint16_t> ucs;
  ucs.reserve(length);
  for (size_t i = 0; i < length;) {
    uint16_t value = 0;
    int unmappable = 0;
    int taken = KXConvertCPCharToUnicode(from, text + i, &value, '*', &unmappable);
    if (taken <= 0) return;  // no table: leave the text as decoded
    ucs.push_back(value);
    i += static_cast<size_t>(taken);
  }
  size_t w = 0;
  for (uint16_t value : ucs) {
    char bytes[2];
    int unmappable = 0;
    int count = KXConvertUnicodeCharToCP(to, value, bytes, '*', &unmappable);
    if (count <= 0 || w + static_cast<size_t>(count) > length) break;
    for (int b = 0; b < count; ++b) text[w++] = bytes[b];
  }
  text[w] = '\0';
}

// The decoding walk: gives the character after the stop.
char* DecodeWalk(char* text) {
  char* r = text;
  char* w = text;
  while (*r != '\0' && *r != '&' && *r != '?') {
    if (*r == '+') {
      *w++ = ' ';
      ++r;
    } else if (*r == '%' && IsHexDigit(r[1]) && IsHexDigit(r[2])) {
      *w++ = static_cast<char>(HexDigit(r[1]) * 16 + HexDigit(r[2]));
      r += 3;
    } else {
      *w++ = *r++;
    }
  }
  char* next = *r != '\0' ? r + 1 : r;
  *w = '\0';
  return next;
}

bool StartsWithNoCase(const char* line, const char* prefix) {
  return strncasecmp(line, prefix, std::strlen(prefix)) == 0;
}

// The value of a Content-length line: digits with blanks around them; -1
// for anything else or a value beyond the bound.
long long LengthValue(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  long long value = 0;
  size_t digits = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (v[i] - '0');
    if (value > kMaxContentLength) return -1;
  }
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\r')) ++i;
  return digits == 0 || i != v.size() ? -1 : value;
}

}  // namespace

bool TakeContentLength(std::string_view line, long long& length) {
  if (line.size() < 15 || strncasecmp(line.data(), "Content-length:", 15) != 0) return true;
  const long long value = LengthValue(line.substr(15));
  if (value < 0 || (length >= 0 && value != length)) return false;
  length = value;
  return true;
}

plat::Framing FrameRequest(std::string_view bytes, plat::FrameState& state) {
  using plat::Framing;
  for (;;) {
    if (state.headEnd != 0) {
      const size_t need = state.headEnd + static_cast<size_t>(state.length < 0 ? 0 : state.length);
      return bytes.size() >= need ? Framing::kComplete : Framing::kIncomplete;
    }
    const size_t pos = state.line;
    const size_t lf = bytes.find('\n', std::max(state.scanned, pos));
    if (lf == std::string_view::npos) {
      state.scanned = bytes.size();
      const std::string_view part = bytes.substr(pos);
      // A line beyond the bound, or a header line beyond the last one
      // allowed, is refused as soon as it starts: it can never fit.
      if (part.size() > kMaxRequestLine) return Framing::kRefused;
      if (state.lines > kMaxHeaderLines && !part.empty() && part[0] != '\r') return Framing::kRefused;
      return Framing::kIncomplete;
    }
    if (lf - pos > kMaxRequestLine) return Framing::kRefused;
    const std::string_view line = bytes.substr(pos, lf - pos);
    state.line = state.scanned = lf + 1;
    const bool first = state.lines++ == 0;
    if (EndsHead(line)) {
      if (first) return Framing::kRefused;
      state.headEnd = state.line;
      continue;
    }
    if (first) continue;
    if (state.lines - 1 > kMaxHeaderLines || !TakeContentLength(line, state.length)) return Framing::kRefused;
  }
}

plat::Framing FrameRequest(std::string_view bytes) {
  plat::FrameState state;
  return FrameRequest(bytes, state);
}

int ReadHttpLine(std::istream& in, std::string& line, size_t limit) {
  line.clear();
  std::streambuf* sb = in.rdbuf();
  if (sb == nullptr || !in.good()) return 0;
  for (;;) {
    int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit | std::ios::failbit);
      return 0;
    }
    if (c == '\n') return 1;
    if (line.size() >= limit) return -1;
    line.push_back(static_cast<char>(c));
  }
}

char* DecodeArgument(char* text, CPMapping* client, CPMapping* local) {
  char* next = DecodeWalk(text);
  if (client != nullptr && local != nullptr) ConvertInPlace(text, client, local);
  return next;
}

char* DecodeArgument(char* text) {
  const RequestValues& v = CurrentRequestValues();
  return DecodeArgument(text, v.clientMapping, v.localMapping);
}

char* DecodeArgumentDirected(char* text, int direction) {
  const RequestValues& v = CurrentRequestValues();
  char* next = DecodeWalk(text);
  CPMapping* from = direction == 1 ? v.localMapping : v.clientMapping;
  CPMapping* to = direction == 1 ? v.clientMapping : v.localMapping;
  if (from != nullptr && to != nullptr) ConvertInPlace(text, from, to);
  return next;
}

void Base64Decode(char* text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  char* w = text;
  unsigned bits = 0;
  int count = 0;
  for (const char* r = text; value(*r) >= 0; ++r) {
    bits = (bits << 6) | static_cast<unsigned>(value(*r));
    count += 6;
    if (count >= 8) {
      count -= 8;
      *w++ = static_cast<char>((bits >> count) & 0xFF);
    }
  }
  *w = '\0';
}

void ParseRequestTarget(char* target, URL& url) {
  char* query = std::strrchr(target, '?');
  if (query != nullptr) *query++ = '\0';
  DecodeArgument(target);
  url.SetPath(target);
  while (query != nullptr && *query != '\0') {
    char* item = query;
    query = DecodeArgument(item);
    url.AddArgText(item);
  }
}

void WriteHeaderValue(std::ostream& out, const char* value) {
  for (const char* p = value ? value : ""; *p; ++p) {
    if (*p != '\r' && *p != '\n') out.put(*p);
  }
}

std::string SimpleAnswer(const char* status, const char* title, const char* text, bool headOnly) {
  std::string answer = std::string("HTTP/1.0 ") + status + "\r\n" + kFramingHeaders + "Content-type: text/html\r\n\r\n";
  if (!headOnly)
    answer += std::string("<html><head><title>") + title + "</title></head><body><h2>" + text + "</h2></body></html>\n";
  return answer;
}

std::string BadRequestAnswer(bool headOnly) {
  return SimpleAnswer("400 Bad Request", "Bad request", "This server cannot read that request.", headOnly);
}

std::string MisdirectedAnswer(bool headOnly) {
  return SimpleAnswer("400 Bad Request", "Unknown host", "This server does not answer to that host name.", headOnly);
}

void HostField::Take(std::string_view line) {
  if (line.size() < 4 || strncasecmp(line.data(), "Host", 4) != 0) return;
  size_t at = 4;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at == line.size() || line[at] != ':') return;  // another header whose name begins so
  if (at != 4 || found_) {
    refused_ = true;
    return;
  }
  ++at;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  size_t end = at;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '\n') ++end;
  value_.assign(line.substr(at, end - at));
  found_ = true;
}

http::http(plat::SOCKET socket) : tcpstream(std::make_unique<tcpstreambuf>(socket)) { Parse(); }

http::http(std::unique_ptr<std::streambuf> buffer) : tcpstream(std::move(buffer)) { Parse(); }

http::http(const HostRequest& request) : tcpstream(std::make_unique<tcpstreambuf>(request.connection)) {
  fromHost_ = true;
  method_ = request.method;
  values_.hostName = request.host;
  values_.port = request.port;
  values_.localMapping = request.localMapping;
  values_.clientMapping = request.clientMapping;
  values_.serverName = request.serverName;
  values_.serverPort = request.serverPort;
  scope_ = std::make_unique<CurrentRequestScope>(&values_);
  if (ConnectionBuffer() != nullptr && request.receivedCount > 0)
    ConnectionBuffer()->Preload(request.receivedData, request.receivedCount);
  try {
    SetScheme(request.scheme);
    SetHost(request.host);
    SetPort(request.port);
    SetPath(request.path);
    for (int32_t i = 0; i < request.argumentCount; ++i) AddArgText(request.arguments[i]);
    for (int32_t i = 0; i < request.headerCount; ++i) {
      headers_.push_back(request.headerLines[i]);
      MatchHeader(request.headerLines[i]);
    }
    EndOfHead();
  } catch (const std::bad_alloc&) {
    // The request is refused, not the host's process ended: the host serves
    // other requests at the same time (see Parse).
    Refuse();
  }
  // The host read the head; a multipart body is still on the connection.
  if (boundary_.set) bodyLeft_ = ContentLength();
}

http::~http() {
  if (fromHost_) {
    flush();
    if (ConnectionBuffer() != nullptr) ConnectionBuffer()->Detach();
  }
}

void http::Parse() {
  try {
    ParseHead();
    if (!refused_) ReadBody();
  } catch (const std::bad_alloc&) {
    // Whatever a client sends must not end the process: a request whose
    // text cannot be stored is refused (nothing is answered and its
    // connection is closed) instead of stopping the server with an
    // "Assertion Failed" box, which would take every other user's pages
    // with it and could be caused at will by a client sending a huge
    // request.
    Refuse();
  }
  // A multipart body is left for the part readers.
  if (boundary_.set && !refused_) bodyLeft_ = ContentLength();
  clear();  // reading may have left eof/fail; the answer still goes out
}

bool PathHoldsNul(std::string_view path) {
  return path.find('\0') != std::string_view::npos || path.find("%00") != std::string_view::npos;
}

void http::ParseHead() {
  std::string line;
  int rc = ReadHttpLine(*this, line);
  if (rc < 0) return Refuse();
  // A line that would end a head is no request line: the framing refuses it.
  if (rc == 0 || EndsHead(line)) return;
  size_t space = line.find(' ');
  if (space == std::string::npos) return;
  ownedMethod_ = line.substr(0, space);
  method_ = ownedMethod_.c_str();
  std::string target = line.substr(space + 1);
  size_t last = target.rfind(' ');
  if (last != std::string::npos) target.resize(last);
  // The path ends where the query begins, at the last '?'.
  badRequest_ = PathHoldsNul(std::string_view(target).substr(0, target.rfind('?')));
  ParseRequestTarget(target.data(), *this);

  for (;;) {
    rc = ReadHttpLine(*this, line);
    if (rc < 0) return Refuse();
    if (rc == 0 || EndsHead(line)) break;
    if (static_cast<int32_t>(ownedHeaders_.size()) >= kMaxHeaderLines) return Refuse();
    ownedHeaders_.push_back(line);
    headers_.push_back(ownedHeaders_.back().c_str());
    MatchHeader(ownedHeaders_.back());
    if (refused_) return;
  }
  EndOfHead();
}

bool http::HeadOnly() const { return method_ != nullptr && std::strcmp(method_, "HEAD") == 0; }

void http::EndOfHead() {
  if (host_.Refused()) badRequest_ = true;
  if (HeadOnly() && ConnectionBuffer() != nullptr) ConnectionBuffer()->SendHeadOnly();
}

void http::MatchHeader(std::string_view whole) {
  // The body is the one the gate's framing waited for: a length it would
  // refuse is refused here too, and one it took is taken however it is
  // spelt (no blank after the colon, a tab, leading zeros).
  if (!TakeContentLength(whole, contentLength_)) return Refuse();
  const char* line = whole.data();
  if (StartsWithNoCase(line, "Referer: ")) {
    referer_ = {true, line + 9};
  } else if (StartsWithNoCase(line, "Authorization: Basic ")) {
    authorization_ = line;
    std::string decoded(line + 21);
    Base64Decode(decoded.data());
    decoded.resize(std::strlen(decoded.c_str()));
    size_t colon = decoded.find(':');
    user_ = {true, decoded.substr(0, colon)};
    if (colon != std::string::npos) password_ = {true, decoded.substr(colon + 1)};
  } else if (StartsWithNoCase(line, "Content-type: ")) {
    if (std::strlen(line) > 29) {
      const char* b = std::strstr(line + 29, "boundary=");
      if (b != nullptr) {
        b += 9;
        boundary_ = {true, std::string(b, std::strcspn(b, "\r\n"))};
      }
    }
  } else {
    host_.Take(whole);
  }
}

void http::ReadBody() {
  const size_t length = static_cast<size_t>(ContentLength());
  if (method_ == nullptr || method_[0] != 'P' || boundary_.set || length == 0) return;
  std::vector<char> body(length + 2, '\0');
  std::streambuf* sb = rdbuf();
  size_t got = 0;
  while (got < length) {
    std::streamsize n = sb->sgetn(body.data() + got, static_cast<std::streamsize>(length - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  char* item = body.data();
  while (*item != '\0') {
    char* next = DecodeArgument(item);
    AddArgText(item);
    item = next;
  }
}

size_t http::ReadBodyLine(char* out, size_t limit, bool& ended) {
  ended = false;
  std::streambuf* sb = rdbuf();
  size_t n = 0;
  while (n < limit && bodyLeft_ > 0 && sb != nullptr) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      bodyLeft_ = 0;
      break;
    }
    --bodyLeft_;
    if (c == '\n') {
      ended = true;
      break;
    }
    out[n++] = static_cast<char>(c);
  }
  return n;
}

bool http::IsBoundaryLine(const char* line, size_t length) const {
  const std::string& b = boundary_.text;
  return length > 2 && length - 2 >= b.size() && std::memcmp(line + 2, b.data(), b.size()) == 0;
}

namespace {

// The value after the first `key` in a header line: quoted, or up to the
// first white space; at most size - 1 characters, terminated.
void CopyPartValue(const char* line, const char* key, char* out, int size) {
  if (out == nullptr || size < 1) return;
  const char* at = std::strstr(line, key);
  if (at == nullptr) return;
  at += std::strlen(key);
  size_t length;
  if (*at == '"') {
    ++at;
    const char* close = std::strchr(at, '"');
    length = close ? static_cast<size_t>(close - at) : std::strlen(at);
  } else {
    length = std::strcspn(at, " \t\r\n");
  }
  length = std::min(length, static_cast<size_t>(size - 1));
  std::memcpy(out, at, length);
  out[length] = '\0';
}

}  // namespace

int http::ReadPartHeader(char* name, int nameSize, char* fileName, int fileNameSize) {
  if (name != nullptr && nameSize > 0) std::memset(name, 0, static_cast<size_t>(nameSize));
  if (fileName != nullptr && fileNameSize > 0) std::memset(fileName, 0, static_cast<size_t>(fileNameSize));
  // An empty boundary would make every line a boundary line.
  if (partFill_ == -1 || !boundary_.set || boundary_.text.empty()) return -1;
  // The rest of a part its reader left is passed over, so that none of its
  // data is taken for the next part's header.
  char rest[kPartBuffer];
  while (partOpen_ != 0 && ReadPartData(rest, sizeof rest) > 0) {
  }
  if (partFill_ == -1 || partOpen_ != 0) {
    partOpen_ = 0;
    return -1;
  }
  partFill_ = partPosition_ = lineEndPending_ = 0;
  partAtLineStart_ = true;
  char line[kPartBuffer];
  bool ended = false;
  size_t length = ReadBodyLine(line, kPartBuffer - 1, ended);
  if (!ended) return -1;
  if (IsBoundaryLine(line, length)) {
    length = ReadBodyLine(line, kPartBuffer - 1, ended);
    if (!ended) return -1;
  }
  line[length] = '\0';
  if (std::strstr(line, "name=") == nullptr) return -1;
  CopyPartValue(line, "name=", name, nameSize);
  if (fileName != nullptr && fileNameSize > 0) CopyPartValue(line, "filename=", fileName, fileNameSize);
  // The part's other header lines, up to the empty line that ends them.
  for (;;) {
    length = ReadBodyLine(line, kPartBuffer - 1, ended);
    if (!ended) return -1;
    if (length == 0 || line[0] == '\r') break;
  }
  partOpen_ = 1;
  return 0;
}

bool http::RefillPart() {
  partFill_ = partPosition_ = 0;
  if (lineEndPending_) {
    partBuffer_[0] = '\r';
    partBuffer_[1] = '\n';
    partFill_ = 2;
    lineEndPending_ = 0;
  }
  bool ended = false;
  char* line = partBuffer_ + partFill_;
  const bool lineStart = partAtLineStart_;
  const size_t length = ReadBodyLine(line, kPartBuffer - 1 - static_cast<size_t>(partFill_), ended);
  partAtLineStart_ = ended;
  // Only a whole line can be the boundary: a piece of a long line that
  // happens to look like one is data.
  if (lineStart && IsBoundaryLine(line, length)) {
    const size_t after = 2 + boundary_.text.size();
    const bool closing = length >= after + 2 && line[after] == '-' && line[after + 1] == '-';
    partFill_ = closing ? -1 : 0;
    partPosition_ = 0;
    partOpen_ = 0;
    return false;
  }
  partFill_ += static_cast<int32_t>(length);
  if (ended) {
    if (length > 0 && line[length - 1] == '\r') {
      --partFill_;
      lineEndPending_ = 1;
    } else {
      partBuffer_[partFill_++] = '\n';
    }
  }
  return partFill_ > 0 || ended;
}

int http::ReadPartData(char* buffer, int size) {
  if (size < 1 || partFill_ == -1 || partOpen_ == 0) return -1;
  if (size < 81) return 0;
  int count = 0;
  for (;;) {
    while (partPosition_ < partFill_ && count < size) buffer[count++] = partBuffer_[partPosition_++];
    if (partPosition_ < partFill_ || size - count < 81) return count;
    if (bodyLeft_ <= 0 && !lineEndPending_) return count;
    if (!RefillPart()) return count;
  }
}

const char* http::HeaderLine(int32_t i) const {
  if (i < 0 || i >= HeaderCount()) return nullptr;
  return headers_[static_cast<size_t>(i)];
}

void http::FillHostRequest(HostRequest& out) {
  std::memset(&out, 0, sizeof out);
  out.size = sizeof out;
  tcpstreambuf* buffer = ConnectionBuffer();
  out.connection = buffer ? buffer->Connection() : nullptr;
  out.socket = plat::TcpSocket(out.connection);
  out.scheme = Scheme();
  out.path = URL::Path();
  out.arguments = Args();
  out.argumentCount = ArgCount();
  out.host = out.hostAgain = values_.hostName;
  out.port = values_.port;
  out.headerLines = headers_.data();
  out.headerCount = HeaderCount();
  out.method = method_;
  out.localMapping = values_.localMapping;
  out.clientMapping = values_.clientMapping;
  out.serverName = values_.serverName;
  out.serverPort = values_.serverPort;
  if (buffer != nullptr) {
    const char* unread = nullptr;
    out.receivedCount = buffer->Unread(&unread);
    out.receivedData = unread;
  }
}

void http::WriteStatus(const char* code, bool expires) {
  if (statusWritten_) return;
  statusWritten_ = true;
  const char* c = code ? code : "";
  *this << "HTTP/1.0 ";
  WriteHeaderValue(*this, c);
  *this << (c[0] == '2' ? " OK\r\n" : c[0] == '3' ? " Moved\r\n" : " Error\r\n");
  if (std::strcmp(c, "401") == 0) *this << "WWW-Authenticate: BASIC realm=\"DVN\"" << "\r\n";
  *this << "Server: ";
  WriteHeaderValue(*this, LocalComputerName());
  *this << "/1.0\r\n" << kFramingHeaders;
  if (expires) {
    // English names whatever the locale: the date of time 0.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t zero = 0;
    tm t{};
    gmtime_r(&zero, &t);
    char date[64];
    std::snprintf(date, sizeof date, "%s, %02d %s %d %02d:%02d:%02d GMT", kDays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    *this << "Expires: " << date << "\r\n";
  }
}

void http::SetConversion(bool on) {
  tcpstreambuf* buffer = ConnectionBuffer();
  if (buffer == nullptr) return;
  if (on) buffer->SetMappings(values_.localMapping, values_.clientMapping);
  else buffer->SetMappings(nullptr, nullptr);
}

void http::WriteContentType(const char* type) {
  if (contentTypeWritten_ != 0 || type == nullptr) return;
  if (std::strcmp(type, "text/html") == 0) {
    flush();
    SetConversion(true);
  }
  *this << "Content-type: ";
  WriteHeaderValue(*this, type);
  *this << "\r\n";
  contentTypeWritten_ = 1;
}

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The directory part stays; the name keeps at most 8 characters before its
// first '.' and at most 4 from it on.
std::string CutTo83(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.find('.');
  std::string cut(dir);
  if (dot == std::string_view::npos) {
    cut += name.substr(0, 8);
  } else {
    cut += name.substr(0, dot < 8 ? dot : 8);
    cut += name.substr(dot, 4);
  }
  return cut;
}

}  // namespace

int http::SendFile(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos ||
      path.find("..") != std::string_view::npos || path[0] == '/')
    return -1;
  std::string name = CutTo83(path);
  const bool gif = EndsWith(name, ".gif");
  const bool htm = EndsWith(name, ".htm");
  if (!gif && !htm) return -1;
  // A small file comes from memory while it is unchanged on disk.
  static plat::FileCache files;
  plat::FileData data;
  if (!files.Get(name, data)) return -1;
  WriteStatus("200", false);
  WriteContentType(gif ? "image/gif" : "text/html");
  *this << "\r\n";
  if (HeadOnly()) {
    if (data.fd >= 0) ::close(data.fd);
    flush();
    return 0;
  }
  if (data.content && !htm) {
    write(data.content->data(), static_cast<std::streamsize>(data.content->size()));
    flush();
    return 0;
  }
  const int fd = data.fd;
  size_t at = 0;  // in the contents in memory
  char chunk[512];
  bool pendingCr = false;
  for (;;) {
    ssize_t n;
    if (data.content) {
      n = static_cast<ssize_t>(std::min(sizeof chunk, data.content->size() - at));
      std::memcpy(chunk, data.content->data() + at, static_cast<size_t>(n));
      at += static_cast<size_t>(n);
    } else {
      n = ::read(fd, chunk, sizeof chunk);
    }
    if (n <= 0 || !good()) break;
    if (!htm) {
      write(chunk, n);
      continue;
    }
    // Text files are sent with their line ends as line feeds alone.
    std::string text;
    for (ssize_t i = 0; i < n; ++i) {
      char c = chunk[i];
      if (pendingCr && c != '\n') text += '\r';
      pendingCr = c == '\r';
      if (!pendingCr) text += c;
    }
    write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (pendingCr) put('\r');
  if (fd >= 0) ::close(fd);
  flush();
  return 0;
}
