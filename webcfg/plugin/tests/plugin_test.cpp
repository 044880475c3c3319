// The plug-in as the web host loads it: its exports, and pages answered over
// a real loopback socket by vtlweb with the plug-in (and with a build whose
// adapter list is a stand-in page).
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "appfw/ipcapplication.h"
#include "platform/testsupport/testsupport.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads the 4 bytes at a byte offset in host order; memcpy avoids an unaligned load.
uint32_t Word(const std::vector<uint32_t>& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(b.data()) + offset, 4);
  return v;
}

// Only the exports are checked here, on a fresh state directory, with the library loaded into the
// test process.
TEST(PluginExports, ServiceAttributesAndInitialisation) {
  testsupport::TempStateDir state;
  void* lib = dlopen(STORPAGES_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Attributes = uint32_t (*)(uint32_t, uint32_t*, uint32_t*);
  using Init = uint32_t (*)(uint32_t*, uint32_t*);
  using Hot = uint32_t (*)();
  auto attributes = reinterpret_cast<Attributes>(dlsym(lib, "GetServiceAttributes"));
  auto init = reinterpret_cast<Init>(dlsym(lib, "InitWebDLL"));
  auto hotLoad = reinterpret_cast<Hot>(dlsym(lib, "WebHotLoading"));
  auto hotUnload = reinterpret_cast<Hot>(dlsym(lib, "WebHotUnloading"));
  ASSERT_TRUE(attributes && init && hotLoad && hotUnload && dlsym(lib, "storpages"));

  std::vector<uint32_t> buffer(64);
  uint32_t size = 0;
  // An unknown flag is refused before the size is looked at, and size is left as it was.
  EXPECT_EQ(attributes(1, buffer.data(), &size), 52u);
  // Too small a buffer is refused, and size is set to what is needed.
  EXPECT_EQ(attributes(0, buffer.data(), &size), 51u);
  const std::string description = "Serial Storage Architecture";
  // A 32-byte header, then each text with its NUL: "ssa" 4, "StorBase" 9, "storpages" 10 and the
  // description 28, 83 bytes in all.
  const uint32_t total = 32 + 4 + 9 + 10 + static_cast<uint32_t>(description.size()) + 1;
  EXPECT_EQ(size, total);
  // Even one byte short is refused, and the needed size is written back.
  size = total - 1;
  EXPECT_EQ(attributes(0, buffer.data(), &size), 51u);
  EXPECT_EQ(size, total);
  EXPECT_EQ(attributes(0, buffer.data(), &size), 0u);
  EXPECT_EQ(Word(buffer, 0), 32u);
  EXPECT_EQ(Word(buffer, 4), total);
  // The texts are packed from offset 32 in order, so their offsets are 32, 36 (32 + 4), 45 (36 +
  // 9) and 55 (45 + 10), stored in the words at 8, 12, 20 and 28.
  EXPECT_EQ(Word(buffer, 8), 32u);
  EXPECT_EQ(Word(buffer, 12), 36u);
  EXPECT_EQ(Word(buffer, 16), 3u);
  EXPECT_EQ(Word(buffer, 20), 45u);
  EXPECT_EQ(Word(buffer, 24), 300000u);
  EXPECT_EQ(Word(buffer, 28), 55u);
  const char* base = reinterpret_cast<const char*>(buffer.data());
  EXPECT_STREQ(base + 32, "ssa");
  EXPECT_STREQ(base + 36, "StorBase");
  EXPECT_STREQ(base + 45, "storpages");
  EXPECT_EQ(base + 55, description);

  uint32_t info[4] = {};
  // 15 is one below the 16 bytes of info, so the call asks for 16.
  size = 15;
  EXPECT_EQ(init(info, &size), 51u);
  EXPECT_EQ(size, 16u);
  size = 16;
  // Succeeds only if the module is found and the application's IPC node is registered.
  EXPECT_EQ(init(info, &size), 0u);
  EXPECT_EQ(info[0], 16u);
  EXPECT_EQ(info[3], 1u);
  EXPECT_EQ(hotLoad(), 1u);
  EXPECT_EQ(hotUnload(), 1u);
  // Left loaded: the host never unloads it either, and what the library
  // holds stays reachable for the leak check.
}

// Each test runs the web host as a child process on a port it picks itself, serving a site
// directory inside a temporary state directory.
class PluginHostTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Stops the host even after a failed assertion, so no process is left running.
    if (host_.Running()) host_.Stop();
  }
  void StartHost(const char* plugin) {
    dir_ = state_.path() + "/site";
    mkdir(dir_.c_str(), 0755);
    std::string portFile = state_.path() + "/port";
    // Port 0 lets the host choose; it writes the chosen port to the file, which is waited for
    // until it is not empty, and the host's log is printed if it never fills.
    ASSERT_TRUE(host_.Start({VTLWEB_PATH, "--plugin", plugin, "--port", "0", "--port-file", portFile, "--dir", dir_,
                             "--timeout-ms", "5000"},
                            state_.path() + "/vtlweb.log"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !testsupport::ReadFile(portFile).empty(); }))
        << testsupport::ReadFile(state_.path() + "/vtlweb.log");
    port_ = std::stoi(testsupport::ReadFile(portFile));
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string Curl(std::vector<std::string> args) const {
    // -i puts the status line and headers into the output, which the tests match; -sS hides
    // progress but keeps curl's own errors.
    std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "-i", "--http1.0", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    testsupport::RunProgram(argv, &out);
    return out;
  }

  testsupport::TempStateDir state_;
  testsupport::ChildProcess host_;
  std::string dir_;
  int port_ = 0;
};

TEST_F(PluginHostTest, QueryChecksAnswerWithRedirectsOverTheSocket) {
  StartHost(STORPAGES_PATH);
  std::string out = Curl({Url("/ssa?pageid=35")});
  // An unknown page id is answered by a redirect to page 0 carrying the message.
  EXPECT_TRUE(Has(out, "HTTP/1.0 302 OK\r\nStatus: 302\r\n")) << out;
  // The message goes with the form token, by which the next page knows it
  // for the host's own.
  EXPECT_TRUE(Has(out, "Location: " + Url("/ssa?pageid=0&Error=The%20specified%20page%20does%20not%20exist%2e&ftoken=")))
      << out;
  // An adapter serial with path characters is refused like a missing one.
  out = Curl({Url("/ssa?pageid=5&node=1&Local=1&adpsn=..%2F..%2Fxx")});
  EXPECT_TRUE(Has(out, "&Error=Required%20an%20adapter%20serial%20number%2e")) << out;
  // An action whose Referer names another site is refused with a security message.
  out = Curl({"-e", "http://evil.example/", Url("/ssa?pageid=15&action=Stop")});
  EXPECT_TRUE(Has(out, "&Error=Security")) << out;
}

TEST_F(PluginHostTest, StandInPageIsWrittenWholeWithEscapedValuesAndFooter) {
  StartHost(STORPAGESSTANDIN_PATH);
  // A message line is shown only with the host's form token, which its
  // redirections carry.
  std::string out = Curl({Url("/ssa?pageid=35")});
  // The token runs from just past "&ftoken=" (8 characters) to the next '&', CR or LF.
  const size_t at = out.find("&ftoken=");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string token = out.substr(at + 8, out.find_first_of("&\r\n", at + 8) - (at + 8));
  out = Curl({Url("/ssa?pageid=0&name=%3Cb%3E%22x%22&Info=saved%20%3Ci%3E")});
  // Without the token, the Info text from the query is not shown.
  EXPECT_FALSE(Has(out, "saved")) << out;
  out = Curl({Url("/ssa?pageid=0&name=%3Cb%3E%22x%22&Info=saved%20%3Ci%3E&ftoken=" + token)});
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_TRUE(Has(out, "<base href=\"" + Url("/ssa\">"))) << out;
  // Values from the query come back escaped, and no raw tag from them reaches the page.
  EXPECT_TRUE(Has(out, "<td>&lt;b&gt;&quot;x&quot;</td>")) << out;
  EXPECT_FALSE(Has(out, "<b>")) << out;
  EXPECT_TRUE(Has(out, ">saved &lt;i&gt;</font>")) << out;
  EXPECT_TRUE(Has(out, "<a name=\"Adapter\" target=\"RIRAra\" href=\"ssa?pageid=1&prevpgId=0&node=15&Local=1&adpsn=A1B2C3D4\""))
      << out;
  EXPECT_TRUE(Has(out, "name=\"pageid\"\n       value=\"0\">")) << out;
  EXPECT_TRUE(Has(out, "<a target=\"_top\" href=\"/index\">Web host index</a>")) << out;
  EXPECT_TRUE(out.ends_with("\n</body>\n</html>\n")) << out;
}

TEST_F(PluginHostTest, APageThatThrowsGetsAnErrorPageAndTheHostGoesOn) {
  StartHost(STORPAGESSTANDIN_PATH);
  // Six failing requests, each with its error page, and a normal page after them show that a
  // throwing page does not end a worker.
  for (int i = 0; i < 6; ++i) {  // more than the host has workers
    const std::string out = Curl({Url("/ssa?pageid=0&fault=1")});
    EXPECT_TRUE(out.starts_with("HTTP/1.0 500 Error\r\n")) << out;
    EXPECT_TRUE(Has(out, "<h2>The page could not be completed.</h2>")) << out;
  }
  const std::string out = Curl({Url("/ssa?pageid=0")});
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
}

// A back-end that answers only the version query, with a text whose levels
// carry blanks, a line break and characters of URLs and markup.
class VersionsOnly : public IpcApplication {
 public:
  // Takes the back-end's IPC name, so the plug-in's requests reach this object.
  VersionsOnly() : IpcApplication("StorBase") {}
  int ProcessMessage(IpcMessage* message) override {
    message->ClearReply();
    // Every other code fails with status 8 and no reply.
    if (message->Code() != 770) {
      message->SetStatus(8);
      return 1;
    }
    // The closing NUL is part of the reply field's size.
    const std::string query = std::string("check=ALL&OS=NT4&dvnv=1.53&A4 SSA=10 06&x=1\r\nSet-Cookie: a&y=<'\"#?>") + '\0';
    message->AddReplyParam(query.data(), static_cast<uint32_t>(query.size()));
    message->SetStatus(0);
    return 1;
  }
};

TEST_F(PluginHostTest, CheckVersionsSendsTheBrowserToTheLevelCheck) {
  StartHost(STORPAGES_PATH);
  // The level-check address is read from the site directory.
  testsupport::WriteFile(dir_ + "/ssalink.txt", "127.0.0.1:9/checklevels.cgi\n");
  VersionsOnly base;
  ASSERT_TRUE(base.IsRegistered());
  base.SetImmediateProcessing(1);  // answers on the IPC thread, with no loop of its own
  const std::string out = Curl({Url("/ssa?pageid=33")});
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302 OK\r\n")) << out;
  // Blanks are dropped from the values ("A4 SSA=10 06" becomes "A4SSA=1006") and CR, LF and markup
  // characters are percent-encoded, so the reply carries no extra header line.
  EXPECT_TRUE(Has(out, "\r\nLocation: http://127.0.0.1:9/checklevels.cgi?check=ALL&OS=NT4&dvnv=1.53&A4SSA=1006&"
                       "x=1%0D%0ASet-Cookie%3Aa&y=%3C%27%22%23%3F%3E\r\n"))
      << out;
  EXPECT_FALSE(Has(out, "\nSet-Cookie")) << out;
}

// A back-end with one local adapter whose event logger never answers: it
// keeps the wait budget that each link-speed check carries.
class WithoutLogger : public IpcApplication {
 public:
  WithoutLogger() : IpcApplication("StorBase") {}
  int ProcessMessage(IpcMessage* message) override {
    message->ClearReply();
    const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // Records the budget the request carries (0 unless it has exactly one 4-byte parameter) and
    // fails with status 4070.
    if (message->Code() == 670) {
      uint32_t budget = 0;
      if (message->ParamCount() == 1 && message->ParamSize(0) == 4) std::memcpy(&budget, message->Param(0), 4);
      budgets.push_back(budget);
      const std::string status = u32(4070) + u32(0) + u32(0);
      message->AddReplyParam(status.data(), 12);
      message->SetStatus(4070);
      return 1;
    }
    // Every other code gets a list of one adapter with the serial S0712011, which the page shows
    // as a link; only code 100 succeeds.
    std::string node = u32(11) + u32(1) + u32(0) + u32(3) + u32(0) + u32(1) + std::string(88, '\0');
    node.replace(24 + 14, 8, "S0712011");
    node.replace(24 + 23, 4, u32(1));
    const std::string list = u32(1) + node, count = u32(0);
    message->AddReplyParam(list.data(), static_cast<uint32_t>(list.size()));
    message->AddReplyParam(count.data(), 4);
    message->SetStatus(message->Code() == 100 ? 0 : 8);
    return 1;
  }
  std::vector<uint32_t> budgets;
};

TEST_F(PluginHostTest, TheLinkSpeedCheckWaitsAsLongAsTheBudgetFileSays) {
  WithoutLogger base;
  ASSERT_TRUE(base.IsRegistered());
  base.SetImmediateProcessing(1);
  const std::string check = "/ssa?pageid=0&action=Link%20Speed%20Health%20Check";
  // The file is read as the plug-in starts: none gives 15, else its value.
  for (const auto& [file, budget] : {std::pair<std::string, uint32_t>{"", 15}, {std::string("\x1a\0\0\0", 4), 26}}) {
    // The host is restarted for each case because the file is read only as the plug-in starts.
    if (host_.Running()) host_.Stop();
    dir_ = state_.path() + "/site";
    mkdir(dir_.c_str(), 0755);
    // The old budget file and port file are removed, so the port read is the new host's.
    unlink((dir_ + "/ssatout.bin").c_str());
    unlink((state_.path() + "/port").c_str());
    if (!file.empty()) testsupport::WriteFile(dir_ + "/ssatout.bin", file);
    StartHost(STORPAGES_PATH);
    // The action goes with the form token of the host's pages.
    const std::string token = testsupport::FormTokenIn(Curl({Url("/ssa?pageid=0")}));
    ASSERT_FALSE(token.empty());
    const std::string out = Curl({Url(check + "&ftoken=" + token)});
    // The check fails because code 670 is answered with status 4070, yet the adapter is still
    // listed.
    EXPECT_TRUE(Has(out, "Request for Link Speed Health Check failed.")) << out;
    EXPECT_TRUE(Has(out, ">S0712011</a>")) << out;
    ASSERT_FALSE(base.budgets.empty()) << out;
    EXPECT_EQ(base.budgets.back(), budget);
  }
}

// A web host whose back-end storbase does not run answers its pages with
// nothing, as it always has, and says why in its log: once as storbase goes
// silent, again when it has answered meanwhile and goes silent once more.
TEST_F(PluginHostTest, WithoutStorbaseTheLogSaysItDoesNotAnswer) {
  StartHost(STORPAGES_PATH);
  const std::string log = state_.path() + "/vtlweb.log";
  const std::string silent = "storpages: the back-end storbase does not answer: no IPC node StorBase takes requests "
                             "(storbase must run beside the web host)";
  // Counts how often the silence message appears in the host's log.
  auto lines = [&] {
    const std::string text = testsupport::ReadFile(log);
    size_t n = 0;
    for (size_t at = text.find(silent); at != std::string::npos; at = text.find(silent, at + 1)) ++n;
    return n;
  };
  // Two unanswered requests give one log line: the message is not repeated while the back-end
  // stays silent.
  for (int i = 0; i < 2; ++i) {
    const std::string out = Curl({Url("/ssa?pageid=0")});
    EXPECT_FALSE(Has(out, "HTTP/1.0")) << out;
  }
  EXPECT_EQ(lines(), 1u) << testsupport::ReadFile(log);
  {
    // The back-end lives only in this block; once it is destroyed the next request meets silence
    // again.
    WithoutLogger base;
    ASSERT_TRUE(base.IsRegistered());
    base.SetImmediateProcessing(1);
    EXPECT_TRUE(Has(Curl({Url("/ssa?pageid=0")}), ">S0712011</a>"));
  }
  EXPECT_FALSE(Has(Curl({Url("/ssa?pageid=0")}), "HTTP/1.0"));
  // The second silence, after an answer, adds the second line.
  EXPECT_EQ(lines(), 2u) << testsupport::ReadFile(log);
}

TEST_F(PluginHostTest, PicturesAndHelpFilesAreServedFromTheHostsDirectory) {
  StartHost(STORPAGES_PATH);
  testsupport::WriteFile(dir_ + "/ssalmp.gif", std::string("GIF89a\x01\x00", 8));
  mkdir((dir_ + "/help").c_str(), 0755);
  testsupport::WriteFile(dir_ + "/help/ssa04.htm", "<html>help\r\n</html>\r\n");
  std::string out = Curl({Url("/ssalmp.gif")});
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  // The length header matches the 8 bytes written.
  EXPECT_TRUE(Has(out, "\r\nContent-type: image/gif\r\nContent-length: 8\r\n\r\nGIF89a")) << out;
  out = Curl({Url("/help/ssa04.htm")});
  EXPECT_TRUE(Has(out, "Content-type: text/html\r\n")) << out;
  EXPECT_TRUE(Has(out, "<html>help\r\n</html>")) << out;
  // A parent path, a dot file, the host's log, a missing file and a directory are all refused;
  // --path-as-is makes curl send "../" unchanged.
  for (const char* refused : {"/help/../ssalmp.gif", "/.hidden.gif", "/vtlweb.log", "/missing.gif", "/help"}) {
    out = Curl({"--path-as-is", Url(refused)});
    EXPECT_TRUE(Has(out, "HTTP/1.0 404 Error")) << refused << out;
  }
}

// A second host on the same state directory cannot make the plug-in's IPC
// node: it refuses to start and says why, and the first one serves on.
TEST_F(PluginHostTest, ASecondHostOnTheSameStateRefusesToStart) {
  StartHost(STORPAGES_PATH);
  testsupport::ChildProcess second;
  const std::string log = state_.path() + "/second.log";
  // The second host gets no port file; only its exit and its log are checked.
  ASSERT_TRUE(second.Start({VTLWEB_PATH, "--plugin", STORPAGES_PATH, "--port", "0", "--dir", dir_}, log));
  int status = 0;
  ASSERT_TRUE(second.Ended(30000, &status)) << testsupport::ReadFile(log);
  // It must end with exit status 1 rather than serve.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string said = testsupport::ReadFile(log);
  EXPECT_TRUE(Has(said, "vtlipc: the node \"webssaDLL\" is held by another process\n")) << said;
  EXPECT_TRUE(Has(said, "vtlweb: the plug-in's InitWebDLL gave 54: it has no IPC node to reach its back-end "
                        "StorBase through\n"))
      << said;
  // It never reaches the point of serving.
  EXPECT_FALSE(Has(said, "serving")) << said;
  // Any HTTP answer shows the first host still serving, even for an unknown page.
  EXPECT_TRUE(Has(Curl({Url("/ssa?pageid=99")}), "HTTP/1.0")) << "the first host serves on";
}

}  // namespace
