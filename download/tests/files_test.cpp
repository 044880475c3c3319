// The downloaders' readers of outside input: Intel Hex, firmware files and
// raw images, the file-name rules, and the walks through page 0, page 7 and
// the adapter's VPD.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "download/adpdl.h"
#include "download/diskdl.h"
#include "download/encdl.h"
#include "download/intelhex.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Builds one Intel Hex line: ':', then count, address high and low byte, type and data as
// upper-case hex pairs, then the checksum and '\n'. The address keeps only its low 16 bits, and
// checksumDelta is added to the correct checksum to spoil it on purpose.
std::string Record(uint32_t address, const std::vector<uint8_t>& data, uint8_t type = 0, int checksumDelta = 0) {
  std::vector<uint8_t> body{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address), type};
  body.insert(body.end(), data.begin(), data.end());
  uint8_t sum = 0;
  std::string line = ":";
  for (uint8_t b : body) {
    char t[3];
    std::snprintf(t, sizeof t, "%02X", b);
    line += t;
    sum = static_cast<uint8_t>(sum + b);
  }
  char t[3];
  // For data {1, 2, 3} at 0x8000 the body sums to 0x86, so the checksum is 0x7A; a delta of 1
  // gives 0x7B.
  std::snprintf(t, sizeof t, "%02X", static_cast<uint8_t>(0x100 - sum + checksumDelta));
  return line + t + "\n";
}

std::string ReadHex(const std::string& text, std::vector<uint8_t>& image, bool* last = nullptr) {
  // The image starts at 0, so any 0xFF the tests find comes from ReadIntelHex's own fill.
  image.assign(kMicrocodeImageSize, 0);
  bool lastByteSet = false;
  std::string why = ReadIntelHex(reinterpret_cast<const uint8_t*>(text.data()), text.size(), image.data(), &lastByteSet);
  if (last) *last = lastByteSet;
  return why;
}

uint8_t Sum(const std::vector<uint8_t>& image) {
  uint8_t s = 0;
  for (uint8_t b : image) s = static_cast<uint8_t>(s + b);
  return s;
}

// Each case trips a different check. "blank line" puts an empty line between two good records, and
// "line too long" has 301 characters, past the 256 limit. "count longer than the line" claims 0x10
// data bytes but carries three. 0x7FFF is one below the image base.
TEST(IntelHex, RefusedFilesSayWhy) {
  const std::string good = Record(0x8000, {1, 2, 3});
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"no colon", "8000\n", "corrupt Intel Hex file, missing : at start of line"},
      {"blank line", good + "\n" + good, "corrupt Intel Hex file, missing : at start of line"},
      {"bad digit", ":0380000001020G75\n", "corrupt Intel Hex file, bad hex digit"},
      {"address below the image", Record(0x7FFF, {1}), "corrupt Intel Hex file, address < 0x8000"},
      {"bad checksum", Record(0x8000, {1, 2}, 0, 1), "corrupt Intel Hex file, bad checksum"},
      {"past 0xFFFF", Record(0xFFF0, std::vector<uint8_t>(32, 7)),
       "corrupt Intel Hex file, record runs past address 0xFFFF"},
      {"count longer than the line", ":10800000010203\n", "corrupt Intel Hex file, record longer than its line"},
      {"head cut short", ":0380\n", "corrupt Intel Hex file, record longer than its line"},
      {"line too long", ":" + std::string(300, '0') + "\n", "corrupt Intel Hex file, line too long"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    EXPECT_EQ(ReadHex(c.text, image), c.message) << c.name;
  }
}

TEST(IntelHex, OnlyDataRecordsCountAndOthersPassUnchecked) {
  std::vector<uint8_t> image;
  // An end record with a wrong checksum, an address record, CR LF line ends.
  const std::string text = Record(0, {0x80, 0}, 4, 5) + Record(0x8010, {0xAB, 0xCD}) + ":00000001FE\r\n";
  ASSERT_EQ(ReadHex(text, image), "");
  EXPECT_EQ(image[0x10], 0xAB);
  EXPECT_EQ(image[0x11], 0xCD);
  EXPECT_EQ(image[0x0F], 0xFF) << "bytes no record sets hold the erased pattern";
  EXPECT_EQ(image[0x12], 0xFF);
}

TEST(IntelHex, ChecksumByte) {
  std::vector<uint8_t> image;
  bool last = true;
  // No record sets the last byte: it counts as 0, and the image then sums to 0.
  ASSERT_EQ(ReadHex(Record(0x8000, {1, 2, 3}), image, &last), "");
  EXPECT_FALSE(last);
  SetChecksumByte(image.data(), last);
  EXPECT_EQ(Sum(image), 0);
  // A record that sets it to 0 gives the same image sum.
  ASSERT_EQ(ReadHex(Record(0x8000, {1, 2, 3}) + Record(0xFFFF, {0}), image, &last), "");
  EXPECT_TRUE(last);
  SetChecksumByte(image.data(), last);
  EXPECT_EQ(Sum(image), 0);
  // Any other last byte is counted, as the enclosure's rule has it.
  ASSERT_EQ(ReadHex(Record(0xFFFF, {5}), image, &last), "");
  SetChecksumByte(image.data(), last);
  EXPECT_EQ(Sum(image), static_cast<uint8_t>(0x100 - 5));
}

// The image against binutils reading the same file.
TEST(IntelHex, ImageMatchesObjcopy) {
  // The enclosure hex comes from the image generator at level 043. objcopy's binary output is
  // asserted to be one byte short of the image, so the comparison leaves out the checksum byte.
  // The first three image bytes are expected to read "043".
  testsupport::TempStateDir dir;
  const std::string hex = dir.path() + "/mcode043.hex", bin = dir.path() + "/image.bin";
  ASSERT_EQ(testsupport::RunProgram({SSA_MAKE_IMAGES, "enclosure", hex, "--level", "043"}), 0);
  ASSERT_EQ(testsupport::RunProgram({"/usr/bin/objcopy", "-I", "ihex", "-O", "binary", hex, bin}), 0);
  const std::string text = testsupport::ReadFile(hex), expected = testsupport::ReadFile(bin);
  std::vector<uint8_t> image;
  ASSERT_EQ(ReadHex(text, image), "");
  ASSERT_EQ(expected.size(), kMicrocodeImageSize - 1);
  EXPECT_EQ(std::memcmp(image.data(), expected.data(), expected.size()), 0);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 3), "043");
}

TEST(FileNames, Rules) {
  struct Case {
    const char* name;
    bool force;
    const char* message;
    unsigned long level;
  } cases[] = {
      {"mcode043.hex", false, "", 43},
      {"mcode043.HEX", false, "badly named microcode filename", 0},
      {"mcode0433.hex", false, "badly named microcode filename", 0},
      {"mcodeX43.hex", false, "bad code level in microcode file name", 0},
      {"mcodeX43.hex", true, "", 0},
  };
  for (const Case& c : cases) {
    unsigned long level = 99;
    EXPECT_EQ(CheckMicrocodeFileName(c.name, c.force, &level), c.message) << c.name;
    if (!*c.message) {
      EXPECT_EQ(level, c.level) << c.name;
    }
  }

  struct DiskCase {
    const char* serial;  // null: no -u
    const char* vendor;
    const char* file;
    const char* message;
  } disks[] = {
      {nullptr, "QVX", "TKWM1A2B.DL", ""},
      {"abcdefgh", "QVX", "tkwm1a2b", ""},
      {"0004ac12345678D", "QVX", "TKWM1A2B.DL", ""},
      {"abcdefg", "QVX", "TKWM1A2B.DL", "bad serial number"},
      {"", "QVX", "TKWM1A2B.DL", "bad serial number"},
      {nullptr, "", "TKWM1A2B.DL", "vendor ID must be at least one character"},
      {nullptr, "QVX", "TKWM1A2", "microcode file name must be at least 8 characters long"},
      {nullptr, "QVX", "TKWM1A2G.DL", "bad code level in microcode file name"},
  };
  for (const DiskCase& c : disks) {
    DiskRun run;
    run.serialGiven = c.serial != nullptr;
    run.serial = c.serial ? c.serial : "";
    run.vendor = c.vendor;
    EXPECT_EQ(CheckDiskSelectors(run, c.file), c.message) << c.file << " " << (c.serial ? c.serial : "-");
    if (*c.message) continue;
    EXPECT_EQ(std::string(run.type), "TKWM");
    EXPECT_EQ(run.fileLevel, 0x1A2B);
    if (c.serial && std::strlen(c.serial) == 15) {
      EXPECT_EQ(run.serial, "AC123456");
    }
    if (c.serial && std::strlen(c.serial) == 8) {
      EXPECT_EQ(run.serial, "ABCDEFGH");
    }
  }

  struct LevelCase {
    const char* path;
    const char* level;  // null: none
  } levels[] = {
      {"firmware.L2A", "2A"}, {"dir.x/fw.l05", "05"}, {"firmware.L2G", nullptr},
      {"firmware.L2AB", nullptr}, {"firmware.X2A", nullptr}, {"fw.L2A.bak", nullptr}, {"firmware", nullptr},
  };
  for (const LevelCase& c : levels) {
    char level[3] = {};
    EXPECT_EQ(LevelFromName(c.path, level), c.level != nullptr) << c.path;
    if (c.level) {
      EXPECT_STREQ(level, c.level);
    }
  }
}

std::vector<uint8_t> FirmwareFile(uint32_t headerLength, const std::vector<uint8_t>& data, uint32_t lrc) {
  std::vector<uint8_t> f(kFirmwareHeaderSize, 0);
  std::memcpy(f.data(), "(C) maker", 9);
  for (int i = 0; i < 4; ++i) {
    f[0xFC + i] = static_cast<uint8_t>(headerLength >> (24 - 8 * i));
    f[0x100 + i] = static_cast<uint8_t>(lrc >> (24 - 8 * i));
  }
  std::memcpy(f.data() + 0x104, "10QA0001", 8);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

TEST(Firmware, HeaderLengthAndLrc) {
  // With no data the LRC is its start value, 0xAAAAAAAA.
  EXPECT_EQ(FirmwareLrc(nullptr, 0), 0xAAAAAAAAu);
  // Little-endian words in a big-endian header; a remainder does not count.
  const std::vector<uint8_t> data{1, 0, 0, 0, 0, 0, 0, 0x80, 0xEE};
  // The bytes 1,0,0,0 read as 1 and 0,0,0,0x80 as 0x80000000. The ninth byte, 0xEE, is a remainder
  // and is left out.
  EXPECT_EQ(FirmwareLrc(data.data(), 9), 0xAAAAAAAAu + 1 + 0x80000000u);

  std::vector<uint8_t> hundred(100, 3);
  const uint32_t lrc = FirmwareLrc(hundred.data(), 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool raw;
    std::string message;
  } cases[] = {
      {"372 bytes for 100", FirmwareFile(100, hundred, lrc), false, ""},
      {"373 bytes for 100", FirmwareFile(100, std::vector<uint8_t>(101, 3), lrc), false,
       "length in header does not match length of data"},
      {"length that wraps", FirmwareFile(0xFFFFFFFF, hundred, lrc), false,
       "length in header does not match length of data"},
      {"wrong LRC", FirmwareFile(100, hundred, lrc + 1), false,
       "LRC in file header is 0x" + [&] { char t[9]; std::snprintf(t, 9, "%08x", lrc + 1); return std::string(t); }() +
           ", but LRC of firmware is 0x" + [&] { char t[9]; std::snprintf(t, 9, "%08x", lrc); return std::string(t); }()},
      {"short header", std::vector<uint8_t>(0x10F, 0), false, "file is too small to be an adapter firmware file: f"},
      {"short raw", std::vector<uint8_t>(127, 0), true, "file is too short to be an AIF file: f"},
      {"raw without its words", std::vector<uint8_t>(128, 0), true, "file does not look like an AIF to me: f"},
  };
  for (Case& c : cases) {
    FirmwareImage image;
    image.file = c.file;
    EXPECT_EQ(CheckFirmware(image, c.raw, "f", nullptr), c.message) << c.name;
  }
  FirmwareImage image;
  image.file = FirmwareFile(100, hundred, lrc);
  std::string show;
  ASSERT_EQ(CheckFirmware(image, false, "f", &show), "");
  EXPECT_EQ(show, "Loaded firmware file, CodeID=10QA0001, length=100 (0x00064), LRC=0x" +
                      [&] { char t[9]; std::snprintf(t, 9, "%08x", lrc); return std::string(t); }() +
                      "\nCopyright message :-\n---\n(C) maker\n---\n");
  // For a headed file the data starts right after the header.
  EXPECT_EQ(image.offset, kFirmwareHeaderSize);
  EXPECT_STREQ(image.codeId, "10QA0001");
}

// The generator's header against our reader: it computes the LRC on its own.
TEST(Firmware, GeneratedFilesRead) {
  testsupport::TempStateDir dir;
  const std::string good = dir.path() + "/fw.L10", bad = dir.path() + "/bad.L10", raw = dir.path() + "/raw.L10";
  ASSERT_EQ(testsupport::RunProgram({SSA_MAKE_IMAGES, "adapter", good, "--codeid", "10QA0002", "--size", "1027"}), 0);
  ASSERT_EQ(testsupport::RunProgram({SSA_MAKE_IMAGES, "adapter", bad, "--codeid", "10QA0002", "--lrc-delta", "1"}), 0);
  ASSERT_EQ(testsupport::RunProgram({SSA_MAKE_IMAGES, "raw", raw}), 0);
  std::string lrcText;
  // The generator prints the header LRC and the data LRC it computed; both must equal the LRC the
  // reader took from the file.
  ASSERT_EQ(testsupport::RunProgram({SSA_MAKE_IMAGES, "lrc", good}, &lrcText), 0);
  FirmwareImage image;
  const std::string g = testsupport::ReadFile(good);
  image.file.assign(g.begin(), g.end());
  ASSERT_EQ(CheckFirmware(image, false, good, nullptr), "");
  char expected[64];
  std::snprintf(expected, sizeof expected, "length=1027 header=%08x data=%08x\n", image.lrc, image.lrc);
  EXPECT_EQ(lrcText, expected);
  const std::string b = testsupport::ReadFile(bad);
  image.file.assign(b.begin(), b.end());
  EXPECT_NE(CheckFirmware(image, false, bad, nullptr).find("LRC in file header"), std::string::npos);
  const std::string r = testsupport::ReadFile(raw);
  image.file.assign(r.begin(), r.end());
  ASSERT_EQ(CheckFirmware(image, true, raw, nullptr), "");
  // A raw file has no header, so the code id is all '?' and the length is the whole file.
  EXPECT_STREQ(image.codeId, "????????");
  EXPECT_EQ(image.length, r.size());
}

// Builds an adapter VPD buffer: "VPD", then a length at byte 4 in 2-byte words counted from byte
// 7. Entries follow, each '*', a two-letter keyword and its own length in words, head included,
// with the value padded to even. For "QX10A100": (4 + 8 + 1) & ~1 = 12 bytes, length 6. areaWords
// overrides byte 4.
std::vector<uint8_t> Vpd(std::initializer_list<std::pair<const char*, std::string>> entries, int areaWords = -1) {
  std::vector<uint8_t> v{'V', 'P', 'D', 0, 0, 0, 0};
  for (auto& [kw, value] : entries) {
    const size_t size = (4 + value.size() + 1) & ~size_t(1);
    v.insert(v.end(), {'*', static_cast<uint8_t>(kw[0]), static_cast<uint8_t>(kw[1]), static_cast<uint8_t>(size / 2)});
    v.insert(v.end(), value.begin(), value.end());
    v.resize(v.size() + size - 4 - value.size(), 0);
  }
  v[4] = static_cast<uint8_t>(areaWords >= 0 ? areaWords : (v.size() - 7) / 2);
  v.resize(kAdapterVpdSize, 0);
  return v;
}

TEST(Walks, AdapterVpdLevel) {
  struct Case {
    const char* name;
    std::vector<uint8_t> vpd;
    const char* level;
  } cases[] = {
      {"after others", Vpd({{"PN", "QX10A100"}, {"SN", "S0712011"}, {"LL", "2A"}}), "2A"},
      {"not there", Vpd({{"PN", "QX10A100"}}), nullptr},
      {"outside the area", Vpd({{"PN", "QX10A100"}, {"LL", "10"}}, 6), nullptr},
      {"zero length stops", [] { auto v = Vpd({{"PN", "QX10A100"}, {"LL", "10"}}); v[10] = 0; return v; }(), nullptr},
      {"area claims more than 256 bytes", [] {
         // Byte 4 says 255 words, 510 bytes, and the buffer is filled with 8-byte 'Z' entries, so
         // only the buffer's size can end the walk; no level may be found.
         auto v = Vpd({});
         v[4] = 255;
         for (size_t at = 7; at + 4 <= v.size(); at += 8) v[at] = '*', v[at + 1] = 'Z', v[at + 3] = 4;
         return v;
       }(), nullptr},
      {"no VPD head", [] { auto v = Vpd({{"LL", "10"}}); v[0] = 'X'; return v; }(), nullptr},
  };
  for (const Case& c : cases) {
    char level[3] = {};
    EXPECT_EQ(FindVpdLevel(c.vpd.data(), level), c.level != nullptr) << c.name;
    if (c.level) {
      EXPECT_STREQ(level, c.level) << c.name;
    }
  }
}

// Builds a page 7: the page code in byte 0, a big-endian page length in bytes 2 and 3 counting the
// bytes after byte 3, and descriptors from byte 8. Each descriptor has a 4-byte head whose last
// two bytes give its text length big-endian.
std::vector<uint8_t> Page7(std::initializer_list<std::string> texts, int pageLength = -1) {
  std::vector<uint8_t> p(8, 0);
  p[0] = 7;
  for (const std::string& t : texts) {
    p.insert(p.end(), {0, 0, static_cast<uint8_t>(t.size() >> 8), static_cast<uint8_t>(t.size())});
    p.insert(p.end(), t.begin(), t.end());
  }
  const size_t length = pageLength >= 0 ? static_cast<size_t>(pageLength) : p.size() - 4;
  p[2] = static_cast<uint8_t>(length >> 8);
  p[3] = static_cast<uint8_t>(length);
  p.resize(kDescriptorPageBufferSize, 0);
  return p;
}

// NUL-separated fields ending in "CL <level>", padded with NULs to at least 40 bytes.
std::string Controller(const char* level) {
  std::string t = std::string("FN QX031750") + '\0' + "SN DRW1CTL00001" + '\0' + "CL " + level;
  t.resize(std::max<size_t>(t.size(), 40), '\0');
  return t;
}

TEST(Walks, PageZeroAndPageSeven) {
  std::vector<uint8_t> page0(kPageBufferSize, 0);
  // Byte 3 counts the page codes listed from byte 4. Dropping the count to 6 leaves out 8, and the
  // answer turns false.
  const uint8_t listed[] = {0, 1, 2, 4, 5, 7, 8};
  page0[3] = sizeof listed;
  std::memcpy(&page0[4], listed, sizeof listed);
  EXPECT_TRUE(ListsDownloadPages(page0.data()));
  page0[3] = 6;  // 8 no longer counted
  EXPECT_FALSE(ListsDownloadPages(page0.data()));
  // Every byte is 8 and the count is 255, with codes 0, 1, 4 and 7 placed at bytes 200 to 203; the
  // answer is expected to be true.
  page0.assign(kPageBufferSize, 8);  // a count of 8... reaching past nothing
  page0[3] = 255;
  page0[200] = 0, page0[201] = 1, page0[202] = 4, page0[203] = 7;
  EXPECT_TRUE(ListsDownloadPages(page0.data()));

  struct Case {
    const char* name;
    std::vector<uint8_t> page;
    bool found;
    unsigned long level;
  } cases[] = {
      {"the controller after short ones", Page7({"ENCL DRW1", std::string(12, 'x'), Controller("0043")}), true, 43},
      {"a long one without the marks", Page7({std::string(40, 'y'), Controller("107")}), true, 107},
      {"none", Page7({"ENCL", std::string(40, 'y')}), false, 0},
      {"past the page length", Page7({"ENCL DRW1", Controller("0043")}, 20), false, 0},
      {"a length past the buffer", [] {
         auto p = Page7({"ENCL"});
         // Bytes 16 to 19 are a descriptor head whose text length, 0xFFFF, runs past the buffer;
         // the page length is 0xFFFF as well.
         p[2] = 0xFF, p[3] = 0xFF;
         p[16] = 0x7F, p[17] = 0xFF, p[18] = 0xFF, p[19] = 0xFF;
         return p;
       }(), false, 0},
      {"an endless chain of empty ones", [] {
         auto p = Page7({});
         // A page length of 0x3FC over zero bytes gives a long run of descriptors with empty text.
         // The walk must still end, with nothing found.
         p[2] = 0x03, p[3] = 0xFC;
         return p;
       }(), false, 0},
  };
  for (const Case& c : cases) {
    unsigned long level = 0;
    // The level is taken from the digits after "CL ", so "0043" gives 43.
    EXPECT_EQ(FindEnclosureCodeLevel(c.page.data(), static_cast<uint32_t>(c.page.size()), &level), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(level, c.level) << c.name;
    }
  }
}

}  // namespace
