// The plug-in's exports: the service attributes the web host asks for, its
// initialisation, hot loading, and the page entry that answers every request
// of the URL key through a page context. All pages send their back-end
// requests through one application object of the process.
#include <cstdint>
#include <cstring>
#include <new>

#include "appfw/ipcapplication.h"
#include "appfw/resstring.h"
#include "platform/modules.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

#define STORPAGES_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kModuleName = "STORPAGES.WEB";
constexpr uint32_t kDescriptionId = 3299;  // "Serial Storage Architecture"
constexpr uint32_t kUnknownFlag = 52;
constexpr uint32_t kBufferTooSmall = 51;
constexpr uint32_t kModuleNotFound = 53;
constexpr uint32_t kPageFailed = 500;
// The application could not register its IPC node (another process holds
// the name, or there is no IPC library): no page could reach the back-end,
// so the plug-in is not ready.
constexpr uint32_t kNoIpcNode = 54;

class WebDllApp : public IpcApplication {
 public:
  WebDllApp() : IpcApplication("webssaDLL", 1, 0, 32768) {}
  ~WebDllApp() override = default;
};

WebDllApp& Application() {
  static WebDllApp app;
  return app;
}

// Constructed with the library, as the host expects the application's node
// to exist before its first page.
[[maybe_unused]] WebDllApp& g_application = Application();

plat::HMODULE PluginModule = nullptr;

}  // namespace

uint32_t RunPageSession(IpcApplication* application, plat::HMODULE* module, ExtNHttp* stream) {
  StorPages page(application, module, stream);
  return page.DispatchPage();
}

STORPAGES_EXPORT uint32_t GetServiceAttributes(uint32_t flag, uint32_t* buffer, uint32_t* size) {
  ResString description(kDescriptionId, plat::GetModuleHandleA(kModuleName));
  if (flag != 0) return kUnknownFlag;
  const char* texts[] = {"ssa", "StorBase", "storpages", description.Text()};
  uint32_t total = 32;
  for (const char* t : texts) total += static_cast<uint32_t>(std::strlen(t)) + 1;
  if (*size < total) {
    *size = total;
    return kBufferTooSmall;
  }
  auto* base = reinterpret_cast<unsigned char*>(buffer);
  auto put = [&](uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) base[offset + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 32);
  put(4, total);
  put(16, 3);
  put(24, 300000);
  const uint32_t slots[] = {8, 12, 20, 28};
  uint32_t offset = 32;
  for (int i = 0; i < 4; ++i) {
    put(slots[i], offset);
    size_t n = std::strlen(texts[i]) + 1;
    std::memcpy(base + offset, texts[i], n);
    offset += static_cast<uint32_t>(n);
  }
  return 0;
}

STORPAGES_EXPORT uint32_t InitWebDLL(uint32_t* info, uint32_t* size) {
  if (*size < 16) {
    *size = 16;
    return kBufferTooSmall;
  }
  info[0] = 16;
  info[1] = 16;
  info[2] = 1;
  info[3] = 1;
  PluginModule = plat::GetModuleHandleA(kModuleName);
  if (PluginModule == nullptr) return kModuleNotFound;
  if (!Application().IsRegistered()) return kNoIpcNode;
  ReadLoggerTimeout();
  return 0;
}

STORPAGES_EXPORT uint32_t WebHotLoading() {
  PluginModule = plat::GetModuleHandleA(kModuleName);
  return PluginModule != nullptr ? 1 : 0;
}

STORPAGES_EXPORT uint32_t WebHotUnloading() { return 1; }

STORPAGES_EXPORT int32_t storpages(HostRequest* record) {
  // Nothing a page throws may reach the host, whose worker would end with
  // it: the request gets an error page, the host goes on. A page or URL
  // text that cannot be copied ends this request only, unanswered.
  try {
    ExtNHttp stream(*record, kPageDefault);
    // A request the stream could not take in full is not answered.
    if (stream.Refused()) return static_cast<int32_t>(kNoSuchPage);
    try {
      return static_cast<int32_t>(RunPageSession(&Application(), &PluginModule, &stream));
    } catch (const std::bad_alloc&) {
      return static_cast<int32_t>(kNoSuchPage);
    } catch (...) {
      stream.WritePageFailure();
    }
  } catch (const std::bad_alloc&) {
    return static_cast<int32_t>(kNoSuchPage);
  } catch (...) {
  }
  return static_cast<int32_t>(kPageFailed);
}
