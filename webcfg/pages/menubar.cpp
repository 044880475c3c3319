// The menu bar of the top-left frame: help, the list of all resources, the
// version check, the event logger and the security manager; behind a log-in
// also the way to log in again.
#include <string>
#include <vector>

#include "webcfg/framework/encoding.h"
#include "webcfg/framework/formtoken.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kReLoginText = 3053;  // "Re-login"

struct MenuBarEntry {
  const char* image;
  const char* target;
  const char* link;
  uint32_t pageId;  // kNoPage: none
  uint32_t textId;  // alt text and status-line text
  uint32_t alertId;  // 0: none
};

const MenuBarEntry kMenuBar[] = {
    {"ssatools.gif", "SSATools", "help/ssaindex.htm#SSAExplorer", kNoPage, 5809, 0},
    {"ssasyson.gif", "RIRAra", "ssa?pageid=23&prevpgId=0&filter=C", kNoPage, 5816, 0},
    {"ssacvers.gif", "CheckVersions", "ssa?", 33, 5822, 3728},
    {"ssaelogb.gif", "RIRAra", "ssa?pageid=15", kNoPage, 5818, 0},
};

// The security manager: the standalone server's security pages, in the main
// frame like every other page. The plug-in's host serves none, so its menu
// bar has no such button.
const MenuBarEntry kSecurityEntry = {"ssascb.gif", "RIRAra", "ssa?pageid=20", kNoPage, 5819, 0};

}  // namespace

uint32_t WriteMenuBar(StorPages& page) {
  ExtNHttp& s = page.Stream();
  BeginFramePage(page, 31, "top.name=\"SSADVN\"\n");
  s << "<table border=1 align=left cellspacing=0 cellpadding=0>\n  <tr>\n";
  std::vector<const MenuBarEntry*> entries;
  for (const MenuBarEntry& e : kMenuBar) entries.push_back(&e);
  if (page.Secure()) entries.push_back(&kSecurityEntry);
  for (const MenuBarEntry* entry : entries) {
    const MenuBarEntry& e = *entry;
    s << "<td width=" << 30 << " height=" << 30 << ">";
    std::string link = e.link;
    if (e.pageId != kNoPage) link += "pageid=" + std::to_string(e.pageId);
    const ResString text = page.Load(e.textId);
    const char* alt = *text.Text() ? text.Text() : nullptr;
    if (e.alertId != 0) {
      const ResString alert = page.Load(e.alertId);
      s.Anchor(link.c_str(), alt, e.target, nullptr, nullptr, kClickAlertTrue, alert.Text(), nullptr);
      s.Image(e.image, alt, 0, 0, 30, 30, nullptr, alt, nullptr, -1, -1, nullptr, nullptr, 0);
      s << "</a>";
    } else {
      s.Image(e.image, alt, 0, 0, 30, 30, nullptr, alt, nullptr, -1, -1, link.c_str(), e.target, 0);
    }
    s << "</td>\n";
  }
  // Behind a log-in the bar also offers to log in again, as another user:
  // the request's Re-login action makes the server ask the browser for a
  // name and password whoever is logged in.
  if (page.Secure()) {
    const ResString relogin = page.Load(kReLoginText);
    std::string link = "ssa?pageid=0&action=";
    AppendLinkValue(link, relogin.Text());
    // An action, which the server takes only with the form token.
    link += std::string("&") + kFormTokenField + "=" + page.FormTokenOfRequest();
    s << "<td height=" << 30 << " nowrap>";
    s.Anchor(link.c_str(), nullptr, "SSADVN", relogin.Text(), nullptr, 0, nullptr, nullptr);
    s << "&nbsp;" << relogin << "&nbsp;</a></td>\n";
  }
  s << "  </tr>\n</table>\n";
  s.flush();
  return 0;
}
