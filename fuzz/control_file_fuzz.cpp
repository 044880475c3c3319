// The logger's control file, read from disk as a start or a reload reads it;
// a refused file gets its error text. The back-end reads the same file into
// the parts of its control-file request; whatever it would write back from
// them must read again as the same parts, in its own reader and the logger's.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logger_control.h"
#include "errlog/ctrlfile.h"
#include "fuzzsupport.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "control file: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadLoggerMessages();
  fuzz::Scratch scratch;
  std::string path = scratch.Write("evnctrlf.txt", data, size);
  fuzz::Reached(data, size);
  LoggerConfig config;
  CtrlFileResult result;
  ReadControlFile(path, config, result);
  if (result.code) ControlFileErrorText(result, path);

  LoggerControlSettings parts;
  if (ReadLoggerControlFile(path, parts) != 0 || CheckControlSettings(parts) != 0) return 0;
  const std::string text = ControlFileText(parts, 0);
  path = scratch.Write("evnctrlf.txt", text);
  LoggerControlSettings again;
  Check(ReadLoggerControlFile(path, again) == 0, "the written file does not read");
  Check(again.logFileName == parts.logFileName && again.logSize == parts.logSize && again.flags == parts.flags &&
            again.popups.size() == parts.popups.size(),
        "the written file reads as other parts");
  LoggerConfig logger;
  CtrlFileResult r;
  ParseControlText(text, logger, r);
  Check(r.code == 0, "the logger refuses the written file");
  Check(logger.logFileName == parts.logFileName && logger.logSize == static_cast<int32_t>(parts.logSize * 1024),
        "the logger reads another log from the written file");
  return 0;
}
