// The texts of the code letters of resources, the pictures of resources and
// their hints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/records.h"
#include "pagefixtures.h"
#include "platform/bytes.h"

// Each code is looked up in both tables, whose texts differ for some letters: 'P' reads "RAID 1e"
// as a use but "Component of a RAID 10" as a type, and 'D', 'L', 'Q', 'V' and 'X' have an empty
// type text.
TEST(ResourceTexts, EveryCodeLetterOfTheTables) {
  PageRun run(GetRequest("/ssa"));
  const StorPages& page = run.page;
  struct Case {
    uint32_t code;
    const char* use;
    const char* type;
  } cases[] = {
      {1, "Unknown", "Unknown"},
      {2, "Component", "Component"},
      {'A', "Free", "Free"},
      {'B', "System (Tarvos)", "System (Tarvos)"},
      {'C', "System (PC)", "System (PC)"},
      {'D', "DISKs", ""},
      {'E', "Fast write", "Component"},
      {'F', "RAID 0", "Component of a RAID 0"},
      {'K', "RAID 5", "Component of a RAID 5"},
      {'L', "Partitioning", ""},
      {'M', "RALS", "RALS"},
      {'O', "RAID 10", "Component of a RAID 10"},
      {'P', "RAID 1e", "Component of a RAID 10"},
      {'Q', "Unknown", ""},
      {'R', "Remote disk", "Remote disk"},
      {'T', "RAID Copy", "Component of a RAID Copy"},
      {'U', "Pre-configured", "Pre-configured"},
      {'V', "RAM disk", ""},
      {'W', "Rejected", "Rejected"},
      {'X', "NVRAM", ""},
      {'Y', "Hot-spare", "Hot-spare"},
      {'Z', "Blank reserved", "Blank reserved"},
  };
  for (const Case& c : cases) {
    // A new pair of buffers for each code, each text method given its own.
    ResString use, type;
    // On failure the code is streamed as a number, so 'K' shows as 75.
    EXPECT_STREQ(page.ResourceUseText(c.code, use).Text(), c.use) << c.code;
    EXPECT_STREQ(page.ResourceTypeText(c.code, type).Text(), c.type) << c.code;
  }
  // Text numbers of the type table at a few codes. They do not follow the letters evenly: 'D' to
  // 'H' adds 4 to both the letter and the number, but 'H' to 'T' adds 12 to the letter and only 6
  // to the number.
  EXPECT_EQ(ResourceTypeTextId(0), 3100u);
  EXPECT_EQ(ResourceTypeTextId('D'), 3101u);
  EXPECT_EQ(ResourceTypeTextId('H'), 3105u);
  EXPECT_EQ(ResourceTypeTextId('T'), 3111u);
  EXPECT_EQ(ResourceTypeTextId('Q'), 3129u);
}

// The picture depends on the filter letter, type, usage, state byte and fast-write state together.
// The RAID 5 record shows arr5.gif in state 'G' and a5ng.gif in state '+'. The same disk shows
// freedisk.gif with usage 'A', hotsdisk.gif with 'Y', and fwsydisk.gif with usage 'C' and
// fast-write state 2.
TEST(ResourceTexts, PicturesByUseStateAndKind) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  struct Case {
    char filter;
    const char* serial;
    uint32_t type, usage;
    uint8_t state;
    uint32_t fastWrite;
    const char* picture;
  } cases[] = {
      {'K', "RAID5A________K", 'K', 0, 'G', 0, "arr5.gif"},
      {'K', "RAID5A________K", 'K', 0, '+', 0, "a5ng.gif"},
      {'F', "RAID0A________F", 'F', 'F', 21, 0, "offlarr0.gif"},
      {'D', "AC50A13A7B00D0D", 'D', 'A', 'G', 0, "freedisk.gif"},
      {'D', "AC50A13A7B00D0D", 'D', 'C', 'G', 2, "fwsydisk.gif"},
      {'D', "AC50A13A7B00D0D", 'D', 'Y', 'G', 0, "hotsdisk.gif"},
      {'D', "AC50A13A7B00D0D", 'D', 'K', '<', 0, "gostrsrc.gif"},
      {'O', "RAID10________O", 'O', 0, 'G', 0, "arra.gif"},
      {'Z', "12345678901234Z", 'V', 0, 'G', 0, "ssablank.gif"},
      {'X', "NVRAM1_______XK", 'V', 'X', 'G', 0, "nvrmarr5.gif"},
  };
  for (const Case& c : cases) {
    // One page serves every case, so the filter letter is set again before each record.
    page.filterLetter = c.filter;
    ResourceBytes r(c.serial, c.type, c.usage, c.state);
    // The fast-write state is set apart from the constructor's fields; it is 0 except for the
    // system disk.
    r.Set(rec::resource::kFastWriteState, c.fastWrite);
    EXPECT_STREQ(page.ResourceImageName(r.bytes), c.picture) << c.serial << " state " << c.state;
  }
  // A type 'U' record with an empty serial gets the pool pictures: hpool.gif with flags 0 and two
  // hot-spares, and hpoolng.gif once 0x08 is set in the flags byte.
  ResourceBytes pool("", 'U', 0, 0);
  pool.bytes[rec::resource::kPoolFlags] = 0;
  pool.Set(rec::resource::kPoolHotspares, 2);
  EXPECT_STREQ(page.ResourceImageName(pool.bytes), "hpool.gif");
  pool.bytes[rec::resource::kPoolFlags] = 0x08;
  EXPECT_STREQ(page.ResourceImageName(pool.bytes), "hpoolng.gif");
}

// SerialTypeCode reads the serial, not only the letter given. A serial starting with NUL gives 'U'
// whatever the letter, and the RAID 5 serial gives 7 rather than 'K'. Serials that all end in 'V'
// give 'D' or 'V' depending on their other characters.
TEST(ResourceTexts, SerialTypeCodes) {
  EXPECT_EQ(SerialTypeCode("\0" "A1", 'Y'), static_cast<uint32_t>('U'));
  EXPECT_EQ(SerialTypeCode("AC50A13A7B00D0D", 'C'), static_cast<uint32_t>('D'));
  EXPECT_EQ(SerialTypeCode("RAID5A________K", 'K'), 7u);
  EXPECT_EQ(SerialTypeCode("RAID10________O", 'O'), static_cast<uint32_t>('O'));
  EXPECT_EQ(SerialTypeCode("REMOTE1_______V", 'R'), static_cast<uint32_t>('D'));
  EXPECT_EQ(SerialTypeCode("0ABCDEFGHIJKL0V", 'C'), static_cast<uint32_t>('D'));
  EXPECT_EQ(SerialTypeCode("ABCDEFGHIJKLMNV", 'C'), static_cast<uint32_t>('V'));
}

// Disk number 10 appears as "0Ah" in the alert text, beside the owner serial and the fast-write
// line, and the link wraps the 25 by 26 picture.
TEST(ResourceHints, DiskOfThisComputerWithItsNumberAndAccess) {
  PageRun run(GetRequest("/ssa"));
  ResourceBytes r("AC50A13A7B00D0D", 'D', 'C', 'G');
  r.Set(rec::resource::kDiskNumber, 10).Set(rec::resource::kDiskAccess, 1).Set(rec::resource::kFastWriteState, 2);
  // Copied as 8 raw bytes, without the literal's terminating NUL.
  std::memcpy(r.bytes + rec::resource::kOwnerSerial, "S0712021", 8);
  run.page.WriteResourceHint("Out", r.bytes, nullptr, true);
  const std::string& out = run.Finish();
  // The alert text sits in a single-quoted JavaScript string inside an HTML attribute, so each
  // line break is written as a backslash and n, which is "\\n" in C++.
  EXPECT_TRUE(Has(out, "<a href=\"\" onMouseOver=\"window.status='Resource'; return true;\" onMouseOut=\"window.status='Out'; "
                       "return true;\" onClick=\"window.alert('RESOURCE\\n\\n")) << out;
  EXPECT_TRUE(Has(out, "Resource number: ")) << out;
  EXPECT_TRUE(Has(out, "0Ah\\n")) << out;
  EXPECT_TRUE(Has(out, "Full serial number: ")) << out;
  EXPECT_TRUE(Has(out, "private to other adapter\\n")) << out;
  EXPECT_TRUE(Has(out, "S0712021\\n")) << out;
  EXPECT_TRUE(Has(out, "Fast write: ")) << out;
  // filterLetter is left as the page starts it, so either system-disk picture passes here; the
  // picture test pins fwsydisk.gif only under filter 'D'.
  EXPECT_TRUE(Has(out, "<img src=\"sysdisk.gif\"") || Has(out, "<img src=\"fwsydisk.gif\"")) << out;
  EXPECT_TRUE(Has(out, "height=25 width=26></a>")) << out;
}

// The serial carries a quote. It must come out as the escape \x27 so the text stays inside the
// alert's string, and the raw quote followed by the call must not appear.
TEST(ResourceHints, DataInTheAlertCannotLeaveItsString) {
  PageRun run(GetRequest("/ssa"));
  ResourceBytes r("X');alert(1);//K", 'K', 0, 'G');
  run.page.WriteResourceHint("Out", r.bytes, nullptr, true);
  const std::string& out = run.Finish();
  EXPECT_FALSE(Has(out, "X');alert(1)")) << out;
  EXPECT_TRUE(Has(out, "X\\x27)")) << out;
}

TEST(ResourceHints, WithoutHintOrMouseOutTheBarePicture) {
  PageRun run(GetRequest("/ssa"));
  ResourceBytes r("RAID5A________K", 'K', 0, 'G');
  run.page.filterLetter = 'K';
  run.page.WriteResourceHint(nullptr, r.bytes, nullptr, false);
  // With neither a mouse-out text nor a hint, the output starts with the bare img tag, 30 by 62
  // for arr5.gif.
  EXPECT_TRUE(run.Finish().starts_with("<img src=\"arr5.gif\" alt=\"Resource\" border=0 height=30 width=62>"));
  PageRun plain(GetRequest("/ssa"));
  // A mouse-out text without the hint still writes the link, but its onClick only returns false.
  plain.page.WriteResourceHint("Out", r.bytes, nullptr, false);
  EXPECT_TRUE(Has(plain.Finish(), "onClick=\"; return false;\"")) << "a link that does nothing";
}

TEST(ResourceHints, AdapterAndPool) {
  PageRun run(GetRequest("/ssa"));
  uint8_t adapter[rec::kAdapterRecord] = {};
  std::memcpy(adapter + rec::kSerialNumber, "S0712011", 8);
  // Stored little-endian, ('1' << 8) | '0' puts '0' in the first byte and '1' in the second.
  plat::StoreLE32(adapter + rec::kLevelCode, ('1' << 8) | '0');
  plat::StoreLE32(adapter + rec::kLocalInfo, 0);
  // Master 1 with local info 0 shows as "Remote" and "primary" in the adapter's alert.
  adapter[rec::kMaster] = 1;
  run.page.WriteAdapterHint("Out", adapter);
  ResourceBytes pool("", 'U', 0, 0);
  // Pool letter byte 1 is expected to show as B.
  pool.bytes[rec::resource::kPoolLetter] = 1;
  pool.bytes[rec::resource::kPoolNumber] = 7;
  pool.Set(rec::resource::kPoolMinimum, 1).Set(rec::resource::kPoolConfigured, 2).Set(rec::resource::kPoolHotspares, 2);
  run.page.WriteResourceHint("Out", pool.bytes, nullptr, true);
  const std::string& out = run.Finish();
  EXPECT_TRUE(Has(out, "window.alert('ADAPTER\\n\\nFull serial number:       S0712011\\n")) << out;
  EXPECT_TRUE(Has(out, "Remote\\nprimary\\n")) << out;
  EXPECT_TRUE(Has(out, "<img src=\"SsaSadp.gif\" alt=\"Adapter\" border=0 height=25 width=58></a>")) << out;
  EXPECT_TRUE(Has(out, "HOT-SPARE POOL\\n\\nPool ID: ")) << out;
  EXPECT_TRUE(Has(out, "Network ID: ")) << out;
  EXPECT_TRUE(Has(out, "B\\n")) << out;
  EXPECT_TRUE(Has(out, "<img src=\"hpool.gif\"")) << out;
}
