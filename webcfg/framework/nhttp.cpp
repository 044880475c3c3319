/*
 * Writes the shared frame of every configuration page onto the HTTP answer. BeginPage sends the
 * status and content type; for HTML it then writes a head whose base reference is made from the
 * scheme, Authority, the context and the first path component. With a title it goes on through
 * WriteBody, which writes the title, the body tag, the toolbar of NavButtons and the Error,
 * Warning and Info lines that the query carries. bodyWritten_ is set only by WriteBody, and the
 * destructor adds the footer only when it is set. Redirect and RedirectTo complete a location from
 * this request and pass it to WriteRedirect, which writes the whole 302 answer.
 */
#include "webcfg/framework/nhttp.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/socket.h>

#include "platform/modules.h"

void HtmlEscapeString(std::ostream& out, const ResString& text) { HtmlEscape(out, text.Text()); }

// Flags are set before the path is parsed in each constructor.
nhttp::nhttp(plat::SOCKET socket, uint8_t flags) : http(socket) {
  SetFlags(flags);
  ParsePath();
}

// Only this form decodes arguments here, because the host's record passes them undecoded.
nhttp::nhttp(const HostRequest& request, uint8_t flags) : http(request) {
  SetFlags(flags);
  DecodeArguments();
  ParsePath();
}

nhttp::nhttp(std::unique_ptr<std::streambuf> buffer, uint8_t flags) : http(std::move(buffer)) {
  SetFlags(flags);
  ParsePath();
}

// A page started without a title never set bodyWritten_, so it gets no footer.
nhttp::~nhttp() {
  if (bodyWritten_ != 0) WriteFooter();
  flush();
}

namespace {

constexpr const char* kPageFailureText = "The page could not be completed.";

}  // namespace

void nhttp::DecodeArguments() {
  // Decoding never lengthens a text: each is decoded where it is.
  EditArgs([](char* text) { DecodeArgument(text); });
}

// Only a stream buffer that has a TCP connection flagged as secure counts as https; a test buffer
// without a connection gives http.
bool nhttp::Secure() const {
  plat::TcpConnection* c = ConnectionBuffer() ? ConnectionBuffer()->Connection() : nullptr;
  return c != nullptr && (c->flags & plat::kTcpSecure) != 0;
}

// The Host value is returned exactly as the client sent it, port included when it has one.
std::string nhttp::Authority() const {
  if (HostValue() != nullptr && *HostValue()) return HostValue();
  if (Values().serverName != nullptr && *Values().serverName)
    return std::string(Values().serverName) + ":" + std::to_string(Values().serverPort);
  // A request without Host (HTTP/1.0 allows it) on a server that was given
  // no name of its own: the address it was reached at.
  plat::TcpConnection* c = ConnectionBuffer() ? ConnectionBuffer()->Connection() : nullptr;
  if (c != nullptr) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Only an IPv4 local address is used here; any other family, or a failing getsockname, falls
    // through to "localhost".
    if (getsockname(c->socket, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET) {
      char address[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &local.sin_addr, address, sizeof address);
      // The result is the dotted address, a colon, and the port converted to host order.
      return std::string(address) + ":" + std::to_string(ntohs(local.sin_port));
    }
  }
  return "localhost";
}

void nhttp::WriteSchemeAndHost(std::ostream& out) const {
  out << (Secure() ? "https://" : "http://");
  WriteHeaderValue(out, Authority().c_str());
}

void nhttp::BeginPage(const char* code, const char* title, const char* contentType, bool expires,
                      const NavButtonsList* buttons, const char* headText, const char* bodyName,
                      const MessageLineWriter& lines) {
  WriteStatus(code, expires);
  WriteContentType(contentType);
  *this << "\r\n";
  // For a content type that is not HTML, or has none, the answer stops after the blank line that
  // ends the headers, and the caller writes the body.
  if (contentType == nullptr || std::strcmp(contentType, "text/html") != 0) return;
  *this << "<html>\n<head>\n<base href=\"";
  // The scheme and host go first into a separate string so that they can be HTML-escaped as one
  // piece inside the attribute.
  std::ostringstream base;
  WriteSchemeAndHost(base);
  HtmlEscape(*this, base.str().c_str());
  *this << '/';
  if (*Context()) {
    HtmlEscape(*this, Context());
    *this << '/';
  }
  if (ComponentCount() > 0) HtmlEscape(*this, Component(0));
  *this << "\">\n";
  // With a title, WriteBody finishes the head and sets bodyWritten_. Without one the head is
  // closed here and no footer follows.
  if (title != nullptr && *title) {
    WriteBody(title, buttons, headText, bodyName, lines);
    return;
  }
  *this << "</head>\n<body ";
  if (bodyName) *this << "name=\"" << bodyName << "\" ";
  *this << ((flags_ & kPageExplorer) ? "background=\"ssaexpl.gif\">\n" : "background=\"background.gif\">\n");
}

// Only the part of the context after its last colon is used, so "sys1::sys2" gives a title of
// "sys2 - " followed by the title text. Without a context, the host name is used when there is
// one.
void nhttp::WriteTitle(const char* title) {
  *this << "<title>";
  const char* context = Context();
  const char* host = Values().hostName;
  if (*context) {
    const char* colon = std::strrchr(context, ':');
    HtmlEscape(*this, colon ? colon + 1 : context);
    *this << " - ";
  } else if (host != nullptr && *host) {
    HtmlEscape(*this, host);
    *this << " - ";
  }
  *this << (title ? title : "") << "\n</title>\n";
}

namespace {

struct MessageKind {
  const char* name;
  const char* icon;
  const char* font;
};

// The order of this table sets the order of the groups on the page: all Error lines first, then
// Warning, then Info.
const MessageKind kMessageKinds[] = {
    {"Error", "<img align=top src=\"error.gif\" alt=\"*error*\">", "<em><font size=+1 color=\"#FF0000\">"},
    {"Warning", "<img align=top src=\"warn.gif\" alt=\"*warn*\">", "<em><font size=+1 color=\"#000000\">"},
    {"Info", "<img align=top src=\"info.gif\" alt=\"*info*\">", "<em><font size=+1 color=\"#000000\">"},
};

}  // namespace

// bodyWritten_ is set first, so the footer is written even when a later write fails.
void nhttp::WriteBody(const char* title, const NavButtonsList* buttons, const char* headText,
                      const char* bodyName, const MessageLineWriter& lines) {
  bodyWritten_ = 1;
  WriteTitle(title);
  *this << "</head>\n";
  if (headText) *this << headText << "\n";
  // With neither the toolbar flag nor the long-body flag, only the short body tag is written, with
  // no toolbar and no message lines.
  if ((flags_ & (kPageButtonBar | kPageLongBody)) == 0) {
    *this << "<body ";
    if (bodyName) *this << "name=\"" << bodyName << "\" ";
    *this << (flags_ == kPageExplorer ? "background=\"ssaexpl.gif\">\n" : "background=\"background.gif\">\n");
    return;
  }
  *this << "<body ";
  if (bodyName) *this << "name=\"" << bodyName << "\" ";
  *this << "background=\"background.gif\">" << "\n";
  // The toolbar needs both a list and kPageButtonBar; kPageLongBody alone gives the long body tag
  // without it.
  if (buttons != nullptr && (flags_ & kPageButtonBar)) {
    *this << "<table>\n  <tr align=center>\n";
    for (uint32_t i = 0; i < buttons->Count(); ++i) {
      const NavButton& b = buttons->At(i);
      // Buttons without an image, such as those emptied by a zero size, leave no cell.
      if (b.image.empty()) continue;
      *this << "<td>";
      if (!b.link.empty()) {
        *this << "<a href=\"" << b.link << "\"";
        // With a target, the click also opens the link in a window of that name and focuses it;
        // the features, when present, become window.open's third argument.
        if (!b.target.empty()) {
          *this << " target=\"" << b.target << "\" onClick='newWin=window.open( \"" << b.link << "\", \""
                << b.target;
          if (b.features) *this << "\", \"" << b.features;
          *this << "\" ); newWin.focus();'";
        }
        if (!b.tooltip.empty())
          *this << " title=\"" << b.tooltip << "\" onMouseOver=\"window.status='" << b.tooltip
                << "'; return true;\"";
        *this << ">";
      }
      *this << "<img ";
      if (!b.tooltip.empty()) *this << "alt=\"" << b.tooltip << "\"";
      // A size is written only when both width and height were set.
      if (b.width != -1 && b.height != -1)
        *this << " width=" << static_cast<uint32_t>(b.width) << " height=" << static_cast<uint32_t>(b.height);
      *this << " src=\"" << b.image << "\"";
      // Combined with the tag's closing text, a linked image ends as " border=0></a></td>".
      if (!b.link.empty()) *this << " border=0></a";
      *this << "></td>\n";
    }
    *this << "</tr>\n</table>\n<hr>\n";
  }
  if (flags_ & kPageMessages) {
    for (const MessageKind& kind : kMessageKinds) {
      if (GetArg(kind.name) == nullptr) continue;
      *this << kind.icon;
      // n counts the lines of each kind from 0, and the same number reaches the MessageLineWriter.
      for (int32_t n = 0; const char* value = GetArg(kind.name, n); ++n) {
        *this << kind.font;
        if (lines) lines(*this, kind.name, n, value);
        else HtmlEscape(*this, value);
        *this << "</font></em><br>\n";
      }
      *this << "<hr>\n";
    }
  }
}

void nhttp::WritePageFailure() {
  // The failure may have left the stream's state bad; what can still go out
  // is written.
  clear();
  // Before any status has gone out, a complete 500 page is sent. After that, only a paragraph can
  // be added to what was already written.
  if (!StatusWritten()) {
    WriteStatus("500", false);
    WriteContentType("text/html");
    *this << "\r\n<html>\n<head><title>Error</title></head>\n<body>\n<h2>" << kPageFailureText
          << "</h2>\n</body>\n</html>\n";
  } else {
    *this << "\n<p><b>" << kPageFailureText << "</b></p>\n";
  }
  flush();
}

void nhttp::WriteFooter() {
  // Explorer pages get only the closing tags.
  if ((flags_ & kPageExplorer) == 0) {
    *this << "\n<hr>\n";
    // The Main Menu button is left out on the main page itself.
    if (ComponentCount() == 0 || std::strcmp(Component(0), "main") != 0)
      *this << "<a target=\"_top\" href=\"main\"><img alt=\"*Main Menu*\" src=\"/bigbutt.gif\""
            << " height=55 width=203></a>" << "\n" << "<br>";
    *this << "<a target=\"_top\" href=\"/index\">";
    // The link text is the web host's own, from its string table.
    constexpr uint32_t kHostIndexText = 14303;
    // The link text comes from the web host's string table. If the module is not loaded or the
    // string is not found, the buffer stays zeroed and the text is empty.
    plat::HMODULE host = plat::GetModuleHandleA("VTLWEB.EXE");
    char text[512] = {};
    if (host != nullptr) plat::LoadStringA(host, kHostIndexText, text, sizeof text);
    HtmlEscape(*this, text);
    *this << "</a>";
    std::string context = Context();
    if (!context.empty()) {
      *this << "-><a href=\"/main\">";
      HtmlEscape(*this, Values().hostName);
      *this << "</a>";
      // Every system of the trail but the last is linked to its own main page.
      size_t at = context.find("::");
      // For "a::b::c" this writes one link, to "/a::b/main" with the text "b". The next search
      // from index 6 finds no "::", so the loop ends and "c" is left unlinked.
      while (at != std::string::npos) {
        size_t next = context.find("::", at + 2);
        if (next == std::string::npos) break;
        std::string prefix = context.substr(0, next);
        size_t colon = prefix.rfind(':');
        *this << "-><a href=\"/";
        HtmlEscape(*this, prefix.c_str());
        *this << "/main\">";
        HtmlEscape(*this, prefix.c_str() + colon + 1);
        *this << "</a>";
        at = next;
      }
    }
  }
  *this << "\n</body>\n" << "</html>\n";
}

namespace {

std::string LocationOf(const URL& url) {
  std::ostringstream out;
  out << url;
  return out.str();
}

}  // namespace

// The location is escaped one way for the header and the HTML way for the body's link and text.
void nhttp::WriteRedirect(const std::string& location) {
  // Every header line ends in CR LF, as HTTP wants.
  *this << "HTTP/1.0 302 OK\r\nStatus: 302\r\n" << kFramingHeaders << "Location: ";
  WriteHeaderValue(*this, location.c_str());
  *this << "\r\n\r\n<h2>This page has moved please see <a href=\"";
  HtmlEscape(*this, location.c_str());
  *this << "\">";
  HtmlEscape(*this, location.c_str());
  *this << "</a></h2>\n";
  flush();
}

// For an Authority of "srv:8443", a URL with no host or port gets host "srv" and port 8443. With
// no colon, the port is left as it is.
void nhttp::Redirect(URL url) {
  if (!url.Scheme()) url.SetScheme(Secure() ? "https" : "http");
  const std::string authority = Authority();
  const size_t colon = authority.find(':');
  if (!url.Host()) url.SetHost(authority.substr(0, colon).c_str());
  if (url.Port() == 0 && colon != std::string::npos) url.SetPort(std::atoi(authority.c_str() + colon + 1));
  // A URL without a path takes this request's path.
  if (!url.Path()) url.SetPath(URL::Path());
  WriteRedirect(LocationOf(url));
}

void nhttp::RedirectTo(const char* location) {
  const char* loc = location ? location : "";
  std::ostringstream full;
  if (std::strncmp(loc, "http", 4) != 0) {
    WriteSchemeAndHost(full);
    if (loc[0] != '/') {
      const char* path = URL::Path() ? URL::Path() : "";
      const char* slash = std::strrchr(path, '/');
      if (slash) full << std::string(path, slash) << '/';
      else full << '/';
    }
  }
  full << loc;
  WriteRedirect(full.str());
}
