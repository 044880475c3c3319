/*
 * Encodes data for the pages in five ways: bytes to and from hexadecimal, text for a URL, for a
 * link argument, for a script string and for HTML. It also turns blanks into '+' and lays out the
 * lines of alert texts. Every writer that fills a ResString builds the whole result in a
 * std::string or stream first and then assigns it in one call, so `out` holds only the new text.
 * Each writer takes a null text as empty, except HexToBytes, which accepts null only for zero
 * bytes.
 */
#include "webcfg/framework/encoding.h"

#include <cstring>
#include <sstream>
#include <string>

namespace {

const char kHex[] = "0123456789abcdef";

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A pair read as a base-16 number: a character that is no hexadecimal digit
// ends the number where it stands (so "5g" is 5 and "g5" is 0).
uint8_t PairValue(char a, char b) {
  unsigned value = 0;
  for (char c : {a, b}) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<uint8_t>(value);
}

bool EndsArgument(char c) { return c == '\0' || c == '&'; }

}  // namespace

uint32_t BytesToHex(const uint8_t* bytes, size_t count, ResString& out) {
  std::string hex;
  hex.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // High nibble first: 0xA5 gives "a5".
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  out.Assign(hex.c_str());
  return 0;
}

uint32_t HexToBytes(const char* text, uint8_t* bytes, size_t count) {
  // A null text decodes only zero bytes.
  if (text == nullptr) return count == 0 ? 0 : kWrongHexLength;
  size_t filled = 0;
  const char* p = text;
  // The loop stops at the end or at '&' in either position of the pair, so an odd length leaves
  // one character behind for the check below.
  while (filled < count && !EndsArgument(p[0]) && !EndsArgument(p[1])) {
    // Letters beyond f pass this check; PairValue then cuts the number short at them, so "zz"
    // decodes to 0.
    if (!IsAlnum(static_cast<unsigned char>(p[0])) || !IsAlnum(static_cast<unsigned char>(p[1])))
      return kNotHexadecimal;
    bytes[filled++] = PairValue(p[0], p[1]);
    p += 2;
  }
  // With count 2: "abcd&x" gives 0, "abc" stops with one byte filled, and "abcdef" leaves 'e'
  // behind; the last two both give kWrongHexLength.
  if (filled < count || !EndsArgument(*p)) return kWrongHexLength;
  return 0;
}

ResString& UrlEscape(const char* text, ResString& out) {
  std::string escaped;
  for (const char* p = text ? text : ""; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    // Space, control bytes, DEL, bytes above 0x7E and '/' are escaped: "a b/" becomes "a%20b%2f".
    if (c > 0x20 && c < 0x7F && c != '/') {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  out.Assign(escaped.c_str());
  return out;
}

void SpacesToPlus(char* text, size_t length) {
  if (text == nullptr) return;
  // The walk runs backwards and stops at the last '=': "a b=c d" becomes "a b=c+d"; a length of 0
  // changes nothing.
  for (size_t i = length; i > 0 && text[i - 1] != '='; --i) {
    if (text[i - 1] == ' ') text[i - 1] = '+';
  }
}

ResString& SpacesToPlusString(ResString& text) {
  uint32_t length = text.Length();
  // An empty text is left alone, since it has no first character to hand over.
  if (length > 0) SpacesToPlus(&text.CharAt(0), length);
  return text;
}

ResString& FormatAlertLine(ResString& out, const ResString& label, const char* value, uint32_t width) {
  out.AppendString(label);
  out.Append(": ");
  std::string pad;
  // The value starts at column `width`: a 4-character label with width 10 gets 4 spaces after ":
  // ". When width is no more than the label's length plus 2, no spaces are added.
  for (uint32_t column = label.Length() + 2; column < width; ++column) pad += ' ';
  out.Append(pad.c_str());
  out.Append(value);
  out.Append("\\n");
  return out;
}

void WriteScriptEscaped(std::ostream& out, const char* text) {
  for (const char* p = text ? text : ""; *p; ++p) {
    char c = *p;
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '&' || c == '\r' || c == '\n') {
      auto b = static_cast<unsigned char>(c);
      // '<' becomes the four characters \x3c.
      char e[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
      out.write(e, 4);
    } else {
      out.put(c);
    }
  }
}

ResString& ScriptEscape(const char* text, ResString& out) {
  std::ostringstream s;
  WriteScriptEscaped(s, text);
  out.Assign(s.str().c_str());
  return out;
}

void AppendLinkValue(std::string& out, const char* value) {
  for (const char* p = value ? value : ""; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    // "A&B 1" becomes "A%26B+1".
    if (IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == ',') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

void HtmlEscape(std::ostream& out, const char* text) {
  if (text == nullptr) return;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '"': out << "&quot;"; break;
      case '&': out << "&amp;"; break;
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '\'': out << "&#39;"; break;
      default: out.put(*p);
    }
  }
}
