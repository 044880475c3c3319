// The window of three frames a browser gets for the plug-in's URL: the menu
// bar top left, the explorer tree below it, the main frame on the right.
#include <string>

#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

uint32_t WriteFrameset(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // The outer frameset gives the left column 225 pixels and the rest to the right; the left column
  // splits into a 42-pixel menu row (page 031) over the explorer (page 030), and the right frame
  // opens on page 0.
  std::string frames = "<frameset cols=\"225,*\">\n";
  frames += "  <frameset rows=\"42,*\" noresize>\n";
  frames += "    <frame name=\"SSAMenu\" src=\"ssa?pageid=031\" scrolling=no marginwidth=1 marginheight=1>\n";
  frames += "    <frame name=\"SSAExplorer\" src=\"ssa?pageid=030\" marginwidth=1 marginheight=3 scrolling=auto>\n";
  frames += "  </frameset>\n";
  frames += "  <frame name=\"RIRAra\" src=\"ssa?pageid=0\" scrolling=auto>\n";
  frames += "</frameset>";
  const std::string title = ProductTitle(page);
  s.SetFlags(kPageExplorer);
  s.BeginPage("200", title.c_str(), "text/html", true, nullptr, frames.c_str(), "SSADVN");
  // Browsers without frames get text 3550, a link to page 0 labelled with text 3551, then text
  // 3552.
  s << "<noframes>" << page.Load(3550).Text() << "<a href=\"ssa?pageid=0\">" << page.Load(3551).Text() << "</a> "
    << page.Load(3552).Text() << "</noframes>\n";
  s.flush();
  return 0;
}

std::string ProductTitle(const StorPages& page) {
  return std::string(" - ") + page.Load(3300).Text() + " (v" + kPagesVersion + ")";
}

void BeginFramePage(StorPages& page, uint32_t pageId, const char* scriptLines) {
  ExtNHttp& s = page.Stream();
  const ResString title = page.Load(PageTable[pageId].title);
  std::string script = "<script language=JavaScript>\n<!---\nwindow.defaultStatus=\"";
  script += title.Text();
  script += "\"\n";
  // scriptLines goes in unchanged after the status line, so each of its lines needs its own line
  // feed or the closing comment marker joins its last line.
  script += scriptLines;
  script += "// --->\n</script>";
  s.SetFlags(kPageExplorer);
  s.BeginPage("200", title.Text(), "text/html", true, nullptr, script.c_str(), nullptr);
}
