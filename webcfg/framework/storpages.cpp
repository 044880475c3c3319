#include "webcfg/framework/storpages.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "appfw/ipcmessage.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/formtoken.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/pagefunctions.h"

namespace {

constexpr uint32_t kRefreshButton = 3001;
constexpr uint32_t kDumpCfgButton = 3027;
constexpr uint32_t kViewCfgButton = 3068;
constexpr uint32_t kDumpPage = 19;
constexpr uint32_t kNotPrivileged = 5012;  // "Security: user does not have the appropriate privileges."
// The most message lines of one kind a page shows from its query: far more
// than any redirect of the pages carries, few enough that a request cannot
// make a page of thousands of lines.
constexpr int32_t kMaxMessageLines = 64;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// A decimal page id; a text that is no number gives 0, one beyond 32 bits an
// id that fails the range check.
int32_t PageNumber(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

uint32_t Unsigned(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); }

// "scheme://host[:port]/..." -> "host[:port]"; "" when there is none.
std::string AuthorityOf(const char* url) {
  const char* p = std::strstr(url, "://");
  if (p == nullptr) return "";
  p += 3;
  size_t n = std::strcspn(p, "/?#");
  return std::string(p, n);
}

bool SameHost(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string HtmlEscaped(const char* text) {
  std::ostringstream out;
  HtmlEscape(out, text);
  return out.str();
}

StorPages::StorPages(IpcApplication* application, plat::HMODULE* module, ExtNHttp* stream)
    : application_(application), module_(module), stream_(stream) {}

// Out of line, where the user store need not be known.
StorPages::~StorPages() = default;

ResString StorPages::Load(uint32_t id) const {
  plat::HMODULE module = module_ ? *module_ : nullptr;
  // Without the module, or without the text, the text is empty, never
  // missing: the pages build texts from it without asking.
  if (module == nullptr) return ResString("");
  ResString text(id, module);
  if (text.Text() == nullptr) return ResString("");
  return text;
}

uint32_t StorPages::IsValidPageId(int32_t id) { return id >= 0 && id < static_cast<int32_t>(kPageCount) ? 0 : kNoSuchPage; }

const PageButton* StorPages::FindButton(const char* text) const {
  if (text == nullptr || pageId >= kPageCount) return nullptr;
  for (const PageButton& b : PageTable[pageId].buttons)
    if (Load(b.textId).Equals(text)) return &b;
  return nullptr;
}

uint32_t StorPages::ActionId(const char* text) const {
  const PageButton* b = FindButton(text);
  if (b == nullptr) return 0;
  return b->access > loggedLevel_ ? kNotAuthorisedAction : b->textId;
}

bool StorPages::ButtonAllowed(const PageButton& button) const {
  if (!Secure()) return true;
  // Trace viewing and deleting are asked for by name only, never offered.
  if (button.textId == 3080 || button.textId == 3083) return false;
  return button.access <= loggedLevel_;
}

std::string StorPages::FormTokenOfRequest() const {
  const char* user = Secure() ? stream_->User() : nullptr;
  return FormToken(user != nullptr ? user : "");
}

bool StorPages::CrossSiteAction() const {
  ExtNHttp& s = *stream_;
  static const char* const kChanging[] = {"action", "answer", "timeOut", "sname", "spword",
                                          "saccess", "sctrace", "scnrip", "scrip"};
  bool changing = false;
  for (const char* name : kChanging) changing = changing || s.GetArg(name) != nullptr;
  if (!changing) return false;
  const char* user = Secure() ? s.User() : nullptr;
  if (!IsFormToken(user != nullptr ? user : "", s.GetArg(kFormTokenField))) return true;
  const char* host = s.HostValue();
  if (host == nullptr) return false;
  for (int32_t i = 0; i < s.HeaderCount(); ++i) {
    const char* line = s.HeaderLine(i);
    if (line == nullptr || strncasecmp(line, "Origin:", 7) != 0) continue;
    const char* value = line + 7;
    while (*value == ' ' || *value == '\t') ++value;
    std::string origin(value);
    while (!origin.empty() && (origin.back() == '\r' || origin.back() == ' ')) origin.pop_back();
    // A sandboxed or privacy-hidden origin ("null") names no host of ours.
    if (!SameHost(AuthorityOf(origin.c_str()), host)) return true;
  }
  if (s.Referer() != nullptr && !SameHost(AuthorityOf(s.Referer()), host)) return true;
  return false;
}

void StorPages::DropForeignMessages() {
  ExtNHttp& s = *stream_;
  static const char* const kLines[] = {kErrorArgument, "Warning", "Info", kSrnArgument};
  bool any = false;
  for (const char* name : kLines) any = any || s.GetArg(name) != nullptr;
  if (!any) return;
  const char* user = Secure() ? s.User() : nullptr;
  const bool own = IsFormToken(user != nullptr ? user : "", s.GetArg(kFormTokenField));
  for (const char* name : kLines) s.RemoveArgs(name, own ? kMaxMessageLines : 0);
}

uint32_t StorPages::Fail(uint32_t messageId) {
  previousPageId = 0;
  AddMessage(static_cast<int32_t>(messageId), kMessageError, kClassString, nullptr);
  WriteMessagePage(1);
  return messageId;
}

uint32_t StorPages::CheckAdapter() {
  ExtNHttp& s = *stream_;
  const char* prev = s.GetArg("prevpgId");
  if (prev == nullptr) {
    previousPageId = 0;
  } else {
    int32_t value = PageNumber(prev);
    bool kept = IsValidPageId(value) == 0 &&
                (static_cast<uint32_t>(value) < pageId || (pageId == 6 && (value == 25 || value == 28)));
    previousPageId = kept ? static_cast<uint32_t>(value) : ParentPage(pageId);
  }
  const char* node = s.GetArg("node");
  if (Empty(node)) return Fail(kNoNodeNumber);
  address.nodeNumber = Unsigned(node);
  const char* local = s.GetArg("Local");
  address.local = Empty(local) ? 0 : Unsigned(local);
  if (address.local == 0) {
    const char* uid = s.GetArg("ssauid");
    if (Empty(uid)) return Fail(kNoSsaUid);
    if (HexToBytes(uid, address.ssaUid, sizeof address.ssaUid) != 0) return Fail(kBadSsaUid);
  }
  // The serial names files of the working directory (the adapter's dump), so
  // it is taken only as the eight letters and digits an adapter serial has.
  const char* serial = s.GetArg("adpsn");
  if (serial == nullptr || std::strlen(serial) != 8) return Fail(kNoAdapterSerial);
  for (const char* p = serial; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return Fail(kNoAdapterSerial);
  std::memcpy(adapterSerial, serial, 9);
  return 0;
}

uint32_t StorPages::RunGenerator(int32_t& answerFlag, bool& toParent) {
  PageFunctions& p = Pages();
  ExtNHttp& s = *stream_;
  toParent = false;
  uint32_t result = kNoSuchPage;
  switch (pageId) {
    case 0:
      result = p.AdapterList(*this);
      if (result == kLoggerNotAnswering) result = p.EventLogger(*this);
      break;
    case 1: result = p.AdapterView(*this, answerFlag); break;
    case 2: result = p.PhysicalView(*this); break;
    case 3: result = p.LogicalView(*this); break;
    case 4: result = p.ResourceList(*this); break;
    case 5: result = p.ArrayView(*this); break;
    case 6: result = p.DiskView(*this); break;
    case 15: result = p.EventLogger(*this); break;
    case 16:
      result = p.ViewELog(*this);
      if (result != 0) result = p.EventLogger(*this);
      break;
    case 17: result = p.AnalyseELog(*this); break;
    case 18:
      pageId = 1;
      s.RemoveArg("answer");
      result = p.AdapterView(*this, answerFlag);
      break;
    case 19: {
      const char* action = s.GetArg("action");
      uint32_t id = 0;
      if (action != nullptr) {
        if (Load(kDumpCfgButton).Equals(action)) id = kDumpCfgButton;
        else if (Load(kViewCfgButton).Equals(action)) id = kViewCfgButton;
      }
      // Without an action (a "Refresh") the stored dump is shown again.
      if (id == 0) id = kViewCfgButton;
      actionId = id;
      const char* answer = s.GetArg("answer");
      if (!Empty(answer)) actionId = ActionId(answer);
      result = p.DumpAdpCfg(*this, actionId == kViewCfgButton ? 1 : 0);
      if (result != 0 && result < kIpcNotSent) {
        // The messages go to the adapter view.
        pageId = kDumpPage;
        previousPageId = ParentPage(kDumpPage);
        WriteMessagePage(1);
      }
      break;
    }
    case 22:
      result = p.ELogModifyCtrlFile(*this);
      // A control file that could not be read: the logger page says so.
      if (result != 0 && pageId == 22) result = p.EventLogger(*this);
      break;
    case 23: result = p.AllResouvcesList(*this); break;
    case 24: result = p.PoolList(*this); break;
    case 25: result = p.PoolView(*this); break;
    case 26: result = p.CArr10Confirm(*this); break;
    case 27:
      result = p.EnclosureList(*this);
      toParent = result != 0;
      break;
    case 28:
    case 29:
      result = p.EnclosureView(*this);
      toParent = result == kReturnToParent;
      break;
    case 33: result = p.WriteCheckVersions(*this); break;
    case 20: result = p.Security(*this); break;
    case 21:
      result = p.SecurityModifyNew(*this);
      toParent = result != 0 && result != kSecurityRedirect && result != kUnanswered && loggedLevel_ != 0;
      break;
    case 32:
      result = p.SecurityRecordView(*this);
      toParent = result != 0 && result != kSecurityRedirect && result != kUnanswered && loggedLevel_ != 0;
      break;
    case 34:
      result = p.Trace(*this);
      toParent = result != 0;
      break;
    default: break;  // pages without a generator here write nothing
  }
  return result;
}

uint32_t StorPages::DispatchPage() {
  ExtNHttp& s = *stream_;
  PageFunctions& p = Pages();
  adapterSerial[0] = '\0';
  // A page's message box shows what this server said, never the words of
  // a link made elsewhere ("Your disks are failing. Call ...").
  DropForeignMessages();

  const char* pageArg = LastVariable("pageid");
  if (pageArg == nullptr) return p.WriteFrameset(*this);
  int32_t page = *pageArg ? PageNumber(pageArg) : 0;
  if (page == 30) return p.WriteExplorer(*this);
  if (page == 31) return p.WriteMenuBar(*this);
  if (IsValidPageId(page) != 0) return Fail(kNoSuchPage);
  pageId = static_cast<uint32_t>(page);

  // Actions travel in the query, so a page of another site could make a
  // browser that is logged in here delete or format with a plain link: an
  // action must come from a form of this server's pages.
  if (CrossSiteAction()) return Fail(kNotPrivileged);

  const char* action = s.GetArg("action");
  if (!Empty(action)) {
    actionText = Load(kRefreshButton);
    if (actionText.Equals(action)) {
      s.RemoveArg("action");
      if (pageId == 15) SaveTimeoutEntry(*this, s.GetArg("timeOut"));
    }
  }

  static const uint32_t kWithoutAdapter[] = {0, 15, 16, 17, 20, 21, 22, 23, 32, 33, 34};
  bool check = true;
  for (uint32_t id : kWithoutAdapter)
    if (pageId == id) check = false;
  if (pageId == 4 && s.GetArg("node") == nullptr) {
    address.nodeNumber = 0;
    check = false;
  }
  if (check) {
    uint32_t failed = CheckAdapter();
    if (failed != 0) return failed;
  }

  int32_t answerFlag = 1;
  bool toParent = false;
  uint32_t result = RunGenerator(answerFlag, toParent);
  // A page that cannot show its object goes back to its parent; a page
  // without a parent stops there.
  for (int hops = 0; toParent && pageId != 0 && hops < static_cast<int>(kPageCount); ++hops) {
    pageId = ParentPage(pageId);
    if (pageId >= kPageCount) return result;
    std::string text = std::to_string(pageId);
    if (s.SetArg("pageid", text.c_str()) == nullptr) s.AddArg("pageid", text.c_str());
    previousPageId = ParentPage(pageId);
    text = std::to_string(static_cast<int32_t>(previousPageId));
    if (s.SetArg("prevpgId", text.c_str()) == nullptr) s.AddArg("prevpgId", text.c_str());
    actionId = 0;
    RemoveVariable("action");
    RemoveVariable("answer");
    result = RunGenerator(answerFlag, toParent);
  }

  if (result == 0) p.WritePageTail(*this, answerFlag);
  else if (result == kHeadOnly) s.BeginPage("410", "", "text/html", true, nullptr, nullptr, nullptr);
  return result;
}
