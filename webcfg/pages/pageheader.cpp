// The head of every device, array, enclosure, event-log and dump page: the
// response head, the title, the toolbar (adapter list, help, the three views,
// the previous page), the status-line script, the messages so far, and the
// opening of the page form.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "webcfg/framework/formtoken.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr const char* kMainFrame = "RIRAra";
constexpr const char* kHelpWindow = "SSAHelp";
constexpr const char* kHelpFeatures =
    "toolbar=0,location=0,directories=0,menubar=1,resizable=1,scrollbars=1,width=500,height=500";

struct ViewButton {
  uint32_t page;
  const char* on;
  const char* off;
  uint32_t goTo;
  uint32_t offTip;
};
const ViewButton kViews[] = {
    {3, "ssalogon.gif", "ssalogof.gif", 5812, 5813},
    {2, "ssaphyon.gif", "ssaphyof.gif", 5810, 5811},
    {27, "ssaencon.gif", "ssaencof.gif", 5814, 5815},
};

bool OneOf(uint32_t value, std::initializer_list<uint32_t> set) {
  for (uint32_t v : set)
    if (v == value) return true;
  return false;
}

}  // namespace

uint32_t StorPages::WritePageHeader(const char* script) {
  ExtNHttp& s = Stream();
  NavButtonsList bar(9);
  const int32_t node = static_cast<int32_t>(address.nodeNumber);
  const char letter[2] = {filterLetter, 0};
  const char* filter = filterLetter != 0 ? letter : nullptr;
  const char* nameArg = (name[0] != 0 || name[1] != 0 || name[2] != 0) ? name : nullptr;
  const char* disk = diskSerial[0] != 0 ? diskSerial : nullptr;

  bar.Add("Bssaon.gif", Load(pageId == 0 ? 3001 : 5800).Text(), 310, 56, "ssa?pageid=0", kMainFrame, nullptr);

  char file[32];
  if (pageId >= 35) std::snprintf(file, sizeof file, "help/ssaindex.htm");
  else std::snprintf(file, sizeof file, "help/ssa%2.2ld.htm", static_cast<long>(pageId));
  std::string help = file;
  if (pageId == 4 || filterLetter != 0) {
    help += '#';
    if (filterLetter != 0) help += filterLetter;
  }
  if (access(file, F_OK) == 0)
    bar.Add("helpicon.gif", Load(5802).Text(), 56, 56, help.c_str(), kHelpWindow, kHelpFeatures);
  else
    bar.Add("helpoff.gif", Load(5803).Text(), 56, 56, nullptr, kHelpWindow, kHelpFeatures);

  const bool viewsOn = OneOf(pageId, {1, 2, 3, 4, 5, 6, 24, 25, 27, 28});
  for (const ViewButton& v : kViews) {
    if (!viewsOn) {
      bar.Add(v.off, Load(v.offTip).Text(), 56, 56, nullptr, kMainFrame, nullptr);
      continue;
    }
    ResString link;
    WriteStateLink(link, v.page, 1, &node, address.local, address.ssaUid, adapterSerial, nullptr, nullptr, nullptr);
    bar.Add(v.on, Load(pageId == v.page ? 3001 : v.goTo).Text(), 56, 56, link.Text(), kMainFrame, nullptr);
  }

  const uint32_t parent = ParentPage(pageId);
  if (parent == kNoPage) {
    bar.Add("SsaPoff.gif", Load(5805).Text(), 56, 56, nullptr, kMainFrame, nullptr);
  } else {
    ResString link;
    const char* elid = s.GetArg("elid");
    if (OneOf(pageId, {15, 16, 17, 20, 32, 34})) {
      WriteStateLink(link, parent, 0, &node, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
      const uint32_t back = (pageId == 6 && OneOf(previousPageId, {2, 4, 5, 25, 28})) ? previousPageId : parent;
      if (previousPageId == 28)
        WriteStateLink(link, back, ParentPage(back), &node, address.local, address.ssaUid, adapterSerial, nullptr, elid,
                       nullptr);
      else if (back == 6 && elid != nullptr)
        WriteStateLink(link, 6, 28, &node, address.local, address.ssaUid, adapterSerial, filter, elid, disk);
      else
        WriteStateLink(link, back, ParentPage(back), &node, address.local, address.ssaUid, adapterSerial, filter, nameArg,
                       disk);
    }
    bar.Add("SsaPon.gif", Load(5804).Text(), 56, 56, link.Text(), kMainFrame, nullptr);
  }

  std::string statusScript;
  if (script == nullptr) {
    statusScript = "<script language=\"JavaScript\">\n<!-- Begin to hide script contents from old browsers\n";
    statusScript += "window.defaultStatus='";
    statusScript += Load(PageTable[pageId < kPageCount ? pageId : 0].title).Text();
    statusScript += "';\n// End the hiding here -->\n</script>\n";
    script = statusScript.c_str();
  }
  const std::string title = ProductTitle(*this);
  // The message lines of a redirect's address come with their SRNs' help
  // links.
  s.BeginPage("200", title.c_str(), "text/html", true, &bar, script, nullptr,
              [this](std::ostream& out, const char* kind, int32_t line, const char* text) {
                WriteQueryMessageLine(out, kind, line, text);
              });
  bar.Clear();
  WriteMessagePage(0);
  // The user form posts, so that no password lands in a URL, the browser's
  // history or a log, and so does the user's record view, whose Delete
  // removes the user (the server takes neither change from a link).
  s.Form("CfgForm", pageId == 7 || pageId == 21 || pageId == 26 || pageId == 32);
  // Every action the page offers goes back through this form.
  s.Hidden(kFormTokenField, FormTokenOfRequest().c_str());
  return 0;
}
