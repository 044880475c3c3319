// Encodings the pages use to put data into URLs and script strings, and the
// helpers that build the lines of their alert texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "appfw/resstring.h"

// Writes text for HTML element content or a quoted attribute value: " & < >
// and ' become entities. A null text writes nothing.
void HtmlEscape(std::ostream& out, const char* text);

// Hexadecimal of binary identifiers (an 8-byte SSA UID is 16 characters).
constexpr uint32_t kHexFormatFailed = 5100;
constexpr uint32_t kNotHexadecimal = 5101;  // "Resource number was not in hexadecimal notation."
constexpr uint32_t kWrongHexLength = 5102;

// Empties `out`, then appends each byte as two lower-case hexadecimal digits.
// Returns 0.
uint32_t BytesToHex(const uint8_t* bytes, size_t count, ResString& out);
// Decodes `count` bytes from pairs of hexadecimal characters. The text must
// hold exactly 2 * count of them, ended by the end of the text or by '&' (the
// next query argument). Returns 0, kNotHexadecimal when a pair holds a
// character that is neither letter nor digit, kWrongHexLength when the text
// is shorter or longer.
uint32_t HexToBytes(const char* text, uint8_t* bytes, size_t count);

// Empties `out`, then appends the text with every byte outside 0x21-0x7E and
// '/' written as '%' and two lower-case hexadecimal digits.
ResString& UrlEscape(const char* text, ResString& out);

// Appends a value for a link: letters, digits and - _ . , as they are, a
// blank as '+', every other byte %-encoded, so that names and serials from
// replies and requests can neither end the argument nor leave the attribute.
void AppendLinkValue(std::string& out, const char* value);

// From the last character back to the last '=' (or the start), spaces become
// '+'.
ResString& SpacesToPlusString(ResString& text);
void SpacesToPlus(char* text, size_t length);

// Appends label, ": ", spaces up to column `width`, the value and the two
// characters '\' 'n' (a line break inside a script string).
ResString& FormatAlertLine(ResString& out, const ResString& label, const char* value, uint32_t width);

// Data placed inside a script string: '\', '\'', '"', '<', '&', CR and LF
// become \xNN escapes, so the result is safe in a single- or double-quoted
// script string, inside a double-quoted attribute such as onClick (where the
// browser would turn "&#39;" into a quote before the script sees it), and
// cannot close a script element. For data only: the string table's texts carry their own
// "\n" sequences meant for the browser.
void WriteScriptEscaped(std::ostream& out, const char* text);
// Empties `out`, then appends the escaped text.
ResString& ScriptEscape(const char* text, ResString& out);
