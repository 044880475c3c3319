// qvxsimctl: inspect and steer the running simulator.
//
// Exit status: 0 when the simulator did what the command asked; 2 for a
// command it does not take as given (a word, value or name it does not
// know), which it names; 1 when no simulator answers or it could not carry
// the command out.
#include <cstdio>
#include <string>

#include "control.h"
#include "engine.h"
#include "platform/statedir.h"

namespace {

constexpr int kFailed = 1;
constexpr int kNotUnderstood = 2;

}  // namespace

int main(int argc, char** argv) {
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command += ' ';
    command += argv[i];
  }
  // The list of commands is the program's own: it needs no simulator.
  if (command.empty() || command == "help" || command == "--help" || command == "-h") {
    std::fputs(qvxsim::ControlHelp().c_str(), stdout);
    return 0;
  }
  if (!plat::RequireStateDir("qvxsimctl")) return kFailed;
  std::string reply;
  if (!qvxsim::SendControl(command, reply)) {
    std::fprintf(stderr, "qvxsimctl: %s\n", reply.c_str());
    return kFailed;
  }
  auto nl = reply.find('\n');
  std::string first = reply.substr(0, nl);
  std::string rest = nl == std::string::npos ? "" : reply.substr(nl + 1);
  if (first != "ok") {
    const bool failed = first.rfind("failed: ", 0) == 0;
    if (failed) first = "error: " + first.substr(8);
    std::fprintf(stderr, "qvxsimctl: %s\n", first.c_str());
    return failed ? kFailed : kNotUnderstood;
  }
  std::fputs(rest.c_str(), stdout);
  return 0;
}
