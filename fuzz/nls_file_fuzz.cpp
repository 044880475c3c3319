// storcfg's message-file reader on arbitrary file contents: the first line
// of the input names the section to load (the rest is the file); every item
// of it is then expanded with as many values as it asks for, and with one
// too many.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/nls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool defined = [] {
    NLS_Define("WIN");
    NLS_Define("PC");
    return true;
  }();
  (void)defined;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string section = newline == std::string::npos ? "Screen" : input.substr(0, newline);
  const std::string body = newline == std::string::npos ? input : input.substr(newline + 1);
  FILE* file = fmemopen(const_cast<char*>(body.data()), body.size(), "r");
  if (!file && body.empty()) file = std::tmpfile();
  if (!file) return 0;
  if (NLS_OpenStream(file, "fuzz.nls", section.c_str()) == 1) {
    static char buffer[kNlsBufferSize];
    const char* values[MAX_SUBSTITUTION_VARIABLE_COUNT + 1] = {"a", "$1", "$$", "$Ref$", "e", "f", "g", "h", "i", "j"};
    for (QUE* s = NLS_Sections()->next; s != NLS_Sections(); s = s->next) {
      auto* loaded = reinterpret_cast<NlsSection*>(s);
      for (QUE* i = loaded->items.next; i != &loaded->items; i = i->next) {
        auto* item = reinterpret_cast<NlsItem*>(i);
        GetNLS_Text(buffer, loaded->name, item->name, item->SubstitutionCount, values);
        GetNLS_Text(buffer, loaded->name, item->name, item->SubstitutionCount + 1, values);
      }
    }
  }
  std::fclose(file);
  NLS_Close();
  return 0;
}
