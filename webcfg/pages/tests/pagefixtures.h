// Fixtures of the page tests: a page stream over a request held in memory,
// whose answer (footer included) is collected after the stream ends.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "platform/bytes.h"
#include "platform/modules.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/formtoken.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

// Reads from a fixed text; writes go to a string that outlives the stream.
class SinkBuf : public std::streambuf {
 public:
  SinkBuf(std::string input, std::string* output) : input_(std::move(input)), output_(output) {
    setg(input_.data(), input_.data(), input_.data() + input_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) output_->push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    output_->append(s, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string input_;
  std::string* output_;
};

// "GET <target> HTTP/1.0" with a Host header and any further header lines.
// A target with a query carries the form token, as the pages' own forms
// send it (ForeignRequest leaves it out).
inline std::string ForeignRequest(const std::string& target, const std::string& headers = "",
                                  const std::string& host = "web.example:8080") {
  std::string r = "GET " + target + " HTTP/1.0\r\n";
  if (!host.empty()) r += "Host: " + host + "\r\n";
  return r + headers + "\r\n";
}
inline std::string GetRequest(const std::string& target, const std::string& headers = "",
                              const std::string& host = "web.example:8080") {
  const bool query = target.find('?') != std::string::npos;
  std::string r = "GET " + target + (query ? std::string("&") + kFormTokenField + "=" + FormToken("") : "") +
                  " HTTP/1.0\r\n";
  if (!host.empty()) r += "Host: " + host + "\r\n";
  return r + headers + "\r\n";
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// How often `part` stands in `text`, overlaps counted.
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One request through a page stream and a page context.
struct PageRun {
  explicit PageRun(const std::string& request, uint8_t flags = kPageDefault)
      : stream(std::make_unique<ExtNHttp>(std::make_unique<SinkBuf>(request, &output), flags)),
        module(plat::GetModuleHandleA("STORPAGES.WEB")),
        page(nullptr, &module, stream.get()) {}
  // Ends the stream (writing the footer) and gives everything written.
  const std::string& Finish() {
    stream.reset();
    return output;
  }

  std::string output;
  std::unique_ptr<ExtNHttp> stream;
  plat::HMODULE module;
  StorPages page;
};

// One request for `query` through a page run and the dispatcher, with any
// further header lines: everything written, and the dispatcher's result in
// `result` when it is given.
inline std::string DispatchQuery(const std::string& query, uint32_t* result = nullptr,
                                 const std::string& headers = "") {
  PageRun run(GetRequest("/ssa?" + query, headers));
  const uint32_t r = run.page.DispatchPage();
  if (result) *result = r;
  return run.Finish();
}

// The address an answer's Location header names; "" without one.
inline std::string Location(const std::string& answer) {
  const size_t at = answer.find("Location: ");
  if (at == std::string::npos) return "";
  return answer.substr(at + 10, answer.find("\r\n", at) - at - 10);
}

// The address a redirect answer sends the browser to, as a query of the
// pages; "" when the answer is no redirect to them.
inline std::string RedirectQuery(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.0 302")) return "";
  const std::string location = Location(answer);
  const size_t query = location.find("/ssa?");
  return query == std::string::npos ? "" : location.substr(query + 5);
}

// A text %-encoded as the pages write it into an address.
inline std::string UrlEncoded(const std::string& text) {
  std::ostringstream out;
  WriteUrlEncoded(out, text.c_str());
  return out.str();
}

// The help link of an SRN that `page` shows right after `words` (the first
// one anywhere when `words` is empty): the whole anchor element, "" when
// there is none.
inline std::string ShownSrnLink(const std::string& page, const std::string& words = "") {
  const size_t at = page.find(words + "<a target=\"help\" href=\"help/ssasrn.htm#");
  const size_t end = at == std::string::npos ? at : page.find("</a>", at);
  return end == std::string::npos ? "" : page.substr(at + words.size(), end + 4 - at - words.size());
}

// Restores the page functions a test replaced.
struct PagesRestore {
  PagesRestore() : saved(Pages()) {}
  ~PagesRestore() { Pages() = saved; }
  PageFunctions saved;
};

// A resource record as the back-end packs it.
struct ResourceBytes {
  uint8_t bytes[rec::kResourceRecord] = {};
  ResourceBytes(const char* serial, uint32_t type, uint32_t usage, uint8_t state) {
    std::memcpy(bytes + rec::resource::kSerial, serial, std::strlen(serial));
    plat::StoreLE32(bytes + rec::resource::kTypeCode, type);
    plat::StoreLE32(bytes + rec::resource::kUsage, usage);
    plat::StoreLE32(bytes + rec::resource::kDiskAccess, 4);
    bytes[rec::resource::kListBytes] = state;
    bytes[rec::resource::kPoolId] = 255;
    bytes[rec::resource::kPoolListNumber] = 2;
  }
  ResourceBytes& Set(uint32_t offset, uint32_t value) {
    plat::StoreLE32(bytes + offset, value);
    return *this;
  }
};

// Answers of a stand-in back-end: these reply fields with status 0, or a
// failure with its 12-byte status record.
inline std::function<uint32_t(IpcMessage&)> ReplyFields(std::vector<std::vector<uint8_t>> fields) {
  return [fields](IpcMessage& m) {
    for (const auto& f : fields) m.AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
    return 0u;
  };
}

inline std::function<uint32_t(IpcMessage&)> ReplyFailure(uint32_t code, uint32_t detail = 0) {
  return [code, detail](IpcMessage& m) {
    uint8_t b[12] = {};
    plat::StoreLE32(b, code);
    plat::StoreLE32(b + 4, detail);
    m.AddReplyParam(b, sizeof b);
    return code;
  };
}
