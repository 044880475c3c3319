// The "answer" fault: a command is executed as usual and then answers the
// results the fault names, so that a caller's handling of any result of any
// request can be tried (a health check answered -14, a master change
// answered with network result -26, a busy loop answering a wrap -31).
#include <cstdio>
#include <cstdlib>

#include "engine.h"

namespace qvxsim {

bool TripleText(const std::string& text, Triple* triple) {
  unsigned cls = 0, command = 0, service = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u/%u/%u%c", &cls, &command, &service, &tail) != 3) return false;
  if (cls > 255 || command > 65535) return false;
  if (triple) *triple = Triple{static_cast<uint8_t>(cls), static_cast<uint16_t>(command), service};
  return true;
}

void OverrideAnswer(Engine& e, SimAdapter& adapter, Command& cmd) {
  Fault f;
  Command self = cmd;
  self.node = static_cast<uint32_t>(adapter.node);
  auto sameCommand = [&cmd](const Fault& fault) {
    Triple t{};
    auto it = fault.args.find("triple");
    return it != fault.args.end() && TripleText(it->second, &t) && t.cls == cmd.cls && t.command == cmd.command &&
           t.service == cmd.service;
  };
  if (!e.FaultFires("answer", &self, &f, &adapter, {{"op", cmd.parm.Get16(0)}}, sameCommand)) return;
  auto value = [&f](const char* key) {
    auto it = f.args.find(key);
    return it == f.args.end() ? 0L : std::strtol(it->second.c_str(), nullptr, 0);
  };
  cmd.application = static_cast<int16_t>(value("app"));
  cmd.network = static_cast<int8_t>(value("net"));
  cmd.completion = static_cast<int8_t>(value("cc"));
}

}  // namespace qvxsim
