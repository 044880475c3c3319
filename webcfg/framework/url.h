// Addressing of the web pages: a URL with its query arguments kept as
// "name=value" texts, the path view that splits off a context of systems
// (A::B) and the path components, and the IPC destination name of the
// back-end under such a context.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

struct CPMapping;

// A copy of `text` (null for null); throws std::bad_alloc when memory is
// exhausted. Every text of a URL, its arguments and redirects is copied here,
// and the failure travels up to the request's owner, which refuses that one
// request (no answer, its connection closed). The process goes on: a server
// that stopped with an "Assertion Failed" box would drop every other user's
// pages, and a client could stop it at will with a request large enough.
char* CopyText(const char* text);
// Frees the field's text and stores a copy of `text` (null stores null).
void SetOwnedText(char*& field, const char* text);

// Normalises a path in place: runs of '/' become one, "/." segments go, and
// "/.." goes together with the segment before it (never above the start).
void NormalisePath(char* path);

// Writes a text %-encoded: letters and digits as they are, every other byte
// as '%' and two lower-case hexadecimal digits. When the request served on
// this thread has both code-page mappings, each character is first converted
// from the server's code page to the browser's. A null text writes nothing.
void WriteUrlEncoded(std::ostream& out, const char* text);
// The same with the mappings given (either null: no conversion).
void WriteUrlEncoded(std::ostream& out, const char* text, CPMapping* local, CPMapping* client);
// A path %-encoded segment by segment, keeping the '/' between them.
void WriteEncodedPath(std::ostream& out, const char* path);
// A "name=value" argument with name and value %-encoded ("name=" for a text
// without '=').
void WriteEncodedArgument(std::ostream& out, const char* argument);

class URL {
 public:
  URL() = default;
  URL(const URL& other);
  URL& operator=(const URL& other);
  virtual ~URL();

  const char* Scheme() const { return scheme_; }
  const char* Host() const { return host_; }
  int32_t Port() const { return port_; }
  const char* Path() const { return path_; }
  const char* Fragment() const { return fragment_; }
  void SetScheme(const char* scheme) { SetOwnedText(scheme_, scheme); }
  void SetHost(const char* host) { SetOwnedText(host_, host); }
  void SetPort(int32_t port) { port_ = port; }
  // Keeps a normalised copy; null clears the path.
  void SetPath(const char* path);
  void SetFragment(const char* text) { SetOwnedText(fragment_, text); }

  int32_t ArgCount() const { return static_cast<int32_t>(args_.size()); }
  // The i-th argument text; null when out of range.
  const char* Arg(int32_t i) const;
  // The argument texts as one array of ArgCount() entries.
  const char* const* Args() const { return args_.data(); }
  // The value of the n-th argument named `name` (0 = first): the text after
  // "name=". Null when there are not n + 1 of them. Valid until that
  // argument changes. Each look-up costs the same however many arguments
  // the request has, so that a page may read an argument in a loop.
  const char* GetArg(const char* name, int32_t n = 0) const;
  // How many arguments are named `name`.
  int32_t ArgCount(const char* name) const;
  // Appends "name=value"; gives the new text.
  const char* AddArg(const char* name, const char* value);
  // Appends a copy of a ready "name=value" text.
  const char* AddArgText(const char* text);
  // Replaces the n-th argument named `name`; null (and nothing added) when
  // there is none.
  const char* SetArg(const char* name, const char* value, int32_t n = 0);
  // Removes the n-th argument named `name`: 1, or 0 when there is none.
  int RemoveArg(const char* name, int32_t n = 0);
  // Removes every argument named `name` but the first `keep`, in one pass;
  // gives the number removed.
  int RemoveArgs(const char* name, int32_t keep = 0);
  // Removes every argument.
  void ClearArgs();
  // Rewrites every argument's text in place with `edit`, which may shorten
  // it but never lengthen it (decoding).
  template <typename Edit>
  void EditArgs(Edit edit) {
    Unindex();
    for (char* a : args_) edit(a);
  }

  // scheme ':' "//" host [':' port] path ['?' args] ['#' fragment], each part
  // only when present; the path's segments, names, values and the fragment
  // %-encoded.
  static std::ostream& WriteTo(std::ostream& out, const URL& url);

 protected:
  void Clear();

 private:
  // Takes an owned text as the last argument.
  const char* Append(char* text);
  // Index of the n-th argument named `name`, or -1.
  int32_t FindArg(const char* name, int32_t n) const;
  // The positions of `name`'s arguments in order; null when there are none.
  const std::vector<int32_t>* Positions(const char* name) const;
  // Forgets the positions after a change that freed an argument's text.
  void Unindex();
  // After arguments were taken out: each position moves to its new place
  // (`moved[old]`, -1 for one taken out), without reading the names again.
  void Renumber(const std::vector<int32_t>& moved);

  char* scheme_ = nullptr;
  char* host_ = nullptr;
  int32_t port_ = 0;
  char* path_ = nullptr;
  char* fragment_ = nullptr;
  std::vector<char*> args_;
  // Every argument's position under its name (the text before its first
  // '='), made at the first look-up after a change that moved arguments and
  // kept up as arguments are appended. The names point into args_.
  mutable std::unordered_map<std::string_view, std::vector<int32_t>> positions_;
  mutable bool indexed_ = false;
};

inline std::ostream& operator<<(std::ostream& out, const URL& url) { return URL::WriteTo(out, url); }

// The URL's path seen as a context of systems (A::B, written before the first
// path component) and the '/'-separated components after it.
class NURL : public virtual URL {
 public:
  NURL() = default;
  NURL(const NURL& other);
  NURL& operator=(NURL other);
  ~NURL() override;

  // Splits the path into context and components; nothing for a null path.
  void ParsePath();
  // The context, "" when there is none.
  const char* Context() const { return context_ ? context_ : ""; }
  const char* Path() const { return URL::Path(); }
  int32_t ComponentCount() const { return static_cast<int32_t>(components_.size()); }
  // The i-th component; null when out of range.
  const char* Component(int32_t i) const;

  void SetPath(const char* path);
  // A path without a leading '/' is appended to the current path; one with it
  // is taken under the current context.
  void SetRelativePath(const char* path);
  // Replaces the context and rebuilds the path from it and the components.
  void SetContext(const char* context);
  // Takes copies of the other's context and components.
  void Assign(const NURL& other);
  void ClearPath();

 private:
  char* context_ = nullptr;
  std::vector<char*> components_;
};

// The IPC destination of a service under a context: "context::service", or
// the service alone when the context is empty.
class ServicePath {
 public:
  ServicePath(const char* context, const char* service);
  ServicePath(const ServicePath& other);
  ServicePath& operator=(const ServicePath& other);
  ~ServicePath();
  void SetText(const char* text) { SetOwnedText(text_, text); }
  const char* Text() const { return text_; }

 private:
  char* text_ = nullptr;
};
