// The Host values a server takes: its own address and port, "localhost" on a
// loopback address, the names it was given; nothing else.
#include <gtest/gtest.h>

#include "webcfg/framework/hostnames.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kLan = 0x0A010203;  // 10.1.2.3

TEST(HostNames, OnlyTheServersOwnNamesAndPort) {
  const HostNames names(HostNames::Split(" storage.example.com,admin-pc  "));
  const struct {
    const char* host;
    uint32_t local;
    bool accepted;
  } cases[] = {
      {nullptr, kLoopback, true},            // an HTTP/1.0 request without Host
      {"127.0.0.1:8080", kLoopback, true},
      {"LOCALHOST:8080", kLoopback, true},
      {"storage.example.com:8080", kLan, true},
      {"Admin-PC:8080", kLoopback, true},
      {"10.1.2.3:8080", kLan, true},
      {"127.0.0.1:8081", kLoopback, false},  // another port
      {"127.0.0.1", kLoopback, false},       // port 80
      {"10.1.2.3:8080", kLoopback, false},   // not the address this connection came to
      {"localhost:8080", kLan, false},       // localhost only on the loopback address
      {"rebound.attacker.example:8080", kLoopback, false},
      {"127.0.0.1.attacker.example:8080", kLoopback, false},
      {"storage.example.com.:8080", kLan, false},
      {"storage:8080", kLan, false},  // the start of a name is not the name
      {":8080", kLoopback, false},
      {"127.0.0.1:", kLoopback, false},
      {"127.0.0.1:08080x", kLoopback, false},
      {"127.0.0.1:4294975376", kLoopback, false},
      {"[::1]:8080", kLoopback, false},
      {"", kLoopback, false},
  };
  for (const auto& c : cases) EXPECT_EQ(names.Accepts(c.host, c.local, 8080), c.accepted) << (c.host ? c.host : "none");
  // Port 80 may be left out.
  EXPECT_TRUE(names.Accepts("127.0.0.1", kLoopback, 80));
  EXPECT_TRUE(names.Accepts("127.0.0.1:80", kLoopback, 80));
  EXPECT_EQ(HostNames::Split(""), std::vector<std::string>{});
}

}  // namespace
