// storelogctl: asks the running event logger through the proxy event queue.
//   storelogctl running                 is it running (its version)
//   storelogctl analyse [type] [hours]  the analysis report (type 2, 24 hours)
//   storelogctl view                    every record, newest first
//   storelogctl fix <serial>            mark a device's records fixed
//   storelogctl clear | stop | reload <control file> | linkcheck
// Prints the reply code and any text the logger wrote.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "errlog/logclient.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"
#include "platform/registry.h"
#include "ssalibrary/inject.h"

using namespace logclient;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: storelogctl running | analyse [type] [hours] | view | fix <serial> | clear | stop |\n"
               "                   reload <control file> | linkcheck\n");
  return 2;
}

std::string TempName(const char* tag) {
  char cwd[512];
  if (!getcwd(cwd, sizeof cwd)) return "";
  return std::string(cwd) + "/SSA" + tag + std::to_string(getpid()) + ".tmp";
}

std::string ReadText(const std::string& name) {
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void PutName(uint8_t* rec, uint32_t at, const std::string& name) {
  std::strncpy(reinterpret_cast<char*>(rec + at), name.c_str(), kItemDeliveredBytes - at - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  plat::ExitIfRegistryDamaged("storelogctl");
  const std::string verb = argv[1];
  uint8_t rec[kLoggerRequestSize];
  const uint32_t id = static_cast<uint32_t>(time(nullptr)) ^ (static_cast<uint32_t>(getpid()) << 16);
  std::string file;
  int32_t replyType;
  if (verb == "running") {
    NewRequest(rec, kFnRunning, id);
    replyType = kFnRunningReply;
  } else if (verb == "analyse") {
    NewRequest(rec, kFnAnalyse, id);
    plat::StoreLE32(rec + kAnaType, argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 2);
    plat::StoreLE32(rec + kAnaTime, static_cast<uint32_t>(time(nullptr)));
    plat::StoreLE32(rec + kAnaHours, argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 24);
    file = TempName("A");
    PutName(rec, kAnaFile, file);
    replyType = kFnAnalyseReply;
  } else if (verb == "view") {
    NewRequest(rec, kFnView, id);
    plat::StoreLE32(rec + kViewTime, static_cast<uint32_t>(time(nullptr)));
    file = TempName("V");
    PutName(rec, kViewFile, file);
    replyType = kFnViewReply;
  } else if (verb == "fix" && argc > 2) {
    NewRequest(rec, kFnFix, id);
    std::string key = argv[2];
    key.resize(15, ' ');
    std::memcpy(rec + kFixSerial, key.data(), 15);
    replyType = kFnFixReply;
  } else if (verb == "reload" && argc > 2) {
    NewRequest(rec, kFnReload, id);
    PutName(rec, kReloadFile, argv[2]);
    replyType = kFnReloadReply;
  } else if (verb == "clear") {
    NewRequest(rec, kFnClear, id);
    replyType = kFnClearReply;
  } else if (verb == "linkcheck") {
    NewRequest(rec, kFnLinkCheck, id);
    replyType = kFnLinkCheckReply;
  } else if (verb == "stop") {
    NewRequest(rec, kFnStop, id);
    InjectInit();
    int32_t r = IPN_Reply(kProxyNode, rec);
    InjectTerm();
    std::printf("stop request %s\n", r == 0 ? "sent" : "not sent");
    return r == 0 ? 0 : 1;
  } else {
    return Usage();
  }
  InjectInit();
  Reply reply = Ask(rec, replyType, [] {});
  InjectTerm();
  if (!reply.ok) {
    std::fprintf(stderr, "storelogctl: the event logger did not answer\n");
    if (!file.empty()) std::remove(file.c_str());
    return 1;
  }
  if (verb == "running")
    std::printf("running, version %.4s\n", reinterpret_cast<const char*>(reply.bytes + kReqData));
  else
    std::printf("reply code %d\n", reply.code);
  if (!file.empty()) {
    std::fputs(ReadText(file).c_str(), stdout);
    std::remove(file.c_str());
  }
  return 0;
}
