// What the host shows of its disks: the disk entries of the SCSI device map
// and the drive table (physical drives, drive letters and their kinds) that
// matches it. Physical drives are numbered in the order in which a walk of
// the device map meets the disks, which is the order the drive map of the
// library assumes.
#include <cctype>
#include <string>
#include <vector>

#include "engine.h"
#include "platform/drives.h"
#include "platform/registry.h"

namespace qvxsim {

namespace {

const char kScsiMap[] = "HARDWARE\\DEVICEMAP\\Scsi";

std::string DiskKey(int port, int bus, int target) {
  return std::string(kScsiMap) + "\\Scsi Port " + std::to_string(port) + "\\Scsi Bus " + std::to_string(bus) +
         "\\Target Id " + std::to_string(target) + "\\Logical Unit Id 0";
}

// The device map's disks, each as its Logical Unit key path, in walk order.
std::vector<std::string> DisksInWalkOrder() {
  std::vector<std::string> disks;
  plat::RegKey scsi;
  if (plat::RegKey::Open(kScsiMap, scsi) != 0) return disks;
  for (const std::string& port : scsi.Subkeys()) {
    plat::RegKey p;
    if (plat::RegKey::Open(std::string(kScsiMap) + "\\" + port, p) != 0) continue;
    for (const std::string& bus : p.Subkeys()) {
      plat::RegKey b;
      const std::string busPath = p.Path() + "\\" + bus;
      if (plat::RegKey::Open(busPath, b) != 0) continue;
      for (const std::string& target : b.Subkeys()) {
        if (target.find("Target") == std::string::npos) continue;
        const std::string lun = busPath + "\\" + target + "\\Logical Unit Id 0";
        plat::RegKey l;
        std::string type;
        if (plat::RegKey::Open(lun, l) == 0 && l.QueryString("Type", type) == 0 &&
            type.find("DiskPeripheral") != std::string::npos)
          disks.push_back(lun);
      }
    }
  }
  return disks;
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A disk the host sees: its own disks, and the resources its SSA adapters
// attach to it, each at bus n / 32 and target n % 32 of the adapter's port
// for disk number n.
struct SeenDisk {
  int port = 0, bus = 0, target = 0;
  std::string type = "DiskPeripheral";
  std::string letters;
  std::string identifier;
};

std::vector<SeenDisk> SeenDisks(const World& w) {
  std::vector<SeenDisk> seen;
  for (const SimHostDisk& d : w.hostDisks) seen.push_back({d.port, d.bus, d.target, d.type, d.letters, "QVX     HOST " + d.name});
  for (size_t i = 0; i < w.domains.size(); ++i) {
    const SimDomain& dom = w.domains[i];
    const SimAdapter* local = nullptr;
    for (int a : dom.adapters)
      if (!local && w.adapters[a].IsLocal()) local = &w.adapters[a];
    if (!local) continue;
    for (const SimAttachment& at : dom.attachments)
      seen.push_back({local->port, static_cast<int>(at.number / 32), static_cast<int>(at.number % 32), "DiskPeripheral",
                      at.letters, "QVX     SSA DISK " + std::to_string(at.number)});
  }
  return seen;
}

void WriteDriveTable(const World& w) {
  plat::ClearDriveTable();
  std::vector<std::string> disks = DisksInWalkOrder();
  for (size_t n = 0; n < disks.size(); ++n) {
    const std::string harddisk = "\\Device\\Harddisk" + std::to_string(n) + "\\";
    plat::SetDosDevice("PHYSICALDRIVE" + std::to_string(n), harddisk + "DR" + std::to_string(n));
    for (const SeenDisk& d : SeenDisks(w)) {
      if (d.type != "DiskPeripheral" || !SamePath(disks[n], DiskKey(d.port, d.bus, d.target))) continue;
      for (char letter : d.letters) {
        plat::SetDosDevice(std::string(1, letter) + ":", harddisk);
        plat::SetDriveType(letter, plat::DRIVE_FIXED);
      }
    }
  }
  int cdrom = 0;
  for (const SimHostDisk& d : w.hostDisks) {
    if (d.type == "DiskPeripheral") continue;
    for (char letter : d.letters) {
      plat::SetDosDevice(std::string(1, letter) + ":", "\\Device\\CdRom" + std::to_string(cdrom));
      plat::SetDriveType(letter, plat::DRIVE_CDROM);
    }
    ++cdrom;
  }
}

}  // namespace

void WriteHostView(const World& w) {
  for (const SeenDisk& d : SeenDisks(w)) {
    plat::RegKey k;
    if (plat::RegKey::Create(DiskKey(d.port, d.bus, d.target), k) == 0) {
      k.SetString("Type", d.type);
      k.SetString("Identifier", d.identifier);
    }
  }
  WriteDriveTable(w);
}

}  // namespace qvxsim
