// The window's frames, the menu bar, and the version check's redirect made
// from recorded back-end replies.
#include <gtest/gtest.h>

#include <string>

#include "appfw/ipcmessage.h"
#include "pagefixtures.h"
#include "recordedreplies.h"
#include "tempdir.h"

// With no pageid the dispatcher writes the frameset itself: the menu frame gets pageid 031, the
// explorer 030 and the main frame RIRAra pageid 0. The noframes link leads to the same pageid=0
// page, so a browser without frames still reaches the main page.
TEST(Frameset, ThreeFramesAndALinkForBrowsersWithout) {
  PageRun run(GetRequest("/ssa"));
  EXPECT_EQ(run.page.DispatchPage(), 0u);
  const std::string& out = run.Finish();
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_TRUE(Has(out, "<title>")) << out;
  EXPECT_TRUE(Has(out, " - SSA Drovane (v1.53)\n</title>\n</head>\n<frameset cols=\"225,*\">\n")) << out;
  EXPECT_TRUE(Has(out, "<frame name=\"SSAMenu\" src=\"ssa?pageid=031\" scrolling=no")) << out;
  EXPECT_TRUE(Has(out, "<frame name=\"SSAExplorer\" src=\"ssa?pageid=030\"")) << out;
  EXPECT_TRUE(Has(out, "<frame name=\"RIRAra\" src=\"ssa?pageid=0\" scrolling=auto>")) << out;
  // The body's name SSADVN is the same name the menu bar gives the top window, so the frames'
  // targets resolve against it.
  EXPECT_TRUE(Has(out, "<body name=\"SSADVN\"")) << out;
  EXPECT_TRUE(Has(out, "<noframes>Your browser does not support frames. Click <a href=\"ssa?pageid=0\">here</a> "
                       "to continue.</noframes>")) << out;
  // The frameset is complete without the shared page tail; a CfgForm here would mean the tail was
  // appended after the frameset.
  EXPECT_FALSE(Has(out, "CfgForm")) << "no page tail";
}

// Page 31 is the menu bar loaded into the SSAMenu frame; each button names the frame or window its
// page opens in.
TEST(MenuBar, FourButtonsWithTheirTargets) {
  PageRun run(GetRequest("/ssa?pageid=31"));
  EXPECT_EQ(run.page.DispatchPage(), 0u);
  const std::string& out = run.Finish();
  // The menu names the top window SSADVN, which is the name the frameset's body carries.
  EXPECT_TRUE(Has(out, "top.name=\"SSADVN\"")) << out;
  EXPECT_TRUE(Has(out, "target=\"SSATools\" href=\"help/ssaindex.htm#SSAExplorer\"")) << out;
  EXPECT_TRUE(Has(out, "target=\"RIRAra\" href=\"ssa?pageid=23&prevpgId=0&filter=C\"")) << out;
  EXPECT_TRUE(Has(out, "onMouseOver=\"window.status='Go to the All System list page.'")) << out;
  // The version check warns first, then opens its own window.
  EXPECT_TRUE(Has(out, "target=\"CheckVersions\" href=\"ssa?pageid=33\" onClick=\"window.alert('This operation could "
                       "take some time")) << out;
  EXPECT_TRUE(Has(out, "target=\"RIRAra\" href=\"ssa?pageid=15\"")) << out;
  // Each of the four buttons has its own image; a missing image means a missing button.
  for (const char* image : {"ssatools.gif", "ssasyson.gif", "ssacvers.gif", "ssaelogb.gif"})
    EXPECT_TRUE(Has(out, std::string("<img src=\"") + image + "\"")) << image;
  // The security manager is the standalone server's: the plug-in's host has none.
  EXPECT_FALSE(Has(out, "secman")) << out;
  EXPECT_FALSE(Has(out, "ssascb.gif")) << out;
  EXPECT_FALSE(Has(out, "CfgForm")) << "no page tail";
  // Without a log-in of its own the plug-in offers no Re-login.
  EXPECT_FALSE(Has(out, "Re-login")) << out;
}

namespace {

// The page made of a reply with one field (none when null) and `status`.
std::string Versions(const std::string* reply, uint32_t status, uint32_t result) {
  // The message is built by hand, so only the reply field added below and the status passed in
  // reach WriteCheckVersionsReply.
  IpcMessage message(770);
  if (reply != nullptr) message.AddReplyParam(reply->data(), static_cast<uint32_t>(reply->size()));
  PageRun run(GetRequest("/ssa?pageid=33"));
  // The writer's result is checked against `result`, so a failure code and a success are told
  // apart even when both write a page.
  EXPECT_EQ(WriteCheckVersionsReply(run.page, message, status), result);
  return run.Finish();
}

}  // namespace

// A query no back-end writes: spaces in its names, characters a header or
// an address may not carry.
TEST(CheckVersions, RedirectsWithTheLevelsEncoded) {
  InTempDir dir;
  dir.Write("ssalink.txt", "levels.test:8080/check.cgi\n");
  // The trailing NUL ends the field as a C string, so nothing after it is read.
  const std::string query = std::string("check=ALL&OS=NT4&ddv=1.20.0.7&dvnv=1.53&elv=1.43&") +
                            "A4-SSA=10 06&DFHC S=1234&enc=0A1B&bad=x\r\nSet-Cookie: y&amp=<b>'\"%" + '\0';
  const std::string out = Versions(&query, 0, 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302 OK\r\n")) << out;
  // Traced: "A4-SSA=10 06" loses its space to become A4-SSA=1006, "DFHC S" becomes DFHCS, CR LF
  // becomes %0D%0A, the ':' becomes %3A and the space after it is dropped, and < > ' " % are
  // percent-encoded.
  EXPECT_EQ(Location(out),
            "http://levels.test:8080/check.cgi?check=ALL&OS=NT4&ddv=1.20.0.7&dvnv=1.53&elv=1.43&A4-SSA=1006&"
            "DFHCS=1234&enc=0A1B&bad=x%0D%0ASet-Cookie%3Ay&amp=%3Cb%3E%27%22%25")
      << out;
  // No raw CR LF survives, so the reply field cannot add a header line of its own.
  EXPECT_FALSE(Has(out, "\r\nSet-Cookie")) << out;
}

// storbase's levels of the default system.
TEST(CheckVersions, BuiltInAddressWithoutALinkFile) {
  // The temporary directory is empty, so there is no ssalink.txt and the built-in address is used.
  InTempDir dir;
  const recorded::Reply reply = recorded::Load("version_query");
  ASSERT_EQ(reply.fields.size(), 1u);
  const std::string query(reply.fields[0].begin(), reply.fields[0].end());
  EXPECT_EQ(Location(Versions(&query, 0, 0)),
            "http://ssa-levels.invalid/cgi-bin/ssa-cgi/checklevels.cgi?check=ALL&OS=NT4&ddv=1.20.0.7&dvnv=1.53&"
            "10=0100&05=0050&TPWM=0367&enc=0042");
}

TEST(CheckVersions, FailuresShowTheFailurePage) {
  InTempDir dir;
  // A single NUL makes a field that holds an empty string.
  const std::string empty(1, '\0');
  for (const std::string* reply : {static_cast<const std::string*>(nullptr), &empty}) {
    // A missing field and an empty field both give result 6822 and a failure page with 200 OK and
    // no Location header.
    const std::string out = Versions(reply, 0, 6822);
    EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
    EXPECT_TRUE(Has(out, "<title>")) << out;
    EXPECT_TRUE(Has(out, "The Check Versions Discovery has failed.")) << out;
    EXPECT_FALSE(Has(out, "Location:")) << out;
  }
  const std::string status(12, '\0');
  // A nonzero status is handed back as the result and shows the same failure page.
  EXPECT_TRUE(Has(Versions(&status, 111, 111), "The Check Versions Discovery has failed."));
  const std::string unterminated = "check=ALL";
  // A field without its terminating NUL is refused rather than read past its end.
  EXPECT_TRUE(Has(Versions(&unterminated, 0, 6822), "The Check Versions Discovery has failed."));
  char text[] = " a  b c ";
  // RemoveSpaces works in place and drops every space, whether leading, doubled or trailing.
  RemoveSpaces(text);
  EXPECT_STREQ(text, "abc");
}
