// Stand-in pages for the plug-in's tests and benchmark: an adapter list of
// sixteen rows, as large as a full system's, and a tail that closes its form.
// A row's name comes from the `name` argument so tests can see it escaped;
// with a `fault` argument the list throws.
#include <stdexcept>
#include <string>

#include "webcfg/framework/nhttp.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

namespace {

uint32_t StandInAdapterList(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // A page that fails on the way, as a fault of a page would make it.
  if (s.GetArg("fault") != nullptr) throw std::logic_error("a fault of the page");
  s.BeginPage("200", "Adapter list", "text/html", true, nullptr, nullptr, nullptr);
  page.WriteMessagePage(0);
  s.Form("CfgForm", false);
  const char* name = s.GetArg("name");
  s << "<table border=1>\n";
  for (int i = 0; i < 16; ++i) {
    ResString link;
    page.WriteStateLink(link, 1, 0, &i, 1, nullptr, "A1B2C3D4", nullptr, nullptr, nullptr);
    s << "<tr><td>";
    s.Image("SsaAdp.gif", "Adapter", 0, 0, 30, 62, nullptr, "Go to the Adapter view page.", nullptr, -1, -1,
            link.Text(), "RIRAra", 1);
    s << "</a></td><td>";
    HtmlEscape(s, name ? name : "SSA adapter");
    s << "</td><td>Node " << i << "</td><td>A1B2C3D4</td><td>Available</td></tr>\n";
  }
  s << "</table>\n";
  return 0;
}

uint32_t StandInTail(StorPages& page, int32_t) {
  ExtNHttp& s = page.Stream();
  s << "<p>\n<hr>\n";
  s.SubmitButton("action", page.Load(3001).Text());
  page.WriteStateFields();
  s << "\n</form>\n";
  return 0;
}

const bool g_installed = [] {
  Pages().AdapterList = StandInAdapterList;
  Pages().WritePageTail = StandInTail;
  return true;
}();

}  // namespace
