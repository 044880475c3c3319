// The texts of enclosure element codes, the component pictures, the
// temperature cell, the bypass controls and the slot cell.
#include <gtest/gtest.h>

#include <string>

#include "enclosurefixtures.h"
#include "pagefixtures.h"
#include "webcfg/pages/enclosurecells.h"

namespace {

// Every PageRun in this file starts from this query. Its node, Local, adpsn and elid reappear in
// the slot link expected in the details test.
constexpr const char* kQuery = "/ssa?pageid=28&prevpgId=27&node=11&Local=1&adpsn=S0712011&elid=0004ace000000001";

TEST(EnclosureTexts, CodeTablesGiveTheirTexts) {
  PageRun run(GetRequest(kQuery));
  const StorPages& page = run.page;
  using Text = const char* (*)(const StorPages&, uint32_t, ResString&);
  const Text link = [](const StorPages& p, uint32_t c, ResString& o) { return LinkStatusText(p, static_cast<char>(c), o); };
  // Fan speeds 1 to 5 all read low. Bypass, cable and link codes outside their tables give empty
  // text. Card types 0 and 32 read the same, as do 64 and 96, and 128 and 160, while 192 is
  // Unknown. Connection codes 1 to 16 name the card, and 0 and 19 give nothing.
  const struct {
    Text text;
    uint32_t code;
    const char* expected;
  } cases[] = {
      {FanSpeedText, 0, "Stop"},          {FanSpeedText, 1, "low"},
      {FanSpeedText, 5, "low"},           {FanSpeedText, 6, "med"},
      {FanSpeedText, 7, "high"},          {FanSpeedText, 8, " "},
      {BypassModeText, 0, "Auto"},        {BypassModeText, 1, "Auto-Inl"},
      {BypassModeText, 2, "Auto-Byp"},    {BypassModeText, 4, "FInl"},
      {BypassModeText, 8, "FByp"},        {BypassModeText, 12, "FOpe"},
      {BypassModeText, 16, "FInJ"},       {BypassModeText, 3, ""},
      {BypassModeText, 255, ""},          {BypassCardTypeText, 0, "Single"},
      {BypassCardTypeText, 32, "Single"}, {BypassCardTypeText, 64, "Double"},
      {BypassCardTypeText, 96, "Double"}, {BypassCardTypeText, 128, "Double pass thruogh"},
      {BypassCardTypeText, 160, "Double pass thruogh"}, {BypassCardTypeText, 192, "Unknown"},
      {CableTypeText, 0, "20MB Copper"},  {CableTypeText, 1, "20MB Optical"},
      {CableTypeText, 2, "40MB Copper"},  {CableTypeText, 3, "40MB Optical"},
      {CableTypeText, 4, "None"},         {CableTypeText, 5, ""},
      {TrueFalseText, 0, "False"},        {TrueFalseText, 0x40, "True"},
      {link, '0', "Not operating"},       {link, '1', "operating at 20MBs"},
      {link, '2', "operating at 40MBs"},  {link, 'F', "No report"},
      {link, '3', ""},                    {ConnectionText, 1, "bypass card 1"},
      {ConnectionText, 16, "bypass card 16"}, {ConnectionText, 17, "another drive"},
      {ConnectionText, 18, "empty or dummy drive"}, {ConnectionText, 0, ""},
      {ConnectionText, 19, ""},
  };
  for (const auto& c : cases) {
    ResString out;
    // Each call gets a fresh ResString, and its returned text is compared as a C string.
    EXPECT_STREQ(c.text(page, c.code, out), c.expected) << c.code;
  }
}

TEST(EnclosureTexts, BypassSlotModeTextOnlyForTheCardSlots) {
  PageRun run(GetRequest(kQuery));
  // The fixture numbers its eight cards 1, 16, 4, 5, 8, 9, 12 and 13, so Bypass(2) is card 4 and
  // Bypass(1) is card 16. Card 1 keeps the fixture's defaults and reads Auto-Inl.
  EnclosurePages pages;
  pages.Bypass(2)[3] = 8;  // card 4 forced to bypass
  pages.Bypass(1)[3] = 2;  // card 16 bypassed in automatic mode
  CDrawerEnclosure e = pages.Build();
  const struct {
    uint32_t slot;
    const char* expected;
  } cases[] = {{1, "Auto-Inl"}, {16, "Auto-Byp"}, {4, "FByp"}, {2, ""}, {0, ""}, {17, ""}};
  // Slots 2, 0 and 17 are not card numbers, so each gives empty text.
  for (const auto& c : cases) {
    ResString out;
    EXPECT_STREQ(BypassSlotModeText(run.page, e, c.slot, out), c.expected) << c.slot;
  }
}

TEST(EnclosureTexts, ComponentImageByUsageAndFastWrite) {
  PageRun run(GetRequest(kQuery));
  // The image depends on usage and fast-write together, the label on usage alone. 'T' gives
  // ccomdisk.gif with 1 but disk.gif with 2, and 'D' or an unknown code gives disk.gif and no
  // label.
  const struct {
    uint32_t usage;
    uint32_t fastWrite;
    const char* image;
    const char* label;
  } cases[] = {
      {2, 1, "compdisk.gif", "Component"},    {'A', 1, "freedisk.gif", "Free"},
      {'A', 2, "fwfrdisk.gif", "Free"},       {'B', 2, "fwnwdisk.gif", "System (Tarvos)"},
      {'C', 1, "sysdisk.gif", "System (PC)"}, {'F', 1, "compdisk.gif", "RAID 0"},
      {'K', 2, "fwcpdisk.gif", "RAID 5"},     {'M', 1, "ralsdisk.gif", "RALS"},
      {'O', 1, "compdisk.gif", "RAID 10"},    {'P', 2, "fwcpdisk.gif", "RAID 1e"},
      {'R', 1, "rmotdisk.gif", "Remote disk"}, {'T', 1, "ccomdisk.gif", "RAID Copy"},
      {'T', 2, "disk.gif", "RAID Copy"},      {'U', 1, "newdisk.gif", "Pre-configured"},
      {'W', 2, "fwrjdisk.gif", "Rejected"},   {'Y', 1, "hotsdisk.gif", "Hot-spare"},
      {'Z', 1, "ssablankdisk.gif", "Blank reserved"}, {'Z', 2, "fwblankdisk.gif", "Blank reserved"},
      {'D', 1, "disk.gif", ""},               {0x1234, 2, "disk.gif", ""},
  };
  for (const auto& c : cases) {
    ResString label;
    EXPECT_STREQ(ComponentImage(run.page, c.usage, label, c.fastWrite), c.image) << c.usage;
    EXPECT_STREQ(TextOf(label), c.label) << c.usage;
  }
}

// The temperature cell at and around each threshold (55, 45, 10, 5).
TEST(EnclosureCells, TemperatureCellAroundTheThresholds) {
  // With the fixture's thresholds 55, 45, 10 and 5: at or below 5 and at or above 55 is red, 6 to
  // 10 and 45 to 54 is the warning colour in bold, and 11 to 44 is plain. -20 is stored as 0 and
  // still reads -20 in red.
  const struct {
    int degrees;
    const char* cell;
  } cases[] = {
      {4, "    <td bgcolor=#FF0000 nowrap><b>4</b>\xB0" "C</td>\n"},
      {5, "    <td bgcolor=#FF0000 nowrap><b>5</b>\xB0" "C</td>\n"},
      {6, "    <td bgcolor=#B8860B nowrap><b>6</b>\xB0" "C</td>\n"},
      {10, "    <td bgcolor=#B8860B nowrap><b>10</b>\xB0" "C</td>\n"},
      {11, "    <td nowrap>11\xB0" "C</td>\n"},
      {44, "    <td nowrap>44\xB0" "C</td>\n"},
      {45, "    <td bgcolor=#B8860B nowrap><b>45</b>\xB0" "C</td>\n"},
      {54, "    <td bgcolor=#B8860B nowrap><b>54</b>\xB0" "C</td>\n"},
      {55, "    <td bgcolor=#FF0000 nowrap><b>55</b>\xB0" "C</td>\n"},
      {-20, "    <td bgcolor=#FF0000 nowrap><b>-20</b>\xB0" "C</td>\n"},
  };
  for (const auto& c : cases) {
    // A fresh run and enclosure for each case, so each Finish returns exactly one cell.
    PageRun run(GetRequest(kQuery), 0);
    EnclosurePages pages;
    pages.Temperature(c.degrees);
    const CDrawerEnclosure e = pages.Build();
    WriteTemperatureCell(run.page, e.GetTemperature());
    EXPECT_EQ(run.Finish(), c.cell) << c.degrees;
  }
}

TEST(EnclosureCells, TemperatureCellWithoutThresholdsOrReport) {
  // The high thresholds stay 55 and 45. A temperature of 60 is above both, yet it gets only the
  // warning colour when low critical is unset, and no colour when both low ones are unset.
  const struct {
    int lowWarning, lowCritical, degrees;
    bool reported;
    const char* cell;
  } cases[] = {
      // No critical test without a low critical threshold, no warning test
      // without a low warning one.
      {10, EnclosurePages::kNotSet, 60, true, "    <td bgcolor=#B8860B nowrap><b>60</b>\xB0" "C</td>\n"},
      {EnclosurePages::kNotSet, EnclosurePages::kNotSet, 60, true, "    <td nowrap>60\xB0" "C</td>\n"},
      {10, 5, 24, false, "    <td> &nbsp </td>\n"},
  };
  for (const auto& c : cases) {
    PageRun run(GetRequest(kQuery), 0);
    EnclosurePages pages;
    pages.Thresholds(55, 45, c.lowWarning, c.lowCritical);
    pages.Temperature(c.degrees);
    // A stored 255 marks the temperature as not reported, which gives an empty cell.
    if (!c.reported) pages.page2[146] = 255;
    const CDrawerEnclosure e = pages.Build();
    WriteTemperatureCell(run.page, e.GetTemperature());
    EXPECT_EQ(run.Finish(), c.cell) << c.degrees;
  }
}

TEST(EnclosureCells, BypassControlsBySwapAndForcedMode) {
  // byte0 0x11 rather than 1 decides the swap-reset box. byte3 is the forced mode selected in the
  // list, and 16 gives no list at all.
  const struct {
    uint8_t byte0, byte3;
    bool box;
    const char* list;  // the selected option, null for no list
  } cases[] = {
      {1, 0, false, "<option selected value=\"0\">Auto"},
      {0x11, 8, true, "<option selected value=\"8\">FByp"},
      {1, 12, false, "<option selected value=\"12\">FOpe"},
      {0x11, 16, true, nullptr},
      {1, 16, false, nullptr},
  };
  for (const auto& c : cases) {
    PageRun run(GetRequest(kQuery), 0);
    EnclosurePages pages;
    pages.Bypass(2)[0] = c.byte0;
    pages.Bypass(2)[3] = c.byte3;
    const CDrawerEnclosure e = pages.Build();
    // The expected control names bps02 and bpm02 differ from this name only at the '?'.
    char name[] = "bp?02";
    WriteBypassModeSelect(run.page, name, *e.GetBypass(2));
    const std::string out = run.Finish();
    EXPECT_EQ(Has(out, "name=\"bps02\""), c.box) << out;
    EXPECT_EQ(Has(out, "Reset swap bit<br>"), c.box) << out;
    EXPECT_EQ(Has(out, "<select name=\"bpm02\""), c.list != nullptr) << out;
    if (c.list) {
      EXPECT_TRUE(Has(out, c.list)) << out;
      // Every list has four options.
      EXPECT_EQ(Count(out, "<option"), 4u);
    }
  }
}

TEST(EnclosureCells, ConfirmScriptAsksWithTheWholeQuestion) {
  PageRun run(GetRequest(kQuery), 0);
  WriteBypassConfirmScript(run.page);
  const std::string out = run.Finish();
  EXPECT_TRUE(Has(out, "function ConfirmBypassChanges()")) << out;
  EXPECT_TRUE(Has(out, "FindFirstBypass( 'bp' )"));
  EXPECT_TRUE(Has(out, "will change.\\n\\nPlease, ensure") && Has(out, "change the mode?' )"));
}

// The slot cell per status code, colour and mode.
TEST(EnclosureCells, SlotCellByStatusAndMode) {
  // In byte 0, bit 0x40 reads as PFA and 0x10 as swapped; in byte 2, bit 0x40 reads as faulty.
  // byte3 value 2 turns an empty slot into Dummy and a drive into a bare cell.
  const struct {
    const char* what;
    uint8_t b0, b2, b3;
    int32_t mode;
    const char* start;  // what follows "<td"
    bool picture;
    bool swapMark;
  } cases[] = {
      {"drive", 1, 0, 0, 1, "><a", true, false},
      {"code 0", 0, 0, 0, 1, "><a", true, false},
      {"faulty and PFA", 0x41, 0x40, 0, 1, " bgcolor=#FF8C00>", true, false},
      {"faulty", 1, 0x40, 0, 1, " bgcolor=#FF0000>", true, false},
      {"PFA", 0x41, 0, 0, 1, " bgcolor=#B8860B>", true, false},
      {"swapped in the view", 0x11, 0, 0, 1, ">* <a", true, true},
      {"swapped in the form", 0x11, 0, 0, 0, "><a", true, false},
      {"empty", 5, 0, 0, 1, "><font color=red>Empty</font>", false, false},
      {"dummy", 5, 0, 2, 1, ">Dummy", false, false},
      {"bypassed drive", 1, 0, 2, 1, ">", false, false},
      {"not installed", 3, 0, 0, 0, ">", false, false},
      {"not reported", 128, 0, 0, 1, ">", false, false},
  };
  for (const auto& c : cases) {
    PageRun run(GetRequest(kQuery), 0);
    EnclosurePages pages;
    uint8_t* el = pages.Slot(3);
    el[0] = c.b0;
    el[2] = c.b2;
    el[3] = c.b3;
    const CDrawerEnclosure e = pages.Build();
    // Slot index 3 is the fourth slot. Mode 1 is the view and 0 the form, and the swap mark "* "
    // shows only in mode 1.
    WriteSlotCell(run.page, e, nullptr, 3, c.mode);
    const std::string out = run.Finish();
    EXPECT_EQ(out.rfind(c.start, 0), 0u) << c.what << ": " << out;
    EXPECT_EQ(Has(out, "<img"), c.picture) << c.what;
    EXPECT_EQ(Has(out, "* "), c.swapMark) << c.what;
    // Without a picture the cell is exactly its start, with nothing after it.
    if (!c.picture) {
      EXPECT_EQ(out, c.start) << c.what;
    }
  }
}

TEST(EnclosureCells, SlotDetailsWithAndWithoutPortsAndDrive) {
  // Every port's link byte is '0', which reads as Not operating.
  const std::vector<uint8_t> descriptors = DescriptorPage('0');
  {
    PageRun run(GetRequest(kQuery), 0);
    // The address fields set here appear in the link expected below.
    run.page.address.nodeNumber = 11;
    run.page.address.local = 1;
    std::strcpy(run.page.adapterSerial, "S0712011");
    EnclosurePages pages;
    const CDrawerEnclosure e = pages.Build();
    // Slot index 2 shows as slot number 3. Its drive is the fixture's DRIVE0000002D with usage
    // 'A', shown as Free with freedisk.gif.
    WriteSlotCell(run.page, e, descriptors.data(), 2, 1);
    const std::string out = run.Finish();
    EXPECT_TRUE(Has(out, "window.alert('\\n\\nDRIVE\\t\\tE0000002\\n\\nUsage:\\t\\tFree\\n\\nSlot number:\\t3"))
        << out;
    EXPECT_TRUE(Has(out, "\\nFault:\\t\\tFalse\\nPFA:\\t\\tFalse\\nSwap:\\t\\tFalse\\nIdentify:\\t\\tFalse"));
    EXPECT_TRUE(Has(out, "\\n\\nPort 0\\nLink:\\t\\tNot operating\\n\\nPort 1"));
    // A port that is not operating gets no Connection line.
    EXPECT_FALSE(Has(out, "Connection")) << out;
    EXPECT_TRUE(Has(out, "src=\"freedisk.gif\" alt=\"Drive(Slot number: 3)\" border=0 height=25 width=26"));
    EXPECT_TRUE(Has(out, "href=\"ssa?pageid=6&prevpgId=28&node=11&Local=1&adpsn=S0712011&filter=D"
                         "&elid=0004ace000000001&disksn=DRIVE0000002D\""))
        << out;
    // Writing the cell leaves filterLetter set to 'D' on the page.
    EXPECT_EQ(run.page.filterLetter, 'D');
  }
  {
    PageRun run(GetRequest(kQuery), 0);
    EnclosurePages pages;
    const CDrawerEnclosure e = pages.Build();
    // Link '2' reads as operating at 40MBs, and the port's connection bytes read as another drive.
    const std::vector<uint8_t> linked = DescriptorPage('2');
    WriteSlotCell(run.page, e, linked.data(), 2, 1);
    EXPECT_TRUE(Has(run.Finish(), "Link:\\t\\toperating at 40MBs\\nConnection:\\tanother drive"));
  }
  {
    PageRun run(GetRequest(kQuery), 0);
    EnclosurePages pages;
    // With no drives, no descriptor page and mode 0, the cell shows the ghost picture, no usage or
    // port lines, and ends in "<br>&nbsp ".
    const CDrawerEnclosure e = pages.Build(false);
    WriteSlotCell(run.page, e, nullptr, 2, 0);
    const std::string out = run.Finish();
    EXPECT_TRUE(Has(out, "src=\"ssaghost.gif\"")) << out;
    EXPECT_FALSE(Has(out, "Usage")) << out;
    EXPECT_FALSE(Has(out, "Port 0")) << out;
    EXPECT_TRUE(out.size() > 6 && out.substr(out.size() - 10) == "<br>&nbsp ") << out;
  }
}

}  // namespace
