// storelogctl: asks the running event logger through the proxy event queue.
//   storelogctl running                 is it running (its version)
//   storelogctl analyse [type] [hours]  the analysis report (type 2, 24 hours)
//   storelogctl view                    every record, newest first
//   storelogctl fix <serial>            mark a device's records fixed
//   storelogctl clear | stop | reload <control file> | linkcheck
// Prints the logger's answer in words and any text it wrote. Exit status 0
// when the request did what it asked, 1 when the logger refused it or did
// not answer, 2 for a command line it does not understand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "errlog/ctrlfile.h"
#include "errlog/logclient.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "ssalibrary/inject.h"

using namespace logclient;

namespace {

int Usage(const std::string& why = "") {
  if (!why.empty()) std::fprintf(stderr, "storelogctl: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: storelogctl running | analyse [type] [hours] | view | fix <serial> | clear | stop |\n"
               "                   reload <control file> | linkcheck\n");
  return 2;
}

// How many words a command takes after it, at most; -1 for no command.
int WordsTaken(const std::string& verb) {
  if (verb == "analyse") return 2;
  if (verb == "fix" || verb == "reload") return 1;
  if (verb == "running" || verb == "view" || verb == "clear" || verb == "linkcheck" || verb == "stop") return 0;
  return -1;
}

// The longest file name a request field starting at `at` carries: the name
// and its NUL must end inside the part of the record that comes back.
constexpr size_t NameLimit(uint32_t at) { return kItemDeliveredBytes - at - 1; }

bool PutName(uint8_t* rec, uint32_t at, const std::string& name, const char* what) {
  if (name.size() > NameLimit(at)) {
    std::fprintf(stderr,
                 "storelogctl: the %s name %s has %zu characters; a request carries at most %zu%s\n", what,
                 name.c_str(), name.size(), NameLimit(at),
                 std::strcmp(what, "control file") == 0 ? "" : ": run it from a directory with a shorter path");
    return false;
  }
  std::memcpy(rec + at, name.c_str(), name.size() + 1);
  return true;
}

std::string TempName(const char* tag) {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) {
    std::perror("storelogctl: the working directory");
    return "";
  }
  std::string name = std::string(cwd) + "/SSA" + tag + std::to_string(getpid()) + ".tmp";
  std::free(cwd);
  return name;
}

std::string ReadText(const std::string& name) {
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Number(const char* text, long min, long max, long& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// Why the logger refused to reload `name`: the control file read here as the
// logger reads it, for the line and column of its first error.
void ExplainRefusedReload(const std::string& name) {
  LoggerConfig config;
  CtrlFileResult r;
  ReadControlFile(name, config, r);
  if (r.code < 0)
    std::fprintf(stderr, "storelogctl: the control file %s has an error at line %d, column %d (code %d)\n",
                 name.c_str(), r.row, r.column, r.code);
  else if (r.code > 0)
    std::fprintf(stderr, "storelogctl: the control file %s cannot be read: %s\n", name.c_str(), std::strerror(r.code));
  else
    std::fprintf(stderr,
                 "storelogctl: the event logger reloads only the control file it was started with, by that name\n");
}

// Why the logger could not write `name` (the report or view file it was
// asked for, in this directory): the file written here as the logger writes
// it, for the system's error.
void ExplainUnwrittenFile(const std::string& name, const char* what) {
  int error = 0;
  std::remove(name.c_str());  // what the logger may have left of it
  FILE* f = std::fopen(name.c_str(), "wx");
  if (!f) {
    error = errno;
  } else {
    // A block as the logger's first write would take it.
    static const char kBlock[4096] = {};
    if (std::fwrite(kBlock, 1, sizeof kBlock, f) != sizeof kBlock || std::fflush(f) != 0 || fsync(fileno(f)) != 0)
      error = errno ? errno : EIO;
    if (std::fclose(f) != 0 && error == 0) error = errno;
    std::remove(name.c_str());
  }
  if (error != 0)
    std::fprintf(stderr, "storelogctl: the %s %s cannot be written: %s\n", what, name.c_str(), std::strerror(error));
  else
    std::fprintf(stderr, "storelogctl: the event logger could not write the %s %s, which can be written from here\n",
                 what, name.c_str());
}

// The logger's answer in words; false when the request failed.
bool Report(const std::string& verb, const std::string& subject, int32_t code, long hours) {
  const char* text = nullptr;
  bool ok = true;
  switch (code) {
    case 1: text = "records were analysed into service request numbers"; break;
    case 2: text = "records in the time window, none analysed into a service request number"; break;
    case 3: text = "no record in the time window"; break;
    case 4: text = verb == "linkcheck" ? "link-speed check started" : "request answered"; break;
    case 5: text = "records written"; break;
    case 6: text = "no record to show"; break;
    case 7: text = "records marked fixed"; break;
    case 8: text = "no record to mark fixed"; break;
    case 9: text = "log is empty"; break;
    case 10: text = "the event logger could not do it"; ok = false; break;
    case 11: text = "the event logger met a system error"; ok = false; break;
    case 12: text = "neither the new nor the old log could be opened; the event logger ends"; ok = false; break;
    case 13: text = verb == "clear" ? "log cleared" : "control file reloaded"; break;
    case 14: text = "the new log could not be opened; the old log is kept"; ok = false; break;
    default: break;
  }
  std::string line = text ? text : "reply code " + std::to_string(code);
  if (code == 3 && hours > 0) line += " (the last " + std::to_string(hours) + " hours)";
  if ((code == 7 || code == 8) && !subject.empty()) line += " for " + subject;
  std::fprintf(ok ? stdout : stderr, "%s%s\n", ok ? "" : "storelogctl: ", line.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  const int taken = WordsTaken(verb);
  if (taken < 0) return Usage("unknown command '" + verb + "'");
  if (argc - 2 > taken) return Usage(verb + " does not take '" + argv[2 + taken] + "'");
  plat::ExitIfRegistryDamaged("storelogctl");
  uint8_t rec[kLoggerRequestSize];
  const uint32_t id = static_cast<uint32_t>(time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16);
  std::string file, subject;
  long hours = 0;
  int32_t replyType;
  if (verb == "running" && argc == 2) {
    NewRequest(rec, kFnRunning, id);
    replyType = kFnRunningReply;
  } else if (verb == "analyse" && argc <= 4) {
    long type = 2;
    hours = 24;
    if (argc > 2 && !Number(argv[2], 0, 2, type)) return Usage("the analysis type is 0, 1 or 2");
    if (argc > 3 && !Number(argv[3], 1, 1000000, hours)) return Usage("the hours are a number from 1 to 1000000");
    NewRequest(rec, kFnAnalyse, id);
    plat::StoreLE32(rec + kAnaType, static_cast<uint32_t>(type));
    plat::StoreLE32(rec + kAnaTime, static_cast<uint32_t>(time(nullptr)));
    plat::StoreLE32(rec + kAnaHours, static_cast<uint32_t>(hours));
    file = TempName("A");
    if (file.empty() || !PutName(rec, kAnaFile, file, "report file")) return 2;
    replyType = kFnAnalyseReply;
  } else if (verb == "view" && argc == 2) {
    NewRequest(rec, kFnView, id);
    plat::StoreLE32(rec + kViewTime, static_cast<uint32_t>(time(nullptr)));
    file = TempName("V");
    if (file.empty() || !PutName(rec, kViewFile, file, "report file")) return 2;
    replyType = kFnViewReply;
  } else if (verb == "fix" && argc == 3) {
    NewRequest(rec, kFnFix, id);
    subject = argv[2];
    if (subject.empty() || subject.size() > 15) return Usage("a serial has 1 to 15 characters");
    std::string key = subject;
    key.resize(15, ' ');
    std::memcpy(rec + kFixSerial, key.data(), 15);
    replyType = kFnFixReply;
  } else if (verb == "reload" && argc == 3) {
    NewRequest(rec, kFnReload, id);
    subject = argv[2];
    if (!PutName(rec, kReloadFile, subject, "control file")) return 2;
    replyType = kFnReloadReply;
  } else if (verb == "clear" && argc == 2) {
    NewRequest(rec, kFnClear, id);
    replyType = kFnClearReply;
  } else if (verb == "linkcheck" && argc == 2) {
    NewRequest(rec, kFnLinkCheck, id);
    replyType = kFnLinkCheckReply;
  } else if (verb == "stop" && argc == 2) {
    NewRequest(rec, kFnStop, id);
    replyType = -1;  // the logger ends without a reply
  } else if (verb == "reload") {
    return Usage("reload takes the name of the control file the logger runs with");
  } else {
    return Usage("fix takes a serial");
  }
  if (!plat::RequireStateDir("storelogctl")) return 2;
  if (replyType < 0) {
    InjectInit();
    int32_t r = IPN_Reply(kProxyNode, rec);
    InjectTerm();
    if (r != 0) {
      std::fprintf(stderr, "storelogctl: the stop request could not be queued (result %d): is the simulator running?\n", r);
      return 1;
    }
    std::printf("stop request sent\n");
    return 0;
  }
  InjectInit();
  Reply reply = Ask(rec, replyType, [] {});
  InjectTerm();
  if (!reply.ok) {
    std::fprintf(stderr, "storelogctl: the event logger did not answer: is it running?\n");
    if (!file.empty()) std::remove(file.c_str());
    return 1;
  }
  bool ok = true;
  if (verb == "running") {
    std::printf("the event logger runs, version %.4s\n", reinterpret_cast<const char*>(reply.bytes + kReqData));
  } else {
    ok = Report(verb, subject, reply.code, verb == "analyse" ? hours : 0);
    if (verb == "reload" && reply.code == 10) ExplainRefusedReload(subject);
    // The logger names no file in its answer: a refused view or analysis is
    // one whose file it could not write.
    if ((verb == "view" || verb == "analyse") && (reply.code == 10 || reply.code == 11))
      ExplainUnwrittenFile(file, verb == "view" ? "view file" : "report file");
  }
  if (!file.empty()) {
    std::fputs(ReadText(file).c_str(), stdout);
    std::remove(file.c_str());
  }
  return ok ? 0 : 1;
}
