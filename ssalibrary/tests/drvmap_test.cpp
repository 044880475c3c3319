// The drive map over device maps and drive tables written for each case.
#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "ssalibrary/drvmap.h"

namespace {

struct Disk {
  int port, bus, target;
  const char* driver;
  const char* letters;  // fixed drives on it
  const char* type = "DiskPeripheral";
};

// Writes the device map and the drive table: the n-th disk met by the walk
// is PHYSICALDRIVEn, "\Device\Harddisk<n>\DR<n>", and its letters name
// "\Device\Harddisk<n>\".
void Host(const std::vector<Disk>& disks) {
  for (auto& d : disks) {
    const std::string port = "HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(d.port);
    plat::RegKey p, l;
    ASSERT_EQ(plat::RegKey::Create(port, p), 0);
    p.SetString("Driver", d.driver);
    ASSERT_EQ(plat::RegKey::Create(port + "\\Scsi Bus " + std::to_string(d.bus) + "\\Target Id " +
                                       std::to_string(d.target) + "\\Logical Unit Id 0",
                                   l),
              0);
    l.SetString("Type", d.type);
  }
}

void Physical(int n, const char* letters) {
  const std::string disk = "\\Device\\Harddisk" + std::to_string(n) + "\\";
  plat::SetDosDevice("PHYSICALDRIVE" + std::to_string(n), disk + "DR" + std::to_string(n));
  for (const char* c = letters; *c; ++c) {
    plat::SetDosDevice(std::string(1, *c) + ":", disk);
    plat::SetDriveType(*c, plat::DRIVE_FIXED);
  }
}

std::string Letters(Drvmap& m, uint8_t id, int32_t* rc = nullptr) {
  DynString s("unchanged", 0);
  int32_t r = m.GetDriveLetters(id, s);
  if (rc) *rc = r;
  return s.CStr();
}

class DrvmapTest : public ::testing::Test {
 protected:
  testsupport::TempStateDir state;
};

}  // namespace

TEST_F(DrvmapTest, LettersBySsaId) {
  // Walk order: port 1 (bus 0 target 3, bus 1 target 3), port 2 (bus 0
  // target 5), port 3.
  Host({{1, 0, 3, "qvxssa", ""}, {1, 1, 3, "qvxssa", ""}, {2, 0, 5, "qvxssa", ""}, {3, 0, 0, "atapi", ""},
        {3, 0, 1, "atapi", "", "CdRomPeripheral"}});
  Physical(0, "CE");
  Physical(1, "");
  Physical(2, "D");
  Physical(3, "G");
  plat::SetDosDevice("F:", "\\Device\\CdRom0");
  plat::SetDriveType('F', plat::DRIVE_CDROM);

  Drvmap m;
  EXPECT_EQ(Letters(m, 3), "C,E");
  EXPECT_EQ(m.IsBuilt(), 1u);
  EXPECT_EQ(Letters(m, 35), "-");   // bus 1, target 3: the SSA id is 35
  EXPECT_EQ(Letters(m, 5), "D");
  EXPECT_EQ(Letters(m, 9), "-");
  EXPECT_EQ(Letters(m, '-'), "G");  // a disk of another driver
  const DriveMapEntry* e = m.GetEntry(3);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->driver, "atapi");
  EXPECT_EQ(e->ssaId, '-');
  EXPECT_STREQ(e->dosDevice, "\\Device\\Harddisk3\\DR3");
  EXPECT_EQ(m.GetEntry(4), nullptr);  // the CD-ROM is no disk
  EXPECT_EQ(m.GetEntry(1)->busNumber, 1u);
  EXPECT_EQ(m.GetEntry(1)->targetId, 3u);
  EXPECT_EQ(m.GetEntry(2)->portNumber, 2u);
}

TEST_F(DrvmapTest, TwoEntriesWithOneIdJoinTheirLetters) {
  Host({{1, 0, 3, "qvxssa", ""}, {2, 0, 3, "qvxssa", ""}, {4, 0, 3, "qvxssa", ""}});
  Physical(0, "C");
  Physical(1, "");
  Physical(2, "D");
  Drvmap m;
  EXPECT_EQ(Letters(m, 3), "C,D");  // the disk without letters adds none
}

TEST_F(DrvmapTest, PortsEnumerateByName) {
  // "Scsi Port 10" comes before "Scsi Port 2".
  Host({{2, 0, 1, "qvxssa", ""}, {10, 0, 2, "qvxssa", ""}});
  Physical(0, "C");
  Physical(1, "D");
  Drvmap m;
  EXPECT_EQ(Letters(m, 2), "C");
  EXPECT_EQ(Letters(m, 1), "D");
}

TEST_F(DrvmapTest, AFixedDriveOnNoDiskFailsEveryBuild) {
  Host({{1, 0, 0, "qvxssa", ""}});
  Physical(0, "C");
  plat::SetDriveType('H', plat::DRIVE_FIXED);  // no device name at all
  plat::SetDosDevice("I:", "\\Device\\Harddisk7\\");
  plat::SetDriveType('I', plat::DRIVE_FIXED);
  Drvmap m;
  int32_t rc = 0;
  EXPECT_EQ(Letters(m, 0, &rc), "unchanged");
  EXPECT_EQ(rc, 13);
  EXPECT_EQ(m.IsBuilt(), 0u);
  EXPECT_EQ(m.GetEntry(0)->letters, std::string("C:"));  // H: went nowhere, also not everywhere
  EXPECT_EQ(Letters(m, 0, &rc), "unchanged");
  EXPECT_EQ(rc, 13);  // the same failure again, not a clash with the first try's entries
}

TEST_F(DrvmapTest, WithoutADeviceMapTheRegistryErrorIsGiven) {
  Drvmap m;
  int32_t rc = 0;
  Letters(m, 0, &rc);
  EXPECT_EQ(rc, 2);
}

TEST_F(DrvmapTest, FieldsAreCutAndSlotsEnd) {
  std::vector<Disk> disks;
  for (int t = 0; t < 30; ++t) disks.push_back({1, t / 16, t % 16, "qvxssa", ""});
  Host(disks);
  // Registry order: bus 0 targets 0, 1, 10..15, 2..9; then bus 1.
  for (int n = 0; n < 30; ++n) Physical(n, n == 0 ? "CDEFGHIJKLM" : "");
  Drvmap m;
  EXPECT_EQ(Letters(m, 0), "C,D,E,F,G,H,I,J,K,L");  // 19 characters hold nine drives and a half
  EXPECT_NE(m.GetEntry(25), nullptr);
  EXPECT_EQ(m.GetEntry(26), nullptr);
  m.Clear();
  EXPECT_EQ(m.GetEntry(0), nullptr);
}
