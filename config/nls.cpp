/*
 * Loads named sections of message files into a queue of sections, each holding a queue of items,
 * and hands out item texts with numbered values filled in and references to other items expanded.
 * LoadSection reads lines in order, drops comment lines, lets Conditions pick the lines that count
 * from the defined symbols, and adds each item to its section's queue and to g_index. GetNLS_Item
 * finds an item through the index or by walking the queues. GetNLS_Text and NLS_Text check the
 * item's value count and run an Expander. Symbols must be defined before the sections they steer
 * are loaded; NLS_Close frees every section and item and empties the index.
 */
#include "nls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "errorlog.h"
#include "memory.h"

// Returned in place of a text when an item is missing, takes another number of values or is
// malformed; also written into an expansion where a reference fails.
const char kNlsErrorText[] = "** Get NLS Error **";
const char* Invocation = nullptr;
// Stays "." until NLS_Open succeeds in finding the directory, and becomes "." again when that
// directory does not fit its 128 bytes.
char ProgramDirectory[128] = ".";

namespace {

constexpr const char* kModule = "cfgnls";

// Only the first g_symbolCount entries count; each row has room for its NUL.
char g_symbols[kNlsMaxSymbols][kNlsMaxSymbolLength + 1];
int g_symbolCount = 0;

// Initialised lazily by EnsureSections, because any public entry may be the first call.
QUE g_sections;
bool g_sectionsReady = false;
char g_text[kNlsBufferSize];
// The one empty text every item without its own text points at; FreeItemText must never free it.
char g_emptyText[1] = "";
// The caller of FindExecutableDirectory gets a pointer into this buffer, so each call overwrites
// what an earlier one reported.
char g_executableDirectory[500];

// The items of the loaded sections by section and item name, the first
// of each pair in load order: sections and items are only ever added at the
// end of the queues, so that is the one a walk through them finds first.
struct KeyHash {
  using is_transparent = void;
  // Hashing a string_view, together with is_transparent and std::equal_to<>, lets find take a key
  // view without building a std::string.
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};
std::unordered_map<std::string, NlsItem*, KeyHash, std::equal_to<>> g_index;

// The index's key of an item: section name, a NUL, item name. False when
// either name is longer than a name kept in a section can be.
bool IndexKey(const char* sectionName, const char* itemName, char (&key)[2 * (kNlsNameLength + 1)], size_t& length) {
  // The NUL keeps pairs apart: section "ab" with item "c" gives "ab\0c", section "a" with item
  // "bc" gives "a\0bc". The longest key, 79 + 1 + 79 = 159 bytes, fits the 160-byte buffer.
  const size_t s = std::strlen(sectionName), i = std::strlen(itemName);
  if (s > kNlsNameLength || i > kNlsNameLength) return false;
  std::memcpy(key, sectionName, s);
  key[s] = '\0';
  std::memcpy(key + s + 1, itemName, i);
  length = s + 1 + i;
  return true;
}

// The flag stops a second call from resetting a queue that already links sections.
void EnsureSections() {
  if (!g_sectionsReady) {
    Que_Init(&g_sections);
    g_sectionsReady = true;
  }
}

bool Defined(const std::string& symbol) {
  for (int i = 0; i < g_symbolCount; ++i) {
    if (symbol == g_symbols[i]) return true;
  }
  return false;
}

// Longer names are cut, so out needs kNlsNameLength + 1 bytes; a 90-character name keeps its first
// 79.
void CopyName(char* out, const char* from, size_t length) {
  if (length > static_cast<size_t>(kNlsNameLength)) length = kNlsNameLength;
  std::memcpy(out, from, length);
  out[length] = '\0';
}

// Conditional blocks: the bottom level is always active.
struct Conditions {
  // One entry per open block, above an always-true bottom level; a block is active only when its
  // enclosing block is.
  std::vector<bool> active{true};

  bool Active() const { return active.back(); }

  // Reads the directive word after '#' and at most three names; further words are ignored, as is
  // any directive other than ifdef, ifndef, else and endif.
  void Directive(const char* line) {
    std::vector<std::string> words;
    const char* p = line + 1;
    while (*p && words.size() < 4) {
      while (*p == ' ' || *p == '\t') ++p;
      if (!*p) break;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t') ++p;
      words.emplace_back(start, p);
    }
    if (words.empty()) return;
    const std::string& d = words[0];
    // ifdef holds when every name is defined, ifndef when none is; with no names either holds.
    // With only DEBUG defined, "#ifdef DEBUG X" is false because X is not.
    if (d == "ifdef" || d == "ifndef") {
      const bool want = d == "ifdef";
      bool holds = true;
      for (size_t i = 1; i < words.size(); ++i) {
        // A name longer than a symbol may be is never defined.
        const bool defined = words[i].size() <= static_cast<size_t>(kNlsMaxSymbolLength) && Defined(words[i]);
        if (defined != want) holds = false;
      }
      active.push_back(Active() && holds);
    } else if (d == "else") {
      // An else or endif with no open block is ignored, so the bottom level is never flipped or
      // popped.
      if (active.size() > 1) {
        const bool enclosing = active[active.size() - 2];
        // The else branch is on only when the if branch was off and the enclosing block is on; an
        // inactive enclosing block keeps both branches off.
        active.back() = !active.back() && enclosing;
      }
    } else if (d == "endif") {
      if (active.size() > 1) active.pop_back();
    }
  }
};

// Counts the numbered values and notes references, and whether the numbers
// are exactly 1 .. n, each once.
void Analyse(NlsItem* item) {
  // After a "$" that is not followed by a digit, pending skips the next "$": the second of "$$",
  // or the one closing "$Name$". Neither is then taken as a marker of its own, matching how
  // Expander consumes them.
  const char* t = item->text;
  int count = 0;
  bool pending = false;
  bool seen[10] = {};
  bool repeated = false;
  int highest = 0;
  item->reference = 0;
  item->markers = 0;
  for (size_t i = 0; t[i]; ++i) {
    if (t[i] != '$') continue;
    item->markers = 1;
    const char next = t[i + 1];
    if (next != '$' && !(next >= '0' && next <= '9') && next != '\0') item->reference = 1;
    if (pending) {
      pending = false;
      continue;
    }
    if (next >= '0' && next <= '9') {
      const int d = next - '0';
      ++count;
      if (seen[d]) repeated = true;
      seen[d] = true;
      if (d > highest) highest = d;
      ++i;
    } else {
      pending = true;
    }
  }
  item->SubstitutionCount = count;
  // "$1 of $2" counts 2 with highest 2 and is well formed. "$2" alone counts 1 with highest 2, and
  // "$1 $1" repeats, so neither is. Any "$0" makes an item malformed.
  item->wellFormed = (!repeated && !seen[0] && highest == count) ? 1 : 0;
}

// Stores the collected text as the item's own. False when no memory.
bool SetItemText(NlsItem* item, std::string& buffer) {
  if (buffer.empty()) {
    item->text = g_emptyText;
  } else {
    // Drops the newline appended after the last line, so an item with lines "a" and "b" is stored
    // as "a\nb".
    if (buffer.back() == '\n') buffer.pop_back();
    auto* copy = static_cast<char*>(MemAlloc(buffer.size() + 1, __FILE__, __LINE__));
    if (!copy) {
      ErrorLogPrintf("Memory Allocation failed at... \n%s:%d\n\nBytes requested: (%d)", kModule, __LINE__,
                     static_cast<int>(buffer.size() + 1));
      // The item keeps the shared empty text and its initial analysis (no values, well formed), so
      // lookups still find a usable empty item.
      item->text = g_emptyText;
      return false;
    }
    std::memcpy(copy, buffer.c_str(), buffer.size() + 1);
    item->text = copy;
  }
  Analyse(item);
  buffer.clear();
  return true;
}

void FreeItemText(NlsItem* item) {
  if (item->text != g_emptyText) MemFree(item->text);
}

bool StartsWith(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

// Skips to the named section's header, loads its items until the next ".[" header or the end of
// the file, and returns 1. It returns 2 after logging when memory runs out, the stream fails or
// the section never appears. Only the first header with that name is loaded, and sections and
// items added before a failure stay loaded.
int LoadSection(FILE* file, const char* path, const char* sectionName) {
  enum { Before, InSection, InItem } state = Before;
  Conditions conditions;
  NlsSection* section = nullptr;
  NlsItem* item = nullptr;
  std::string buffer;
  char line[kNlsLineLength + 1];
  int lineNumber = 0;
  bool stop = false;
  bool failed = false;

  // Lines are read in pieces of at most kNlsLineLength characters, and the counter counts pieces,
  // so a long line raises it more than once.
  while (!stop && std::fgets(line, sizeof line, file)) {
    ++lineNumber;
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] != '\n') {
      // A part of a longer line; a line that fills the part exactly leaves
      // only its line end behind, which belongs to it.
      int c = std::fgetc(file);
      // A CRLF line end is consumed whole; any other following character is put back to start the
      // next piece.
      if (c == '\r') c = std::fgetc(file);
      if (c != '\n' && c != EOF) std::ungetc(c, file);
    }
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';

    // Comment lines and directives are handled in every state, even in the middle of an item's
    // text.
    if (line[0] == ';' || StartsWith(line, "/*")) continue;
    if (line[0] == '#') {
      conditions.Directive(line);
      continue;
    }
    // Inactive lines are dropped before any state change, so a header or item start inside an
    // inactive block does not count.
    if (!conditions.Active()) continue;

    if (state == Before) {
      // ".[]" is skipped. The name runs from after ".[" and any blanks to the first blank or "]",
      // so ".[ Screen ]" and ".[Screen]" both name Screen.
      if (!StartsWith(line, ".[") || line[2] == ']') continue;
      const char* p = line + 2;
      while (*p == ' ' || *p == '\t') ++p;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t' && *p != ']') ++p;
      char name[80];
      CopyName(name, start, static_cast<size_t>(p - start));
      if (std::strcmp(name, sectionName) != 0) continue;
      section = static_cast<NlsSection*>(MemAlloc(sizeof(NlsSection), __FILE__, __LINE__));
      if (!section) {
        ErrorLogPrintf("Memory Allocation failed at... \n%s:%d\n\nBytes requested: (%d)", kModule, __LINE__,
                       static_cast<int>(sizeof(NlsSection)));
        return 2;
      }
      std::memset(section, 0, sizeof *section);
      std::strcpy(section->name, name);
      Que_Init(&section->items);
      // Queued before any item is read, so the section counts as found even when it holds no
      // items.
      Que_InsertTail(&g_sections, &section->links);
      state = InSection;
      continue;
    }

    if (state == InItem) {
      if (line[0] != '.') {
        // A line that would bring the text to kNlsBufferSize bytes or more is logged and dropped,
        // while later shorter lines may still fit.
        if (buffer.size() + length + 1 < static_cast<size_t>(kNlsBufferSize)) {
          buffer.append(line, length);
          buffer += '\n';
        } else {
          ErrorLogPrintf("%s:%d: Item %s - Data overflow at input line %d\n", kModule, __LINE__, item->name,
                         lineNumber);
        }
        continue;
      }
      // A line starting with '.' ends the item, then falls through to be read as the next item, a
      // ".-" line or the next section header.
      if (!SetItemText(item, buffer)) {
        failed = true;
        break;
      }
      item = nullptr;
      state = InSection;
    }

    // Inside the section, outside an item.
    if (line[0] != '.') continue;
    // The next section header ends the load; the rest of the file is not read.
    if (StartsWith(line, ".[")) {
      stop = true;
      continue;
    }
    if (StartsWith(line, ".-")) continue;
    // The item name is the first word after the dot; the rest of that line is ignored, and the
    // text starts on the next line.
    const char* start = line + 1;
    const char* p = start;
    while (*p && *p != ' ' && *p != '\t') ++p;
    item = static_cast<NlsItem*>(MemAlloc(sizeof(NlsItem), __FILE__, __LINE__));
    if (!item) {
      ErrorLogPrintf("Memory Allocation failed at... \n%s:%d\n\nBytes requested: (%d)", kModule, __LINE__,
                     static_cast<int>(sizeof(NlsItem)));
      failed = true;
      break;
    }
    std::memset(item, 0, sizeof *item);
    CopyName(item->name, start, static_cast<size_t>(p - start));
    item->text = g_emptyText;
    // A new item starts as an empty, well-formed text taking no values, which it keeps if its own
    // text can never be stored.
    item->wellFormed = 1;
    Que_InsertTail(&section->items, &item->links);
    char key[2 * (kNlsNameLength + 1)];
    size_t keyLength = 0;
    if (IndexKey(section->name, item->name, key, keyLength)) g_index.emplace(std::string(key, keyLength), item);
    buffer.clear();
    state = InItem;
  }

  // When the file ends inside an item, its collected text is stored here; an item closed by a '.'
  // line has already been reset to null.
  if (item && !failed && !SetItemText(item, buffer)) failed = true;
  if (failed) return 2;
  // Checked after the loop, because fgets returns null both at the end of the file and on an
  // error.
  if (std::ferror(file)) {
    ErrorLogPrintf("System Error at... \n%s:%d\n\nError reading NLS file \"%s\"\nError was %s", kModule, __LINE__,
                   path, std::strerror(errno));
    return 2;
  }
  if (!section) {
    ErrorLogPrintf("Could not locate NLS Section %s in file \"%s\"", sectionName, path);
    return 2;
  }
  return 1;
}

// True only for an existing regular file; directories and missing paths give false.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Expands one item's text onto `out`, which stops growing at the buffer's
// size. `chain` holds the items being expanded, to catch reference cycles.
class Expander {
 public:
  static constexpr size_t kMaxReferenceDepth = 32;

  Expander(const char* section, std::string& out) : section_(section), out_(out) {}

  bool Overflowed() const { return overflowed_; }

  // Caps the output at kNlsBufferSize - 1 bytes, leaving room for the NUL. With 10236 bytes held,
  // a 10-byte piece is cut to 3 and the overflow flag ends the expansion.
  void Put(const char* text, size_t length) {
    const size_t room = static_cast<size_t>(kNlsBufferSize - 1) - out_.size();
    if (length > room) {
      length = room;
      overflowed_ = true;
    }
    out_.append(text, length);
  }

  // The item stays on the chain for its whole expansion, so references nested inside it can see
  // it.
  void Expand(const NlsItem* item, int count, const char* const* values) {
    chain_[depth_++] = item;
    const char* t = item->text;
    for (size_t i = 0; t[i] && !overflowed_;) {
      if (t[i] != '$') {
        size_t n = 0;
        while (t[i + n] && t[i + n] != '$') ++n;
        Put(t + i, n);
        i += n;
        continue;
      }
      // "$$" gives one "$", "$1" to "$9" give a value, a trailing "$" stays as it is, and anything
      // else is a reference name up to the next "$", which is consumed. With values {"disk0"},
      // "Copy $1 $$5" gives "Copy disk0 $5".
      const char next = t[i + 1];
      if (next == '$') {
        Put("$", 1);
        i += 2;
      } else if (next >= '1' && next <= '9') {
        const int d = next - '0';
        // A number beyond count, or a null value, expands to nothing rather than failing.
        const char* v = d <= count && values && values[d - 1] ? values[d - 1] : "";
        Put(v, std::strlen(v));
        i += 2;
      } else if (next == '\0') {
        Put("$", 1);
        i += 1;
      } else {
        size_t n = 0;
        while (t[i + 1 + n] && t[i + 1 + n] != '$') ++n;
        std::string name(t + i + 1, n);
        i += 1 + n;
        // A reference that runs to the end of the text has no closing "$" to skip.
        if (t[i] == '$') ++i;
        Reference(name);
      }
    }
    --depth_;
  }

 private:
  // Looks only in the same section; a name too long to be stored cannot match and gives the error
  // text at once.
  void Reference(const std::string& name) {
    const NlsItem* ref = name.size() <= static_cast<size_t>(kNlsNameLength)
                             ? GetNLS_Item(section_, name.c_str(), NLS_Sections())
                             : nullptr;
    if (!ref) {
      Put(kNlsErrorText, sizeof kNlsErrorText - 1);
      return;
    }
    // If A references B and B references A, the second A is caught here instead of expanding
    // forever.
    for (size_t i = 0; i < depth_; ++i) {
      if (chain_[i] == ref) {
        ErrorLogPrintf("%s:%d: Reference cycle at item %s of section %s\n", kModule, __LINE__, ref->name, section_);
        Put(kNlsErrorText, sizeof kNlsErrorText - 1);
        return;
      }
    }
    // A long chain of distinct references would only eat the stack.
    if (depth_ >= kMaxReferenceDepth) {
      ErrorLogPrintf("%s:%d: References nested deeper than %d at item %s of section %s\n", kModule, __LINE__,
                     static_cast<int>(kMaxReferenceDepth), ref->name, section_);
      Put(kNlsErrorText, sizeof kNlsErrorText - 1);
      return;
    }
    // A referenced item gets no values, so only a well-formed item that takes none can be expanded
    // inline.
    if (ref->SubstitutionCount != 0 || !ref->wellFormed) {
      ErrorLogPrintf("%s:%d: Item %s of section %s needs %d values and is referenced without\n", kModule, __LINE__,
                     ref->name, section_, ref->SubstitutionCount);
      Put(kNlsErrorText, sizeof kNlsErrorText - 1);
      return;
    }
    // The recursion shares out_ and the overflow flag, so a cut inside a reference also stops the
    // outer loop.
    Expand(ref, 0, nullptr);
  }

  const char* section_;
  std::string& out_;
  // The items being expanded, outermost first.
  const NlsItem* chain_[kMaxReferenceDepth];
  // Expand raises it on entry; checking it before each nested Expand keeps chain_ within its
  // slots.
  size_t depth_ = 0;
  bool overflowed_ = false;
};

}  // namespace

// Only sections loaded afterwards see the symbol, because Conditions consults the symbols while
// reading. An extra or overlong symbol is logged and ignored.
void NLS_Define(const char* symbol) {
  if (g_symbolCount >= kNlsMaxSymbols || std::strlen(symbol) > static_cast<size_t>(kNlsMaxSymbolLength)) {
    ErrorLogPrintf("%s:%d: Symbol %.40s not defined: at most %d symbols of %d characters\n", kModule, __LINE__,
                   symbol, kNlsMaxSymbols, kNlsMaxSymbolLength);
    return;
  }
  std::strcpy(g_symbols[g_symbolCount++], symbol);
}

void NLS_Undefine() { g_symbolCount = 0; }

QUE* NLS_Sections() {
  EnsureSections();
  return &g_sections;
}

// Clears the shared text first. The file is closed whatever the load returns, and a failed open is
// reported both on stderr and in the error log.
int NLS_OpenPath(const char* path, const char* sectionName) {
  g_text[0] = '\0';
  EnsureSections();
  FILE* file = std::fopen(path, "r");
  if (!file) {
    const char* why = std::strerror(errno);
    std::fprintf(stderr, "The expected NLS File (%s) failed to open.\nError was %s\n", path, why);
    ErrorLogPrintf("The expected NLS File (%s) failed to open.\nError was %s\n", path, why);
    return 2;
  }
  const int result = NLS_OpenStream(file, path, sectionName);
  std::fclose(file);
  return result;
}

int NLS_OpenStream(FILE* file, const char* name, const char* sectionName) {
  g_text[0] = '\0';
  EnsureSections();
  return LoadSection(file, name, sectionName);
}

// The path is the executable's directory, "/" and fileName: with the program found in "bin",
// "storcfg.msg" opens "bin/storcfg.msg". invocationName appears only in the messages.
int NLS_Open(const char* fileName, const char* sectionName, const char* invocationName) {
  g_text[0] = '\0';
  EnsureSections();
  char* directory = nullptr;
  if (FindExecutableDirectory(&directory) != 1) {
    std::fprintf(stderr, "Failed to find the directory the executable (%s) ran from\n",
                 invocationName ? invocationName : "");
    ErrorLogPrintf("Failed to find the directory the executable (%s) ran from\n",
                   invocationName ? invocationName : "");
    return 2;
  }
  const std::string dir = directory;
  const std::string path = dir + "/" + fileName;
  // The full directory still builds the path; only the copy kept in ProgramDirectory falls back to
  // ".".
  if (dir.size() >= sizeof ProgramDirectory) {
    std::strcpy(ProgramDirectory, ".");
  } else {
    std::strcpy(ProgramDirectory, dir.c_str());
  }
  return NLS_OpenPath(path.c_str(), sectionName);
}

// The index is used only for the global queue. Any other queue, or an index miss, is searched by
// walking in load order, giving the first item of that name in any section of that name.
NlsItem* GetNLS_Item(const char* sectionName, const char* itemName, QUE* sections) {
  char key[2 * (kNlsNameLength + 1)];
  size_t keyLength = 0;
  if (sections == &g_sections && IndexKey(sectionName, itemName, key, keyLength)) {
    auto it = g_index.find(std::string_view(key, keyLength));
    if (it != g_index.end()) return it->second;
  }
  if (!sections || sections->next == sections) {
    ErrorLogPrintf("%s:%d: Empty Section Queue for Section:%s  Item:%s\n", kModule, __LINE__, sectionName, itemName);
    return nullptr;
  }
  bool sectionFound = false;
  bool anyItems = false;
  for (QUE* s = Que_First(sections); s && s != sections; s = Que_Next(s)) {
    auto* section = reinterpret_cast<NlsSection*>(s);
    if (std::strcmp(section->name, sectionName) != 0) continue;
    sectionFound = true;
    QUE* items = &section->items;
    if (items->next != items) anyItems = true;
    for (QUE* i = items->next; i != items; i = i->next) {
      auto* item = reinterpret_cast<NlsItem*>(i);
      if (std::strcmp(item->name, itemName) == 0) return item;
    }
  }
  // The message separates a section without items from a missing section or item.
  if (sectionFound && !anyItems) {
    ErrorLogPrintf("%s:%d: Found Section, but empty Item Queue for Section:%s  Item:%s\n", kModule, __LINE__,
                   sectionName, itemName);
  } else {
    ErrorLogPrintf("%s:%d: Failed to find Section:%s  Item:%s\n", kModule, __LINE__, sectionName, itemName);
  }
  return nullptr;
}

// For an item "Disk $1 in $2", count must be 2, and values {"a", "b"} leave "Disk a in b" in
// buffer.
const char* GetNLS_Text(char* buffer, const char* sectionName, const char* itemName, int count,
                        const char* const* values) {
  NlsItem* item = GetNLS_Item(sectionName, itemName, NLS_Sections());
  if (!item) {
    ErrorLogPrintf("%s:%d: Error from GetNLS_Item() for Section:%s  Item:%s\n", kModule, __LINE__, sectionName,
                   itemName);
    return kNlsErrorText;
  }
  if (count < 0) count = 0;
  // Fewer or more values than the item takes, or a malformed item, give the error text; the log
  // shows -1 as the needed count for a malformed item.
  if (count > MAX_SUBSTITUTION_VARIABLE_COUNT || count != item->SubstitutionCount || !item->wellFormed) {
    ErrorLogPrintf("%s:%d: Item %s of section %s takes %d values, %d given\n", kModule, __LINE__, itemName,
                   sectionName, item->wellFormed ? item->SubstitutionCount : -1, count);
    return kNlsErrorText;
  }
  // A text with no marker at all is its own expansion.
  if (!item->markers) return item->text;
  // The values may lie in the output buffer itself (a text passed on as a
  // value of the next): expand aside, then copy.
  // The room of the expansion is kept from one text to the next: texts
  // are expanded one at a time, like the buffer they go to.
  static std::string out;
  out.clear();
  Expander expander(sectionName, out);
  expander.Expand(item, count, values);
  if (expander.Overflowed()) {
    ErrorLogPrintf("%s:%d: Item %s of section %s - expansion cut at %d bytes\n", kModule, __LINE__, itemName,
                   sectionName, kNlsBufferSize);
  }
  // out never holds more than kNlsBufferSize - 1 bytes, so the copy with its NUL fits the caller's
  // buffer.
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return buffer;
}

// Reads at most nine values but passes count on unchanged, so a count above nine gives the error
// text; a negative count reads none.
const char* NLS_Text(const char* sectionName, const char* itemName, int count, ...) {
  const char* values[MAX_SUBSTITUTION_VARIABLE_COUNT] = {};
  va_list args;
  va_start(args, count);
  const int taken = count < 0 ? 0 : count > MAX_SUBSTITUTION_VARIABLE_COUNT ? MAX_SUBSTITUTION_VARIABLE_COUNT : count;
  for (int i = 0; i < taken; ++i) values[i] = va_arg(args, const char*);
  va_end(args);
  return GetNLS_Text(g_text, sectionName, itemName, count, values);
}

// The index is emptied first so no entry outlives its item. The queue stays initialised and the
// defined symbols are kept for a later load.
void NLS_Close() {
  EnsureSections();
  g_index.clear();
  while (QUE* s = Que_RemoveHead(&g_sections)) {
    auto* section = reinterpret_cast<NlsSection*>(s);
    while (QUE* i = Que_RemoveHead(&section->items)) {
      auto* item = reinterpret_cast<NlsItem*>(i);
      FreeItemText(item);
      MemFree(item);
    }
    MemFree(section);
  }
}

// *directory points at the shared buffer before any check, so it is set even on failure.
// "bin/storcfg" gives "bin"; a bare "storcfg" is looked for in the working directory, then along
// PATH.
int FindExecutableDirectory(char** directory) {
  *directory = g_executableDirectory;
  if (!Invocation || !*Invocation) return 2;
  const std::string name = Invocation;
  const size_t slash = name.rfind('/');
  auto store = [](const std::string& dir) {
    if (dir.size() >= sizeof g_executableDirectory) return false;
    std::strcpy(g_executableDirectory, dir.c_str());
    return true;
  };
  // A name with a slash is not checked on disk; its directory part is taken as it stands.
  if (slash != std::string::npos) return store(name.substr(0, slash)) ? 1 : 2;
  if (IsFile("./" + name)) return store(".") ? 1 : 2;
  const char* path = std::getenv("PATH");
  if (!path) {
    ErrorLogPrintf("%s:%d: Failed to get environment variable %s\n", kModule, __LINE__, "PATH");
    return 2;
  }
  const std::string list = path;
  size_t start = 0;
  // Entries are split at ':' and newline, and empty ones are skipped. With PATH "/usr/bin/:/opt"
  // and the program in /usr/bin, the result is "/usr/bin": a trailing slash is removed unless the
  // entry is "/" alone.
  while (start <= list.size()) {
    size_t end = list.find_first_of(":\n", start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    const std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
    if (IsFile(candidate)) {
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      return store(dir) ? 1 : 2;
    }
  }
  return 3;
}
