// Sends the browser to the level-check service with the levels installed
// here, as the back-end describes them in its version query.
#include <cctype>
#include <cstring>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

// Letters, digits, '_', '-' and '.' stay; every other byte is %-encoded, so
// that no level text from an adapter or a disk can add a header line or an
// argument of its own.
void AppendEncoded(std::string& out, const char* begin, const char* end) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = begin; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace

void RemoveSpaces(char* text) {
  char* to = text;
  for (const char* from = text; *from; ++from)
    if (*from != ' ') *to++ = *from;
  *to = '\0';
}

std::string LevelCheckQuery(const char* query) {
  std::string out;
  const char* p = query;
  while (*p) {
    const char* end = p + std::strcspn(p, "&");
    const char* equals = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!out.empty()) out += '&';
    if (equals == nullptr) {
      AppendEncoded(out, p, end);
    } else {
      AppendEncoded(out, p, equals);
      out += '=';
      AppendEncoded(out, equals + 1, end);
    }
    p = *end ? end + 1 : end;
  }
  return out;
}

uint32_t WriteCheckVersions(StorPages& page) {
  IpcMessage message(REQ_VERSION_QUERY);
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  return WriteCheckVersionsReply(page, message, status);
}

uint32_t WriteCheckVersionsReply(StorPages& page, const IpcMessage& message, uint32_t status) {
  ExtNHttp& s = page.Stream();
  uint8_t* query = nullptr;
  if (status == 0) {
    query = CopyReplyField(message, 0, &status);
    // The text must end inside its field and say something.
    if (query != nullptr && (query[0] == '\0' || std::memchr(query, '\0', message.ReplyParamSize(0)) == nullptr)) {
      delete[] query;
      query = nullptr;
      status = 6822;
    }
  }
  if (status != 0) {
    s.BeginPage("200", page.Load(6498).Text(), "text/html", true, nullptr, nullptr, nullptr);
    s << "<table align=center valign=center border=0>\n  <tr>\n    <td>" << page.Load(6499).Text() << "</td>\n  </tr>\n</table>\n";
    s.flush();
    return status;
  }
  auto* text = reinterpret_cast<char*>(query);
  RemoveSpaces(text);
  ResString base;
  GetLevelCheckUrl(base);
  std::string location = "http://";
  location += base.Text();
  location += "?";
  location += LevelCheckQuery(text);
  delete[] query;
  s.RedirectTo(location.c_str());
  return 0;
}
