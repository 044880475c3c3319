// The page context's query checks and dispatch over one request: the input's
// first line is the query, the rest header lines. The pages themselves are
// stand-ins that answer without writing, so what runs is the checking, the
// redirects with their messages and the state readers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

#include "fuzzsupport.h"
#include "platform/modules.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

// The time-out file a refresh of the logger page writes lands here.
const bool g_inTempDir = [] {
  static testsupport::TempStateDir dir;
  return chdir(dir.path().c_str()) == 0;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t eol = input.find('\n');
  std::string query = input.substr(0, eol);
  for (char& c : query)
    if (c == ' ' || c == '\r' || c == '\0') c = '+';
  std::string headers = eol == std::string::npos ? "" : input.substr(eol + 1);
  // The query carries the form token, so that its actions are run as the
  // pages' own forms send them.
  std::string request = "GET /ssa?" + query + "&" + kFormTokenField + "=" + FormToken("") +
                        " HTTP/1.0\r\nHost: web.example\r\n" + headers + "\r\n\r\n";
  std::string output;
  {
    ExtNHttp stream(std::make_unique<SinkBuf>(request, &output), kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    StorPages page(nullptr, &module, &stream);
    if (!stream.Refused()) {
      uint32_t result = page.DispatchPage();
      page.ReadArrayName();
      page.ReadAdapterAddress();
      ResString link;
      const char letter = page.filterLetter;
      page.WriteStateLink(link, page.pageId, page.previousPageId, nullptr, page.address.local, page.address.ssaUid,
                          page.adapterSerial, &letter, page.name, page.diskSerial);
      if (result == 0) page.WriteStateFields();
    }
  }
  // A redirect's head never ends early: its Location is one line.
  size_t location = output.find("Location: ");
  if (location != std::string::npos) {
    // The line ends at its CR LF; no other CR or LF comes before.
    const size_t end = output.find("\r\n", location);
    if (end == std::string::npos || output.find_first_of("\r\n", location) < end) __builtin_trap();
  }
  return 0;
}
