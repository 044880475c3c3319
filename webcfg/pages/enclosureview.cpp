// The enclosure view (page 28) and its settings page (29): the action
// handler, which shows the settings form or applies what it sent, then the
// view of the enclosure with its picture, level check, temperature and
// drawing. The enclosure is named by `elid`, its logical identifier in 16
// hexadecimal digits; anything else names none.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "ssalibrary/enclosure.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/enclosurecells.h"
#include "webcfg/pages/enclosurepages.h"
#include "webcfg/pages/pages.h"

namespace {

// The page numbers both handlers switch between: HandleEnclosureAction and ShowEnclosureSettings
// write them into page.pageId and page.previousPageId.
constexpr uint32_t kViewPage = 28;
constexpr uint32_t kSettingsPage = 29;
constexpr uint32_t kNoEnclosure = 6500;       // "No enclosure specified."
constexpr uint32_t kEnclosureNotFound = 6501;  // "The enclosure was not found."
constexpr uint32_t kNotAllData = 3899;
constexpr uint32_t kOutOfLimits = 3722;  // "Invalid value. Value out of the limits."
constexpr uint32_t kInvalidAction = 5017;
constexpr uint32_t kBackEndNotFound = 600;
constexpr uint32_t kNoData = 6822;
constexpr uint32_t kRefresh = 3001, kModify = 3016, kOk = 3037;
constexpr uint32_t kViewTitle = 6207;

// Only the back-end's not-found code 600 is turned into 6501. Every other code passes through
// unchanged, so an IPC status stays an IPC status.
uint32_t NotFoundAs6501(uint32_t code) { return code == kBackEndNotFound ? kEnclosureNotFound : code; }

// The identifier the request names; false (with message 6500) when `elid`
// is missing or not 16 hexadecimal digits.
bool RequestedId(StorPages& page, uint8_t id[8]) {
  // The argument must be exactly 16 characters, each a hexadecimal digit, before HexToBytes runs.
  // For example "00A1B2C3D4E5F607" fills id with 00 A1 ... 07. A 15-character value, or one
  // holding 'G', gets message 6500 and false.
  const char* elid = page.Stream().GetArg("elid");
  bool hex = elid != nullptr && std::strlen(elid) == 16;
  for (size_t i = 0; hex && i < 16; ++i) hex = std::isxdigit(static_cast<unsigned char>(elid[i])) != 0;
  // A non-zero result from HexToBytes is treated as a failure too, so id is only trusted on a true
  // return.
  if (hex && HexToBytes(elid, id, 8) == 0) return true;
  page.AddMessage(static_cast<int32_t>(kNoEnclosure), kMessageError, kClassSrn, nullptr);
  return false;
}

// Asks for one enclosure (570 or 590). The status: an IPC status, 0 with the
// record (and, from 590, a descriptor page of exactly 772 bytes), or the
// back-end's failure in `failure`.
uint32_t AskEnclosure(StorPages& page, uint32_t code, const uint8_t id[8], CDrawerEnclosure& enclosure,
                      std::vector<uint8_t>* descriptors, RequestStatus& failure) {
  // The request carries the adapter's address fields followed by the 8-byte identifier.
  // AskStorBase returns either an IPC status at or above kIpcNotSent or the back-end's status.
  IpcMessage message(code);
  AddAddressFields(page, message);
  message.AddParam(id, 8);
  uint32_t status = AskStorBase(page, message);
  // An IPC failure returns before `failure` is filled, so callers must not read it in that case.
  if (status >= kIpcNotSent) return status;
  if (status == 0) {
    const auto* field = static_cast<const uint8_t*>(message.ReplyParamCount() > 0 ? message.ReplyParam(0) : nullptr);
    const uint32_t size = field ? message.ReplyParamSize(0) : 0;
    // A reply with status 0 but an empty first field becomes 6822. A field that does not unpack
    // leaves status 0 with the record invalidated, which is why EnclosureView checks IsValid as
    // well.
    if (size == 0) status = kNoData;
    else if (!enclosure.Unpack(field, field + size, 0)) enclosure.Invalidate();
    // The descriptor page is taken only when the second field is exactly kDescriptorPageSize
    // bytes. Any other size leaves the vector empty, and the drawings then get null and draw no
    // detail boxes.
    if (descriptors && message.ReplyParamCount() > 1 &&
        message.ReplyParamSize(1) == CDrawerEnclosure::kDescriptorPageSize) {
      const auto* p = static_cast<const uint8_t*>(message.ReplyParam(1));
      descriptors->assign(p, p + CDrawerEnclosure::kDescriptorPageSize);
    }
  }
  // Built for every non-IPC status, including 0, so callers can pass it to AddSrnMessage after
  // overriding Code.
  failure = ReplyStatus(message, status);
  return status;
}

// A whole number of degrees as the form's fields hold it: digits (with a
// leading '-' where the range goes below 0) within the range.
bool ReadDegrees(const char* text, int32_t min, int32_t max, int32_t& out) {
  // The sign is skipped only when the range allows negatives, so "-5" passes for lct (min -20) but
  // fails the digit loop for lwt (min 0).
  if (text == nullptr) return false;
  const char* p = text;
  if (*p == '-' && min < 0) ++p;
  const size_t digits = std::strlen(p);
  // The 1 to 3 digit limit keeps atoi's input short. "234" is accepted for hct, while "1000" is
  // rejected before conversion. A '+' sign or a space fails the digit loop.
  if (digits == 0 || digits > 3) return false;
  for (const char* q = p; *q; ++q)
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  // atoi is given the whole text, including the '-', so "-20" yields -20. The range check then
  // applies to the signed value.
  const int32_t value = std::atoi(text);
  if (value < min || value > max) return false;
  out = value;
  return true;
}

// Reads the form's fields into `wanted`; false at the first value the form
// would not let through.
bool ReadSettings(StorPages& page, CDrawerEnclosure& wanted) {
  ExtNHttp& s = page.Stream();
  // Eight bytes hold the longest name built here, "encs" plus two digits plus the terminator. Slot
  // and card numbers are printed with two digits, e.g. slot 7 gives "encs07".
  char name[8];
  for (uint32_t slot = 0; slot < CDrawerEnclosure::kSlots; ++slot) {
    std::snprintf(name, sizeof name, "encs%2.2u", slot);
    const char* value = s.GetArg(name);
    // Only the value 1 requests a swap. Any other value, or a missing field, leaves that slot as
    // it was in the empty record.
    if (value && std::atoi(value) == 1) wanted.SetSlotSwap(slot, 1);
  }
  CDrawerTemperature& t = wanted.GetTemperature();
  const struct {
    const char* name;
    int32_t min, max;
    void (CDrawerTemperature::*set)(int32_t);
  } thresholds[] = {
      {"lwt", 0, 24, &CDrawerTemperature::SetLowWarningThreshold},
      {"hwt", 25, 50, &CDrawerTemperature::SetHighWarningThreshold},
      {"lct", -20, 234, &CDrawerTemperature::SetLowCriticalThreshold},
      {"hct", -20, 234, &CDrawerTemperature::SetHighCriticalThreshold},
  };
  // A missing threshold field is skipped and leaves the record's value untouched. The first
  // present field that fails ReadDegrees stops the whole read, and nothing is sent.
  for (const auto& th : thresholds) {
    const char* value = s.GetArg(th.name);
    if (value == nullptr) continue;
    int32_t degrees = 0;
    if (!ReadDegrees(value, th.min, th.max, degrees)) return false;
    (t.*th.set)(degrees);
  }
  if (const char* id = s.GetArg("edsp")) {
    const size_t n = std::strlen(id);
    // The display identifier must be 1 to 4 printable ASCII characters. Shorter values are padded
    // with spaces to the fixed 4 bytes, so "AB" becomes "AB  ".
    if (n < 1 || n > 4) return false;
    char padded[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < n; ++i) {
      if (id[i] < 0x20 || id[i] > 0x7E) return false;
      padded[i] = id[i];
    }
    wanted.SetEnclosureId(padded);
  }
  // The mere presence of edss requests the display swap, whatever its value.
  if (s.GetArg("edss") != nullptr) wanted.GetDisplay().SetSwap(1);
  for (uint32_t card = 0; card < CDrawerEnclosure::kBypassCards; ++card) {
    std::snprintf(name, sizeof name, "bpm%2.2u", card);
    if (const char* value = s.GetArg(name)) {
      int32_t mode = 0;
      // A bypass mode must be 0, 4, 8 or 12. For example "6" is within 0 to 12 but fails the
      // multiple-of-4 test.
      if (!ReadDegrees(value, 0, 12, mode) || mode % 4 != 0) return false;
      wanted.SetBypassMode(card, static_cast<uint32_t>(mode), 1);
    }
    std::snprintf(name, sizeof name, "bps%2.2u", card);
    const char* swap = s.GetArg(name);
    if (swap && std::atoi(swap) == 1) wanted.SetBypassSwap(card, 1, 1);
  }
  for (uint32_t supply = 0; supply < CDrawerEnclosure::kPowerSupplies; ++supply) {
    std::snprintf(name, sizeof name, "pw%2.2u", supply);
    const char* value = s.GetArg(name);
    if (value && std::atoi(value) == 1) wanted.GetPowerSupplyCopy(supply)->SetSwap(1);
  }
  return true;
}

// This writes the level-check button. It opens a separate window on the level-check address,
// passing the product identifier and the controller code level. The level is computed from the
// descriptor page when one arrived, or from null otherwise.
void WriteLevelCheck(StorPages& page, CDrawerEnclosure& enclosure, const std::vector<uint8_t>& descriptors) {
  ExtNHttp& s = page.Stream();
  ResString base, script;
  GetLevelCheckUrl(base);
  std::string url = "http://";
  url += base.Text();
  url += "?enc=";
  AppendLinkValue(url, enclosure.GetProductId());
  url += "&level=";
  AppendLinkValue(url, enclosure.GetControllerCodeLevel(descriptors.empty() ? nullptr : descriptors.data()).c_str());
  url += "&OS=NT4";
  ExtNHttp::MakeWindowOpenScript(script, url.c_str(), "EncLevelCheck", "410", "400");
  // The table closes the <center> that WriteView opened, so WriteView writes its own closing tag
  // only when this is skipped.
  s << "<table bgcolor=lightgrey border=1 cellpadding=0 cellspacing=0>\n  <tr>\n    <td>";
  s.SubmitButtonOnClick(nullptr, page.Load(3327).Text(), kClickScriptFalse, script.Text());
  s << "</td>\n</tr></table></center>\n<p>\n";
}

void WriteView(StorPages& page, CDrawerEnclosure& enclosure, const char* elid,
               const std::vector<uint8_t>& descriptors) {
  ExtNHttp& s = page.Stream();
  // Order matters here: page header, the picture with the 4-byte enclosure identifier and the
  // title, the optional level check, the temperature row, and finally the model-specific drawing.
  page.WritePageHeader(nullptr);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  WriteEnclosureVpdImage(page, enclosure, elid, PageTable[page.pageId].icon);
  // The enclosure identifier is a fixed 4 bytes, so it is copied by length rather than read as a
  // terminated string.
  s << "<br><b>" << HtmlEscaped(std::string(enclosure.GetEnclosureId(), 4).c_str()) << "</b></td>\n"
    << "    <td align=center> <h1>" << kTitleSsa << page.Load(kViewTitle) << "</h1>"
    << HtmlEscaped(page.adapterSerial) << "</td>\n  </tr>\n</table>\n";
  if (enclosure.GetController().IsReported()) WriteLevelCheck(page, enclosure, descriptors);
  else s << "</center>\n<p>\n";
  s << "<table>\n  <tr>\n    <td>";
  WriteTemperatureImage(page, enclosure);
  s << "</td>\n    <td><b>" << page.Load(6205) << "</b>:</td>\n";
  WriteTemperatureCell(page, enclosure.GetTemperature());
  s << "</tr>\n</table>\n";
  // An empty descriptor vector becomes null, which tells the layout writers to omit their detail
  // boxes.
  const uint8_t* page7 = descriptors.empty() ? nullptr : descriptors.data();
  if (enclosure.GetModelLetter() == 'T') WriteModelTEnclosureLayout(page, enclosure, page7);
  else WriteEnclosureLayout(page, enclosure, page7);
}

// An alert hint with its picture: linked, clicking shows the hint.
void HintImage(StorPages& page, const char* image, const char* alt, int32_t height, int32_t width,
               const std::string& hint) {
  // The hint is passed as the click text, and the title string as the hint window's heading.
  page.Stream().Image(image, alt, 0, 0, height, width, hint.c_str(), alt, page.Load(kViewTitle).Text(), -1, -1, "",
                      "RIRAra", 0);
}

}  // namespace

void WriteEnclosureVpdImage(StorPages& page, CDrawerEnclosure& enclosure, const char* elid, const char* icon) {
  const ResString alt = page.Load(6208);
  // An invalid record gets the plain icon with no hint, since its vital product data cannot be
  // read.
  if (!enclosure.IsValid()) {
    page.Stream().Image(icon, alt.Text(), 3, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
    return;
  }
  ResString upper = alt;
  upper.ToUpper();
  auto line = [&page](uint32_t id, const char* tabs, const char* value) {
    // "\\n" and "\\t" are written as escape sequences for the page's script, not as real control
    // characters. The tab counts line up the values after labels of different lengths.
    return "\\n" + std::string(TextOf(page.Load(id))) + ":" + tabs + ScriptText(value);
  };
  const std::string hint = "\\n\\n" + std::string(TextOf(upper)) + "\\n" + line(6201, "\\t", elid) +
                           line(4610, "\\t\\t", enclosure.GetVendorId()) +
                           line(4611, "\\t\\t", enclosure.GetProductId()) +
                           line(6229, "\\t", enclosure.GetRevisionLevel()) +
                           line(4105, "\\t\\t", enclosure.GetFruPartNumber());
  HintImage(page, icon, alt.Text(), 40, 125, hint);
}

void WriteTemperatureImage(StorPages& page, const CDrawerEnclosure& enclosure) {
  const CDrawerTemperature& t = enclosure.GetTemperature();
  const ResString label = page.Load(6239);
  // A low warning threshold of 0 degrees hides the thresholds.
  if (!t.HasThresholds() || t.GetLowWarningThreshold() == 0) {
    const std::string alt = std::string(TextOf(label)) + " (" + TextOf(page.Load(3669)) + " )";
    page.Stream().Image("ssatmp.gif", alt.c_str(), 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr,
                        0);
    return;
  }
  const bool critical = t.IsCritical();
  // Critical takes precedence over warning, and the critical picture is drawn taller (45 rather
  // than 31).
  const char* image = critical ? "ssatmpc.gif" : t.IsWarning() ? "ssatmpw.gif" : "ssatmp.gif";
  ResString upper = label;
  upper.ToUpper();
  const std::string degrees = TextOf(page.Load(6206));
  const std::string low = TextOf(page.Load(6232)), high = TextOf(page.Load(6233));
  auto value = [&](const std::string& name, int32_t v) {
    return "\\n" + name + ":\\t\\t" + std::to_string(v) + degrees;
  };
  const std::string hint = "\\n\\n" + std::string(TextOf(upper)) + "\\n\\n" + TextOf(page.Load(6230)) +
                           value(low, t.GetLowCriticalThreshold()) + value(high, t.GetHighCriticalThreshold()) +
                           "\\n\\n" + TextOf(page.Load(6231)) + value(low, t.GetLowWarningThreshold()) +
                           value(high, t.GetHighWarningThreshold());
  HintImage(page, image, label.Text(), critical ? 45 : 31, 33, hint);
}

uint32_t ShowEnclosureSettings(StorPages& page) {
  // The page ids switch before any check, so the header and any error message belong to the
  // settings page. The view becomes the page to return to.
  page.previousPageId = page.pageId;
  page.pageId = kSettingsPage;
  uint8_t id[8];
  if (!RequestedId(page, id)) return kNoEnclosure;
  CDrawerEnclosure enclosure;
  RequestStatus failure;
  // The plain enclosure request carries no descriptor page. The form needs only the record.
  const uint32_t status = AskEnclosure(page, REQ_ENCLOSURE, id, enclosure, nullptr, failure);
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    // A back-end not-found (600) is reported as 6501. Other back-end codes are shown as they are,
    // and the code is returned so the caller knows nothing was written.
    const uint32_t code = NotFoundAs6501(status);
    page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassSrn, nullptr);
    return code;
  }
  page.WritePageHeader(nullptr);
  if (enclosure.GetModelLetter() == 'T') WriteModelTSettingsForm(page, enclosure, id);
  else WriteEnclosureSettingsForm(page, enclosure, id);
  return 0;
}

uint32_t ApplyEnclosureSettings(StorPages& page) {
  uint8_t id[8];
  if (!RequestedId(page, id)) return kNoEnclosure;
  CDrawerEnclosure wanted;
  // The record starts empty, so only the fields the form sent, and that passed ReadSettings, are
  // set. A value out of range sends nothing at all.
  if (!ReadSettings(page, wanted)) {
    page.AddMessage(static_cast<int32_t>(kOutOfLimits), kMessageError, kClassString, nullptr);
    return kOutOfLimits;
  }
  uint32_t size = 0;
  // PackedSize(0) sizes the buffer, and Pack reports in `size` how many bytes it actually wrote.
  // Only that many bytes are sent.
  std::vector<uint8_t> packed(wanted.PackedSize(0));
  wanted.Pack(packed.data(), size, nullptr);
  IpcMessage message(REQ_ENCLOSURE_SETTINGS);
  AddAddressFields(page, message);
  message.AddParam(id, 8);
  message.AddParam(packed.data(), size);
  const uint32_t status = AskStorBase(page, message);
  // Success and IPC failures return without a message. Only a back-end refusal reaches the SRN
  // message below.
  if (status >= kIpcNotSent || status == 0) return status;
  // A write the enclosure refused comes back as the transaction's result
  // with the adapter's in Detail, which the message turns into its text.
  RequestStatus failure = ReplyStatus(message, status);
  failure.Code = NotFoundAs6501(status);
  page.AddSrnMessage(&failure, kMessageError, kClassSrn);
  return failure.Code;
}

uint32_t HandleEnclosureAction(StorPages& page, bool& view) {
  ExtNHttp& s = page.Stream();
  // `view` starts true, so every path that does not set it false goes on to draw the enclosure
  // view.
  view = true;
  auto toView = [&page] {
    page.pageId = kViewPage;
    page.previousPageId = ParentPage(kViewPage);
  };
  const char* action = s.GetArg("action");
  // No action, or an empty one, is a plain visit to the view. The page ids are reset to the view
  // and its parent.
  if (action == nullptr || *action == '\0') {
    toView();
    return 0;
  }
  // The settings page continues the view's action: its buttons are searched.
  const uint32_t current = page.pageId;
  // Action names are resolved against the view's buttons even on the settings page, and pageId is
  // restored right afterwards.
  if (current == kSettingsPage) page.pageId = kViewPage;
  page.actionId = page.ActionId(action);
  page.pageId = current;
  if (page.actionId == kModify) {
    const char* answer = s.GetArg("answer");
    // A Modify without an answer shows the settings form. If that fails, its message has already
    // been added, `view` stays true, and the view is drawn beneath the message.
    if (answer == nullptr && ShowEnclosureSettings(page) == 0) {
      view = false;
    } else if (answer != nullptr && page.ActionId(answer) == kOk) {
      // Written or refused, the view comes back through a redirect: a
      // reload does not write the settings again.
      toView();
      view = false;
      // RedirectAfterAction receives the result of applying the settings, whether success or a
      // message code.
      return RedirectAfterAction(page, ApplyEnclosureSettings(page));
    } else {
      // Any answer other than OK, such as a cancel, simply returns to the view.
      toView();
    }
  } else if (page.actionId != kRefresh) {
    page.AddMessage(static_cast<int32_t>(kInvalidAction), kMessageError, kClassString, nullptr);
  }
  // The action is cleared so the view's own links and forms do not carry it into the next request.
  page.RemoveVariable("action");
  page.actionId = 0;
  return 0;
}

uint32_t EnclosureView(StorPages& page) {
  bool view = true;
  const uint32_t handled = HandleEnclosureAction(page, view);
  // When the settings page or the redirect was written, its result goes back as it is and no view
  // is drawn.
  if (!view) return handled;
  uint8_t id[8];
  if (!RequestedId(page, id)) return kReturnToParent;
  CDrawerEnclosure enclosure;
  std::vector<uint8_t> descriptors;
  RequestStatus failure;
  const uint32_t status = AskEnclosure(page, REQ_ENCLOSURE_VIEW, id, enclosure, &descriptors, failure);
  if (status >= kIpcNotSent) return status;
  if (status == 0 && enclosure.IsValid()) {
    ResString hex;
    // The identifier is re-encoded from the parsed bytes instead of reusing the argument. The
    // hidden elid field then carries it on to the page's forms.
    BytesToHex(id, 8, hex);
    WriteView(page, enclosure, hex.Text(), descriptors);
    page.Stream().Hidden("elid", hex.Text());
    return 0;
  }
  // Only a not-found (600) becomes 6501. Any other back-end code, an empty reply (6822) or an
  // invalid record is reported as 3899, and the parent page is shown instead.
  failure.Code = status == kBackEndNotFound ? kEnclosureNotFound : kNotAllData;
  page.AddSrnMessage(&failure, kMessageError, kClassSrn);
  return kReturnToParent;
}
