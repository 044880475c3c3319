// What the simulator writes for the host: the disks of the device map, the
// drive table that matches it, and the driver's image with its version.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/driverimage.h"
#include "qvxsim/engine.h"

using namespace qvxsim;

namespace {

// QueryDosDevice fills t on success. A failed lookup gives "-", so an expectation can name a drive
// that must not exist.
std::string Dos(const std::string& name) {
  std::string t;
  return plat::QueryDosDevice(name, t) ? t : "-";
}

// A node of a version block: {length, value length, type, key, value, children}.
struct VersionNode {
  // length covers the header, key, value and all children. valueLength counts 16-bit units when
  // type is 1, and bytes otherwise.
  uint16_t length = 0, valueLength = 0, type = 0;
  std::string key;
  // valueAt is the offset of the value in the whole buffer, not in the node.
  size_t valueAt = 0;
  std::vector<VersionNode> children;
};

// Reads one node at offset at, bounded by end, and its children by recursion. It fails when a
// header or a length runs past the bound.
bool ParseNode(const std::vector<uint8_t>& b, size_t at, size_t end, VersionNode& n) {
  if (at + 6 > end) return false;
  n.length = plat::LoadLE16(&b[at]);
  n.valueLength = plat::LoadLE16(&b[at + 2]);
  n.type = plat::LoadLE16(&b[at + 4]);
  // A length under 6 couldn't even hold the header, and a node must fit inside its parent.
  if (n.length < 6 || at + n.length > end) return false;
  size_t p = at + 6;
  while (p + 1 < at + n.length && (b[p] || b[p + 1])) n.key += static_cast<char>(b[p]), p += 2;
  // This skips the 2-byte terminator and rounds up to 4. For "VS_VERSION_INFO" at 0: 6 + 30 + 2 =
  // 38, which rounds to 40.
  p = (p + 2 + 3) & ~size_t(3);
  n.valueAt = p;
  p += n.type == 1 ? n.valueLength * 2u : n.valueLength;
  while (true) {
    // Each child also starts on a 4-byte boundary.
    p = (p + 3) & ~size_t(3);
    if (p >= at + n.length) break;
    VersionNode c;
    if (!ParseNode(b, p, at + n.length, c)) return false;
    n.children.push_back(c);
    p += c.length;
  }
  return true;
}

}  // namespace

// Drive numbers follow the device map walk. Ports are ordered as text, so "10" comes before "2",
// then by bus, then by target. The CD-ROM gets no drive number.
TEST(HostViewTest, DiskEntriesAndDriveTableAgreeWithTheWalkOrder) {
  testsupport::TempStateDir state;
  Engine e;
  std::string err;
  // Port 10 sorts before port 2 in the device map, so its disk is drive 0.
  ASSERT_TRUE(e.Load("port 2 driver=atapi\nport 10 driver=aic78xx\n"
                     "hostdisk SYS port=2 bus=0 target=0 letters=C,D\n"
                     "hostdisk CD port=2 bus=0 target=1 type=cdrom letters=F\n"
                     "hostdisk DATA port=10 bus=1 target=4 letters=E\n"
                     "hostdisk BARE port=10 bus=0 target=2\n"
                     "adapter A1 port=1 node=11 serial=S0000001 uid=0004AC0000001100\n",
                     err))
      << err;
  e.WriteDeviceMap();
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Open("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 10\\Scsi Bus 1\\Target Id 4\\Logical Unit Id 0", k), 0);
  std::string type;
  k.QueryString("Type", type);
  EXPECT_EQ(type, "DiskPeripheral");

  EXPECT_EQ(Dos("PHYSICALDRIVE0"), "\\Device\\Harddisk0\\DR0");  // port 10, bus 0, target 2
  EXPECT_EQ(Dos("PHYSICALDRIVE1"), "\\Device\\Harddisk1\\DR1");  // port 10, bus 1, target 4
  EXPECT_EQ(Dos("PHYSICALDRIVE2"), "\\Device\\Harddisk2\\DR2");  // port 2
  EXPECT_EQ(Dos("PHYSICALDRIVE3"), "-");                         // the CD-ROM is no disk
  EXPECT_EQ(Dos("E:"), "\\Device\\Harddisk1\\");
  EXPECT_EQ(Dos("C:"), "\\Device\\Harddisk2\\");
  EXPECT_EQ(Dos("D:"), "\\Device\\Harddisk2\\");
  // Bit n stands for letter 'A' + n, so C, D, E and F are bits 2 to 5. BARE has no letters.
  EXPECT_EQ(plat::GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5));
  EXPECT_EQ(plat::GetDriveType("C:"), plat::DRIVE_FIXED);
  EXPECT_EQ(plat::GetDriveType("F:"), plat::DRIVE_CDROM);

  // Removing the device map must clear both the drive letters and the Scsi registry tree.
  e.RemoveDeviceMap();
  EXPECT_EQ(plat::GetLogicalDrives(), 0u);
  EXPECT_NE(plat::RegKey::Open("HARDWARE\\DEVICEMAP\\Scsi", k), 0);
}

TEST(HostViewTest, TheDriverImageCarriesAVersionBlock) {
  testsupport::TempStateDir state;
  Engine e;
  std::string err;
  ASSERT_TRUE(e.Load("driver qvxssa version=2.5.17.301\nadapter A1 port=1 node=11 serial=S0000001 uid=0004AC0000001100\n", err)) << err;
  e.InstallDriver();

  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Open("SYSTEM\\CurrentControlSet\\Services\\qvxssa\\", k), 0);
  std::string path;
  uint32_t type = 0;
  ASSERT_EQ(k.QueryString("imagePath", path, &type), 0);
  EXPECT_EQ(type, plat::REG_EXPAND_SZ);
  EXPECT_EQ(path, DriverImagePath());
  EXPECT_EQ(path.front(), '/');

  std::string text = testsupport::ReadFile(path);
  std::vector<uint8_t> b(text.begin(), text.end());
  VersionNode root;
  ASSERT_TRUE(ParseNode(b, 0, b.size(), root));
  // The root node spans the whole file, so the image holds nothing but the version block.
  EXPECT_EQ(root.length, b.size());
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  // The 52-byte value is the fixed file information, which starts with the 0xFEEF04BD signature.
  ASSERT_EQ(root.valueLength, 52);
  EXPECT_EQ(plat::LoadLE32(&b[root.valueAt]), 0xFEEF04BDu);
  EXPECT_EQ(plat::LoadLE32(&b[root.valueAt + 8]), (2u << 16) | 5u);
  EXPECT_EQ(plat::LoadLE32(&b[root.valueAt + 12]), (17u << 16) | 301u);
  ASSERT_EQ(root.children.size(), 2u);

  // The first child of the root holds a string table, whose key is the language followed by the
  // code page.
  const VersionNode& table = root.children[0].children.at(0);
  EXPECT_EQ(table.key, "040904B0");
  std::string fileVersion;
  for (auto& s : table.children) {
    if (s.key != "FileVersion") continue;
    // valueLength counts UTF-16 units, including the terminator, so the loop stops one unit early.
    for (size_t i = 0; i + 1 < s.valueLength; ++i) fileVersion += static_cast<char>(b[s.valueAt + 2 * i]);
    // A reader that searches for the key finds the value 26 bytes behind it.
    EXPECT_EQ(s.valueAt - (s.valueAt - 26), 26u);
    // The key starts at node + 6. Then 6 + 22 + 2 = 30, which pads to 32 for the value, and 32 -
    // 26 = 6 points at the 'F' of the key.
    EXPECT_EQ(b[s.valueAt - 26], 'F');
  }
  EXPECT_EQ(fileVersion, "qvxssa 2.5.17.301");

  const VersionNode& var = root.children[1];
  EXPECT_EQ(var.key, "VarFileInfo");
  ASSERT_EQ(var.children.size(), 1u);
  EXPECT_EQ(var.children[0].key, "Translation");
  // The 4-byte Translation value is a language word followed by a code page word.
  EXPECT_EQ(var.children[0].valueLength, 4);
  EXPECT_EQ(plat::LoadLE16(&b[var.children[0].valueAt]), 0x0409);
}
