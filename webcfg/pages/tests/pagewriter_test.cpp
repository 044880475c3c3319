// The page writer and the element writers against small expected fragments.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "pagefixtures.h"
#include "webcfg/framework/nhttp.h"

namespace {

// What the writer produced after the request was read.
std::string Written(const std::function<void(ExtNHttp&)>& write, const std::string& target = "/ssa",
                    uint8_t flags = kPageDefault, const std::string& headers = "") {
  // Declared before the stream, so the string is still alive when the stream's destructor writes
  // into it.
  std::string out;
  {
    // ForeignRequest adds no form token, so the stream reads the target exactly as given.
    ExtNHttp s(std::make_unique<SinkBuf>(ForeignRequest(target, headers), &out), flags);
    // Nothing is written before the callback runs, so the output holds only what the callback and
    // the stream's destructor write.
    write(s);
  }
  return out;
}

// One writer call and the exact HTML it must produce.
struct ElementCase {
  const char* what;
  std::function<void(ExtNHttp&)> write;
  const char* html;
};

TEST(ElementWriters, EachWritesItsFragment) {
  // Captured by reference in the select cases below, so it must outlive the loop that runs them.
  const char* options[] = {"one", "two", "three"};
  const ElementCase cases[] = {
      {"form without name", [](ExtNHttp& s) { s.Form(nullptr, false); }, "<form method=get>\n"},
      {"named post form", [](ExtNHttp& s) { s.Form("CfgForm", true); }, "<form name=\"CfgForm\" method=post>\n"},
      {"submit", [](ExtNHttp& s) { s.SubmitButton("action", "Refresh"); },
       "<input type=submit name=\"action\" value=\"Refresh\">"},
      {"bare submit", [](ExtNHttp& s) { s.SubmitButton(nullptr, nullptr); }, "<input type=submit>"},
      {"submit with confirm", [](ExtNHttp& s) { s.SubmitButtonOnClick("action", "Stop", 3, "Sure?"); },
       "<input type=submit name=\"action\" value=\"Stop\" onClick=\"if( window.confirm('Sure?') ) return true; "
       "else return false;\">"},
      {"radio", [](ExtNHttp& s) { s.RadioButton("r", "v"); },
       "<input type=radio\n       name=\"r\"\n       value=\"v\">"},
      {"check box, flag 256 is not checked", [](ExtNHttp& s) { s.CheckBox("c", "v", static_cast<uint8_t>(256), nullptr); },
       "<input type=checkbox\n       name=\"c\"\n       value=\"v\">"},
      {"checked box with script", [](ExtNHttp& s) { s.CheckBoxInt("c", -4, 1, "f()"); },
       "<input type=checkbox\n       name=\"c\"\n       value=\"-4\" CHECKED\nonClick=\"f()\">"},
      {"text input without script", [](ExtNHttp& s) { s.TextInput("t", "x", 10, 15, nullptr); },
       "<input type=text\n       name=\"t\"\n       value=\"x\"\n       size=10\n       maxlength=15>"},
      {"numbered text input with script", [](ExtNHttp& s) { s.TextInputULongName(7, 9, 2, 3, "g()"); },
       "<input type=text\n       name=\"7\"\n       value=\"9\"\n       size=2\n       maxlength=3\nonChange=\"g()\">"},
      {"reset", [](ExtNHttp& s) { s.ResetButton("Reset"); }, "<input type=reset\n       value=\"Reset\">"},
      {"hidden", [](ExtNHttp& s) { s.HiddenLong("Local", -1); },
       "<input type=hidden\n       name=\"Local\"\n       value=\"-1\">"},
      {"select, the selected option first",
       [&](ExtNHttp& s) { s.Select("s", 3, 0, options, 3, "two"); },
       "<select name=\"s\"\n        size=3>\n  <option selected>two\n <option>one\n <option>three\n</select>"},
      {"multiple select", [&](ExtNHttp& s) { s.Select("s", 1, 1, options, 1, nullptr); },
       "<select name=\"s\"\n        size=1\n        multiple>\n <option>one\n</select>"},
      {"named image", [](ExtNHttp& s) {
         // With the last argument at 1, a name attribute equal to the source is written right
         // after src, with no blank between the two attributes, exactly as expected below. The -1
         // arguments leave their attributes out.
         s.Image("b.gif", nullptr, 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 1);
       },
       "<img src=\"b.gif\"name=\"b.gif\">"},
      {"image with size 0 height and hints", [](ExtNHttp& s) {
         // Alignment 3 is written as "center"; height 0 still appears, while width -1 does not.
         // The hint becomes an alert on click, and the two status texts become mouse-over and
         // mouse-out handlers.
         s.Image("a.gif", "Alt", 3, 0, 0, -1, "hint", "over", "out", 2, -1, nullptr, nullptr, 0);
       },
       "<img src=\"a.gif\" alt=\"Alt\" align=\"center\" border=0 height=0 hspace=2 onClick=\"window.alert('hint'); "
       "return false\" onMouseOver=\"window.status='over'; return true;\" onMouseOut=\"window.status='out'; "
       "return true;\">"},
      {"unknown alignment", [](ExtNHttp& s) {
         // An alignment code outside the known ones yields an empty align attribute rather than
         // leaving the attribute out.
         s.Image("a.gif", nullptr, 9, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
       },
       "<img src=\"a.gif\" align=\"\">"},
      {"image link with roll-over", [](ExtNHttp& s) {
         // A link target turns the image into an anchor whose handlers swap the image on roll-over
         // and swap it back on mouse-out; the image itself gets border 0.
         s.Image("a.gif", "Alt", 0, 0, -1, -1, nullptr, "over", nullptr, -1, -1, "ssa?pageid=1", "RIRAra", 1);
       },
       "<a name=\"Alt\" target=\"RIRAra\" href=\"ssa?pageid=1\" onMouseOver=\"ImageChange( 'a.gif' ); "
       "window.status='over'; return true;\" onMouseOut=\"ImageChangeBack( 'a.gif' ); return true;\">"
       "<img src=\"a.gif\"name=\"a.gif\" alt=\"Alt\" border=0></a>"},
      {"anchor with status texts", [](ExtNHttp& s) { s.Anchor("", nullptr, nullptr, "in", "out", 7, "", nullptr); },
       "<a href=\"\" onMouseOver=\"window.status='in'; return true;\" onMouseOut=\"window.status='out'; return "
       "true;\" onClick=\"; return false;\">"},
  };
  // The output must equal the fragment exactly, so the stream's destructor adds nothing when no
  // page was begun.
  for (const ElementCase& c : cases) {
    std::string out = Written(c.write);
    EXPECT_EQ(out, c.html) << c.what;
  }
}

// Maps each click kind to its handler text; kinds 5 and 9 produce the same handler.
TEST(ElementWriters, ClickKinds) {
  const std::pair<int, const char*> cases[] = {
      {1, " onClick=\"window.alert('T'); return true\""},
      {2, " onClick=\"window.alert('T'); return false\""},
      {3, " onClick=\"if( window.confirm('T') ) return true; else return false;\""},
      {4, " onClick=\"if( window.confirm('T') ) return false; else return true;\""},
      {5, " onClick=\"return T;\""},
      {6, " onClick=\"T;\""},
      {7, " onClick=\"T; return false;\""},
      {8, " onClick=\"T; return true;\""},
      {9, " onClick=\"return T;\""},
  };
  for (const auto& c : cases) {
    const int kind = c.first;
    EXPECT_EQ(Written([&](ExtNHttp& s) { s.OnClick(kind, "T"); }), c.second) << kind;
  }
  // With no text, nothing is written at all, not even the attribute name.
  EXPECT_EQ(Written([](ExtNHttp& s) { s.OnClick(6, nullptr); }), "");
}

// With no query, the URL is the path followed by "?"; every argument is followed by '&'.
TEST(ElementWriters, RequestUrlRebuildsTheQueryEncoded) {
  ResString url;
  Written([&](ExtNHttp& s) { s.RequestUrl(url); });
  EXPECT_STREQ(url.Text(), "/ssa?");
  // A value that would close the attribute it lands in travels encoded.
  Written([&](ExtNHttp& s) { s.RequestUrl(url); }, "/ssa?pageid=30&x=%22%3E%3Cscript%3E");
  // The arguments are decoded when the request is read and encoded again with lower-case hex
  // digits, so %3E comes back as %3e.
  EXPECT_STREQ(url.Text(), "/ssa?pageid=30&x=%22%3e%3cscript%3e&");
}

// The script defines the lookup function and two swap functions; one swap sets the 'S'-prefixed
// image, the other restores the plain one.
TEST(ElementWriters, RollOverScriptNamesTheThreeFunctions) {
  std::string out = Written([](ExtNHttp& s) { s.WriteImageScript(); });
  EXPECT_TRUE(Has(out, "function FindImg( imgName )\n{\n"));
  EXPECT_TRUE(Has(out, "    img.src = 'S' + imageName;\n} // ImageChange()\n"));
  EXPECT_TRUE(Has(out, "    img.src = imageName;\n} // ImageChange()\n"));
}

// Quote, ampersand, angle brackets and apostrophe become entities, while blank, underscore, hyphen
// and dot pass through unchanged.
TEST(HtmlEscapeTest, QuotesAmpersandsAndAngles) {
  std::ostringstream out;
  HtmlEscape(out, "a\"b&c<d>e'f g_h-1.2");
  EXPECT_EQ(out.str(), "a&quot;b&amp;c&lt;d&gt;e&#39;f g_h-1.2");
  std::ostringstream none;
  HtmlEscape(none, nullptr);
  EXPECT_EQ(none.str(), "");
}

// The request path "/A::B::C/ssa/page" gives a base without its last component and a title led by
// the last "::" part, "C".
TEST(PageWriter, PageHeadBodyToolbarAndFooter) {
  NavButtonsList buttons(2);
  buttons.Add("Bssaon.gif", "Refresh", 310, 56, "ssa?pageid=0", "RIRAra", nullptr);
  buttons.Add("helpicon.gif", "Help", 56, 56, "help/ssa00.htm", "SSAHelp", "width=500,height=500");
  buttons.Add("none.gif", "Gone", 0, 56, "x", "y", nullptr);  // a zero size empties the button
  std::string out = Written(
      [&](ExtNHttp& s) { s.BeginPage("200", "Adapter list", "text/html", true, &buttons, "<script>x</script>", nullptr); },
      "/A::B::C/ssa/page?pageid=0");
  // The status line is built from the "200" passed to BeginPage.
  EXPECT_TRUE(Has(out, "HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_TRUE(Has(out, "Content-type: text/html\r\n\r\n<html>\n<head>\n<base href=\"http://web.example:8080/A::B::C/ssa\">\n"))
      << out;
  EXPECT_TRUE(Has(out, "<title>C - Adapter list\n</title>\n</head>\n<script>x</script>\n<body background=\"background.gif\">\n"))
      << out;
  EXPECT_TRUE(Has(out, "<table>\n  <tr align=center>\n<td><a href=\"ssa?pageid=0\" target=\"RIRAra\" "
                       "onClick='newWin=window.open( \"ssa?pageid=0\", \"RIRAra\" ); newWin.focus();' title=\"Refresh\" "
                       "onMouseOver=\"window.status='Refresh'; return true;\"><img alt=\"Refresh\" width=310 "
                       "height=56 src=\"Bssaon.gif\" border=0></a></td>\n"))
      << out;
  EXPECT_TRUE(Has(out, "newWin=window.open( \"help/ssa00.htm\", \"SSAHelp\", \"width=500,height=500\" );")) << out;
  EXPECT_FALSE(Has(out, "none.gif"));
  EXPECT_TRUE(Has(out, "</tr>\n</table>\n<hr>\n")) << out;
  // Footer: the main-menu button, the host's link, and the trail in which
  // every system but the last is linked.
  EXPECT_TRUE(Has(out, "\n<hr>\n<a target=\"_top\" href=\"main\"><img alt=\"*Main Menu*\" src=\"/bigbutt.gif\" "
                       "height=55 width=203></a>\n<br><a target=\"_top\" href=\"/index\"></a>"))
      << out;
  // The trail's first link, to "/main", names the host or is empty.
  EXPECT_TRUE(Has(out, "-><a href=\"/main\">web.example:8080</a>") || Has(out, "-><a href=\"/main\"></a>")) << out;
  EXPECT_TRUE(Has(out, "-><a href=\"/A::B/main\">B</a>")) << out;
  // The last system in the trail, C, is shown without a link.
  EXPECT_FALSE(Has(out, "/A::B::C/main")) << out;
  EXPECT_TRUE(out.ends_with("\n</body>\n</html>\n")) << out;
}

// In these cases the flags pick the body background together with the title: 8 gives ssaexpl.gif,
// 12 gives background.gif with a title and ssaexpl.gif without one, and 0 gives background.gif. Of
// these, only flags 7 write the footer.
TEST(PageWriter, FlagsChooseTheBodyAndTheFooter) {
  struct Case {
    uint8_t flags;
    const char* title;
    const char* target;
    const char* body;
    bool footer;
  } cases[] = {
      {8, "T", "/ssa", "<body background=\"ssaexpl.gif\">\n", false},
      {12, "T", "/ssa", "<body background=\"background.gif\">\n", false},
      {12, "", "/ssa", "</head>\n<body background=\"ssaexpl.gif\">\n", false},
      {0, "", "/ssa", "</head>\n<body background=\"background.gif\">\n", false},
      {7, "T", "/main", "<body background=\"background.gif\">\n", true},
  };
  for (const Case& c : cases) {
    std::string out = Written([&](ExtNHttp& s) { s.BeginPage("200", c.title, "text/html", false, nullptr, nullptr, nullptr); },
                              c.target, c.flags);
    EXPECT_TRUE(Has(out, c.body)) << int(c.flags) << out;
    EXPECT_EQ(Has(out, "href=\"/index\""), c.footer) << int(c.flags) << out;
    // A page whose first component is main has no main-menu button.
    if (c.footer) {
      // The target here is "/main", so the footer is expected without the main-menu button.
      EXPECT_EQ(Has(out, "bigbutt.gif"), std::string(c.target) != "/main") << out;
    }
  }
}

// Error arguments are grouped ahead of Info arguments, whatever their order in the query. Only the
// first line of each group gets the icon, each group ends with a rule, and the decoded "a<b'" is
// escaped.
TEST(PageWriter, MessageArgumentsBecomeEscapedLines) {
  std::string out = Written(
      [](ExtNHttp& s) { s.BeginPage("200", "T", "text/html", false, nullptr, nullptr, nullptr); },
      "/ssa?Error=first&Info=fine&Error=a%3Cb%27");
  const char* expected =
      "<img align=top src=\"error.gif\" alt=\"*error*\"><em><font size=+1 color=\"#FF0000\">first</font></em><br>\n"
      "<em><font size=+1 color=\"#FF0000\">a&lt;b&#39;</font></em><br>\n<hr>\n"
      "<img align=top src=\"info.gif\" alt=\"*info*\"><em><font size=+1 color=\"#000000\">fine</font></em><br>\n<hr>\n";
  EXPECT_TRUE(Has(out, expected)) << out;
}

// The Location is built from the request's host and the path up to "ssa", here "/A::B/ssa". The
// colons, CR LF, quotes, blanks and angle brackets in argument values are %-encoded, so the error
// text cannot start a header line or put markup into the page.
TEST(PageWriter, RedirectFillsTheLocationFromTheRequestAndEncodesIt) {
  std::string out = Written([](ExtNHttp& s) {
    URL url;
    url.AddArg("pageid", "0");
    url.AddArg("Error", "bad\r\nSet-Cookie: x=\"1\" <b>");
    s.Redirect(url);
  }, "/A::B/ssa?pageid=9");
  // Every header line ends in CR LF, the last one followed by the empty line.
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302 OK\r\nStatus: 302\r\nX-Frame-Options: SAMEORIGIN\r\n"
                              "Content-Security-Policy: frame-ancestors 'self'\r\nLocation: http://web.example:8080/A%3a%3aB/ssa?pageid=0&Error="
                              "bad%0d%0aSet%2dCookie%3a%20x%3d%221%22%20%3cb%3e\r\n\r\n<h2>This page has moved please see <a href=\""))
      << out;
  EXPECT_FALSE(Has(out, "\r\nSet-Cookie")) << out;
  EXPECT_FALSE(Has(out, "<b>")) << out;
  EXPECT_FALSE(Has(out, "href=\"/index\"")) << "a redirect has no footer";
}

// An absolute location is kept as it is. "/top" gets the request's scheme and host, and "next?x=1"
// is resolved against the directory of "/dir/ssa". CR and LF are dropped from the location, which
// keeps X-Evil inside the Location line.
TEST(PageWriter, RedirectToCompletesRelativeLocations) {
  struct Case {
    const char* location;
    const char* expected;
  } cases[] = {
      {"http://other/x?a=1", "Location: http://other/x?a=1\r\n\r\n"},
      {"/top", "Location: http://web.example:8080/top\r\n\r\n"},
      {"next?x=1", "Location: http://web.example:8080/dir/next?x=1\r\n\r\n"},
      {"http://h/\r\nX-Evil: 1", "Location: http://h/X-Evil: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Each redirect gets a fresh stream reading "/dir/ssa", so the relative cases resolve against
    // "/dir/".
    std::string out = Written([&](ExtNHttp& s) { s.RedirectTo(c.location); }, "/dir/ssa");
    // The framing headers too: a redirect may be framed by its own origin only.
    EXPECT_TRUE(out.starts_with(std::string("HTTP/1.0 302 OK\r\nStatus: 302\r\n") + kFramingHeaders + "Location: "))
        << out;
    EXPECT_TRUE(Has(out, c.expected)) << c.location << "\n" << out;
  }
}

}  // namespace
