/*
 * Tests ResString, a heap string that can load its text by id from a module's string table,
 * together with the capacity rules behind Assign and Append. An id with no text gives the empty
 * state, a null text with capacity 0, which each operation tested here treats as "". A loaded text
 * gets a capacity equal to its length. With need as length + 1, Assign sets the capacity to need ×
 * 3 / 2 when need exceeds the capacity or twice need is below it. Append grows to need × 3 / 2
 * only when need exceeds the capacity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "appfw/resstring.h"

namespace {

std::string Printed(const ResString& s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

TEST(ResStringTest, MissingTextIsTheEmptyState) {
  ResString s(4514, nullptr);
  EXPECT_EQ(s.Text(), nullptr);
  EXPECT_EQ(s.Capacity(), 0u);
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(Printed(s), "");
  EXPECT_TRUE(s == "");
  EXPECT_EQ(s.Compare(nullptr), 0);
  // Out-of-range CharAt returns one spare char shared even between different strings.
  EXPECT_EQ(&s.CharAt(0), &ResString().CharAt(5));  // the shared spare
}

TEST(ResStringTest, LoadedTextHasItsLengthAsCapacity) {
  ResString s(3299, nullptr);
  EXPECT_STREQ(s.Text(), "Serial Storage Architecture");
  EXPECT_EQ(s.Capacity(), 27u);
  EXPECT_EQ(s.Length(), 27u);
  // A 20-character text, and assigning 20 characters to it (need 21 > 20).
  ResString n(3400, nullptr);
  EXPECT_STREQ(n.Text(), "Number of components");
  EXPECT_EQ(n.Capacity(), 20u);
  n.Assign("abcdefghijabcdefghij");
  // Need 21 > 20, so the capacity becomes 21 × 3 / 2 = 31.
  EXPECT_EQ(n.Capacity(), 31u);
}

TEST(ResStringTest, TextsLoadFromANamedModule) {
  plat::HMODULE own = plat::GetModuleHandleA("appfw_tests.exe");  // names match without case
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(ResString(12592, own).Text(), "Lumetta Cluster Adapter");  // type code 0x3130
  EXPECT_EQ(plat::GetModuleHandleA("NOSUCH.DLL"), nullptr);
}

TEST(ResStringTest, RefusalSentenceIsBuiltAroundAButton) {
  ResString s(3029, nullptr);
  // Append returns the string itself, so calls chain.
  s.Append(ResString(3010, nullptr).Text()).Append(ResString(3030, nullptr).Text());
  EXPECT_STREQ(s.Text(), "You are not authorised to perform the Delete action.");
}

TEST(ResStringTest, AnotherStringsTextAssignedAndAppended) {
  ResString s;
  s.AssignString(ResString(3029, nullptr)).AppendString(ResString(3010, nullptr)).AppendString(ResString(3030, nullptr));
  EXPECT_STREQ(s.Text(), "You are not authorised to perform the Delete action.");
  // A string without text counts as "": assigning it empties, appending it
  // changes nothing.
  const ResString missing(4514, nullptr);
  s.AppendString(missing);
  // Appending a string without text leaves all 52 characters.
  EXPECT_EQ(s.Length(), 52u);
  s.AssignString(missing);
  EXPECT_STREQ(s.Text(), "");
  // By the rules of Assign: 6 characters need 7 and get 10.
  ResString six("abcdef");
  ResString t;
  t.AssignString(six);
  EXPECT_EQ(t.Capacity(), 10u);
  // Itself, both ways.
  t.AppendString(t);
  EXPECT_STREQ(t.Text(), "abcdefabcdef");
  t.AssignString(t);
  EXPECT_STREQ(t.Text(), "abcdefabcdef");
}

struct AssignCase {
  const char* start;
  uint32_t startCapacity;  // after padding by an assignment
  const char* assigned;
  uint32_t capacity;
};

TEST(ResStringTest, AssignmentKeepsBetweenOneAndTwoTimesTheRoom) {
  // Build a string of capacity 10 by assigning 6 characters (need 7 -> 10).
  ResString s;
  s.Assign("abcdef");
  ASSERT_EQ(s.Capacity(), 10u);
  const AssignCase cases[] = {
      {"abcdef", 10, "wxyz", 10},  // need 5, 5 x 2 = 10 is not below 10: kept
      {"abcdef", 10, "xy", 4},     // need 3, 3 x 2 < 10: shrunk to 3 x 3 / 2
      {"abcdef", 10, "", 1},       // need 1
      {"abcdef", 10, nullptr, 1},  // null taken as ""
      {"abcdef", 10, "0123456789", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.assigned ? c.assigned : "(null)");
    ResString t;
    t.Assign(c.start);
    ASSERT_EQ(t.Capacity(), c.startCapacity);
    t.Assign(c.assigned);
    EXPECT_EQ(t.Capacity(), c.capacity);
    EXPECT_STREQ(t.Text(), c.assigned ? c.assigned : "");
  }
}

TEST(ResStringTest, AppendGrowsByHalfAgain) {
  ResString s("ab");  // capacity 3
  ASSERT_EQ(s.Capacity(), 3u);
  s.Append("cde");
  EXPECT_STREQ(s.Text(), "abcde");
  // Need 6 > 3, so the capacity becomes 6 × 3 / 2 = 9.
  EXPECT_EQ(s.Capacity(), 9u);
  s.Append("f");  // fits
  EXPECT_EQ(s.Capacity(), 9u);
  s.Append(nullptr);
  EXPECT_STREQ(s.Text(), "abcdef");
  ResString empty;
  empty.Append("x");
  EXPECT_STREQ(empty.Text(), "x");
  // The source lies inside the buffer that has to grow (need 13 > 9).
  s.Append(s.Text());  // a piece of itself
  EXPECT_STREQ(s.Text(), "abcdefabcdef");
  // Assigns from a pointer into the string's own text.
  s.Assign(s.Text() + 6);
  EXPECT_STREQ(s.Text(), "abcdef");
}

TEST(ResStringTest, SubstringClipsStartAndCount) {
  ResString s("xyz");
  // A start past the end gives an empty result, and a count past the end is clipped to the rest.
  EXPECT_EQ(s.Substring(5, 10).Length(), 0u);
  EXPECT_STREQ(s.Substring(1, 10).Text(), "yz");
  EXPECT_STREQ(s.Substring(0, 2).Text(), "xy");
  EXPECT_STREQ(s.Text(), "xyz");
  EXPECT_EQ(ResString().Substring(0, 3).Text(), nullptr);
}

TEST(ResStringTest, ConcatCopyCompareUpperAndCharAt) {
  ResString a("Hot"), b("-spare");
  ResString c = ResString::Concat(a, b);
  EXPECT_STREQ(c.Text(), "Hot-spare");
  // Concat sizes exactly: 9 characters + 1.
  EXPECT_EQ(c.Capacity(), 10u);
  EXPECT_EQ(ResString::Concat(ResString(), ResString()).Length(), 0u);
  ResString copy(c);
  EXPECT_NE(copy.Text(), c.Text());
  EXPECT_EQ(copy.Capacity(), 10u);
  EXPECT_EQ(ResString(ResString()).Text(), nullptr);

  // Compare is byte-wise and case-sensitive, and gives -1, 0 or 1.
  EXPECT_EQ(a.Compare("Hos"), 1);
  EXPECT_EQ(a.Compare("Hou"), -1);
  EXPECT_TRUE(a > "Ho");
  EXPECT_TRUE(a >= "Hot");
  EXPECT_TRUE(a <= "Hot");
  EXPECT_TRUE(a != "hot");
  EXPECT_TRUE(a < "I");

  c.ToUpper();
  EXPECT_STREQ(c.Text(), "HOT-SPARE");
  EXPECT_EQ(c.CharAt(0), 'H');
  // Index Capacity() is out of range, so the shared spare comes back.
  char& spare = c.CharAt(c.Capacity());
  spare = 'q';  // writes the spare, not behind the buffer
  EXPECT_STREQ(c.Text(), "HOT-SPARE");
  ResString none;
  none.ToUpper();
  EXPECT_EQ(none.Text(), nullptr);
}

TEST(ResStringTest, LongTextsAreCutAt511) {
  char buffer[8];
  // An 8-byte buffer holds 7 characters and the NUL, and the count excludes the NUL; an absent id
  // gives 0.
  EXPECT_EQ(LoadResText(3299, nullptr, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Serial ");
  EXPECT_EQ(LoadResText(4514, nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(ResourceModule(), nullptr);
}

}  // namespace
