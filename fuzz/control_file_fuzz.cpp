// The logger's control file, read from disk as a start or a reload reads it;
// a refused file gets its error text.
#include <cstdint>
#include <string>

#include "errlog/ctrlfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  std::string path = scratch.Write("evnctrlf.txt", data, size);
  LoggerConfig config;
  CtrlFileResult result;
  ReadControlFile(path, config, result);
  if (result.code) ControlFileErrorText(result, path);
  return 0;
}
