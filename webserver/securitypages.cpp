/*
 * Serves the user-management pages: the user list, one user's record with the addresses it may log
 * in from, the form that creates or changes a user, and the trace actions. Each page function
 * reads the request's action and answer arguments and maps the action text to an id. It then
 * either writes HTML to the page's stream or makes a change through the shared Security store and
 * redirects. User records and their address lists change only on a POST; creating or changing a
 * user also needs the Ok answer, and a confirmed change that is not posted returns kUnanswered. A
 * failed check adds an error message, removes the typed fields from the request, and falls back to
 * showing the list or the record.
 */
#include "webserver/securitypages.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"
#include "webserver/security.h"

namespace web {

namespace {

// Ids of the action and answer texts. An action argument is matched to one of them through
// page.ActionId, or compared with the text loaded for the id.
constexpr uint32_t kRefresh = 3001;
constexpr uint32_t kDelete = 3010;
constexpr uint32_t kModify = 3016;
constexpr uint32_t kOk = 3037;
constexpr uint32_t kNew = 3044;
constexpr uint32_t kAddAddress = 3076;
constexpr uint32_t kDeleteAddress = 3077;
constexpr uint32_t kResetAddress = 3078;
constexpr uint32_t kDeleteTrace = 3080;
constexpr uint32_t kViewTrace = 3083;
constexpr uint32_t kInvalidAction = 5017;
constexpr uint32_t kOff = 3304;
// Bits ORed into page.resourceFlags when the shown record is the logged user's own, or when one of
// its addresses is locked.
constexpr uint8_t kFlagOwnRecord = 0x10;
constexpr uint8_t kFlagLocked = 0x20;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

Security& Store(StorPages& page) { return *page.UserStore(); }

// Adds `code` as an error message of the page; the caller decides whether a page is still written
// after it.
void Error(StorPages& page, int32_t code) { page.AddMessage(code, kMessageError, kClassString, nullptr); }

uint32_t LevelTextId(uint8_t level) {
  // The mask drops the trace flag, so a traced admin still gets the admin text. A value that
  // matches no level gets the fallback text.
  switch (level & kLevelMask) {
    case kLevelView: return 3517;
    case kLevelConfigure: return 3518;
    case kLevelAdmin: return 3519;
    default: return 3520;
  }
}

// The level of a level text, with the trace flag of `access` kept; -7 for
// any other text.
int AccessFromText(StorPages& page, const char* text, uint8_t& access) {
  const uint8_t trace = access & kTraceFlag;
  for (uint8_t level : {kLevelView, kLevelConfigure, kLevelAdmin}) {
    if (page.Load(LevelTextId(level)).Equals(text)) {
      access = static_cast<uint8_t>(level | trace);
      return 0;
    }
  }
  access = trace;
  return kUnknownLevel;
}

// Users are created, changed and deleted through the forms, which post. Such
// a change asked for by another method, a link even with the form token in
// it, is refused as the server refuses every method it does not serve:
// without an answer.
bool Posted(StorPages& page) {
  const char* method = page.Stream().Method();
  return method != nullptr && std::strcmp(method, "POST") == 0;
}

// A password is shown as a mask of one length whatever its own, which the
// pages never tell.
constexpr const char kPasswordMask[] = "********";

// Exact comparison: a mask with one star more or less is no mask, and CheckNewPassword then
// refuses it for its star.
bool IsMask(const char* password) { return std::strcmp(password, kPasswordMask) == 0; }

// The title row of the security pages: the icon, the red, green and blue
// letters and the page's title.
void WriteTitle(StorPages& page, uint32_t alt, uint32_t title, bool closeRow, const char* extra) {
  ExtNHttp& s = page.Stream();
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image("ssaSc.gif", page.Load(alt).Text(), 3, 0, 39, 100, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
  s << "</td>\n    <td> <h1><font color=#ff0000>S</font><font color=#00ff00>S</font><font color=#0000ff>A</font> "
    << page.Load(title).Text() << "</h1>";
  // The form page passes the action name here, so it shows in bold under the title.
  if (extra != nullptr) s << extra;
  s << "</td>\n";
  // Both branches close the row; closeRow changes only the indentation of the tag.
  if (!closeRow) s << "  </tr>\n";
  else s << "</tr>\n";
  s << "</table>\n</center>\n<p>\n";
}

// Leaves the request one argument `name`, of this value. A form posts to
// the address of the page that wrote it, so the request holds that
// address's values beside the form's own (two page ids, on Modify two
// names), and a redirect that kept both would lead elsewhere.
void SetOnlyArg(ExtNHttp& s, const char* name, const char* value) {
  // SetArg gives nullptr when the request has no such argument, so the value is added instead.
  // Then the further values of the name are dropped.
  if (s.SetArg(name, value) == nullptr) s.AddArg(name, value);
  s.RemoveArgs(name, 1);
}

// Writes the argument again as "%2.2d" into the request.
void SetPageArg(StorPages& page, const char* name, uint32_t value) {
  char text[16];
  // Pads to two digits: 0 becomes "00", and 20 stays "20". Sixteen bytes hold any int, sign
  // included.
  std::snprintf(text, sizeof text, "%2.2d", static_cast<int>(value));
  SetOnlyArg(page.Stream(), name, text);
}

void RedirectAfterSecurityChange(StorPages& page, uint32_t target) {
  ExtNHttp& s = page.Stream();
  // The typed fields and the action go first, so the URL built from the remaining arguments
  // carries no password and does not repeat the action.
  for (const char* name : {"sname", "spword", "saccess", "sctrace", "action", "answer"}) page.RemoveVariable(name);
  SetPageArg(page, "pageid", target);
  uint32_t parent = ParentPage(target);
  // A page without a parent gets 0 as its previous page, written "00".
  SetPageArg(page, "prevpgId", parent == kNoPage ? 0 : parent);
  URL url;
  // Every argument left in the request becomes part of the address redirected to, including srcd
  // after a Modify.
  for (int32_t i = 0; i < s.ArgCount(); ++i) url.AddArgText(s.Arg(i));
  s.Redirect(url);
}

void WriteSecurityRecordForm(StorPages& page, const SecurityRecord& shown, bool modify) {
  ExtNHttp& s = page.Stream();
  // A copy, so forcing a new record's level to view leaves the caller's record untouched.
  SecurityRecord record = shown;
  page.pageId = 21;
  // srcd leaves the request here and comes back as a hidden field only for Modify, so a New form
  // names no existing record.
  page.RemoveVariable("srcd");
  page.actionId = 0;
  if (modify) {
    page.previousPageId = ParentPage(21);
  } else {
    record.SetAccess(kLevelView);
    page.previousPageId = 20;
  }
  // A nonzero header result ends the form unwritten; the callers still return 0 or treat the page
  // as written.
  if (page.WritePageHeader(nullptr) != 0) return;
  if (modify) s.Hidden("srcd", HtmlEscaped(record.Name()).c_str());
  // The action text goes back with the post, which is how SecurityModifyNew tells a New form from
  // a Modify form.
  s.Hidden("action", page.Load(modify ? kModify : kNew).Text());
  ResString action = page.Load(modify ? kModify : kNew);
  action.ToUpper();
  std::string extra = "\n      <b>";
  extra += action.Text();
  extra += "</b>";
  WriteTitle(page, 3032, 4052, false, extra.c_str());
  s << "<table align=center>\n  <tr>\n    <td nowrap>" << page.Load(3513).Text() << "</td>\n    <td nowrap>";
  // Size 11 and maxlength 10 match the 10-character limit the handlers check on the name.
  s.TextInput("sname", HtmlEscaped(record.Name()).c_str(), 11, 10, nullptr);
  s << "</td>\n    <td>&nbsp;</td>\n    <td nowrap>" << page.Load(3516).Text()
    << "</td>\n    <td nowrap><select name=\"saccess\" size=1>\n";
  for (uint8_t level : {kLevelView, kLevelConfigure, kLevelAdmin}) {
    const ResString label = page.Load(LevelTextId(level));
    const char* text = label.Text();
    // The options carry the level texts as values; AccessFromText maps the chosen text back to a
    // level.
    s << "      <option value=\"" << text << "\"" << (record.AccessLevel() == level ? " selected" : "") << ">" << text
      << "\n";
  }
  s << "    </select></td>\n  </tr>\n  <tr>\n";
  // A new user has no password yet: the mask stands for one that is kept.
  const char* shownPassword = modify ? kPasswordMask : "";
  // Both password inputs share the name spword; the handlers read them as values 0 and 1 and
  // require them to match.
  for (int i = 0; i < 2; ++i) {
    s << "    <td nowrap>" << page.Load(3514).Text()
      << "</td>\n    <td nowrap><input type=password name=\"spword\" value=\"" << shownPassword
      << "\" size=11 maxlength=10></td>\n";
    if (i == 0) s << "    <td>&nbsp;</td>\n";
  }
  s << "  </tr>\n";
  // The hidden field always posts the Off text, so saving the form clears the record's trace flag.
  s.Hidden("sctrace", page.Load(kOff).Text());
  s << "</table>\n";
}

uint32_t NewSecurityRecord(StorPages& page) {
  ExtNHttp& s = page.Stream();
  Security& store = Store(page);
  uint32_t code = 0;
  const char* name = s.GetArg("sname");
  const char* first = s.GetArg("spword", 0);
  const char* second = s.GetArg("spword", 1);
  const char* level = s.GetArg("saccess");
  uint8_t access = 0;
  // The checks run in order and the first failure wins: name characters, at most 10 characters, no
  // existing user, the password pair, then the level text.
  if ((code = CheckRecordName(name)) == 0) {
    if (std::strlen(name) > 10) code = kBadRecord;
    else if (store.FindUser(name) >= 0) code = kRecordExists;
  }
  if (code == 0) code = CheckNewPassword(first, second);
  if (code == 0 && level == nullptr) code = kBadRecord;
  if (code == 0 && AccessFromText(page, level, access) != 0) code = static_cast<uint32_t>(kUnknownLevel);
  // A refused addition is taken back from the file.
  if (code == 0 && store.AddRecord(SecurityRecord(name, first, access)) != 0) {
    store.Load();
    code = kCreateFailed;
  }
  // Removed whether or not the record was made, so neither the redirect nor an error page repeats
  // the typed password.
  for (const char* n : {"sname", "spword", "saccess", "answer"}) page.RemoveVariable(n);
  if (code != 0) {
    Error(page, static_cast<int32_t>(code));
    return code;
  }
  // On success the browser is sent to the user list (20).
  RedirectAfterSecurityChange(page, 20);
  return 0;
}

uint32_t ModifySecurityRecord(StorPages& page) {
  ExtNHttp& s = page.Stream();
  Security& store = Store(page);
  page.previousPageId = 32;
  uint32_t code = 0;
  // srcd names the record as it was when the form was written; sname may rename it.
  const char* shown = s.GetArg("srcd");
  int index = -1;
  if (shown == nullptr) code = kBadRecord;
  else if ((index = store.FindUser(shown)) < 0) code = kRecordNotFound;
  SecurityRecord record;
  // Changes go into a copy, so a refusal part way through leaves the stored record as it was.
  if (code == 0) record = *store.Record(index);
  const char* name = s.GetArg("sname");
  if (code == 0 && (name == nullptr || std::strlen(name) > 10)) code = kBadRecord;
  // The new name must be one a new record could have, and no one else's.
  if (code == 0) code = CheckRecordName(name);
  // Keeping one's own name is allowed; taking another user's name is refused.
  if (code == 0 && std::strcmp(name, record.Name()) != 0 && store.FindUser(name) >= 0) code = kRecordExists;
  if (code == 0) record.SetName(name);
  // The form sends the mask back untouched to keep the password; anything
  // else is a new one, checked as a new record's is.
  const char* first = s.GetArg("spword", 0);
  const char* second = s.GetArg("spword", 1);
  // The password is kept when none came at all, or when the first is the mask and the second is
  // absent or also the mask. For example, "********" twice keeps it. "********" and "abc" go to
  // CheckNewPassword and fail as differing.
  const bool kept = first == nullptr || (IsMask(first) && (second == nullptr || IsMask(second)));
  if (code == 0 && !kept) {
    code = CheckNewPassword(first, second);
    if (code == 0) record.SetPassword(first);
  }
  if (code == 0) {
    if (const char* level = s.GetArg("saccess")) {
      // Starts from the record's access, so AccessFromText keeps its trace flag while it replaces
      // the level.
      uint8_t access = record.Access();
      if (AccessFromText(page, level, access) != 0) code = static_cast<uint32_t>(kUnknownLevel);
      else record.SetAccess(access);
    }
  }
  if (code == 0) {
    // The form always sends the field; without it the flag stays.
    if (const char* trace = s.GetArg("sctrace")) {
      if (page.Load(kOff).Equals(trace)) record.ClearTrace();
      else record.SetTrace();
    }
    // A nonzero result from the store becomes the message code as it stands.
    int rc = store.ReplaceRecord(record, index);
    // On success srcd becomes the new name, so the redirect to page 32 shows the renamed record.
    if (rc != 0) code = static_cast<uint32_t>(rc);
    else SetOnlyArg(s, "srcd", record.Name());
  }
  // The typed texts go with the answer: no page after this one shows them.
  for (const char* n : {"answer", "sname", "spword", "saccess", "sctrace"}) page.RemoveVariable(n);
  // Taken from the store again whatever the outcome, since the change may concern the logged
  // user's own record.
  page.SetLoggedLevel(store.LoggedLevel());
  if (code != 0) {
    Error(page, static_cast<int32_t>(code));
    return code;
  }
  RedirectAfterSecurityChange(page, 32);
  return 0;
}

// A save that failed is reported as a failed change of the record.
int32_t SaveCode(int rc) { return rc == kSaveFailed ? 5106 : rc; }

void AddRecordAddress(StorPages& page, SecurityRecord& record) {
  const char* text = page.Stream().GetArg("scnrip");
  uint32_t address = 0;
  // An empty field gives kNoAddress; otherwise the code is ParseAddress's own, or 0 with the
  // number in `address`.
  uint32_t code = Empty(text) ? kNoAddress : ParseAddress(text, &address);
  if (code == 0 && record.HasAddress(address)) code = kAddressExists;
  if (code == 0) {
    // The address is added in memory first. If saving fails it is removed again, so the list is as
    // it was before the request.
    record.AddAddress(address);
    int rc = Store(page).SaveIfAdmin();
    if (rc != 0) {
      record.RemoveAddress(address);
      Error(page, SaveCode(rc));
    }
    return;
  }
  Error(page, static_cast<int32_t>(code));
}

void DeleteRecordAddresses(StorPages& page, SecurityRecord& record) {
  ExtNHttp& s = page.Stream();
  // With no box ticked, nothing changes and kNoAddress is reported.
  if (s.GetArg("scrip") == nullptr) return Error(page, kNoAddress);
  SecurityRecord before = record;
  for (int32_t n = 0; const char* value = s.GetArg("scrip", n); ++n) {
    const uint32_t address = static_cast<uint32_t>(std::atoi(value));
    // One unlisted address undoes every removal made so far, so the list changes wholly or not at
    // all.
    if (record.RemoveAddress(address) != 0) {
      record = before;
      return Error(page, kAddressNotListed);
    }
  }
  int rc = Store(page).SaveIfAdmin();
  if (rc != 0) {
    record = before;
    Error(page, SaveCode(rc));
  }
}

void ResetRecordAddresses(StorPages& page, SecurityRecord& record) {
  ExtNHttp& s = page.Stream();
  bool any = false;
  // Boxes with empty values are skipped. When none carries a value, every address of the record is
  // reset.
  for (int32_t n = 0; const char* value = s.GetArg("scrip", n); ++n) {
    if (*value == '\0') continue;
    any = true;
    record.ResetAddress(static_cast<uint32_t>(std::atoi(value)));
  }
  if (!any) record.ResetAllAddresses();
}

// The record named by `srcd`; 0 or the refusal.
uint32_t FindShownRecord(StorPages& page, int& index) {
  const char* name = page.Stream().GetArg("srcd");
  // The same 10-character limit as the forms; an empty name is refused before the store is
  // searched.
  if (Empty(name) || std::strlen(name) > 10) return kBadRecord;
  index = Store(page).FindUser(name);
  return index < 0 ? kRecordNotFound : 0;
}

}  // namespace

uint32_t CheckRecordName(const char* name) {
  if (Empty(name)) return kBadRecord;
  // Letters and digits pass; anything else, a space included, gives kBadName.
  for (const char* p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return kBadName;
  return 0;
}

uint32_t CheckNewPassword(const char* first, const char* second) {
  // A record without a password would take any password.
  if (Empty(first) || Empty(second) || std::strlen(first) > 10 || std::strlen(second) > 10) return kBadRecord;
  if (std::strcmp(first, second) != 0) return kPasswordsDiffer;
  if (std::strchr(first, '*') != nullptr) return kPasswordFormat;
  return 0;
}

uint32_t ParseAddress(const char* text, uint32_t* address) {
  uint32_t value = 0;
  uint32_t weight = 1u << 24;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    // Each of the four parts must start with a digit, so an empty part or a sign gives
    // kAddressLetters.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return kAddressLetters;
    // Each part is one byte: a larger number is no address part.
    long number = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      number = number * 10 + (*p - '0');
      // Checked digit by digit, so a long run of digits stops here before the number can grow
      // large.
      if (number > 255) return kAddressFormat;
      ++p;
    }
    value += weight * static_cast<uint32_t>(number);
    // After the fourth part nothing more is read.
    if (part == 3) break;
    // The next part starts after the next dot found from here.
    const char* dot = std::strchr(p, '.');
    if (dot == nullptr) return kAddressFormat;
    p = dot + 1;
    weight /= 256;
  }
  *address = value;
  return 0;
}

std::string AddressToText(uint32_t address) {
  char text[20];
  std::snprintf(text, sizeof text, "%i.%i.%i.%i", static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 255),
                static_cast<int>((address >> 8) & 255), static_cast<int>(address & 255));
  return text;
}

uint32_t SecurityPage(StorPages& page) {
  ExtNHttp& s = page.Stream();
  Security& store = Store(page);
  // The list is page 20 with no previous page; the actions below may change both.
  page.pageId = 20;
  page.previousPageId = 0;
  const char* action = s.GetArg("action");
  if (action != nullptr) {
    const uint32_t id = page.ActionId(action);
    bool written = false;
    switch (id) {
      case kNotAuthorisedAction: page.ConfirmAction(action, "action"); break;
      case kNew: {
        const char* answer = s.GetArg("answer");
        // Without an answer, the New action only shows the empty form. With Ok it must be a post,
        // and a created record ends in a redirect. Any other answer, or a failed creation, falls
        // through to the list with the error messages.
        if (answer == nullptr) {
          WriteSecurityRecordForm(page, SecurityRecord(), false);
          written = true;
        } else if (page.Load(kOk).Equals(answer)) {
          if (!Posted(page)) return kUnanswered;
          if (NewSecurityRecord(page) == 0) return kSecurityRedirect;
        }
        break;
      }
      case kDeleteTrace: {
        int error = store.DeleteTraceFile();
        // A permission error gets its own warning text; every other error gets a second one.
        if (error != 0)
          page.AddMessage(error == EACCES || error == EPERM ? 6841 : 6842, kMessageWarning, kClassString, nullptr);
        break;
      }
      case kViewTrace:
        // When the trace page is written, the list is not; otherwise the list is shown again as
        // page 20.
        if (TracePage(page) == 0) written = true;
        page.pageId = written ? 34 : 20;
        page.previousPageId = written ? 20 : 0;
        break;
      case kRefresh: break;
      default: Error(page, kInvalidAction); break;
    }
    page.RemoveVariable("action");
    page.actionId = 0;
    if (written) return 0;
  }
  uint32_t rc = page.WritePageHeader(nullptr);
  if (rc != 0) return rc;
  WriteTitle(page, 3032, 4052, false, nullptr);
  // With no users, only the empty-list text is written, without a table.
  if (store.Count() == 0) {
    s << page.Load(3512).Text() << "\n";
    return 0;
  }
  s << "<table border>\n  <tr>\n";
  for (uint32_t id : {3513u, 3514u, 3516u}) s << "    <td nowrap><b>" << page.Load(id).Text() << "</b></td>\n";
  s << "  </tr>\n";
  // Only the first record that matches the logged user is marked in red.
  bool ownShown = false;
  const std::string go = page.Load(5821).Text();
  for (int i = 0; i < store.Count(); ++i) {
    const SecurityRecord& r = *store.Record(i);
    const bool own = !ownShown && store.IsLoggedUser(r.Name());
    ownShown = ownShown || own;
    s << "  <tr>\n    <td nowrap> &nbsp ";
    // Each name links to its record page (32). AppendLinkValue adds the name to the query, and the
    // whole link is escaped for the attribute.
    std::string link = "ssa?pageid=32&srcd=";
    AppendLinkValue(link, r.Name());
    s << "<a href=\"" << HtmlEscaped(link.c_str()) << "\" onMouseOver=\"window.status='" << go
      << "'; return true;\">" << HtmlEscaped(r.Name()) << "</a></td>\n";
    // Every row shows the mask, never the password or its length.
    s << "    <td nowrap> &nbsp " << (own ? "<font color=red>" : "") << kPasswordMask
      << (own ? "</font>" : "") << "</td>\n";
    s << "    <td nowrap> " << (own ? "<font color=red>" : "") << page.Load(LevelTextId(r.AccessLevel())).Text()
      << (own ? "</font>" : "") << "</td>\n  </tr>\n";
  }
  s << "</table>\n";
  return 0;
}

uint32_t SecurityModifyNew(StorPages& page) {
  ExtNHttp& s = page.Stream();
  uint32_t pending = 0;
  // The action text tells which form posted, New or Modify; any other text leaves pending at 0.
  if (const char* action = s.GetArg("action")) {
    if (page.Load(kNew).Equals(action)) pending = kNew;
    else if (page.Load(kModify).Equals(action)) pending = kModify;
  }
  page.RemoveVariable("action");
  const char* answer = s.GetArg("answer");
  const bool ok = answer != nullptr && page.Load(kOk).Equals(answer);
  // A confirmed change that did not come by POST gets no answer.
  if (ok && pending != 0 && !Posted(page)) return kUnanswered;
  if (pending == kModify) {
    // With action and answer gone, a failed change shows the record page with its errors rather
    // than the form.
    if (ok && ModifySecurityRecord(page) == 0) return kSecurityRedirect;
    page.RemoveVariable("answer");
    page.pageId = 32;
    return SecurityRecordViewPage(page);
  }
  if (pending == kNew) {
    if (ok && NewSecurityRecord(page) == 0) return kSecurityRedirect;
    page.RemoveVariable("answer");
  }
  // Failed New requests and other actions show the list. The action is already gone, so the list
  // handles none.
  page.pageId = 20;
  return SecurityPage(page);
}

uint32_t SecurityRecordViewPage(StorPages& page) {
  ExtNHttp& s = page.Stream();
  Security& store = Store(page);
  int index = -1;
  uint32_t code = FindShownRecord(page, index);
  if (code != 0) {
    Error(page, static_cast<int32_t>(code));
    return code;
  }
  // When shown as page 32, the way back leads to the list (20); from any other page id it leads to
  // page 32.
  page.previousPageId = page.pageId == 32 ? 20 : 32;
  if (const char* action = s.GetArg("action")) {
    const uint32_t id = page.ActionId(action);
    SecurityRecord* record = store.Record(index);
    uint32_t result = 0;
    switch (id) {
      case kDelete: {
        if (!Posted(page)) return kUnanswered;
        // The name is copied before deletion, since the record it comes from belongs to the store.
        const std::string name = record->Name();
        page.RemoveVariable("action");
        if (store.DeleteUser(name.c_str()) != 0) {
          // A refused deletion is taken back from the file.
          store.Load();
          Error(page, kDeleteFailed);
          return kDeleteFailed;
        }
        // On success srcd goes, so the redirect does not name the deleted record.
        page.RemoveVariable("srcd");
        page.pageId = 32;
        page.previousPageId = 20;
        page.RedirectToPage(0);
        return kSecurityRedirect;
      }
      case kModify: {
        const char* answer = s.GetArg("answer");
        // Without an answer, the filled form is written for this record and nothing changes.
        if (Empty(answer)) {
          page.RemoveVariable("action");
          WriteSecurityRecordForm(page, *record, true);
          return 0;
        }
        if (page.Load(kOk).Equals(answer)) {
          if (!Posted(page)) return kUnanswered;
          page.RemoveVariable("action");
          if (ModifySecurityRecord(page) == 0) return kSecurityRedirect;
          // A failed change returns the code SaveCode also uses for a failed save; the check's own
          // error is already added.
          return 5106;
        }
        // Any other answer leaves the record unchanged and shows it.
        break;
      }
      case kNotAuthorisedAction: result = page.ConfirmAction(action, "action"); break;
      // The addresses decide who may log in from where: like the user, they
      // change only by a post of the form.
      case kAddAddress:
        if (!Posted(page)) return kUnanswered;
        AddRecordAddress(page, *record);
        break;
      case kDeleteAddress:
        if (!Posted(page)) return kUnanswered;
        DeleteRecordAddresses(page, *record);
        break;
      case kResetAddress:
        if (!Posted(page)) return kUnanswered;
        ResetRecordAddresses(page, *record);
        break;
      case kRefresh: break;
      default: Error(page, kInvalidAction); break;
    }
    page.RemoveVariable("action");
    page.actionId = 0;
    // A nonzero confirmation result becomes the page's result.
    if (result != 0) return result;
    // A saved change may have merged the list with the file as another
    // program left it: the record is looked up again.
    code = FindShownRecord(page, index);
    if (code != 0) {
      Error(page, static_cast<int32_t>(code));
      return code;
    }
  }
  // Read only after any change and the fresh lookup, as a reference into the store.
  const SecurityRecord& record = *store.Record(index);
  // Viewing one's own record sets kFlagOwnRecord and adds an info message.
  if (store.IsLoggedUser(record.Name())) {
    page.resourceFlags |= kFlagOwnRecord;
    page.AddMessage(3726, kMessageInfo, kClassString, nullptr);
  }
  uint32_t rc = page.WritePageHeader(nullptr);
  if (rc != 0) return rc;
  WriteTitle(page, 4053, 4053, true, nullptr);
  s << "<table border=0>\n";
  auto row = [&](uint32_t label, const std::string& value) {
    s << "  <tr>\n    <td nowrap><b>" << page.Load(label).Text() << "</b></td>\n    <td nowrap> " << value
      << "</td>\n  </tr>\n";
  };
  row(3513, HtmlEscaped(record.Name()));
  row(3514, kPasswordMask);
  row(3516, page.Load(LevelTextId(record.AccessLevel())).Text());
  s << "</table><p>\n";
  s.Hidden("srcd", HtmlEscaped(record.Name()).c_str());
  // The script checks an address typed into a prompt before the form is posted. It needs four
  // dot-separated parts of digits, each from 0 to 255, and an address not already listed.
  // FindField walks the form's elements to find the n-th field of a name. The number is turned
  // into the signed form the boxes carry (3355509251 becomes -939458045) for comparison, and the
  // text goes into scnrip.
  s << "<script language=\"JavaScript\">\n<!-- Begin to hide script contents from old browsers\n"
    << "function FindField( fieldName, num )\n{\n  var form = document.CfgForm;\n  var count = 0;\n"
    << "  if( navigator.appName == \"Microsoft Internet Explorer\" )\n    {\n"
    << "    var field = form.elements[fieldName];\n    if( field == null ) return null;\n"
    << "    if( num < 0 ) return field;\n    if( field.length == null ) return num == 0 ? field : null;\n"
    << "    return num < field.length ? field[num] : null;\n    }\n"
    << "  for( var index = 0; index < form.elements.length; index++ )\n    {\n"
    << "    if( form.elements[index].name != fieldName ) continue;\n"
    << "    if( num < 0 || count == num ) return form.elements[index];\n    count++;\n    }\n  return null;\n}\n"
    << "function InputIPAddress()\n{\n  var text = window.prompt( \"" << page.Load(3727).Text() << "\", \"\" );\n"
    << "  if( text == null || text == \"\" ) return false;\n  var parts = text.split( \".\" );\n"
    << "  if( parts.length != 4 ) { window.alert( \"" << page.Load(kAddressFormat).Text() << "\" ); return false; }\n"
    << "  var number = 0;\n  for( var i = 0; i < 4; i++ )\n    {\n"
    << "    if( parts[i] == \"\" || isNaN( parts[i] ) || !/^[0-9]+$/.test( parts[i] ) ) { window.alert( \""
    << page.Load(kAddressLetters).Text() << "\" ); return false; }\n"
    << "    var value = parseInt( parts[i], 10 );\n"
    << "    if( value < 0 || value > 255 ) { window.alert( \"" << page.Load(kAddressFormat).Text()
    << "\" ); return false; }\n    number = number * 256 + value;\n    }\n"
    << "  if( number > 2147483647 ) number = number - 4294967296;\n"
    << "  for( var n = 0; ; n++ )\n    {\n    var box = FindField( \"scrip\", n );\n    if( box == null ) break;\n"
    << "    if( parseInt( box.value, 10 ) == number ) { window.alert( \"" << page.Load(kAddressExists).Text()
    << "\" ); return false; }\n    }\n"
    << "  FindField( \"scnrip\", -1 ).value = text;\n  return true;\n}\n// End the hiding here -->\n</script>\n";
  // Empty until the script fills it; AddRecordAddress reads it as the address to add.
  s.Hidden("scnrip", "");
  // The page's item count is the number of addresses listed.
  page.itemCount = static_cast<uint32_t>(record.AddressCount());
  if (record.AddressCount() > 0) {
    // One time is read for all rows, so every address is judged against the same moment.
    const int64_t now = static_cast<int64_t>(plat::Time());
    s << "<table border=1>\n  <tr>\n    <td></td>\n    <td align=center nowrap> <b>" << page.Load(3724).Text()
      << "</b> </td></tr>\n";
    for (size_t i = 0; i < record.AddressCount(); ++i) {
      const IPAddrRecord& a = record.AddressAt(i);
      const bool locked = a.IsLocked(now);
      // A locked address shows in red and sets kFlagLocked on the page.
      if (locked) page.resourceFlags |= kFlagLocked;
      s << "  <tr>\n    <td nowrap>";
      // The box's value is the address as a signed 32-bit number, which DeleteRecordAddresses and
      // the script both expect.
      s.CheckBoxInt("scrip", static_cast<int32_t>(a.address), 0, nullptr);
      s << "</td>\n    <td align=right nowrap>" << (locked ? "<font color=red>" : "") << AddressToText(a.address)
        << (locked ? "</font>" : "") << "</td>\n  </tr>\n";
    }
    s << "</table>\n";
  }
  return 0;
}

void InstallSecurityPages() {
  PageFunctions& p = Pages();
  // The dispatcher reaches these pages only through these four entries.
  p.Security = SecurityPage;
  p.SecurityModifyNew = SecurityModifyNew;
  p.SecurityRecordView = SecurityRecordViewPage;
  p.Trace = TracePage;
}

}  // namespace web
