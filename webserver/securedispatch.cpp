// The page context and dispatcher of the standalone server: every request is
// logged in against the user store before anything else is done for it.
#include <string>

#include "webcfg/framework/storpages.h"
#include "webserver/security.h"

namespace {

constexpr uint32_t kReLogin = 3053;
constexpr uint32_t kNotPrivileged = 5012;  // "Security: user does not have the appropriate privileges."
constexpr uint8_t kUnauthorisedFlags = 12;

}  // namespace

StorPages::StorPages(web::Security& security, plat::HMODULE* module, ExtNHttp* stream)
    : security_(&security), module_(module), stream_(stream) {
  // Only this request's credentials count, never an earlier one's.
  security.Login(stream->User(), stream->Password());
  loggedLevel_ = security.LoggedLevel();
}

void StorPages::WriteNotAuthorised() {
  ExtNHttp& s = *stream_;
  s.SetFlags(kUnauthorisedFlags);
  s.BeginPage("401", Load(3565).Text(), "text/html", true, nullptr, nullptr, nullptr);
  ResString upper = Load(3565);
  upper.ToUpper();
  s << "<script language=\"JavaScript\">\n<!---\n  top.document.open();\n  top.document.clear();\n"
    << "  top.document.write( \"<table align=center height=100%><tr><td align=center valign=center><b>"
    << upper.Text() << "<br><p>" << Load(3566).Text() << "</b></td></tr></table>\" );\n//--->\n</script>\n";
  s.flush();
}

uint32_t StorPages::DispatchSecurePage() {
  if (loggedLevel_ == 0) {
    WriteNotAuthorised();
    return kNotPrivileged;
  }
  const char* action = stream_->GetArg("action");
  if (action != nullptr && Load(kReLogin).Equals(action)) {
    // Logging out is an action like the others: a link on a page of another
    // site, which cannot know the form token, must not log the user out.
    if (CrossSiteAction()) return Fail(kNotPrivileged);
    WriteNotAuthorised();
    return kNotPrivileged;
  }
  return DispatchPage();
}
