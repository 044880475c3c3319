/*
 * Downloads enclosure microcode, read from an Intel Hex file, through the diagnostic pages of
 * disks that report enclosure services. EnclosureMain parses the options into a static
 * EnclosureRun and takes the level from the file name. Driver then decodes the image, checks the
 * file against the trusted list, sets the checksum byte and scans the nodes with EnclosureDevice.
 * For each such disk, EnclosureDevice opens it and reads pages 0 and 1 through DiagPassThrough. It
 * picks the enclosure by its ELI and display text, compares the level from page 7 unless forced,
 * and sends page 4 holding the image. run.done keeps every ELI reached, so an enclosure seen
 * through several disks is handled once.
 */
#include "encdl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "config/shell.h"
#include "frame.h"
#include "platform/clock.h"

namespace {

// The pages ListsDownloadPages requires page 0 to list.
constexpr uint8_t kPageSupported = 0, kPageConfiguration = 1, kPageMicrocode = 4, kPageDescriptors = 7,
                  kPageShortStatus = 8;
// Page 4 is an 8-byte header followed by the image.
constexpr uint32_t kMicrocodePageSize = 8 + kMicrocodeImageSize;
// The status area: sense data starts at byte 4, and byte 3 gives its length.
constexpr uint32_t kStatusSize = 36;
constexpr uint16_t kPassThroughWord = 258;
constexpr int kUnboundedRepeats = 20;     // of the kinds the enclosure may answer for ever
constexpr uint32_t kRepeatPauseMs = 1000;
constexpr int kBecomingReadyAttempts = 10;
constexpr int32_t kCheckCondition = -20;

const char* const kUsage[] = {
    "usage: %s [-a node] [-d disp] [-e eli] [-f] [-t] [-q] [-p] mcodeNNN.hex\n",
    "flags: -a node       only download enclosure(s) attached to an adapter\n",
    "       -d disp       only download enclosure(s) with disp on their LED displays\n",
    "       -e eli        only download enclosure with Enclosure Logical Identifier\n",
    "       -f            force download, even if downgrades microcode\n",
    "       -t            temporary download\n",
    "       -q            quiet mode (default is verbose)\n",
    "       -p            pause just before loading microcode\n",
    "       mcodeNNN.hex  input Intel Hex microcode file (NNN is code level)\n",
    nullptr};

const ProgramInfo kProgram = {"storencdl", "QVX SSA Enclosure Microcode Downloader for %s, version 1.3\n", kUsage,
                              "de", "t"};

// Lets Option, which gets no context, reach the run. EnclosureMain sets it before parsing.
EnclosureRun* g_run = nullptr;

// Big-endian: {0x01, 0x2C} gives 300.
uint32_t BE16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

void Option(char letter, const char* value) {
  if (letter == 'd') g_run->display = value;
  // Upper-cased because EliText prints upper-case hex and the two are compared as strings.
  if (letter == 'e') {
    g_run->eli = value;
    for (char& c : g_run->eli) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (letter == 't') g_run->temporary = true;
}

// Reports a failed page read after the device was closed: 1 to go on, 0
// to stop the node.
int PageFailed(int32_t rc, const std::string& what) {
  // These two results stop the node without a message.
  if (rc == -17 || rc == -35) return 0;
  if (rc == kHardwareError)
    Say("  Can't get %s: hardware error\n", what.c_str());
  else
    Say("  Can't get %s: rc=%d\n", what.c_str(), static_cast<int>(rc));
  return 1;
}

// %.8s keeps at most 8 serial characters, for example "disk 12345678 diagnostic page 1".
std::string DiskPage(const char* disk, int page) {
  char t[64];
  std::snprintf(t, sizeof t, "disk %.8s diagnostic page %d", disk, page);
  return t;
}

}  // namespace

std::string CheckMicrocodeFileName(const std::string& name, bool force, unsigned long* level) {
  if (name.size() != 12 || name.compare(8, 4, ".hex") != 0) return "badly named microcode filename";
  *level = 0;
  // With -f the level stays 0 and characters 6 to 8 are not checked.
  if (force) return {};
  // For "mcode150.hex", characters 5 to 7 are '1', '5', '0', giving 150. Characters 0 to 4 are
  // never checked.
  for (size_t i = 5; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return "bad code level in microcode file name";
    *level = *level * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  return {};
}

// The count is page byte 3, and the page codes start at byte 4.
bool ListsDownloadPages(const uint8_t* page0) {
  // The count may claim more codes than the page holds.
  const uint32_t count = std::min<uint32_t>(page0[3], kPageBufferSize - 4);
  // Each required page is searched for separately, so order and extra codes do not matter. A count
  // of 5 with codes 0, 1, 4, 7 and 8 passes; without 8 it fails.
  for (uint8_t wanted : {kPageSupported, kPageConfiguration, kPageMicrocode, kPageDescriptors, kPageShortStatus})
    if (std::find(page0 + 4, page0 + 4 + count, wanted) == page0 + 4 + count) return false;
  return true;
}

bool FindEnclosureCodeLevel(const uint8_t* page7, uint32_t size, unsigned long* level) {
  if (size < 8) return false;
  // The page's own length is bytes 2-3 plus the 4-byte header. A page length of 0x0100 gives an
  // end of 260, unless fewer bytes were given.
  const uint32_t end = std::min<uint32_t>(size, 4 + BE16(page7 + 2));
  // Descriptors start at byte 8. The 64-bit position keeps at + 4 + length from wrapping around
  // for any 32-bit length.
  uint64_t at = 8;
  while (at + 4 <= end) {
    // Each descriptor begins with a 4-byte big-endian length of its text.
    const uint64_t length = uint64_t{page7[at]} << 24 | uint64_t{page7[at + 1]} << 16 | BE16(page7 + at + 2);
    const uint8_t* text = page7 + at + 4;
    // A descriptor running past the end ends the walk with false.
    if (at + 4 + length > end) return false;
    if (length >= 36 && std::memcmp(text, "FN ", 3) == 0 && std::memcmp(text + 12, "SN ", 3) == 0 &&
        std::memcmp(text + 28, "CL ", 3) == 0) {
      unsigned long v = 0;
      // Digits are read from text byte 31 until a non-digit or the text's end. The 100000000 bound
      // keeps v*10+9 inside 32 bits. For example, "CL 152 " gives 152.
      for (uint64_t i = 31; i < length && std::isdigit(text[i]) && v < 100000000UL; ++i)
        v = v * 10 + static_cast<unsigned long>(text[i] - '0');
      *level = v;
      return true;
    }
    at += 4 + length;
  }
  return false;
}

std::string EliText(const uint8_t* page1) {
  // 17 bytes, so the last snprintf's terminator fits; the string takes only the 16 digits.
  char t[17];
  for (int i = 0; i < 8; ++i) std::snprintf(t + 2 * i, 3, "%02X", page1[12 + i]);
  return std::string(t, 16);
}

int32_t DiagPassThrough(uint32_t node, uint32_t service, uint32_t handle, bool send, uint8_t page, uint8_t* data,
                        uint16_t length) {
  // Handle in bytes 0-3, kPassThroughWord in bytes 6-7 in host order, and the 6-byte CDB in bytes
  // 8-13.
  uint8_t parm[14] = {};
  std::memcpy(parm, &handle, 4);
  std::memcpy(parm + 6, &kPassThroughWord, 2);
  uint8_t* cdb = parm + 8;
  // SCSI opcodes 0x1D (SEND DIAGNOSTIC) and 0x1C (RECEIVE DIAGNOSTIC RESULTS). For SEND, byte 1
  // sets PF; for RECEIVE it sets PCV, so byte 2 names the page.
  cdb[0] = send ? 0x1D : 0x1C;
  cdb[1] = send ? 0x10 : 0x01;
  cdb[2] = send ? 0 : page;
  // The transfer length in big-endian order.
  cdb[3] = static_cast<uint8_t>(length >> 8);
  cdb[4] = static_cast<uint8_t>(length);
  int repeats = 0, becomingReady = 0;
  for (;;) {
    // Cleared on every attempt, so sense data from an earlier attempt is never read.
    uint8_t status[kStatusSize] = {};
    DeviceRequest r;
    r.node = node;
    r.service = service;
    r.command = 59;
    r.parm = RequestArea::Of(parm, sizeof parm);
    (send ? r.xmit : r.recv) = RequestArea::Of(data, length);
    r.stat = RequestArea::Of(status, sizeof status);
    const int32_t rc = SendDeviceRequest(r);
    if (rc == 0) return 0;
    // These results return at once, without a retry.
    if (rc == -40 || rc == -35 || rc == -22 || rc == -17 || rc == -14 || rc == kHardwareError) return rc;
    if (rc == kCheckCondition) {
      const uint8_t* sense = status + 4;
      // With fewer than 13 sense bytes, the ASC and ASCQ at sense bytes 12-13 are not looked at.
      const bool shortSense = status[3] < 13;
      // Sense key 4 with 0x35/3 is retried at once, without a pause, and does not count toward the
      // repeats.
      if (!shortSense && sense[2] == 4 && sense[12] == 0x35 && sense[13] == 3) {
        if (++becomingReady >= kBecomingReadyAttempts) return rc;
        continue;
      }
      // Any other full sense returns the check condition. Short sense and 2/0x35/2 fall through to
      // the paced repeat.
      if (!shortSense && !(sense[2] == 2 && sense[12] == 0x35 && sense[13] == 2)) return rc;
    }
    // The enclosure may answer so for ever: ask again after a pause, but
    // not without end.
    if (++repeats > kUnboundedRepeats) return rc;
    plat::Sleep(kRepeatPauseMs);
  }
}

int EnclosureDevice(uint32_t node, uint32_t service, uint32_t resourceId, void* context) {
  EnclosureRun& run = *static_cast<EnclosureRun*>(context);
  char serial[kSerialRecordSize];
  if (const int step = SerialStep(node, service, resourceId, serial); step <= 0) return step < 0 ? 1 : 0;
  // A terminated copy, so it prints with %s.
  char disk[9] = {};
  std::memcpy(disk, serial + 4, 8);
  static uint8_t inquiry[256];
  uint32_t length = 0;
  int32_t rc = ReadInquiry(node, service, resourceId, 0, 0, inquiry, sizeof inquiry, &length);
  if (ConfigurationUnstable(rc)) return 0;
  if (rc == kHardwareError) {
    Say("  Can't get VPD from device %s: hardware error\n", disk);
    return 1;
  }
  if (rc != 0) {
    Say("  Can't get VPD from device %s: rc=%d\n", disk, static_cast<int>(rc));
    return 1;
  }
  // Devices that are not direct-access, or whose EncServ bit (byte 6, 0x40) is clear, are skipped
  // silently.
  if (length < 7 || inquiry[0] != 0 || !(inquiry[6] & 0x40)) return 1;

  const uint8_t options[3] = {1, 0, 0};
  uint32_t handle = 0;
  rc = OpenDevice(node, service, resourceId, options, &handle);
  if (ConfigurationUnstable(rc)) return 0;
  if (rc == kInUse) {
    Say("  Disk %8.8s is currently in use\n", disk);
    return 1;
  }
  if (rc != 0) {
    Say("  Can't open disk %8.8s: rc=%d\n", disk, static_cast<int>(rc));
    return 1;
  }
  // Every path after a successful open closes the device through this.
  auto close = [&] { return CloseDevice(node, service, handle); };

  // Static buffers, each cleared before its read, so the bytes past what the device returned read
  // as zero.
  static uint8_t page0[kPageBufferSize], page1[kPageBufferSize], page7[kDescriptorPageBufferSize];
  std::memset(page0, 0, sizeof page0);
  rc = DiagPassThrough(node, service, handle, false, kPageSupported, page0, sizeof page0);
  if (rc != 0) {
    close();
    return PageFailed(rc, DiskPage(disk, 0));
  }
  if (!ListsDownloadPages(page0)) {
    close();
    Say("  Disk %8.8s is missing diagnostic page(s)\n", disk);
    return 1;
  }
  std::memset(page1, 0, sizeof page1);
  rc = DiagPassThrough(node, service, handle, false, kPageConfiguration, page1, sizeof page1);
  if (rc != 0) {
    close();
    return PageFailed(rc, DiskPage(disk, 1));
  }
  const std::string eli = EliText(page1);
  const bool done = std::find(run.done.begin(), run.done.end(), eli) != run.done.end();
  // With -d, strncmp compares at most four characters of page-1 bytes 40-43. A shorter value such
  // as "AB" also needs a zero at byte 42.
  if (done || (!run.eli.empty() && run.eli != eli) ||
      (!run.display.empty() && std::strncmp(reinterpret_cast<const char*>(page1 + 40), run.display.c_str(), 4) != 0)) {
    close();
    return 1;
  }
  // Recorded before the level check and the download, so an enclosure skipped or failed here is
  // not tried again through another disk.
  run.done.insert(run.done.begin(), eli);

  if (!Settings.force) {
    std::memset(page7, 0, sizeof page7);
    rc = DiagPassThrough(node, service, handle, false, kPageDescriptors, page7, sizeof page7);
    if (rc != 0) {
      close();
      return PageFailed(rc, "enclosure " + eli + " element descriptor page");
    }
    unsigned long level = 0;
    // The whole buffer size is passed, and FindEnclosureCodeLevel still stops at the page's own
    // length.
    const bool found = FindEnclosureCodeLevel(page7, sizeof page7, &level);
    // With file level 150, an enclosure at 148 is downloaded, one at 150 is already current, and
    // one at 152 would be downgraded.
    if (!found || run.fileLevel <= level) {
      close();
      if (!found)
        Say("  Can't determine Code Level of %s\n", eli.c_str());
      else if (run.fileLevel < level)
        Say("  Enclosure %s is at level %03lu and would be downgraded, skipping\n", eli.c_str(), level);
      else
        Say("  Enclosure %s is already at level %03lu, skipping\n", eli.c_str(), level);
      return 1;
    }
  }

  if (Settings.verbose) Say("  Downloading to %s via %8.8s ... ", eli.c_str(), disk);
  static uint8_t page4[kMicrocodePageSize];
  // Only the header needs clearing, since the image fills the rest.
  std::memset(page4, 0, 8);
  page4[0] = kPageMicrocode;
  // Page length in bytes 2-3, big-endian: the image plus 4.
  page4[2] = static_cast<uint8_t>((kMicrocodeImageSize + 4) >> 8);
  page4[3] = static_cast<uint8_t>(kMicrocodeImageSize + 4);
  page4[4] = 0x3C;
  // Byte 5 is 1 only with -t.
  page4[5] = run.temporary ? 1 : 0;
  std::memcpy(page4 + 8, run.image, kMicrocodeImageSize);
  rc = DiagPassThrough(node, service, handle, true, kPageMicrocode, page4, sizeof page4);
  if (rc != 0) {
    if (Settings.verbose) Say("failed\n");
    close();
    // These two results stop the node after the device is closed.
    if (rc == -17 || rc == -35) return 0;
    if (rc == kHardwareError)
      Say("  Can't download to %s via %8.8s: hardware error\n", eli.c_str(), disk);
    else
      Say("  Can't download to %s via %8.8s: rc=%d\n", eli.c_str(), disk, static_cast<int>(rc));
    return 1;
  }
  if (Settings.verbose) Say("done\n");
  // A failing close stops the node, and the download is then not counted.
  if (close() != 0) return 0;
  ++Settings.downloads;
  return 1;
}

namespace {

void Driver(void* first, void*) {
  EnclosureRun& run = *static_cast<EnclosureRun*>(first);
  StartDriver(true, "Ready to load microcode, press Enter when ready ... ");
  if (Settings.verbose) Say("Loading microcode file: %s ... ", Settings.imagePath.c_str());
  std::vector<uint8_t> file;
  bool readFailed = false;
  // A failed open and a failed read both report "can't open".
  if (!ReadWholeFile(Settings.imagePath, file, &readFailed) || readFailed)
    ReportFileError("can't open microcode file", errno);
  bool lastByteSet = false;
  // Decodes the hex file into run.image, noting whether the file itself set the last byte.
  std::string why = ReadIntelHex(file.data(), file.size(), run.image, &lastByteSet);
  if (!why.empty()) ReportError("%s", why.c_str());
  // The trusted list is checked against the file's bytes, not the decoded image.
  why = UntrustedImage(file);
  if (!why.empty()) ReportError("%s", why.c_str());
  if (Settings.verbose) Say("read ok\n");
  // Applied after both checks, and given whether the file set the last byte.
  SetChecksumByte(run.image, lastByteSet);
  ScanNodes(EnclosureDevice, &run);
  FinishDriver();
}

}  // namespace

int EnclosureMain(int argc, char** argv) {
  static EnclosureRun run;
  run = EnclosureRun{};  // each run of the entry starts afresh, as a harness runs it again and again
  g_run = &run;
  ParseCommandLine(argc, argv, kProgram, Option);
  // Read after parsing, so -f is known. With -f the level stays 0.
  const std::string why = CheckMicrocodeFileName(Settings.imageName, Settings.force, &run.fileLevel);
  if (!why.empty()) ReportError("%s", why.c_str());
  StartTask(Driver, 0xF000, &run, nullptr);
  return 0;
}
