// What the harnesses of the standalone web server share: a user store with
// an administrator and a viewer (both with the password kSecret), its trace
// file, the security and trace pages installed and the pages' strings, in a
// state directory that is the working directory, made once for the process
// (the harnesses' own, on a memory file system where there is one: a
// harness may write a file for every input).
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "fuzzsupport.h"
#include "platform/modules.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/tests/pagefixtures.h"
#include "webserver/security.h"
#include "webserver/securitypages.h"
#include "webserver/server.h"

namespace webfuzz {

constexpr const char* kSecret = "S3cretPw";

struct World {
  fuzz::Scratch dir;
  std::string file = dir.dir() + "/RirAra.sec";
  std::string trace = dir.dir() + "/dvntrace.txt";
  std::unique_ptr<web::Security> store;
  std::string image;  // the store's file as it was made
  plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
  World() {
    fuzz::Require(chdir(dir.dir().c_str()) == 0, "no working directory for the server");
    testsupport::WriteFile(file, "");
    testsupport::WriteFile(trace, "line one\n  skipped\nline <two>\n");
    store = std::make_unique<web::Security>(file, trace);
    store->AddUnchecked(web::SecurityRecord("admin", kSecret, web::kLevelAdmin));
    web::SecurityRecord viewer("viewer", kSecret, web::kLevelView);
    viewer.AddAddress(0x7F000001);
    store->AddUnchecked(viewer);
    image = store->Serialize();
    web::InstallSecurityPages();
  }

  // Answers one request as the server does, from the store as it was made,
  // for a client on the loopback address; the answer's bytes.
  std::string Answer(const std::string& request) {
    store->Parse(image);
    store->SetClientAddress(0x7F000001);
    std::string output;
    {
      ExtNHttp stream(std::make_unique<SinkBuf>(request, &output), web::kServerPageFlags);
      web::DispatchRequest(stream, *store, &module);
    }
    return output;
  }
};

}  // namespace webfuzz
