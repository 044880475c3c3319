/*
 * Implements the URL text helpers, path normalisation, %-encoding and the URL, NURL and
 * ServicePath classes. Every text is a heap copy from CopyText, released with std::free. Arguments
 * are stored as "name=value" texts in args_. positions_ maps each name to its argument indices and
 * is built lazily by Positions on the first look-up. Append extends it, SetArg and EditArgs drop
 * it, and removals renumber it through Renumber, because its keys are views into argument texts.
 * NURL derives its context and components from the path with ParsePath, and SetContext rebuilds
 * the path from them.
 */
#include "webcfg/framework/url.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "codepage/cpxlate.h"
#include "webcfg/framework/requestvalues.h"

// strdup allocates with malloc, which is why every owned text is released with std::free.
char* CopyText(const char* text) {
  if (text == nullptr) return nullptr;
  char* copy = strdup(text);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

// The copy is made before the old text is freed. A throwing copy therefore leaves the field as it
// was, and passing the field's own text works.
void SetOwnedText(char*& field, const char* text) {
  char* copy = CopyText(text);
  std::free(field);
  field = copy;
}

// The write position never passes the read position, so rewriting in place is sound. Trace of
// "/a/b/../../../c": "/a/b" is copied, the first "/.." cuts back to "/a", the second to "", the
// third finds nothing left above the start, then "/c" is copied.
void NormalisePath(char* path) {
  if (path == nullptr) return;
  size_t r = 0, w = 0;
  auto endsSegment = [&](size_t i) { return path[i] == '/' || path[i] == '\0'; };
  while (path[r] != '\0') {
    if (path[r] == '/') {
      // Only the last '/' of a run is copied.
      if (path[r + 1] == '/') {
        ++r;
        continue;
      }
      // The segment must be exactly ".", so "/.hidden" is kept.
      if (path[r + 1] == '.' && endsSegment(r + 2)) {
        r += 2;
        continue;
      }
      // The segment must be exactly "..", so "..b" and "..." are kept.
      if (path[r + 1] == '.' && path[r + 2] == '.' && endsSegment(r + 3)) {
        r += 3;
        while (w > 0 && path[w - 1] != '/') --w;
        if (w > 0) --w;  // the '/' that began the dropped segment
        continue;
      }
    }
    path[w++] = path[r++];
  }
  path[w] = '\0';
}

namespace {

// High nibble first with lower-case digits: 0xe9 is written as "%e9".
void WriteEscapedByte(std::ostream& out, unsigned char b) {
  static const char kHex[] = "0123456789abcdef";
  char e[3] = {'%', kHex[b >> 4], kHex[b & 15]};
  out.write(e, 3);
}

// Only ASCII ranges are checked, so bytes such as 0xe9 are escaped whatever the locale.
bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void WriteUrlEncoded(std::ostream& out, const char* text, CPMapping* local, CPMapping* client) {
  // The base is reset before the null check, so a null text still leaves the stream decimal.
  out << std::dec;
  if (text == nullptr) return;
  const bool convert = local != nullptr && client != nullptr;
  for (const char* p = text; *p != '\0';) {
    auto c = static_cast<unsigned char>(*p);
    if (IsAlnum(c)) {
      out.put(*p++);
      continue;
    }
    if (convert) {
      uint16_t ucs = 0;
      int unmappable = 0;
      // `taken` is how many source bytes form one character. When either conversion gives nothing,
      // the raw byte is escaped below instead.
      int taken = KXConvertCPCharToUnicode(local, p, &ucs, '*', &unmappable);
      char bytes[2];
      int count = taken > 0 ? KXConvertUnicodeCharToCP(client, ucs, bytes, '*', &unmappable) : 0;
      if (count > 0) {
        for (int i = 0; i < count; ++i) WriteEscapedByte(out, static_cast<unsigned char>(bytes[i]));
        p += taken;
        continue;
      }
    }
    WriteEscapedByte(out, c);
    ++p;
  }
}

void WriteUrlEncoded(std::ostream& out, const char* text) {
  const RequestValues& v = CurrentRequestValues();
  WriteUrlEncoded(out, text, v.localMapping, v.clientMapping);
}

// The members start at their defaults, so the Clear inside operator= frees nothing. The index is
// not copied: the copy builds its own at its first look-up, over its own texts.
URL::URL(const URL& other) { *this = other; }

URL& URL::operator=(const URL& other) {
  // Without this guard, Clear would free the texts about to be copied.
  if (this == &other) return *this;
  Clear();
  scheme_ = CopyText(other.scheme_);
  host_ = CopyText(other.host_);
  port_ = other.port_;
  path_ = CopyText(other.path_);
  fragment_ = CopyText(other.fragment_);
  args_.reserve(other.args_.size());
  for (const char* a : other.args_) args_.push_back(CopyText(a));
  return *this;
}

URL::~URL() { Clear(); }

// The index keys point into the texts just freed, so the index must go too.
void URL::ClearArgs() {
  for (char* a : args_) std::free(a);
  args_.clear();
  Unindex();
}

void URL::Unindex() {
  positions_.clear();
  indexed_ = false;
}

void URL::Clear() {
  std::free(scheme_);
  std::free(host_);
  std::free(path_);
  std::free(fragment_);
  scheme_ = host_ = path_ = fragment_ = nullptr;
  port_ = 0;
  ClearArgs();
}

// The stored copy is normalised, not the caller's text.
void URL::SetPath(const char* path) {
  SetOwnedText(path_, path);
  NormalisePath(path_);
}

const char* URL::Arg(int32_t i) const {
  if (i < 0 || i >= ArgCount()) return nullptr;
  return args_[static_cast<size_t>(i)];
}

namespace {

// An argument's name: its text up to the first '=', or none without one.
bool NameOf(const char* argument, std::string_view& name) {
  const char* eq = std::strchr(argument, '=');
  if (eq == nullptr) return false;
  name = std::string_view(argument, static_cast<size_t>(eq - argument));
  return true;
}

}  // namespace

// Built over all arguments on the first look-up. Texts without '=' are left out. operator[] takes
// the key from the first argument of each name, so each key views that argument's text. The
// members are mutable because const look-ups build the index.
const std::vector<int32_t>* URL::Positions(const char* name) const {
  if (!indexed_) {
    positions_.clear();
    std::string_view key;
    for (size_t i = 0; i < args_.size(); ++i)
      if (NameOf(args_[i], key)) positions_[key].push_back(static_cast<int32_t>(i));
    indexed_ = true;
  }
  const auto found = positions_.find(std::string_view(name));
  return found == positions_.end() ? nullptr : &found->second;
}

// A null name or a negative n finds nothing.
int32_t URL::FindArg(const char* name, int32_t n) const {
  if (name == nullptr || n < 0) return -1;
  // A name holding '=' is never an argument's name as the index keeps it:
  // it is looked for as the text each argument begins with.
  if (std::strchr(name, '=') != nullptr) {
    const size_t len = std::strlen(name);
    for (size_t i = 0; i < args_.size(); ++i) {
      const char* a = args_[i];
      // The same prefix test as the index cannot express. For example, "a=b" finds "a=b=3", whose
      // indexed name is "a".
      if (std::strncmp(a, name, len) == 0 && a[len] == '=' && n-- == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
  const std::vector<int32_t>* at = Positions(name);
  // A hash look-up, so its cost does not grow with the number of arguments.
  return at == nullptr || static_cast<size_t>(n) >= at->size() ? -1 : (*at)[static_cast<size_t>(n)];
}

int32_t URL::ArgCount(const char* name) const {
  if (name == nullptr) return 0;
  if (std::strchr(name, '=') != nullptr) {
    int32_t count = 0;
    while (FindArg(name, count) >= 0) ++count;
    return count;
  }
  const std::vector<int32_t>* at = Positions(name);
  return at == nullptr ? 0 : static_cast<int32_t>(at->size());
}

const char* URL::GetArg(const char* name, int32_t n) const {
  int32_t i = FindArg(name, n);
  // Skips "name=": for the name "node" and the text "node=12", this gives "12".
  return i < 0 ? nullptr : args_[static_cast<size_t>(i)] + std::strlen(name) + 1;
}

namespace {

// A null name or value counts as empty, so AddArg(nullptr, "1") stores "=1".
char* JoinArg(const char* name, const char* value) {
  std::string text = std::string(name ? name : "") + "=" + (value ? value : "");
  return CopyText(text.c_str());
}

}  // namespace

// Append owns `text`; if it cannot be stored, it is freed before the exception goes on. The new
// position is the largest, so each name's list stays ascending.
const char* URL::Append(char* text) {
  try {
    args_.push_back(text);
  } catch (...) {
    std::free(text);
    throw;
  }
  std::string_view key;
  if (indexed_ && NameOf(text, key)) {
    try {
      positions_[key].push_back(static_cast<int32_t>(args_.size() - 1));
    } catch (...) {
      Unindex();  // made afresh at the next look-up
      throw;
    }
  }
  return text;
}

const char* URL::AddArg(const char* name, const char* value) { return Append(JoinArg(name, value)); }

// A null text becomes "", which has no '=' and so stays out of the index.
const char* URL::AddArgText(const char* text) { return Append(CopyText(text ? text : "")); }

// The new text is made before anything is freed, so a throwing JoinArg leaves the argument intact.
// The index is dropped every time because the replaced text may hold a key.
const char* URL::SetArg(const char* name, const char* value, int32_t n) {
  int32_t i = FindArg(name, n);
  if (i < 0) return nullptr;
  char* text = JoinArg(name, value);
  Unindex();  // the index names the text freed here
  std::free(args_[static_cast<size_t>(i)]);
  args_[static_cast<size_t>(i)] = text;
  return text;
}

void URL::Renumber(const std::vector<int32_t>& moved) {
  if (!indexed_) return;
  // A name is kept as a view into its first argument's text: where that
  // argument was taken out, the view must not be read again (not even to
  // hash it), so its entry is taken out by position and put back under the
  // text of the first argument left.
  std::vector<decltype(positions_)::iterator> renamed;
  try {
    renamed.reserve(positions_.size());
    // Each list is compacted through `moved`, and names left with no arguments are erased. An
    // entry is marked for re-keying when its key no longer starts at its first remaining
    // argument's text; only addresses are compared, never characters.
    for (auto it = positions_.begin(); it != positions_.end();) {
      std::vector<int32_t>& list = it->second;
      size_t kept = 0;
      for (const int32_t p : list)
        if (moved[static_cast<size_t>(p)] >= 0) list[kept++] = moved[static_cast<size_t>(p)];
      list.resize(kept);
      if (kept == 0) {
        it = positions_.erase(it);
        continue;
      }
      if (it->first.data() != args_[static_cast<size_t>(list[0])]) renamed.push_back(it);
      ++it;
    }
    std::vector<decltype(positions_)::node_type> nodes;
    nodes.reserve(renamed.size());
    // All marked entries are extracted before any insertion. An insertion may rehash the map,
    // which would invalidate the iterators still held in `renamed`.
    for (const auto& it : renamed) nodes.push_back(positions_.extract(it));
    for (auto& node : nodes) {
      // The new first argument has the same name, so the key keeps its length. For example,
      // removing "x=1" from "x=1", "x=2" moves the key onto "x=2".
      node.key() = std::string_view(args_[static_cast<size_t>(node.mapped()[0])], node.key().size());
      positions_.insert(std::move(node));
    }
  } catch (const std::bad_alloc&) {
    Unindex();  // made afresh at the next look-up
  }
}

int URL::RemoveArg(const char* name, int32_t n) {
  int32_t i = FindArg(name, n);
  if (i < 0) return 0;
  std::vector<int32_t> moved;
  try {
    if (indexed_) {
      moved.resize(args_.size());
      // Positions after the removed one move down by one: removing index 1 of four gives {0, -1,
      // 1, 2}.
      for (size_t k = 0; k < args_.size(); ++k) moved[k] = static_cast<int32_t>(k) - (static_cast<int32_t>(k) > i);
      moved[static_cast<size_t>(i)] = -1;
    }
  } catch (const std::bad_alloc&) {
    // With no index (or none kept), `moved` is empty and Renumber returns at once because indexed_
    // is false.
    Unindex();
  }
  std::free(args_[static_cast<size_t>(i)]);
  args_.erase(args_.begin() + i);
  Renumber(moved);
  return 1;
}

int URL::RemoveArgs(const char* name, int32_t keep) {
  if (name == nullptr) return 0;
  const size_t len = std::strlen(name);
  std::vector<int32_t> moved;
  try {
    if (indexed_) moved.resize(args_.size());
  } catch (const std::bad_alloc&) {
    Unindex();
  }
  size_t kept = 0;
  int removed = 0;
  for (size_t i = 0; i < args_.size(); ++i) {
    char* a = args_[i];
    // `keep` counts down only on matching texts, so the first `keep` matches stay and a negative
    // `keep` acts as zero. Texts without '=' never match.
    const bool out = std::strncmp(a, name, len) == 0 && a[len] == '=' && keep-- <= 0;
    if (out) {
      std::free(a);
      ++removed;
    } else {
      // Kept texts are compacted in place in their original order; `kept` never passes `i`.
      args_[kept++] = a;
    }
    if (!moved.empty()) moved[i] = out ? -1 : static_cast<int32_t>(kept - 1);
  }
  // When nothing matched, every text stayed in place and the index is still right.
  if (removed == 0) return 0;
  args_.resize(kept);
  Renumber(moved);
  return removed;
}

// Each segment is encoded on its own, so '/' stays literal while '?' or '#' inside a segment is
// escaped. A leading '/' follows an empty first segment, which writes nothing.
void WriteEncodedPath(std::ostream& out, const char* path) {
  std::string segment;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == '\0') {
      WriteUrlEncoded(out, segment.c_str());
      segment.clear();
      if (*p == '\0') break;
      out << '/';
    } else {
      segment.push_back(*p);
    }
  }
}

// Only the first '=' separates: "v=a=b" is written "v=a%3db".
void WriteEncodedArgument(std::ostream& out, const char* argument) {
  const char* eq = std::strchr(argument, '=');
  const std::string name = eq ? std::string(argument, eq) : std::string(argument);
  WriteUrlEncoded(out, name.c_str());
  out << '=';
  if (eq) WriteUrlEncoded(out, eq + 1);
}

std::ostream& URL::WriteTo(std::ostream& out, const URL& url) {
  if (url.scheme_) out << url.scheme_ << ':';
  if (url.host_) {
    out << "//" << url.host_;
    // The port appears only with a host and when non-zero; std::dec makes it decimal whatever base
    // the stream was left in. Scheme and host are written unencoded.
    if (url.port_ != 0) out << ':' << std::dec << url.port_;
  }
  if (url.path_) WriteEncodedPath(out, url.path_);
  for (size_t i = 0; i < url.args_.size(); ++i) {
    out << (i == 0 ? '?' : '&');
    WriteEncodedArgument(out, url.args_[i]);
  }
  if (url.fragment_) {
    out << '#';
    WriteUrlEncoded(out, url.fragment_);
  }
  return out;
}

// URL is a virtual base, so this constructor initialises it directly before copying the context
// and components.
NURL::NURL(const NURL& other) : URL(other) { Assign(other); }

NURL& NURL::operator=(NURL other) {
  Assign(other);
  return *this;
}

// Only NURL's texts are freed here; ~URL frees the rest.
NURL::~NURL() { ClearPath(); }

void NURL::ClearPath() {
  std::free(context_);
  context_ = nullptr;
  for (char* c : components_) std::free(c);
  components_.clear();
}

const char* NURL::Component(int32_t i) const {
  if (i < 0 || i >= ComponentCount()) return nullptr;
  return components_[static_cast<size_t>(i)];
}

// A null path returns before ClearPath and leaves the context and components as they were.
void NURL::ParsePath() {
  const char* path = URL::Path();
  if (path == nullptr) return;
  ClearPath();
  // Skips the path's first character, normally the leading '/'.
  const char* rest = path[0] != '\0' ? path + 1 : path;
  const char* colons = std::strstr(path, "::");
  const char* slash = path[0] != '\0' ? std::strchr(path + 1, '/') : nullptr;
  // The first "::" must come before the first '/' after the start, so the context is the whole
  // first segment, and only when another segment follows.
  if (colons != nullptr && slash != nullptr && slash > colons) {
    context_ = CopyText(std::string(path + 1, slash).c_str());
    rest = slash + 1;
  } else {
    context_ = CopyText("");
  }
  while (*rest != '\0') {
    const char* end = std::strchr(rest, '/');
    if (end == nullptr) end = rest + std::strlen(rest);
    components_.push_back(CopyText(std::string(rest, end).c_str()));
    // A trailing '/' ends the loop, so "/ssa/" gives only "ssa".
    rest = *end == '/' ? end + 1 : end;
  }
}

void NURL::SetPath(const char* path) {
  URL::SetPath(path);
  ClearPath();
  // The empty context stays when a null path makes ParsePath return early.
  context_ = CopyText("");
  ParsePath();
}

void NURL::SetRelativePath(const char* path) {
  if (path == nullptr) return;
  std::string full;
  if (path[0] != '/') {
    full = std::string(Path() ? Path() : "") + "/" + path;
  } else if (*Context() != '\0') {
    // "/ssa/x" under "A::B" becomes "/A::B/ssa/x".
    full = std::string("/") + Context() + path;
  } else {
    full = path;
  }
  SetPath(full.c_str());
}

void NURL::SetContext(const char* context) {
  SetOwnedText(context_, context ? context : "");
  std::string path = std::string("/") + context_;
  for (const char* c : components_) path += std::string("/") + c;
  // The base class setter keeps the components as they are. Normalising it turns an empty
  // context's "//ssa" into "/ssa".
  URL::SetPath(path.c_str());
}

void NURL::Assign(const NURL& other) {
  if (this == &other) return;
  // Copies are made before the old texts are freed, so a throwing copy leaves this object's
  // context and components unchanged.
  char* context = CopyText(other.Context());
  std::vector<char*> components;
  for (const char* c : other.components_) components.push_back(CopyText(c));
  ClearPath();
  context_ = context;
  components_ = std::move(components);
}

ServicePath::ServicePath(const char* context, const char* service) {
  // A null or empty context gives the service alone; a null service counts as "".
  std::string text = context != nullptr && *context != '\0' ? std::string(context) + "::" : std::string();
  text += service ? service : "";
  text_ = CopyText(text.c_str());
}

ServicePath::ServicePath(const ServicePath& other) : text_(CopyText(other.text_)) {}

ServicePath& ServicePath::operator=(const ServicePath& other) {
  // Compares addresses only: assigning to itself does nothing, while distinct texts with equal
  // content are still copied.
  if (text_ != other.text_) SetOwnedText(text_, other.text_);
  return *this;
}

ServicePath::~ServicePath() { std::free(text_); }
