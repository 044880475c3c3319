// The logger's output files (the view, the analysis report, the names of its logs) as the back-end reads them into a
// reply: the first byte picks how the file is read, the rest is the file. Report lines arrive at most 128 characters
// long, lines end with a line feed and the text with one NUL, and words hold no white space.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "base/dispatcher.h"
#include "fuzzsupport.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const TextReply kModes[] = {TextReply::ReportLinesWithNul, TextReply::LinesWithNul, TextReply::WordsNoNul};
  const TextReply mode = kModes[data[0] % 3];
  fuzz::Scratch scratch;
  const std::string path = scratch.Write("reply.txt", data + 1, size - 1);
  fuzz::Reached(data, size);
  std::vector<uint8_t> out;
  Check(ReadReplyText(path, mode, out));
  const std::string text(out.begin(), out.end());
  if (mode == TextReply::WordsNoNul) {
    for (size_t at = 0; at < text.size(); ++at) {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      Check(c == '\n' ? at > 0 && text[at - 1] != '\n' : !std::isspace(c));
    }
    Check(text.empty() || text.back() == '\n');
    return 0;
  }
  Check(!text.empty() && text.back() == '\0');
  const std::string lines = text.substr(0, text.size() - 1);
  Check(lines.empty() || lines.back() == '\n');
  if (mode == TextReply::ReportLinesWithNul) {
    size_t start = 0;
    for (size_t nl = lines.find('\n'); nl != std::string::npos; nl = lines.find('\n', start)) {
      Check(nl - start <= 128);
      start = nl + 1;
    }
  }
  return 0;
}
