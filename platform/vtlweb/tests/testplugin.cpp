// A plug-in for the web host's tests: the five exports of a page library and
// a page entry that answers with what it was handed.
//   /ssa/gifs/<name>, /ssa/help/<name>  the file, or "404 Error"
//   /ssa/slow?ms=N                      waits N ms first
//   /ssa/big?kb=N                       N KiB of text (clients may leave)
//   anything else                       the request, one item a line
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/modules.h"
#include "webcfg/framework/http.h"

// Marks the plug-in's entry points with C linkage and default visibility, so the host can find
// them by name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const kTexts[] = {"ssa", "TestBase", "testpages", "Pages for the host's tests"};
// g_active counts the pages running right now; g_peak keeps the highest count seen, which
// WriteEcho reports.
std::atomic<int> g_active{0};
std::atomic<int> g_peak{0};

void WriteEcho(http& h) {
  h.WriteStatus("200", false);
  h.WriteContentType("text/plain");
  h << "\r\n";
  h << "method=" << (h.Method() ? h.Method() : "") << "\n";
  h << "path=" << (h.Path() ? h.Path() : "") << "\n";
  for (int32_t i = 0; i < h.ArgCount(); ++i) h << "arg=" << h.Arg(i) << "\n";
  if (h.User()) h << "user=" << h.User() << "\n";
  if (h.Password()) h << "password=" << h.Password() << "\n";
  if (h.HostValue()) h << "host=" << h.HostValue() << "\n";
  const RequestValues& v = h.Values();
  h << "server=" << (v.serverName ? v.serverName : "") << ":" << v.serverPort << "\n";
  char text[128] = {};
  plat::LoadStringA(plat::GetModuleHandleA("VTLWEB.EXE"), 14303, text, sizeof text);
  h << "hosttext=" << text << "\n";
  h << "peak=" << g_peak.load() << "\n";
  h.flush();
}

}  // namespace

EXPORT uint32_t GetServiceAttributes(uint32_t flag, uint32_t* buffer, uint32_t* size) {
  // Any flag other than 0 is answered with 52 and nothing is written.
  if (flag != 0) return 52;
  // The total is a 32-byte header plus each text and its terminator: 32+4+9+10+27 = 82 bytes.
  uint32_t total = 32;
  for (const char* t : kTexts) total += static_cast<uint32_t>(std::strlen(t)) + 1;
  // If the buffer is too small, the caller gets the size it needs and 51, so it can call again.
  if (*size < total) {
    *size = total;
    return 51;
  }
  buffer[0] = 32;
  buffer[1] = total;
  buffer[4] = 3;
  buffer[6] = 300000;
  // The texts are copied one after another behind the header. Their offsets go into words 2, 3, 5
  // and 7, in kTexts order, and all of those words lie inside the header.
  const int slots[] = {2, 3, 5, 7};
  char* base = reinterpret_cast<char*>(buffer);
  uint32_t offset = 32;
  for (int i = 0; i < 4; ++i) {
    buffer[slots[i]] = offset;
    std::strcpy(base + offset, kTexts[i]);
    offset += static_cast<uint32_t>(std::strlen(kTexts[i])) + 1;
  }
  return 0;
}

EXPORT uint32_t InitWebDLL(uint32_t* info, uint32_t* size) {
  // This uses the same retry rule as GetServiceAttributes, with 16 bytes needed.
  if (*size < 16) {
    *size = 16;
    return 51;
  }
  info[0] = 16;
  info[1] = 16;
  info[2] = 1;
  info[3] = 1;
  return 0;
}

EXPORT uint32_t WebHotLoading() { return 1; }
EXPORT uint32_t WebHotUnloading() { return 1; }

EXPORT int32_t testpages(HostRequest* record) {
  int now = ++g_active;
  // Raises g_peak to at least now. A failed compare_exchange_weak reloads peak, so the loop ends
  // once peak >= now.
  for (int peak = g_peak.load(); now > peak && !g_peak.compare_exchange_weak(peak, now);) {
  }
  {
    NURL path;
    path.SetPath(record->path);
    http h(*record);
    // The second path component picks the page. A shorter path gives "", which falls through to
    // the echo.
    const char* page = path.ComponentCount() > 1 ? path.Component(1) : "";
    if (std::strcmp(page, "gifs") == 0 || std::strcmp(page, "help") == 0) {
      std::string file = std::string(page) + "/" + (path.ComponentCount() > 2 ? path.Component(2) : "");
      if (h.SendFile(file) != 0) {
        h.WriteStatus("404", false);
        h.WriteContentType("text/html");
        h << "\r\n<html><body>No such file</body></html>\n";
      }
    } else if (std::strcmp(page, "big") == 0) {
      h.WriteStatus("200", false);
      h.WriteContentType("text/plain");
      h << "\r\n";
      const char* kb = h.GetArg("kb");
      std::string line(1023, 'x');
      // Each line is 1024 bytes, so kb=8192 sends 8 MiB. Without kb, one line is sent. The loop
      // stops once the stream fails, for example when the client has left.
      for (long i = 0, n = kb ? std::atol(kb) : 1; i < n && h.good(); ++i) h << line << "\n";
    } else {
      if (std::strcmp(page, "slow") == 0) {
        const char* ms = h.GetArg("ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms ? std::atol(ms) : 0));
      }
      WriteEcho(h);
    }
  }
  // This comes after the inner block, so h is destroyed before the active count drops.
  --g_active;
  return 0;
}
