// The dump page showing the configuration dump that an earlier request left
// in the working directory (<adapter serial>.dat): any bytes may be in the
// file. The page shows the file's text, line ends made plain, and nothing
// of it as markup.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzsupport.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/pages/tests/pagefixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  // The page reads the file from the working directory, as the server's is;
  // the fuzzer's own relative paths need ours back afterwards.
  static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fuzz::Require(home >= 0 && chdir(scratch.dir().c_str()) == 0, "no working directory for the page");
  testsupport::WriteFile("S0712011.dat", std::string(reinterpret_cast<const char*>(data), size));
  fuzz::Reached(data, size);
  PageRun run(GetRequest("/ssa?pageid=19&node=11&Local=1&adpsn=S0712011"));
  std::memcpy(run.page.adapterSerial, "S0712011", 9);
  run.page.pageId = 1;
  if (DumpAdpCfg(run.page, 1) != 0) std::abort();
  const std::string& out = run.Finish();
  const size_t from = out.find("<pre>\n"), to = out.rfind("</pre>");
  if (from == std::string::npos || to == std::string::npos || to < from) std::abort();
  if (out.find('<', from + 6) != to) std::abort();  // the file's text is all text
  fuzz::Require(fchdir(home) == 0, "the fuzzer's working directory is gone");
  return 0;
}
