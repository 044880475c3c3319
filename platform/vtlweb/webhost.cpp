#include "platform/vtlweb/webhost.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <istream>
#include <sstream>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codepage/cpxlate.h"
#include "platform/clock.h"
#include "platform/filecache.h"
#include "platform/modules.h"
#include "webcfg/framework/encoding.h"

namespace {

constexpr uint32_t kBufferTooSmall = 51;
constexpr uint32_t kHostIndexText = 14303;
// InitWebDLL's answer of a plug-in that cannot reach its back-end: its IPC
// node could not be made (held by another process, or no IPC library).
constexpr uint32_t kNoIpcNode = 54;

void SplitItems(const std::string& text, std::vector<std::string>& into) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) into.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void StripCr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool StartsWithNoCase(const std::string& line, const char* prefix) {
  return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The URL key: the first path component that is not a context of systems.
std::string UrlKey(const std::string& path) {
  size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '/') {
      ++start;
      continue;
    }
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (component.find("::") == std::string::npos) return component;
    start = end;
  }
  return std::string();
}

// Offsets and texts of the service attribute record, checked against its size.
bool ReadText(const std::vector<uint32_t>& words, uint32_t size, int index, std::string& out) {
  uint32_t offset = words[static_cast<size_t>(index)];
  const char* base = reinterpret_cast<const char*>(words.data());
  if (offset < 32 || offset >= size) return false;
  const void* nul = std::memchr(base + offset, '\0', size - offset);
  if (nul == nullptr) return false;
  out.assign(base + offset);
  return true;
}

std::string NotFound(const RequestHead& head) {
  return SimpleAnswer("404 Error", "Not found", "Not found", head.HeadOnly());
}

// The host's own files are small: one answered whole at once needs no
// worker's turn. Files up to this size are kept in memory between requests.
constexpr size_t kQuickFileBytes = 16384;

plat::FileCache& StaticFiles() {
  static plat::FileCache files(kQuickFileBytes);
  return files;
}

// The answer to a request that is refused before anything is served, or
// empty when it is served: a NUL in its path or two Host headers make it
// bad, and its Host (taken as the plug-in takes it, HostField) must name a
// host this server answers to on the connection's address.
std::string Refusal(const HostNames& hosts, const RequestHead& head, plat::SOCKET socket, uint16_t port) {
  HostField host;
  for (const std::string& line : head.headers) host.Take(line);
  if (head.nulInPath || host.Refused()) return BadRequestAnswer(head.HeadOnly());
  if (!hosts.Accepts(host.Value(), LocalAddressOf(socket), port)) return MisdirectedAnswer(head.HeadOnly());
  return std::string();
}

void SendText(plat::TcpConnection* connection, const std::string& text) {
  plat::TcpSend(connection, text.data(), static_cast<int>(text.size()));
}

// The host's own pages: its index "/index" and main menu ".../main", which
// name the service it serves, linked to the service's pages.
bool IsHostPage(const std::string& path) {
  const std::string key = UrlKey(path);
  if (key != "index" && key != "main") return false;
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  return end >= key.size() + 1 && path.compare(end - key.size() - 1, key.size() + 1, "/" + key) == 0;
}

void SendHostPage(plat::TcpConnection* connection, const RequestHead& request, const std::string& title,
                  const std::string& urlKey, const std::string& description) {
  std::ostringstream body;
  body << "<html>\n<head><title>";
  HtmlEscape(body, title.c_str());
  body << "</title></head>\n<body>\n<h2>";
  HtmlEscape(body, title.c_str());
  body << "</h2>\n<ul>\n<li><a href=\"/";
  HtmlEscape(body, urlKey.c_str());
  body << "\">";
  HtmlEscape(body, description.c_str());
  body << "</a></li>\n</ul>\n</body>\n</html>\n";
  const std::string page = body.str();
  const std::string head = std::string("HTTP/1.0 200 OK\r\n") + kFramingHeaders +
                           "Content-type: text/html\r\nContent-length: " + std::to_string(page.size()) + "\r\n\r\n";
  if (plat::TcpSend(connection, head.data(), static_cast<int>(head.size())) > 0 && !request.HeadOnly())
    plat::TcpSend(connection, page.data(), static_cast<int>(page.size()));
}

// The site's root: the browser is sent to the plug-in's pages.
bool IsRoot(const std::string& path) { return path.empty() || path == "/"; }

std::string RootRedirect(const RequestHead& head, const std::string& urlKey) {
  std::string answer = std::string("HTTP/1.0 302 Found\r\n") + kFramingHeaders + "Location: /" + urlKey +
                       "\r\nContent-type: text/html\r\n\r\n";
  if (!head.HeadOnly()) {
    std::ostringstream body;
    body << "<html><head><title>Moved</title></head><body><a href=\"/";
    HtmlEscape(body, urlKey.c_str());
    body << "\">/";
    HtmlEscape(body, urlKey.c_str());
    body << "</a></body></html>\n";
    answer += body.str();
  }
  return answer;
}

// The pages' pictures and help files: a GET or HEAD of a path made of plain
// names (letters, digits, '.', '_' and '-', none starting with '.') that ends
// in .gif or .htm and names a regular file under the working directory. A
// context in front of the path ("/A::B/...") is skipped. The file (its
// contents when it is small, else open) and the head of its answer; false
// when the path names no such file.
bool OpenStaticFile(const std::string& method, const std::string& path, plat::FileData& data, std::string& head) {
  if (method != "GET" && method != "HEAD") return false;
  std::string file;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part.find("::") != std::string::npos && file.empty()) continue;
    if (part[0] == '.') return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    file += file.empty() ? part : "/" + part;
  }
  const bool gif = file.size() > 4 && file.compare(file.size() - 4, 4, ".gif") == 0;
  const bool htm = file.size() > 4 && file.compare(file.size() - 4, 4, ".htm") == 0;
  if (!gif && !htm) return false;
  if (!StaticFiles().Get(file, data)) return false;
  head = std::string("HTTP/1.0 200 OK\r\n") + kFramingHeaders + "Content-type: ";
  head += gif ? "image/gif" : "text/html";
  head += "\r\nContent-length: " + std::to_string(data.size) + "\r\n\r\n";
  return true;
}

// Sends the file a path names (its head only for HEAD); false when it names
// none.
bool SendStaticFile(plat::TcpConnection* connection, const RequestHead& request) {
  plat::FileData data;
  std::string head;
  if (!OpenStaticFile(request.method, request.path, data, head)) return false;
  if (data.content || request.HeadOnly()) {
    if (data.content && !request.HeadOnly()) head += *data.content;
    plat::TcpSend(connection, head.data(), static_cast<int>(head.size()));
    if (data.fd >= 0) ::close(data.fd);
    return true;
  }
  bool ok = plat::TcpSend(connection, head.data(), static_cast<int>(head.size())) > 0;
  char chunk[8192];
  for (ssize_t n; ok && (n = ::read(data.fd, chunk, sizeof chunk)) > 0;)
    ok = plat::TcpSend(connection, chunk, static_cast<int>(n)) > 0;
  ::close(data.fd);
  return true;
}

// The whole answer to a request that is not the plug-in's: the root's
// redirect to the pages, a small file, or "404 Error". False when it is the
// plug-in's, one of the host's own pages, or names a larger file.
bool QuickAnswer(const RequestHead& head, const std::string& urlKey, std::string& answer) {
  if (UrlKey(head.path) == urlKey || IsHostPage(head.path)) return false;
  if (IsRoot(head.path)) {
    answer = RootRedirect(head, urlKey);
    return true;
  }
  plat::FileData data;
  if (!OpenStaticFile(head.method, head.path, data, answer)) {
    answer = NotFound(head);
    return true;
  }
  if (data.fd >= 0) ::close(data.fd);
  if (head.HeadOnly()) return true;
  if (!data.content) return false;  // a larger file: a worker sends it
  answer += *data.content;
  return true;
}

}  // namespace

HeadReading ReadRequestHead(std::istream& in, RequestHead& head, bool withBody) {
  std::string line;
  int rc = ReadHttpLine(in, line);
  if (rc <= 0) return rc == 0 ? HeadReading::kShort : HeadReading::kRefused;
  if (EndsHead(line)) return HeadReading::kRefused;
  StripCr(line);
  size_t space = line.find(' ');
  if (space == std::string::npos || space == 0) return HeadReading::kRefused;
  head.method = line.substr(0, space);
  std::string target = line.substr(space + 1);
  size_t last = target.rfind(' ');
  if (last != std::string::npos) target.resize(last);
  size_t query = target.find('?');
  head.path = target.substr(0, query);
  head.nulInPath = PathHoldsNul(head.path);
  if (query != std::string::npos) SplitItems(target.substr(query + 1), head.arguments);

  long long contentLength = -1;
  bool multipart = false;
  for (;;) {
    rc = ReadHttpLine(in, line);
    if (rc <= 0) return rc == 0 ? HeadReading::kShort : HeadReading::kRefused;
    if (EndsHead(line)) break;
    if (static_cast<int32_t>(head.headers.size()) >= kMaxHeaderLines || !TakeContentLength(line, contentLength))
      return HeadReading::kRefused;
    StripCr(line);
    if (StartsWithNoCase(line, "Content-type:") && line.find("boundary=") != std::string::npos) multipart = true;
    head.headers.push_back(line);
  }
  // A form body becomes arguments; a multipart body stays for the plug-in.
  if (withBody && head.method[0] == 'P' && !multipart && contentLength > 0) {
    std::string body(static_cast<size_t>(contentLength), '\0');
    if (!in.read(body.data(), contentLength)) return HeadReading::kShort;
    SplitItems(body, head.arguments);
  }
  return HeadReading::kRead;
}

HeadReading ReadHandedRequest(tcpstreambuf& buffer, std::string taken, uint64_t deadline, RequestHead& head) {
  buffer.Prepend(std::move(taken));
  buffer.SetDeadline(deadline);
  std::istream in(&buffer);
  try {
    return ReadRequestHead(in, head);
  } catch (const std::bad_alloc&) {
    return HeadReading::kRefused;
  }
}

WebHost::WebHost(WebHostOptions options) : options_(std::move(options)), acceptedHosts_(options_.hostNames) {}

WebHost::~WebHost() {
  if (plugin_.hotUnloading) plugin_.hotUnloading();
  if (plugin_.library) dlclose(plugin_.library);
  KXFreeCPMapping(localMapping_);
  KXFreeCPMapping(clientMapping_);
}

bool WebHost::LoadPlugin(std::string& error) {
  Plugin& p = plugin_;
  p.library = dlopen(options_.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (p.library == nullptr) {
    const char* why = dlerror();
    error = "cannot load the plug-in " + options_.plugin + ": " + (why ? why : "unknown error");
    return false;
  }
  p.getServiceAttributes = reinterpret_cast<Plugin::AttributesFn>(dlsym(p.library, "GetServiceAttributes"));
  p.initWebDll = reinterpret_cast<Plugin::InitFn>(dlsym(p.library, "InitWebDLL"));
  p.hotLoading = reinterpret_cast<Plugin::HotFn>(dlsym(p.library, "WebHotLoading"));
  p.hotUnloading = reinterpret_cast<Plugin::HotFn>(dlsym(p.library, "WebHotUnloading"));
  if (!p.getServiceAttributes || !p.initWebDll) {
    error = "the plug-in " + options_.plugin + " lacks GetServiceAttributes or InitWebDLL";
    return false;
  }

  // First the size the record needs, then the record.
  uint32_t size = 0;
  uint32_t rc = p.getServiceAttributes(0, nullptr, &size);
  if (rc != kBufferTooSmall || size < 32 || size > 65536) {
    error = "the plug-in's service attributes are unusable (" + std::to_string(rc) + ")";
    return false;
  }
  std::vector<uint32_t> words((size + 3) / 4, 0);
  uint32_t offered = size;
  rc = p.getServiceAttributes(0, words.data(), &offered);
  uint32_t total = words[1];
  if (rc != 0 || words[0] != 32 || total < 32 || total > size || !ReadText(words, total, 2, p.urlKey) ||
      !ReadText(words, total, 3, p.application) || !ReadText(words, total, 5, p.entryName) ||
      !ReadText(words, total, 7, p.description)) {
    error = "the plug-in's service attribute record is malformed";
    return false;
  }
  p.entry = reinterpret_cast<Plugin::EntryFn>(dlsym(p.library, p.entryName.c_str()));
  if (p.entry == nullptr) {
    error = "the plug-in has no page entry " + p.entryName;
    return false;
  }

  uint32_t info[4] = {};
  uint32_t infoSize = sizeof info;
  rc = p.initWebDll(info, &infoSize);
  if (rc != 0) {
    error = "the plug-in's InitWebDLL gave " + std::to_string(rc);
    if (rc == kNoIpcNode) error += ": it has no IPC node to reach its back-end " + p.application + " through";
    return false;
  }
  return true;
}

bool WebHost::Start(std::string& error) {
  plat::SetTcpTimeout(options_.timeoutMs);
  if (options_.clientCodePage != 0) {
    localMapping_ = KXLoadCPMapping(0);
    clientMapping_ = KXLoadCPMapping(options_.clientCodePage);
    if (localMapping_ == nullptr || clientMapping_ == nullptr) {
      error = "no code-page table for " + std::to_string(options_.clientCodePage);
      return false;
    }
  }
  if (!LoadPlugin(error)) return false;

  in_addr address{};
  if (inet_pton(AF_INET, options_.address.c_str(), &address) != 1) {
    error = "not an IPv4 address: " + options_.address;
    return false;
  }
  // Requests arrive side by side at the gate, each within the time-out as a
  // whole; a worker gets a connection only once its request is all there,
  // and reads it as it was sent: what of its head the gate took, then the
  // socket, where the body stays for the plug-in.
  plat::GateOptions gate;
  gate.address = address.s_addr;
  gate.port = options_.port;
  gate.requestMs = static_cast<uint32_t>(options_.timeoutMs);
  gate.frame = FrameRequest;
  gate.maxRequest = kMaxRequestBytes;
  gate.leaveBodyInSocket = true;
  gate_ = std::make_unique<plat::ConnectionGate>(gate);
  if (!gate_->Valid()) {
    error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
            std::strerror(gate_->Error());
    return false;
  }
  port_ = gate_->Port();
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) std::strcpy(name, "localhost");
  hostName_ = name;
  for (int i = 0; i < (options_.workers > 0 ? options_.workers : 1); ++i) workers_.emplace_back([this] { Work(); });
  return true;
}

void WebHost::Stop() {
  stopping_ = true;
  if (gate_) gate_->Stop();
}

void WebHost::Run() {
  plat::ClientRequest request;
  while (!stopping_ && gate_->Next(request)) {
    Job job{request.socket, std::string(), std::string()};
    if (AnswerQuickly(request, job.rest)) continue;
    request.bytes.resize(request.taken);
    job.taken = std::move(request.bytes);
    std::lock_guard<std::mutex> hold(lock_);
    pending_.push_back(std::move(job));
    ready_.notify_one();
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_.notify_all();
  }
  for (auto& w : workers_) w.join();
  workers_.clear();
  for (const Job& j : pending_) gate_->Close(j.socket);
  pending_.clear();
}

bool WebHost::AnswerQuickly(plat::ClientRequest& request, std::string& rest) {
  // The request's head came with the gate; what the gate did not take out of
  // the socket is still there for a worker.
  RequestHead head;
  std::string answer;
  try {
    std::istringstream in(request.bytes);
    // What is answered here needs no form: the plug-in's requests are read
    // again, whole, on a worker.
    if (ReadRequestHead(in, head, false) != HeadReading::kRead) return false;
    answer = Refusal(acceptedHosts_, head, request.socket, port_);
    if (answer.empty() && !QuickAnswer(head, plugin_.urlKey, answer)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  const ssize_t n = ::send(request.socket, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n == static_cast<ssize_t>(answer.size()) || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    gate_->Close(request.socket);
    return true;
  }
  // What did not fit goes out on a worker, which may wait for the client.
  rest = answer.substr(n > 0 ? static_cast<size_t>(n) : 0);
  return false;
}

void WebHost::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      ready_.wait(hold, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty()) return;
      job = std::move(pending_.front());
      pending_.pop_front();
    }
    if (job.rest.empty()) {
      // The worker reads the request by one deadline from now, however its
      // client sends it.
      Serve(job.socket, std::move(job.taken), plat::GetClock().SteadyMs() + static_cast<uint64_t>(options_.timeoutMs));
    } else {
      plat::TcpConnection connection{0, job.socket};
      plat::TcpSend(&connection, job.rest.data(), static_cast<int>(job.rest.size()));
      gate_->Close(job.socket);
    }
  }
}

void WebHost::Serve(plat::SOCKET socket, std::string taken, uint64_t deadline) {
  plat::TcpConnection* connection = plat::TcpInit(socket);
  if (connection == nullptr) {
    gate_->Close(socket);
    return;
  }
  {
    tcpstreambuf buffer(connection);
    RequestHead head;
    const bool complete = ReadHandedRequest(buffer, std::move(taken), deadline, head) == HeadReading::kRead;
    const std::string refusal = complete ? Refusal(acceptedHosts_, head, socket, port_) : std::string();
    std::string answer;
    if (!refusal.empty()) {
      SendText(connection, refusal);
    } else if (complete && UrlKey(head.path) != plugin_.urlKey) {
      if (IsHostPage(head.path)) {
        char title[256] = {};
        plat::LoadStringA(plat::GetModuleHandleA("VTLWEB.EXE"), kHostIndexText, title, sizeof title);
        SendHostPage(connection, head, title, plugin_.urlKey, plugin_.description);
      } else if (QuickAnswer(head, plugin_.urlKey, answer)) {
        SendText(connection, answer);
      } else if (!SendStaticFile(connection, head)) {
        SendText(connection, NotFound(head));
      }
    } else if (complete) {
      std::vector<const char*> arguments, headers;
      for (const auto& a : head.arguments) arguments.push_back(a.c_str());
      for (const auto& h : head.headers) headers.push_back(h.c_str());
      const char* received = nullptr;
      int receivedCount = buffer.Unread(&received);

      HostRequest record{};
      record.size = sizeof record;
      record.socket = socket;
      record.scheme = "http";
      record.host = record.hostAgain = hostName_.c_str();
      record.path = head.path.c_str();
      record.port = port_;
      record.arguments = arguments.data();
      record.argumentCount = static_cast<int32_t>(arguments.size());
      record.headerLines = headers.data();
      record.headerCount = static_cast<int32_t>(headers.size());
      record.method = head.method.c_str();
      record.localMapping = localMapping_;
      record.clientMapping = clientMapping_;
      record.serverName = options_.address == "0.0.0.0" ? hostName_.c_str() : options_.address.c_str();
      record.serverPort = port_;
      record.connection = connection;
      record.receivedData = received;
      record.receivedCount = receivedCount;
      // A plug-in that throws loses its request, never the host's worker.
      try {
        plugin_.entry(&record);
      } catch (...) {
      }
    }
    buffer.Detach();
  }
  // The gate finishes the close, so that no worker waits for a client to
  // read the end of its answer.
  connection->socket = plat::INVALID_SOCKET;
  plat::TcpClose(connection);
  gate_->Close(socket);
}
