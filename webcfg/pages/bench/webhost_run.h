// What the page benchmarks share: the web host with a plug-in started for a
// benchmark, and one page fetched from it over loopback.
#pragma once

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

// The whole answer (head and body) of GET `path`; "" when nothing answers.
inline std::string Fetch(uint16_t port, const char* path) {
  int s = testsupport::ConnectLoopback(port);
  if (s < 0) return "";
  // The Host names the port: the host refuses a name it does not answer to.
  std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = testsupport::ReadUntilClosed(s);
  close(s);
  return answer;
}

// The answer to GET `path`, or, when that is a redirection, the answer to
// the page it names, fetched as a browser follows it.
inline std::string FetchFollowing(uint16_t port, const char* path) {
  std::string answer = Fetch(port, path);
  if (answer.compare(0, 13, "HTTP/1.0 302 ") != 0) return answer;
  const size_t at = answer.find("\r\nLocation: ");
  if (at == std::string::npos) return answer;
  std::string location = answer.substr(at + 12, answer.find("\r\n", at + 12) - (at + 12));
  // An absolute URL names this host: its path is what is asked for.
  if (const size_t scheme = location.find("://"); scheme != std::string::npos) {
    const size_t slash = location.find('/', scheme + 3);
    location = slash == std::string::npos ? "/" : location.substr(slash);
  }
  return Fetch(port, location.c_str());
}

// The host with `plugin`, serving the directory `site`, its port and log
// named by `name` in `dir`; the port it listens on, 0 when it did not start.
inline uint16_t StartHost(testsupport::ChildProcess& host, const std::string& dir, const std::string& site,
                          const char* plugin, const char* name) {
  std::string portFile = dir + "/" + name + ".port";
  host.Start({VTLWEB_PATH, "--plugin", plugin, "--port", "0", "--port-file", portFile, "--dir", site, "--workers", "4"},
             dir + "/" + name + ".log");
  testsupport::WaitFor([&] { return !testsupport::ReadFile(portFile).empty(); });
  std::string p = testsupport::ReadFile(portFile);
  return p.empty() ? 0 : static_cast<uint16_t>(std::stoi(p));
}
