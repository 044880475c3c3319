// The downloaders' command lines, as each program takes them: the first byte picks the program (storadpdl,
// stordiskdl, storencdl), the rest is its arguments, separated by NUL bytes. The program runs in a directory of its
// own with no adapter driver, so that every run ends, as the program would, through the shell's exit: a usage, an
// error, or the missing driver once the command line and the image were accepted. A slash in an argument becomes an
// underscore, so that the image named is one of the directory's.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "config/shell.h"
#include "download/adpdl.h"
#include "download/diskdl.h"
#include "download/encdl.h"
#include "download/frame.h"
#include "fuzzsupport.h"

namespace {

struct Exited {
  int code;
};

using Entry = int (*)(int, char**);
const Entry kPrograms[] = {AdapterMain, DiskMain, EnclosureMain};
const char* const kNames[] = {"storadpdl", "stordiskdl", "storencdl"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // What the programs print and the pause they may wait in: not wanted
  // here. Their messages to standard error (a usage of ten lines for most
  // inputs) go to a stream of nobody while they run: the fuzzer's log would
  // otherwise outgrow the largest file a harness may write. The sanitizer and
  // the fuzzer write to the descriptor itself, which stays as it is.
  static FILE* const nobody = std::fopen("/dev/null", "w");
  static const bool ready = [] {
    fuzz::Require(nobody != nullptr, "no /dev/null for the programs' messages");
    fuzz::Require(std::freopen("/dev/null", "w", stdout) != nullptr, "no /dev/null for standard output");
    fuzz::Require(std::freopen("/dev/null", "r", stdin) != nullptr, "no /dev/null for standard input");
    SetExitHook([](int code) { throw Exited{code}; });
    return true;
  }();
  (void)ready;
  fuzz::Scratch scratch;
  scratch.Write("FW05.L05", std::string(300, 'F'));
  scratch.Write("TPWM1234.hex", ":00000001FF\n");
  scratch.Write("DRW10104.img", ":00000001FF\n");
  const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fuzz::Require(home >= 0 && chdir(scratch.dir().c_str()) == 0, "no working directory for the program");
  fuzz::Reached(data, size);

  std::vector<std::string> args{kNames[data[0] % 3]};
  std::string arg;
  for (size_t at = 1; at < size; ++at) {
    if (data[at] == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += data[at] == '/' ? '_' : static_cast<char>(data[at]);
    }
  }
  if (size > 1) args.push_back(arg);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  Settings = RunSettings{};
  struct sigaction before[3];
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &before[i]);
  bool exited = false;
  FILE* const messages = stderr;
  stderr = nobody;
  try {
    kPrograms[data[0] % 3](static_cast<int>(args.size()), argv.data());
  } catch (const Exited&) {
    exited = true;
  }
  stderr = messages;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &before[i], nullptr);
  fuzz::Require(fchdir(home) == 0, "the fuzzer's working directory is gone");
  close(home);
  // Without a driver no run gets as far as a download: each ends through
  // the exit.
  if (!exited) __builtin_trap();
  return 0;
}
