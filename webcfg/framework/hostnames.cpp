/*
 * Decides whether a Host header value names this server. It splits off an optional port after the
 * last colon and requires it to equal the server's port, taking 80 when there is none. The rest
 * must then match, ignoring case, the connection's dotted address, "localhost" on a 127.x.x.x
 * address, or one of the configured names. Split turns a setting into names, and LocalAddressOf
 * gives a socket's IPv4 local address in host byte order.
 */
#include "webcfg/framework/hostnames.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

namespace {

constexpr uint16_t kDefaultHttpPort = 80;

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string Dotted(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255,
                address & 255);
  return text;
}

}  // namespace

HostNames::HostNames(std::vector<std::string> names) : names_(std::move(names)) {}

bool HostNames::Accepts(const char* host, uint32_t localAddress, uint16_t port) const {
  if (host == nullptr) return true;
  std::string name = host;
  uint32_t given = kDefaultHttpPort;
  if (const size_t colon = name.rfind(':'); colon != std::string::npos) {
    const std::string digits = name.substr(colon + 1);
    // For example, "server:8080" gives port 8080 and name "server", while "server:" or
    // "server:123456" is refused at once; a five-digit value above 65535 can never equal the
    // 16-bit port.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    given = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
    name.resize(colon);
  }
  if (given != port || name.empty()) return false;
  if (localAddress != 0 && name == Dotted(localAddress)) return true;
  if ((localAddress >> 24) == 127 && SameName(name, "localhost")) return true;
  for (const std::string& n : names_)
    if (SameName(name, n)) return true;
  return false;
}

std::vector<std::string> HostNames::Split(const std::string& setting) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < setting.size()) {
    const size_t start = setting.find_first_not_of(" \t,", at);
    if (start == std::string::npos) break;
    const size_t end = setting.find_first_of(" \t,", start);
    names.push_back(setting.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Runs of blanks and commas count as a single separator, so " a,,b " gives two names.
    at = end == std::string::npos ? setting.size() : end;
  }
  return names;
}

uint32_t LocalAddressOf(int socket) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) return 0;
  return ntohl(local.sin_addr.s_addr);
}
