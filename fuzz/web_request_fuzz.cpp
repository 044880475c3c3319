// One request to the standalone web server as a client sends it: the
// connection layer's framing, the HTTP parser with its form body, the log-in
// against a user store and the secure dispatcher with the security and
// trace pages (the device pages are not installed here).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/modules.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/tests/pagefixtures.h"
#include "webserver/security.h"
#include "webserver/securitypages.h"
#include "webserver/server.h"

namespace {

constexpr const char* kSecret = "S3cretPw";

struct World {
  testsupport::TempStateDir dir;
  std::string file = dir.path() + "/RirAra.sec";
  std::unique_ptr<web::Security> store;
  std::string image;
  plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
  World() {
    if (chdir(dir.path().c_str()) != 0) __builtin_trap();
    testsupport::WriteFile(file, "");
    testsupport::WriteFile(dir.path() + "/dvntrace.txt", "line one\n  skipped\nline <two>\n");
    store = std::make_unique<web::Security>(file, dir.path() + "/dvntrace.txt");
    store->AddUnchecked(web::SecurityRecord("admin", kSecret, web::kLevelAdmin));
    web::SecurityRecord viewer("viewer", kSecret, web::kLevelView);
    viewer.AddAddress(0x7F000001);
    store->AddUnchecked(viewer);
    image = store->Serialize();
    web::InstallSecurityPages();
  }
};

// The marks that stand for the users' form tokens in the inputs, each as long
// as a token, so that a body keeps its length.
void PutTokens(std::string& request) {
  for (const char* user : {"admin", "viewer"}) {
    std::string mark = std::string("@") + user;
    mark.resize(32, '@');
    const std::string token = FormToken(user);
    for (size_t at = request.find(mark); at != std::string::npos; at = request.find(mark, at + token.size()))
      request.replace(at, mark.size(), token);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  std::string request(reinterpret_cast<const char*>(data), size);
  PutTokens(request);
  if (FrameRequest(request) == plat::Framing::kRefused) return 0;
  world.store->Parse(world.image);
  world.store->SetClientAddress(0x7F000001);
  std::string output;
  {
    ExtNHttp stream(std::make_unique<SinkBuf>(request, &output), web::kServerPageFlags);
    web::DispatchRequest(stream, *world.store, &world.module);
  }
  size_t location = output.find("Location: ");
  if (location != std::string::npos) {
    // The line ends at its CR LF; no other CR or LF comes before.
    const size_t end = output.find("\r\n", location);
    if (end == std::string::npos || output.find_first_of("\r\n", location) < end) __builtin_trap();
  }
  // A stored password never reaches a page (unless the client itself sent
  // the text somewhere the page shows, such as its Host).
  if (request.find(kSecret) == std::string::npos && output.find(kSecret) != std::string::npos) __builtin_trap();
  return 0;
}
