// The configuration dump's text against records built by the back-end's
// layout: the adapter part, its VPD, the filters with their resources,
// attributes and components; and records that lie about their counts.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dumprecord.h"
#include "enclosurefixtures.h"
#include "pagefixtures.h"
#include "webcfg/pages/dumptext.h"

namespace {

using Bytes = std::vector<uint8_t>;
using dumprecord::Entry;
using dumprecord::Record;

// Builds one VPD item: a 3-byte keyword, a length byte of (value size + 4) / 2, then the value.
// "S0712021" gives 6, and twice that is the item's 12 bytes.
Bytes Item(const char* keyword, const std::string& value) {
  Bytes b(keyword, keyword + 3);
  b.push_back(static_cast<uint8_t>((value.size() + 4) / 2));
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The enclosure list as request 530 packs it: each record with the length of
// its descriptor page (0, none read) before its adapter serials.
Bytes WithDescriptorLengths(std::vector<CDrawerEnclosure> list) {
  // The count takes one byte of the 4-byte head, so more than 255 enclosures would wrap. Four zero
  // bytes go before the last 4 + 9 × adapter-count bytes of each packed record; with one adapter
  // that is 13 bytes from its end.
  Bytes b(4, 0);
  b[0] = static_cast<uint8_t>(list.size());
  for (CDrawerEnclosure& e : list) {
    Bytes one = Packed(e);
    one.insert(one.end() - 4 - 9 * static_cast<ptrdiff_t>(e.GetAdapterCount()), 4, 0);
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}

// `file` picks the dump-file writer, and false picks the page fallback. Each call gets its own
// PageRun on "/ssa", so outputs never mix.
std::string Dump(const Bytes& record, bool file = true) {
  PageRun run(GetRequest("/ssa"));
  std::string out;
  if (file) WriteAdapterDump(run.page, record.data(), record.size(), out);
  else WriteDumpPageFallback(run.page, record.data(), record.size(), out);
  return out;
}

// getline drops each newline, so a trailing newline adds no empty last element, while an empty
// first line is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

std::string Pad(size_t n, char c = ' ') { return std::string(n, c); }

// A value line whose value starts after `column` characters (one blank after
// a prefix that reaches it).
std::string Col(const std::string& prefix, size_t column, const std::string& value) {
  // Col("Type:", 33, v) gives 5 characters plus 28 blanks, so v starts at index 33. A prefix of 33
  // characters or more gets a single blank.
  return prefix + Pad(prefix.size() < column ? column - prefix.size() : 1) + value;
}
// A heading ruled with `fill` to 41 characters.
std::string Rule(const std::string& prefix, char fill) { return prefix + " " + Pad(40 - prefix.size(), fill); }

// Each result is one blank, then fill up to the column (32 - 5 = 27 here). At or past the column
// only the blank remains, and the last case gives 69 fill characters.
TEST(DumpText, PadRule) {
  EXPECT_EQ(DumpPad(5, 32, ' '), " " + Pad(27));
  EXPECT_EQ(DumpPad(32, 32, '-'), " ");
  EXPECT_EQ(DumpPad(40, 32, '-'), " ");
  EXPECT_EQ(DumpPad(0, 200, '='), " " + Pad(69, '='));
}

TEST(DumpText, AdapterPart) {
  // A local adapter outside a pair: the date, two empty lines, Node and Type.
  std::vector<std::string> lines = Lines(Dump(Record().Pack()));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "");
  // The second line is the date, so only its 24-character length is checked.
  EXPECT_EQ(lines[1].size(), 24u) << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "");
  // Node is the 11 that Record's constructor stores at adapter offset 9; "Node:" plus 28 blanks
  // puts it at column 33.
  EXPECT_EQ(lines[4], "Node:" + Pad(28) + "11");
  EXPECT_EQ(lines[5].substr(0, 5), "Type:");
  EXPECT_EQ(lines[5], Col("Type:", 33, "Lumetta Cluster Adapter"));
  // Access 0 gives no access mode line, the empty VPD area gives no VPD part, and the empty filter
  // list gives no resources.
  EXPECT_EQ(lines.size(), 6u) << "no access mode, no VPD, no filters";

  // The remote secondary of a pair, with its VPD: the head item is not shown,
  // an unknown keyword is a "New field".
  Record remote(0, 2);
  // Local 0 makes the adapter remote, and access 2 shows as Secondary. Of the four items, the head
  // item 'VPD' is not listed, *SN shows as Serial number, *QQ as New field, and *LL is the last
  // line.
  remote.Vpd(4, Join({Bytes{'V', 'P', 'D', 3, 1, 2, 3}, Item("*SN", "S0712021"), Item("*QQ", "xy"), Item("*LL", "10")}));
  const std::string text = Dump(remote.Pack());
  EXPECT_TRUE(HasLine(text, " (Remote)")) << text;
  EXPECT_TRUE(HasLine(text, Col("Access mode:", 33, "Secondary"))) << text;
  EXPECT_TRUE(HasLine(text, Col("Location:", 33, "Remote"))) << text;
  EXPECT_TRUE(HasLine(text, Rule("Vital Product Data", '-'))) << text;
  EXPECT_TRUE(HasLine(text, Col("  Serial number:", 33, "S0712021"))) << text;
  // "  New field:" has 12 characters, and 21 blanks bring the value to column 33.
  EXPECT_TRUE(HasLine(text, "  New field:" + Pad(21) + "xy")) << text;
  EXPECT_EQ(Lines(text).back(), Col("  Loadable Microcode Level:", 33, "10"));
}

TEST(DumpText, VpdWalkStaysInsideItsArea) {
  // Each case gives the items, the count stored at offset 30, and how many lines the VPD part must
  // show (its heading plus indented item lines).
  struct Case {
    const char* what;
    Bytes items;
    uint32_t count;
    size_t shown;
  } cases[] = {
      {"no items: no heading", {}, 0, 0},
      {"a count past the items", Join({Item("*SN", "S0712021")}), 50, 2},
      {"a length byte below 2 ends the list", Join({Item("*SN", "S0712021"), Bytes{'*', 'P', 'N', 1}}), 3, 2},
      {"an item that would pass the area", Join({Item("*SN", "S0712021"), Bytes{'*', 'P', 'N', 255}}), 2, 2},
  };
  for (const Case& c : cases) {
    Record r;
    r.Vpd(c.count, c.items);
    const std::string text = Dump(r.Pack());
    size_t vpdLines = 0;
    // rfind at position 0 tests for a prefix, and each match adds 1. Adapter lines are not
    // indented, so only the heading and the item lines count.
    for (const std::string& l : Lines(text)) vpdLines += l.rfind("Vital Product Data", 0) == 0 || l.rfind("  ", 0) == 0;
    EXPECT_EQ(vpdLines, c.shown) << c.what << "\n" << text;
  }
  // An area filled to its end with one item: read to its last byte, no further.
  Record full;
  // *DS takes 504 bytes (4 + 500, length byte 252) and *PN takes 8, together 512, the whole area.
  // The last item ends on the area's last byte.
  full.Vpd(2, Join({Item("*DS", std::string(500, 'x')), Item("*PN", "yyyy")}));
  EXPECT_TRUE(Has(Dump(full.Pack()), std::string(500, 'x') + "\n"));
  EXPECT_TRUE(Has(Dump(full.Pack()), "yyyy\n"));
}

TEST(DumpText, ResourcesAndTheirLevels) {
  Record r;
  Entry disk("AC50A10001D0D0D", 'D', 'D');
  // The size 9.1e9 shows as 9.1 GB and 512 at offset 4 as the block size. Location(1, 3, 5, 0)
  // shows as "B|3-5  (Good)", and the texts at 104 and 163 show as Vendor ID and Servo microcode.
  disk.Size(9100000000.0f).U32At(4, 512).Location(1, 3, 5, 0).TextAt(104, "QVX").TextAt(113, "QD9100").TextAt(163, "0042");
  Entry member("AC50A10002D0D0D", 'D', 'K');
  member.Size(1.0f);
  Entry array("RAID5A________K", 'K', 'K', '*');
  // The unit picks the text: 16 gives bytes, 2 gives KB and 8 gives on. Unit 0x200 gives a letter
  // for value 0 and a number above 1, and any other unit gives a plain number.
  array.Size(27300000000.0f).Attr(1, 512, 16).Attr(3, 32, 2).Attr(17, 1, 8).Attr(21, 0, 0x200).Attr(44, 7, 0x200)
      .Attr(9, 5, 0x400).Component(member);
  r.filters = {{'D', {disk}}, {'K', {array}}};
  const std::string text = Dump(r.Pack());

  const struct {
    const char* what;
    std::string line;
  } lines[] = {
      {"section heading", Rule("Resources", '=')},
      {"filter count after 36", Col("  Number of valid filters:", 36, "2")},
      {"resource count", Col("    Number of resources:", 33, "1")},
      {"top level at 4, location", Col("    Serial number:", 33, "AC50A10001D0D0D    B|3-5  (Good)")},
      {"size in GB", Col("    Size:", 33, "9.1 GB")},
      {"block size", Col("    Block size:", 33, "512 bytes")},
      {"disk VPD heading", Rule("    Vital Product Data", '.')},
      {"disk VPD at 6", Col("      Vendor ID:", 33, "QVX")},
      {"servo level", Col("      Servo microcode:", 33, "0042")},
      {"attributes heading", Rule("    ATTRIBUTES", '.')},
      {"unit 16", Col("      Block size:", 33, "512 bytes")},
      {"unit 2", Col("      Stripe size:", 33, "32 KB")},
      {"unit 8", Col("      Split array resolution:", 33, "on")},
      {"unit 0x200 at 0", Col("      Network ID:", 33, "A")},
      {"unit 0x200 above 1", Col("      Hot-spare Pool Number:", 33, "7")},
      {"other unit", Col("      Rebuild priority:", 33, "5")},
      {"component list", Rule("    Component list", '.')},
      {"component count", Col("      Number of components:", 33, "1")},
      {"component at 6", Col("      Serial number:", 33, "AC50A10002D0D0D")},
      {"component of an array", Col("      Type:", 33, "Component of a RAID 5 (Component)")},
  };
  // Top-level lines indent by 4; their sub-lines and components indent by 6.
  for (const auto& l : lines) EXPECT_TRUE(HasLine(text, l.line)) << l.what << "\n" << text;
  // The member's size of exactly 1.0 gets no Size line, and only the 'D' entry carries a location
  // after its serial.
  EXPECT_FALSE(Has(text, "1.0 GB")) << "a size of 1.0 has no size line";
  EXPECT_FALSE(Has(text, "AC50A10002D0D0D    ")) << "no location outside 'D'";
}

TEST(DumpText, NvramEntriesShowSerialStatusAndAttributesOnly) {
  Record r;
  // An entry under filter 'X' shows only its serial, status and attributes, even with a size and
  // block size set.
  Entry entry("OLDR5_________K", 'X', 'K', 'G');
  entry.Size(5e9f).U32At(4, 512).Attr(1, 512, 16);
  r.filters = {{'X', {entry}}};
  const std::string text = Dump(r.Pack());
  EXPECT_TRUE(Has(text, "Serial number:")) << text;
  EXPECT_TRUE(Has(text, "Status:"));
  EXPECT_TRUE(Has(text, "ATTRIBUTES"));
  EXPECT_FALSE(Has(text, "    Type:"));
  EXPECT_FALSE(Has(text, "Size:"));
}

TEST(DumpText, MalformedRecordsEndCleanly) {
  Record good;
  Entry array("RAID5A________K", 'K', 'K', '*');
  array.Attr(1, 512, 16).Component(Entry("AC50A10002D0D0D", 'D', 'K'));
  good.filters = {{'K', {array}}};
  // 928 bytes: 546 adapter, 4 filter count, 1 letter, 4 entry count, 189 for the array up to its
  // component count, 180 for its component, and 4 for the enclosure list.
  const Bytes whole = good.Pack();

  // Every cut of the record ends the text without reading past it (the
  // sanitizer build checks the reads); the adapter part alone still shows.
  for (size_t cut = 546; cut < whole.size(); ++cut) {
    std::vector<uint8_t> exact(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    const std::string text = Dump(exact);
    EXPECT_TRUE(Has(text, "Node:")) << cut;
  }
  // Counts that pass the end.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"filters", 546, 0xFFFFFFFF},
      {"resources", 551, 1000000},
      {"attributes", 555 + 172, 0x10000000},
      {"components", 555 + 176 + 9, 70000},
  };
  // The filter count is at 546 and the entry count at 551, after the letter at 550. The array's
  // attribute count is at 727, after its 172 fixed bytes, and its component count at 740, after
  // that count and one 9-byte attribute.
  for (const Case& c : cases) {
    Bytes bad = whole;
    plat::StoreLE32(&bad[c.at], c.value);
    const std::string text = Dump(bad);
    EXPECT_TRUE(Has(text, "Node:")) << c.what;
  }
  // Components nested deeper than any adapter builds them.
  Entry deep("DEEP0_________K", 'K', 'K');
  // Each pass wraps the chain in one more entry, so 40 passes give 41 levels; `deep = outer`
  // copies the whole nested chain.
  for (int i = 0; i < 40; ++i) {
    Entry outer("DEEP__________K", 'K', 'K');
    outer.Component(deep);
    deep = outer;
  }
  Record nested;
  nested.filters = {{'K', {deep}}};
  const std::string text = Dump(nested.Pack());
  size_t deepest = 0;
  for (const std::string& l : Lines(text))
    if (l.find("Serial number:") != std::string::npos) deepest = std::max(deepest, l.find_first_not_of(' '));
  // Serial lines indent by 2 per level, so the deepest indent bounds how many levels were written.
  EXPECT_LE(deepest, 2 * (kDumpMostLevels + 1));
  // A record shorter than the adapter part gives no text at all.
  EXPECT_EQ(Dump(Bytes(100, 0)), "");
}

TEST(DumpText, PageFallbackLeavesOutTheOpeningLine) {
  const Bytes record = Record().Pack();
  const std::string file = Dump(record), page = Dump(record, false);
  // The file text opens with an empty line, so its search starts at 1 to find the end of the date
  // line. The page's first newline ends its own date line, and everything after that must match.
  EXPECT_EQ(page.substr(page.find('\n')), file.substr(file.find('\n', 1)));
  EXPECT_NE(page[0], '\n');
}

TEST(DumpText, Enclosures) {
  EnclosurePages pages("AB01");
  // Replaces the fixture's default identifier at page1 offset 12.
  const uint8_t eli[8] = {0x50, 0x05, 0x07, 0x6a, 0x00, 0x00, 0x12, 0x34};
  std::memcpy(pages.page1 + 12, eli, 8);
  // 45 degrees sits above the high warning of 40 but below the high critical of 55, so it shows as
  // WARNING.
  pages.Temperature(45);
  pages.Thresholds(55, 40, 10, 5);
  pages.page2[127] |= 0x40;  // fan 2 faulty
  pages.page2[136] = 5;      // power supply 1 not installed
  pages.Slot(2, 5);          // slot 3 empty
  Record r;
  // Puts the single enclosure in the list layout the dump reads, with a zero descriptor length.
  r.enclosures = WithDescriptorLengths({pages.Build()});
  const std::string text = Dump(r.Pack());

  const struct {
    const char* what;
    std::string line;
  } lines[] = {
      {"part heading", "Pellan Drawer Enclosures " + Pad(16, '=')},
      {"count", "  Number of Pellan drawer enclosures: 1"},
      {"enclosure line", "    AB01: " + Pad(32, '-')},
      {"temperature with its state", Col("    Temperature:", 42, "45\xb0" "C (WARNING)")},
      {"critical block", Rule("      CRITICAL", '.')},
      {"high warning", Col("      high:", 42, "40\xb0" "C")},
      {"identifier in hex", Col("      Enclosure Logical Identifier:", 42, "5005076a00001234")},
      {"empty slot", "      Empty"},
      {"its number", Col("      Slot number:", 42, "3")},
      {"power supply 2", "      Power supply 2: " + Pad(20, ',')},
  };
  // Enclosure values start at column 42 here, not 33 as in the adapter part.
  for (const auto& l : lines) EXPECT_TRUE(HasLine(text, l.line)) << l.what << "\n" << text;
  EXPECT_FALSE(Has(text, "Power supply 1:")) << "an empty supply has no block";
  EXPECT_FALSE(Has(text, "Port0")) << "no port blocks without descriptors";
  // The three fans' faults: False, True, False.
  std::vector<std::string> faults;
  const std::vector<std::string> all = Lines(text);
  // The line after each fan heading holds its fault: after its first ':' come 30 blanks and the
  // value. Fan 2 is True from bit 0x40 at page2[127].
  for (size_t i = 0; i + 1 < all.size(); ++i)
    if (all[i].rfind("      Fan ", 0) == 0) faults.push_back(all[i + 1].substr(all[i + 1].find(':') + 1));
  ASSERT_EQ(faults.size(), 3u) << text;
  EXPECT_EQ(faults[0], Pad(30) + "False");
  EXPECT_EQ(faults[1], Pad(30) + "True");
  EXPECT_EQ(faults[2], Pad(30) + "False");

  // The page's short form: identity, panel and controller only.
  const std::string page = Dump(r.Pack(), false);
  EXPECT_TRUE(HasLine(page, "    AB01: " + Pad(32, '-'))) << page;
  EXPECT_TRUE(HasLine(page, Rule("    Operator Panel", '.'))) << page;
  EXPECT_TRUE(HasLine(page, Col("    Fault:", 40, "False"))) << page;
  EXPECT_FALSE(Has(page, "Drives"));
  EXPECT_FALSE(Has(page, "Fans"));

  // No enclosures: nothing of the part.
  r.enclosures = WithDescriptorLengths({});
  // A zero count gives no heading for the part at all.
  EXPECT_FALSE(Has(Dump(r.Pack()), "Pellan"));
}

}  // namespace
