// The page writer: an HTTP answer seen as an HTML page. It writes what every
// page shares: the response head, the document head with its base reference
// and title, the body tag, the toolbar, the message lines that a redirect
// carried, and at its end the footer with the host's link and the trail of
// systems. Redirect answers are written here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>

#include "appfw/resstring.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/navbutton.h"
#include "webcfg/framework/url.h"

// Page flags.
constexpr uint8_t kPageButtonBar = 1;  // toolbar; with kPageLongBody the long body tag
constexpr uint8_t kPageLongBody = 2;
constexpr uint8_t kPageMessages = 4;  // Error, Warning and Info arguments as message lines
constexpr uint8_t kPageExplorer = 8;  // explorer background, no footer
constexpr uint8_t kPageDefault = kPageButtonBar | kPageLongBody | kPageMessages;

// HtmlEscape of a ResString.
void HtmlEscapeString(std::ostream& out, const ResString& text);

// Writes the text of a message line that a query carries, the `line`-th
// argument (from 0) named `kind` ("Error", "Warning" or "Info"), as HTML.
// Without one the page writer escapes the text.
using MessageLineWriter = std::function<void(std::ostream& out, const char* kind, int32_t line, const char* text)>;

class nhttp : public NURL, public http {
 public:
  // Reads the request from an accepted socket (the standalone server).
  nhttp(plat::SOCKET socket, uint8_t flags);
  // Takes the request from the web host's record; its arguments arrive
  // undecoded and are decoded here as a connection's would be.
  nhttp(const HostRequest& request, uint8_t flags);
  // Reads the request from any stream buffer (tests, fuzzing).
  nhttp(std::unique_ptr<std::streambuf> buffer, uint8_t flags);
  // Writes the footer when the body was written.
  ~nhttp() override;

  using NURL::Path;
  using NURL::SetPath;

  void SetFlags(uint8_t flags) { flags_ = flags & 15; }
  uint8_t Flags() const { return flags_; }
  bool BodyWritten() const { return bodyWritten_ != 0; }
  // Ends the answer of a request whose page failed on the way (it threw):
  // an error page of its own when nothing has been written yet, else a line
  // saying so after what was.
  void WritePageFailure();

  // Response head and page start. `buttons`, `headText` and `bodyName` may be
  // null. With a title the head is completed by WriteBody, whose message
  // lines `lines` writes when it is given.
  void BeginPage(const char* code, const char* title, const char* contentType, bool expires,
                 const NavButtonsList* buttons, const char* headText, const char* bodyName,
                 const MessageLineWriter& lines = nullptr);
  void WriteTitle(const char* title);
  void WriteBody(const char* title, const NavButtonsList* buttons, const char* headText, const char* bodyName,
                 const MessageLineWriter& lines = nullptr);

  // A redirect to `url`; a missing scheme, host, port or path is taken from
  // this request. The location is %-encoded and never carries CR or LF.
  void Redirect(URL url);
  // A redirect to a location; one that does not begin with "http" is
  // completed from this request's host and path.
  void RedirectTo(const char* location);

  // "https://" or "http://" by the connection, and the host as a base
  // reference names it (Authority).
  void WriteSchemeAndHost(std::ostream& out) const;
  // The host and port the pages' links name: the Host value; else the
  // server name and port; else the address and port the connection came
  // to; else "localhost". Never empty, so that a base reference is whole.
  std::string Authority() const;

 private:
  void DecodeArguments();
  void WriteFooter();
  // The whole answer of a redirect to a location already completed.
  void WriteRedirect(const std::string& location);
  bool Secure() const;

  int32_t bodyWritten_ = 0;
  uint8_t flags_ = 0;
};
