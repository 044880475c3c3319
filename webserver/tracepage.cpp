// The trace page: the trace file of the user store with numbered lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "webcfg/framework/storpages.h"
#include "webserver/security.h"
#include "webserver/securitypages.h"

namespace web {

namespace {

constexpr size_t kLineText = 515;  // characters of a line taken at a time

// The next piece of a line: up to a line feed or kLineText characters; a
// longer line goes on as the next piece. False at the end of the file.
bool ReadPiece(std::FILE* file, std::string& out) {
  out.clear();
  int c = 0;
  while (out.size() < kLineText && (c = std::fgetc(file)) != EOF) {
    if (c == '\n') return true;
    out.push_back(static_cast<char>(c));
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return !out.empty() || c != EOF;
}

}  // namespace

uint32_t TracePage(StorPages& page) {
  ExtNHttp& s = page.Stream();
  std::FILE* file = std::fopen(page.UserStore()->TraceFileName().c_str(), "r");
  page.pageId = 34;
  page.previousPageId = 20;
  uint32_t code = kTraceNotLoaded;
  if (file != nullptr && (code = page.WritePageHeader(nullptr)) == 0) {
    s << "<center>\n<table>\n  <tr align=center>\n    <td>";
    s.Image("ssaSc.gif", page.Load(3032).Text(), 3, 0, 39, 100, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr,
            0);
    s << "</td>\n    <td> <h1><font color=#ff0000>S</font><font color=#00ff00>S</font><font color=#0000ff>A</font> "
      << page.Load(4051).Text() << "</h1></td>\n  </tr>\n</table>\n</center>\n<p>\n<pre>\n";
    uint32_t n = 1;
    std::string piece;
    while (ReadPiece(file, piece)) {
      if (piece.empty() || piece[0] == ' ' || piece[0] == '\0') continue;
      std::string number = std::to_string(n);
      if (number.size() > 6) number.resize(6);
      number += '.';
      number.resize(8, ' ');
      s << number;
      HtmlEscape(s, piece.c_str());
      s << "\n";
      ++n;
    }
    s << "</pre>\n";
  }
  if (file != nullptr) std::fclose(file);
  if (code != 0) page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassSrn, nullptr);
  return code;
}

}  // namespace web
