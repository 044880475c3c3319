// qvxsimctl: inspect and steer the running simulator.
#include <cstdio>
#include <string>

#include "control.h"
#include "platform/statedir.h"

int main(int argc, char** argv) {
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command += ' ';
    command += argv[i];
  }
  if (command.empty()) command = "help";
  if (!plat::RequireStateDir("qvxsimctl")) return 2;
  std::string reply;
  if (!qvxsim::SendControl(command, reply)) {
    std::fprintf(stderr, "qvxsimctl: %s\n", reply.c_str());
    return 2;
  }
  auto nl = reply.find('\n');
  std::string first = reply.substr(0, nl);
  std::string rest = nl == std::string::npos ? "" : reply.substr(nl + 1);
  if (first != "ok") {
    std::fprintf(stderr, "qvxsimctl: %s\n", first.c_str());
    return 1;
  }
  std::fputs(rest.c_str(), stdout);
  return 0;
}
