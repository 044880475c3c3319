/*
 * Downloads one disk microcode image, taken whole, to each disk that matches the selectors.
 * DiskMain parses the command line into a static DiskRun, checks it with CheckDiskSelectors and
 * starts Driver as a task. Driver reads the image, checks it against the trusted list and scans
 * the nodes with DiskDevice as the device routine. For each device, DiskDevice reads the serial,
 * the standard inquiry and, where needed, page 0xC7. It then compares vendor, product type and
 * code level, and sends the image in one request to the opened disk. Its result 1 goes on to the
 * next device; 0 stops the node.
 */
#include "diskdl.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "config/shell.h"
#include "frame.h"

namespace {

// The buffer size for both the standard inquiry and page 0xC7.
constexpr uint32_t kInquirySize = 256;
// Standard inquiry data shorter than this is refused. Every byte DiskDevice reads from it lies
// below 0x40, the highest being byte 51.
constexpr uint32_t kMinInquiry = 0x40;
// Page 0xC7 must reach past byte 79, the last of the four type bytes copied from byte 76.
constexpr uint32_t kMinC7 = 0x50;

const char* const kUsage[] = {
    "usage: %s [-a node] [-u uid] [-v vendor] [-f] [-q] [-p] ttttllll.DL\n",
    "flags: -a node      identify adapter by node number (default all adapters)\n",
    "       -u uid       disk serial number (default all disks)\n",
    "       -v vendor    identify drive vendor (default is QVX)\n",
    "       -f           force download (default is to upgrade)\n",
    "       -q           quiet mode (default is verbose)\n",
    "       -p           pause just before loading microcode\n",
    "       ttttllll.DL  input disk microcode image file\n",
    "                    tttt is the product type\n",
    "                    llll is the code level\n",
    nullptr};

const ProgramInfo kProgram = {"stordiskdl", "QVX SSA Disk Microcode Downloader for %s, version 1.7\n", kUsage, "uv",
                              ""};

// Lets Option, which gets no context, write into the run. DiskMain sets it before ParseCommandLine
// calls Option.
DiskRun* g_run = nullptr;

// -u also sets serialGiven, so an empty -u value still selects by serial and is then refused by
// the length check in CheckDiskSelectors.
void Option(char letter, const char* value) {
  if (letter == 'u') {
    g_run->serial = value;
    g_run->serialGiven = true;
  }
  if (letter == 'v') g_run->vendor = value;
}

// True when n is 0.
bool IsHex(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
  return true;
}

// Copies exactly four characters into a terminated buffer, so strtoul stops there even when more
// hex digits follow. Callers check them with IsHex first. For example, "01A3" gives 0x01A3, which
// is 419.
uint16_t HexValue(const char* p) {
  char t[5] = {p[0], p[1], p[2], p[3], 0};
  return static_cast<uint16_t>(std::strtoul(t, nullptr, 16));
}

// Page 0xC7 of the disk: 1 read and tagged (its type in `type`), 0 read
// without the tag, or the result that ends the disk: -1 to go on with the
// next disk, -2 to stop the node.
int ReadC7(uint32_t node, uint32_t service, uint32_t resourceId, const char* disk, bool needTag, char type[4]) {
  // Static, so its content carries over between calls. Only the four type bytes leave it.
  static uint8_t page[kInquirySize];
  uint32_t length = 0;
  const int32_t rc = ReadInquiry(node, service, resourceId, 1, 0xC7, page, sizeof page, &length);
  // An unstable configuration stops the node before any message is printed.
  if (ConfigurationUnstable(rc)) return -2;
  if (rc != 0) {
    Say("  Can't get EVPD-0xc7 from device: rc=%d, sn=%8.8s\n", static_cast<int>(rc), disk);
    return -1;
  }
  if (length < kMinC7) {
    Say("  Disk %8.8s didn't return a long enough EVPD-0xc7, not done\n", disk);
    return -1;
  }
  // The tag sits at bytes 5 to 8.
  if (std::memcmp(page + 5, "SCDD", 4) != 0) {
    // When the tag is optional, `type` keeps what the caller put in it, which is the product type
    // from the standard inquiry.
    if (!needTag) return 0;
    Say("  Disk %8.8s didn't return a valid EVPD-0xc7, not done\n", disk);
    return -1;
  }
  std::memcpy(type, page + 76, 4);
  return 1;
}

}  // namespace

std::string CheckDiskSelectors(DiskRun& run, const std::string& fileName) {
  if (run.serialGiven) {
    // For example, "ABCD12345678XYZ" becomes "12345678".
    if (run.serial.size() == 15) run.serial = run.serial.substr(4, 8);
    if (run.serial.size() != 8) return "bad serial number";
    // Upper case, because DiskDevice compares it to the disk's serial with memcmp, which is case
    // sensitive.
    for (char& c : run.serial) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (run.vendor.empty()) return "vendor ID must be at least one character";
  // For example, "ABCD01A3.DL" gives type "ABCD" and level 0x01A3. The four type characters
  // themselves are not checked.
  if (fileName.size() < 8) return "microcode file name must be at least 8 characters long";
  if (!IsHex(fileName.c_str() + 4, 4)) return "bad code level in microcode file name";
  // run.type[4] stays 0 from the DiskRun initializer, so the type is terminated.
  for (int i = 0; i < 4; ++i) run.type[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[i])));
  run.fileLevel = HexValue(fileName.c_str() + 4);
  return {};
}

bool DiskCodeLevel(const uint8_t* inquiry, uint16_t* level) {
  const char* p = reinterpret_cast<const char*>(inquiry + 32);
  if (!IsHex(p, 4)) return false;
  *level = HexValue(p);
  return true;
}

int DiskDevice(uint32_t node, uint32_t service, uint32_t resourceId, void* context) {
  DiskRun& run = *static_cast<DiskRun*>(context);
  const bool verbose = Settings.verbose;
  char serial[kSerialRecordSize];
  // SerialStep 0 (result -10) stops the node. A negative step has already printed its message and
  // skips only this device.
  if (const int step = SerialStep(node, service, resourceId, serial); step <= 0) return step < 0 ? 1 : 0;
  // The 8-character serial starts at byte 4 of the record and is not terminated, hence the %8.8s
  // formats.
  const char* disk = serial + 4;
  if (run.serialGiven && std::memcmp(disk, run.serial.data(), 8) != 0) return 1;

  static uint8_t inquiry[kInquirySize];
  uint32_t length = 0;
  int32_t rc = ReadInquiry(node, service, resourceId, 0, 0, inquiry, sizeof inquiry, &length);
  // An unstable configuration stops the node before any message.
  if (ConfigurationUnstable(rc)) return 0;
  if (rc != 0) {
    Say("  Can't get VPD from device: rc=%d, sn=%8.8s\n", static_cast<int>(rc), disk);
    return 1;
  }
  if (length < kMinInquiry) {
    if (verbose) Say("  Device %8.8s didn't return a long enough VPD, not done\n", disk);
    return 1;
  }
  // Byte 0 must be zero: peripheral qualifier 0 and device type 0, a direct-access device.
  if (inquiry[0] != 0) {
    if (verbose) Say("  Device %8.8s isn't a disk, not done\n", disk);
    return 1;
  }
  // A vendor selector longer than the inquiry data can never match.
  if (run.vendor.size() > length - 8 || std::memcmp(inquiry + 8, run.vendor.data(), run.vendor.size()) != 0) {
    if (verbose) Say("  Disk %8.8s isn't from vendor %s, not done\n", disk, run.vendor.c_str());
    return 1;
  }

  char type[4];
  // The product type starts at byte 16 of the standard inquiry.
  std::memcpy(type, inquiry + 16, 4);
  // For these two types, byte 31 decides. With 'S' the disk counts as TPWM, and bytes 50-51
  // replace bytes 34-35, so the last two digits DiskCodeLevel reads come from there. With 'T' page
  // 0xC7 must carry its tag and supplies the type. With any other byte the inquiry type stands.
  if (std::memcmp(type, "TKWM", 4) == 0 || std::memcmp(type, "TPWM", 4) == 0) {
    if (inquiry[31] == 'S') {
      std::memcpy(type, "TPWM", 4);
      inquiry[34] = inquiry[50];
      inquiry[35] = inquiry[51];
    } else if (inquiry[31] == 'T') {
      const int c7 = ReadC7(node, service, resourceId, disk, true, type);
      // -2 stops the node; -1 skips only this disk.
      if (c7 == -2) return 0;
      if (c7 < 0) return 1;
    }
  } else {
    // Other types read page 0xC7 too, but an untagged page keeps the inquiry type.
    const int c7 = ReadC7(node, service, resourceId, disk, false, type);
    if (c7 == -2) return 0;
    if (c7 < 0) return 1;
  }
  if (std::memcmp(type, run.type, 4) != 0) {
    // Reported only with -u, so a scan of all disks stays quiet about disks of other types.
    if (verbose && run.serialGiven) Say("  Disk %8.8s is of type %4.4s, not done\n", disk, type);
    return 1;
  }

  // With -f the level is neither read nor compared. Otherwise, with a file level of 0x0150, a disk
  // at 0x0149 is downloaded, while a disk at 0x0150 or 0x0151 is skipped.
  if (!Settings.force) {
    uint16_t level = 0;
    if (!DiskCodeLevel(inquiry, &level)) {
      if (verbose) Say("  Disk %8.8s has a corrupt/unexpected code level in its VPD, not done\n", disk);
      return 1;
    }
    if (run.fileLevel < level) {
      if (verbose) Say("  Disk %8.8s would be downgraded by this microcode, not done\n", disk);
      return 1;
    }
    if (run.fileLevel == level) {
      if (verbose) Say("  Disk %8.8s already has the right code level, not done\n", disk);
      return 1;
    }
  }

  const uint8_t options[3] = {0, 0, 1};
  uint32_t handle = 0;
  rc = OpenDevice(node, service, resourceId, options, &handle);
  if (ConfigurationUnstable(rc)) return 0;
  if (rc == kInUse) {
    Say("  Disk is currently in use: sn=%8.8s\n", disk);
    return 1;
  }
  if (rc != 0) {
    Say("  Can't open disk: sn=%8.8s\n", disk);
    return 1;
  }
  if (verbose) Say("  Downloading to disk %8.8s ... ", disk);
  // Handle in bytes 0-3 and image size in bytes 4-7, both in host byte order, then byte 8 set to
  // 1, with the rest zero.
  uint8_t parm[12] = {};
  const uint32_t size = static_cast<uint32_t>(run.image.size());
  std::memcpy(parm, &handle, 4);
  std::memcpy(parm + 4, &size, 4);
  parm[8] = 1;
  DeviceRequest r;
  r.node = node;
  r.service = service;
  r.command = 60;
  r.parm = RequestArea::Of(parm, sizeof parm);
  r.xmit = RequestArea::Of(run.image.data(), size);
  rc = SendDeviceRequest(r);
  if (rc != 0) {
    // These two results, also counted unstable by ConfigurationUnstable, close the disk and stop
    // the node. In verbose mode they end the "Downloading" line with "failed".
    if (rc == -17 || rc == -35) {
      if (verbose) Say("failed\n");
      CloseDevice(node, service, handle);
      return 0;
    }
    CloseDevice(node, service, handle);
    // In quiet mode no "Downloading" line was begun, so the message names the disk here.
    if (!verbose) Say("  Download to disk %8.8s ", disk);
    if (rc == kHardwareError)
      Say("failed due to a hardware error\n");
    else
      Say("failed: rc=%d\n", static_cast<int>(rc));
    return 1;
  }
  if (verbose) Say("done\n");
  // The download counts before the close, so a failing close stops the node but is still counted.
  ++Settings.downloads;
  return CloseDevice(node, service, handle) == 0 ? 1 : 0;
}

namespace {

// The task body started by DiskMain. The run comes as its first argument; the second is not used.
void Driver(void* first, void*) {
  DiskRun& run = *static_cast<DiskRun*>(first);
  StartDriver(true, "Ready to load microcode, press Enter when ready ... ");
  if (Settings.verbose) Say("Loading microcode file: %s ... ", Settings.imagePath.c_str());
  bool readFailed = false;
  // ReportFileError ends with CloseAndExit(1). The errno it reports is the one ReadWholeFile saved
  // right after the read.
  if (!ReadWholeFile(Settings.imagePath, run.image, &readFailed)) ReportFileError("can't open microcode file", errno);
  if (readFailed) ReportFileError("can't read microcode file", errno);
  // An image missing from the trusted list ends the run before any device is touched.
  if (const std::string why = UntrustedImage(run.image); !why.empty()) ReportError("%s", why.c_str());
  if (Settings.verbose) Say("%lu bytes read ok\n", static_cast<unsigned long>(run.image.size()));
  ScanNodes(DiskDevice, &run);
  FinishDriver();
}

}  // namespace

int DiskMain(int argc, char** argv) {
  static DiskRun run;
  run = DiskRun{};  // each run of the entry starts afresh, as a harness runs it again and again
  // Set before ParseCommandLine, because Option writes through it.
  g_run = &run;
  ParseCommandLine(argc, argv, kProgram, Option);
  // Runs after parsing, so it sees -u, -v and the image name.
  if (const std::string why = CheckDiskSelectors(run, Settings.imageName); !why.empty())
    ReportError("%s", why.c_str());
  StartTask(Driver, 0xF000, &run, nullptr);
  return 0;
}
