// The confirmation page: asks before a consequential action runs. The
// pending action and the calling page's state travel in the form only; the
// page tail adds "Yes" and "No" (named answer) and leads back to the calling
// page, whose action handler then sees the action with the answer.
#include <string>

#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kConfirmationPage = 9;
constexpr uint32_t kConfirmTitle = 4900;  // "Confirm"
constexpr uint32_t kFixButton = 3024;     // "Fix"
constexpr uint32_t kAdapterViewPage = 1;
constexpr uint32_t kArrayViewPage = 5;
constexpr uint32_t kAnalysisPage = 17;

}  // namespace

uint32_t Confirmation(StorPages& page, uint32_t question, uint32_t explanation) {
  ExtNHttp& s = page.Stream();
  page.returnPage = page.previousPageId;
  page.previousPageId = page.pageId;
  page.pageId = kConfirmationPage;
  const uint32_t caller = page.previousPageId;

  const uint32_t header = page.WritePageHeader(nullptr);
  if (header != 0) return header;

  std::string object;
  if (caller == kArrayViewPage) object = ResourceNameText(page, page.name);
  else if (caller != kAdapterViewPage) object = ResourceSerialText(page, page.diskSerial);

  const ResString title = page.Load(kConfirmTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kConfirmationPage].icon, title.Text(), 3, 0, 54, 56, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br>";
  if (caller != kAnalysisPage) s << "\n      " << HtmlEscaped(object.c_str());
  s << "</td>\n";
  s << "    <td><h1>" << kTitleSsa << title.Text() << "</h1>\n        ";
  if (caller != kAnalysisPage) s << HtmlEscaped(page.adapterSerial);
  else s << page.Load(kFixButton).Text();
  s << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";

  s << "<b>" << page.Load(question).Text() << "</b>\n<p>" << page.Load(explanation).Text() << "\n";

  if (const char* elid = s.GetArg("elid")) s.Hidden("elid", HtmlEscaped(elid).c_str());
  s.Hidden("action", page.Load(page.actionId).Text());
  s.flush();
  return 0;
}
