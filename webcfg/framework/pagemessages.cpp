/*
 * Collects a page's messages into StorPages' sorted list, from plain codes, request statuses and
 * packed error keys, and turns each into text built from resource strings. An SRN is shown as five
 * hexadecimal digits made from three bytes, with an anchor into the SRN help page.
 * WriteMessagePage either writes the messages as lines of a page, or redirects and lets them
 * travel as arguments. WriteQueryMessageLine later shows those argument lines again, rebuilding
 * the help link of an Error line from the SRN recorded for it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "base/requests.h"
#include "webcfg/framework/storpages.h"

namespace {

constexpr int32_t kSrnDiagnostics = 10000;
constexpr int32_t kSrnPowerFault = 10001;
constexpr int32_t kSrnNoResponse = 210;
constexpr int32_t kNotAuthorised = 5104;
constexpr uint32_t kOutOfMemory = 111;
constexpr int32_t kAllocationFailed = 6511;  // "Failed to allocate memory!"
constexpr uint32_t kSrnHelpHint = 3615;      // "Display help for this SRN"

// The tail of a window.open call: the window name, the features, and the closing parenthesis.
const char* const kHelpWindow =
    "\"help\", \"toolbar=0,location=0,directories=0,menubar=1,resizable=1,scrollbars=1,width=600,height=400\")";

// The help link of an SRN, whose digits and anchor are hexadecimal or
// decimal digits; with a mouse-out text the status line goes back to it when
// the pointer leaves.
std::string SrnLink(const SrnReference& srn, const char* hint, const char* mouseOut) {
  // The link targets the window named "help" and opens at the SRN's anchor; its visible text is
  // the SRN digits.
  std::string s = "<a target=\"help\" href=\"help/ssasrn.htm#";
  s += srn.anchor;
  s += "\" onMouseOver=\"window.status='";
  s += hint;
  s += "'; return true;\"";
  if (mouseOut) {
    s += " onMouseOut=\"window.status='";
    s += mouseOut;
    s += "'; return true;\"";
  }
  s += " onClick='window.open( \"help/ssasrn.htm#";
  s += srn.anchor;
  s += "\", ";
  s += kHelpWindow;
  s += "'>";
  s += srn.digits;
  s += "</a>";
  return s;
}

}  // namespace

// Only the low four bits of the first byte are used. Bytes 0x1A, 0x02 and 0xFF give "A02FF", five
// characters plus the terminator in six bytes.
char* SrnToText(const uint8_t* srn, char* buffer) {
  std::snprintf(buffer, 6, "%1.1X%2.2X%2.2X", srn[0] & 15u, srn[1], srn[2]);
  return buffer;
}

// For the two SRN codes, data is three SRN bytes and not a text. The return value is 1 on every
// path.
int StorPages::AddMessage(int32_t code, uint32_t kind, uint8_t errorClass, const void* data) {
  bool srn = code == kSrnDiagnostics || code == kSrnNoResponse;
  Message m(code, kind, errorClass, srn ? nullptr : static_cast<const char*>(data), 0);
  if (code == kSrnPowerFault) m.text = "";
  if (srn) {
    m.kind = kMessageError;
    m.key.errorClass = kClassSrn;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    uint8_t bytes[3] = {0, 0, 0};
    // Null data gives the SRN all zero bytes rather than reading through it.
    if (b) std::memcpy(bytes, b, 3);
    // The anchor number is the first byte as a decimal, the shown SRN the
    // five digits.
    std::snprintf(m.srn.anchor, sizeof m.srn.anchor, "%d", bytes[0]);
    SrnToText(bytes, m.srn.digits);
    m.text = m.srn.digits;
  }
  messages_.InsertSorted(m);
  return 1;
}

// The two wrappers differ only in the fallback id and in whether an SRN link puts the status line
// back to the page title.
void StorPages::AddSrnMessage(const RequestStatus* status, uint32_t kind, uint8_t errorClass) {
  AddStatusMessage(status, kind, errorClass, 0, false);
}

void StorPages::AddSrnStatusMessage(const RequestStatus* status, uint32_t fallbackId, uint32_t kind,
                                    uint8_t errorClass) {
  AddStatusMessage(status, kind, errorClass, fallbackId, true);
}

void StorPages::AddStatusMessage(const RequestStatus* status, uint32_t kind, uint8_t errorClass,
                                 uint32_t fallbackId, bool withFallback) {
  Message m(static_cast<int32_t>(status->Code), kind, errorClass, nullptr, fallbackId);
  uint32_t code = status->Code;
  // Status codes 3 to 5 become the error class themselves, and the code is the low 16 bits of
  // Detail. A code of -476 is shown as a warning.
  if (code == 3 || code == 4 || code == 5) {
    m.key.errorClass = static_cast<uint8_t>(code);
    m.key.code = static_cast<int16_t>(status->Detail & 0xFFFF);
    if (m.key.code == -476) m.kind = kMessageWarning;
  } else if (code == kSrnDiagnostics || code == kSrnPowerFault || code == kSrnNoResponse) {
    m.kind = kMessageError;
    m.key.errorClass = kClassSrn;
    m.statusByte = static_cast<uint8_t>(status->Detail);
    // The adapter that stopped answering is the one shown: later redirects
    // go to the adapter list.
    if (code == kSrnNoResponse && address.nodeNumber == status->Detail) {
      pageId = 0;
      previousPageId = 0;
    }
    std::string text;
    // A no-response text starts with the node number: Detail 7 and digits "A02FF" give "7/A02FF".
    // A power-fault message gets no SRN digits.
    if (code == kSrnNoResponse) text = std::to_string(status->Detail) + "/";
    if (code != kSrnPowerFault) {
      SrnToText(status->Extra, m.srn.digits);
      // A status SRN's anchor is its digits; AddMessage uses the first byte in decimal instead.
      std::memcpy(m.srn.anchor, m.srn.digits, sizeof m.srn.anchor);
      // Replies with a fallback put the status line back to the page title
      // when the pointer leaves the link.
      m.srn.titleOnLeave = withFallback;
      text += m.srn.digits;
    }
    m.text = text.c_str();
  } else if (withFallback) {
    m.key.code = code == kOutOfMemory ? kAllocationFailed : static_cast<int32_t>(fallbackId);
  }
  messages_.InsertSorted(m);
}

void StorPages::AddErrorMessage(const uint8_t* key, uint32_t kind, const char* text) {
  Message m(0, kind, 0, text, 0);
  // The packed key: the class byte, the 32-bit code, the status byte and two
  // reserved bytes.
  m.key.errorClass = key[0];
  // The code is copied byte by byte, so it is read in the host's byte order; the key must hold at
  // least six bytes.
  std::memcpy(&m.key.code, key + 1, 4);
  m.statusByte = key[5];
  messages_.InsertSorted(m);
}

// For the kNotAuthorised string and the three SRN codes, `text` is placed between a leading and a
// trailing resource string. Other codes load the resource string numbered by the code itself.
void StorPages::ComposeMessageText(const Message& message, const char* text, ResString& out) const {
  out = "";
  switch (message.key.errorClass) {
    case kClassNetwork:
    case kClassNetwork2: NetworkResultText(message, out); break;
    case kClassApplication: ApplicationResultText(message, out); break;
    case kClassString:
      if (message.key.code == kNotAuthorised) {
        out.AssignString(Load(3029));
        out += text;
        out.AppendString(Load(3030));
      } else {
        out.AssignString(Load(static_cast<uint32_t>(message.key.code)));
      }
      break;
    case kClassSrn: {
      uint32_t lead = 0, tail = 0;
      if (message.key.code == kSrnPowerFault) lead = 4515, tail = 4516;
      else if (message.key.code == kSrnDiagnostics) lead = 4513, tail = 4514;
      else if (message.key.code == kSrnNoResponse) lead = 4517, tail = 4518;
      if (lead != 0) {
        out = Load(lead).Text();
        out += text;
        out += Load(tail).Text();
      } else {
        out.AssignString(Load(static_cast<uint32_t>(message.key.code)));
      }
      break;
    }
    default: break;
  }
  // When nothing was found, the decimal code stands in, so -476 shows as "-476".
  if (out.Length() == 0) {
    char number[16];
    std::snprintf(number, sizeof number, "%ld", static_cast<long>(message.key.code));
    out = number;
  }
}

void StorPages::MessageText(const Message& message, ResString& out) const {
  ComposeMessageText(message, message.text.Text(), out);
}

void StorPages::WriteMessagePage(int32_t mode) {
  // In any nonzero mode the messages go to the previous page as query arguments, through
  // RedirectToPage and AddMessageArguments.
  if (mode != 0) {
    RedirectToPage(0);
    return;
  }
  if (messages_.Count() == 0) return;
  ExtNHttp& s = *stream_;
  s.RemoveArg("action");
  s.RemoveArg("answer");
  for (uint32_t i = 0; i < messages_.Count(); ++i) {
    const Message& m = messages_.At(i);
    const char* icon = m.kind == kMessageError ? "error.gif" : m.kind == kMessageWarning ? "warn.gif" : "info.gif";
    ResString label = Load(m.kind == kMessageError ? 3306 : m.kind == kMessageWarning ? 3307 : 3308);
    s.Image(icon, label.Text(), 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
    // A caller's text may come from a reply or the request; the help links
    // of SRNs are made here.
    ResString text;
    if (m.srn.Empty()) {
      // The caller's text is escaped before it is composed, because the resource strings around it
      // are written as HTML and not escaped.
      ComposeMessageText(m, HtmlEscaped(m.text.Text()).c_str(), text);
      s << " " << text;
    } else {
      MessageText(m, text);
      // LinkedSrnText escapes the text around the SRN link itself, so the raw text is passed in.
      s << " " << LinkedSrnText(text.Text(), m.srn);
    }
    s << "<br>" << "\n" << "<hr>" << "\n";
  }
  s.flush();
}

// The last place the digits occur is linked. "Error A02FF here" gives escaped "Error ", the link,
// and escaped " here"; text without the digits is only escaped.
std::string StorPages::LinkedSrnText(const char* words, const SrnReference& srn) const {
  const std::string text = words;
  const size_t at = srn.Empty() ? std::string::npos : text.rfind(srn.digits);
  if (at == std::string::npos) return HtmlEscaped(words);
  ResString title;
  // A page id outside the table takes title id 0.
  if (srn.titleOnLeave) title = Load(pageId < kPageCount ? PageTable[pageId].title : 0);
  return HtmlEscaped(text.substr(0, at).c_str()) +
         SrnLink(srn, Load(kSrnHelpHint).Text(), srn.titleOnLeave ? title.Text() : nullptr) +
         HtmlEscaped(text.substr(at + std::strlen(srn.digits)).c_str());
}

void StorPages::WriteQueryMessageLine(std::ostream& out, const char* kind, int32_t line, const char* text) const {
  // Only Error lines look up an SRN, by the same line numbering that AddMessageArguments gave
  // them.
  out << LinkedSrnText(text, std::strcmp(kind, kErrorArgument) == 0 ? QuerySrn(line) : SrnReference{});
}

// Any kind other than info or warning is shown as an error.
const char* StorPages::MessageIcon(uint32_t kind, ResString& label) const {
  if (kind == kMessageInfo) {
    label = Load(3097);
    return "info.gif";
  }
  if (kind == kMessageWarning) {
    label = Load(3098);
    return "warn.gif";
  }
  label = Load(3099);
  return "error.gif";
}
