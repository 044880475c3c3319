// storcfg's message-file reader on arbitrary file contents: the first line
// of the input names the section to load (the rest is the file); every item
// of it is then expanded with as many values as it asks for, and with one
// too many, and formatted as the program formats its items.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/errorlog.h"
#include "config/nls.h"
#include "fuzzsupport.h"

namespace {

// The item as a format, with the argument lists the program gives its
// formatted items.
void FormatItem(const char* section, const char* item) {
  FormatTextItem(section, item, "d", 7);
  FormatTextItem(section, item, "c", int{'x'});
  FormatTextItem(section, item, "s", "text");
  FormatTextItem(section, item, "uc", 7u, int{'x'});
  FormatTextItem(section, item, "uuu", 1u, 2u, 3u);
  FormatTextItem(section, item, "ss", "a", "b");
  FormatErrorItem(item, nullptr, "module.cpp", 12, "d", 7);
  FormatErrorItem(item, " comment %d", "module.cpp", 12, "", 7);
}

}  // namespace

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
  fuzz::Require(file != nullptr, "no stream for the file");
  fuzz::Reached(data, size);
  if (NLS_OpenStream(file, "fuzz.nls", section.c_str()) == 1) {
    static char buffer[kNlsBufferSize];
    const char* values[MAX_SUBSTITUTION_VARIABLE_COUNT + 1] = {"a", "$1", "$$", "$Ref$", "e", "f", "g", "h", "i", "j"};
    for (QUE* s = NLS_Sections()->next; s != NLS_Sections(); s = s->next) {
      auto* loaded = reinterpret_cast<NlsSection*>(s);
      for (QUE* i = loaded->items.next; i != &loaded->items; i = i->next) {
        auto* item = reinterpret_cast<NlsItem*>(i);
        GetNLS_Text(buffer, loaded->name, item->name, item->SubstitutionCount, values);
        GetNLS_Text(buffer, loaded->name, item->name, item->SubstitutionCount + 1, values);
        FormatItem(loaded->name, item->name);
      }
    }
  }
  std::fclose(file);
  NLS_Close();
  return 0;
}
