/*
 * Unit tests of the encoding helpers: hex conversion in both directions, URL escaping, turning
 * spaces into plus signs, padding alert lines and escaping text for scripts. Each test passes
 * fixed text through one function and compares the exact result, so the expectations record how
 * each helper behaves at its edges.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "webcfg/framework/encoding.h"

namespace {

// out starts as "old", and the expected text shows that the digits replace it rather than being
// appended; the return value 0 marks success.
TEST(BytesToHex, TwoLowerCaseDigitsPerByte) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x7f};
  ResString out("old");
  EXPECT_EQ(BytesToHex(bytes, 3, out), 0u);
  EXPECT_STREQ(out.Text(), "00ab7f");
}

// Eight bytes need exactly sixteen digits. A run followed by '&' is accepted, because that
// character ends the number. Runs of 15 or 17 digits, a trailing letter, or an '&' too early give
// kWrongHexLength, and a '-' or a blank among the digits gives kNotHexadecimal.
TEST(HexToBytes, AcceptsExactlyTheDigitsOfTheCount) {
  struct Case {
    const char* text;
    uint32_t result;
  } cases[] = {
      {"0004ac7100000000", 0},
      {"0004AC7100000000&node=12", 0},
      {"0004ac710000000", kWrongHexLength},     // 15
      {"0004ac71000000000", kWrongHexLength},   // 17
      {"", kWrongHexLength},
      {"0004ac71-0000000", kNotHexadecimal},
      {"0004ac71 0000000", kNotHexadecimal},
      {"0004ac7100000000x", kWrongHexLength},
      {"0004ac71000&0000", kWrongHexLength},
  };
  for (const auto& c : cases) {
    uint8_t bytes[8] = {};
    EXPECT_EQ(HexToBytes(c.text, bytes, 8), c.result) << c.text;
  }
  uint8_t bytes[8] = {};
  ASSERT_EQ(HexToBytes("0004AC71000000fe", bytes, 8), 0u);
  const uint8_t want[8] = {0x00, 0x04, 0xAC, 0x71, 0, 0, 0, 0xFE};
  EXPECT_EQ(0, memcmp(bytes, want, 8));

  // A letter beyond 'f' ends the number where it stands.
  uint8_t one[1];
  // With a count of one byte, 'g' stops the digits: "5g" yields 5 and "g5" yields 0, and neither
  // gives an error code.
  ASSERT_EQ(HexToBytes("5g", one, 1), 0u);
  EXPECT_EQ(one[0], 5);
  ASSERT_EQ(HexToBytes("g5", one, 1), 0u);
  EXPECT_EQ(one[0], 0);
}

// Space and slash become %20 and %2f, while '&', '=', '?' and '%' stay. Bytes from 0x80 up, 0x7f
// and the tab are escaped with two lower-case hex digits.
TEST(UrlEscape, KeepsPrintablesButSpaceAndSlash) {
  ResString out;
  EXPECT_STREQ(UrlEscape("a b/&=?%", out).Text(), "a%20b%2f&=?%");
  EXPECT_STREQ(UrlEscape("\x80\x7f\t", out).Text(), "%80%7f%09");
}

// Spaces before the last '=' stay as they are. A text with no '=' at all has every space turned
// into '+', as "x y z" shows.
TEST(SpacesToPlus, OnlyAfterTheLastEquals) {
  ResString s("a b=c d");
  EXPECT_STREQ(SpacesToPlusString(s).Text(), "a b=c+d");
  ResString t("x y z");
  EXPECT_STREQ(SpacesToPlusString(t).Text(), "x+y+z");
  ResString u("a=b=c d e");
  EXPECT_STREQ(SpacesToPlusString(u).Text(), "a=b=c+d+e");
}

// The label and its colon are padded to the width: "Size:" plus three blanks makes 8 characters
// before "10". A label wider than the width gets one blank. The line ends in a backslash and 'n'
// rather than a line feed, and is appended to what out held.
TEST(FormatAlertLine, PadsTheValueToTheWidth) {
  ResString out("x");
  FormatAlertLine(out, ResString("Size"), "10", 8);
  EXPECT_STREQ(out.Text(), "xSize:   10\\n");
  ResString wide;
  FormatAlertLine(wide, ResString("Serial number"), "AB", 4);
  EXPECT_STREQ(wide.Text(), "Serial number: AB\\n");
}

// Quotes, the backslash, '<', CR, LF and '&' become \x escapes with two lower-case digits.
// WriteScriptEscaped applies the same rule to a stream, and a null input gives the empty string.
TEST(ScriptEscape, QuotesBackslashesAndLineEndsBecomeHexEscapes) {
  ResString out;
  EXPECT_STREQ(ScriptEscape("a'b\"c\\d<e\r\nf", out).Text(), "a\\x27b\\x22c\\x5cd\\x3ce\\x0d\\x0af");
  // In an onClick attribute the browser would read "&#39;" as a quote first.
  EXPECT_STREQ(ScriptEscape("x&#39;);", out).Text(), "x\\x26#39;);");
  // Letters, digits, blank, '_', '-' and '.' stay as they are.
  EXPECT_STREQ(ScriptEscape("AC71 disk_1-b.x", out).Text(), "AC71 disk_1-b.x");
  std::ostringstream s;
  WriteScriptEscaped(s, "');alert(1);//");
  EXPECT_EQ(s.str(), "\\x27);alert(1);//");
  EXPECT_STREQ(ScriptEscape(nullptr, out).Text(), "");
}

}  // namespace
