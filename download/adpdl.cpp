/*
 * Downloads adapter firmware to the host's adapters. AdapterMain resets the shared image and the
 * raw flag, parses the options, takes the level from the file name and starts Driver as a task.
 * Driver reads the file and checks it with CheckFirmware, which fills the image's offset, length,
 * LRC and CodeID that Download later sends. Driver then reads each adapter's VPD and hands it to
 * HandleAdapter. HandleAdapter skips partner adapters, and adapters at another level unless
 * forced, and brackets each Download with notices to every other node.
 */
#include "adpdl.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "config/shell.h"
#include "frame.h"
#include "platform/bytes.h"

namespace {

// Seed of the LRC sum, so an all-zero image still yields this value.
constexpr uint32_t kLrcStart = 0xAAAAAAAA;
// Raw images shorter than this fail CheckFirmware before their leading words are read.
constexpr uint32_t kRawMinimum = 128;
constexpr uint32_t kRawWord = 0xE1A00000, kRawLoop = 0xEAFFFFFE;
// Indexed by the kind byte that ReadAdapterVpd reads, so only kinds 0 and 1 are usable.
constexpr uint32_t kVpdAddress[2] = {0x70010, 0x783FFF00};  // by adapter kind
constexpr uint32_t kNoticeBefore = 549, kNoticeAfter = 548;
// Download reports this return code as a request to use another downloader.
constexpr int32_t kOtherDownloader = -30;

const char* const kUsage[] = {
    "usage: %s [-a node] [-q] [-p] firmware.Lxx\n",
    "flags: -a node       identify adapter by node number (default all adapters)\n",
    "       -q            quiet mode (default is verbose)\n",
    "       -p            pause just before loading firmware\n",
    "       firmware.Lxx  input adapter firmware image file (xx is LL field)\n",
    nullptr};

const ProgramInfo kProgram = {"storadpdl", "QVX SSA Adapter Firmware Downloader for %s, version 1.8\n", kUsage, "",
                              "m"};

bool g_raw = false;

// Only 'm' has an effect; it selects the raw image check in CheckFirmware.
void Option(char letter, const char*) {
  if (letter == 'm') g_raw = true;
}

// Big-endian read, used for the firmware header's length and LRC fields.
uint32_t BE32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The adapter's VPD from its memory: false when the node has no adapter.
bool ReadAdapterVpd(uint32_t node, uint8_t* vpd) {
  uint8_t kind[4] = {};
  DeviceRequest k = AdapterRequest(node, 3, 11, 1);
  k.stat = RequestArea::Of(kind, sizeof kind);
  // A failed kind query falls back to kind 0 rather than treating the node as empty.
  if (SendDeviceRequest(k) != 0) kind[0] = 0;
  // Any kind above 1 would index past kVpdAddress, so such a node counts as having no adapter.
  if (kind[0] > 1) return false;
  uint32_t parm[2] = {kVpdAddress[kind[0]], kAdapterVpdSize};
  // Zeroed first, so a short reply leaves zeros rather than old data.
  std::memset(vpd, 0, kAdapterVpdSize);
  DeviceRequest r;
  r.node = node;
  r.service = 1;
  r.cls = 3;
  r.command = 4;
  r.parm = RequestArea::Of(parm, sizeof parm);
  r.recv = RequestArea::Of(vpd, kAdapterVpdSize);
  if (SendDeviceRequest(r) == 0) return true;
  // The second attempt uses another class and command and gets the VPD back in the status area
  // instead; a failure there leaves a zeroed buffer and returns false.
  std::memset(vpd, 0, kAdapterVpdSize);
  r.cls = 2;
  r.command = 3;
  r.service = 17;
  r.recv = RequestArea::None();
  r.stat = RequestArea::Of(vpd, kAdapterVpdSize);
  return SendDeviceRequest(r) == 0;
}

void SendNotices(uint32_t node, uint32_t service) {
  // Every node in range except the target gets the notice, and return codes are ignored, so absent
  // nodes do no harm.
  for (int32_t n = kFirstNode; n <= kLastNode; ++n) {
    if (static_cast<uint32_t>(n) == node) continue;
    SendDeviceRequest(AdapterRequest(static_cast<uint32_t>(n), 2, 31, service));
  }
}

void Download(uint32_t node, FirmwareImage& image) {
  const unsigned long n = node;
  if (Settings.verbose) Say("Downloading %8s to adapter, node=%lu ... ", image.codeId, n);
  uint8_t parm[16];
  // Length and LRC are copied in host byte order, unlike the big-endian fields of the file header.
  std::memcpy(parm, &image.length, 4);
  std::memcpy(parm + 4, &image.lrc, 4);
  std::memcpy(parm + 8, image.codeId, 8);
  DeviceRequest d;
  d.node = node;
  d.service = 1;
  d.cls = 3;
  d.command = 7;
  d.parm = RequestArea::Of(parm, sizeof parm);
  // Only the data after the header is sent: offset 0x110 for a headed file, 0 for a raw image.
  d.xmit = RequestArea::Of(image.file.data() + image.offset, image.length);
  const int32_t rc = SendDeviceRequest(d);
  if (rc != 0) {
    // In quiet mode nothing was printed before the request, so the failure line carries its own
    // prefix.
    if (!Settings.verbose) Say("Download %8s to adapter, node=%lu ", image.codeId, n);
    if (rc == kOtherDownloader)
      Say("failed, use other downloader\n");
    else if (rc == kRequestFailed)
      Say("failed\n");
    else
      Say("failed: rc=%d\n", static_cast<int>(rc));
  } else {
    if (Settings.verbose) Say("done\n");
    // Counted only on success.
    ++Settings.downloads;
  }
}

void HandleAdapter(uint32_t node, const uint8_t* vpd, FirmwareImage& image) {
  const unsigned long n = node;
  uint8_t partner[8] = {};
  DeviceRequest p = AdapterRequest(node, 3, 1, 1);
  p.stat = RequestArea::Of(partner, sizeof partner);
  // A reply whose byte 6 is anything but 0xFF marks a partner, which is skipped; a failed query
  // lets the download go ahead.
  if (SendDeviceRequest(p) == 0 && partner[6] != 0xFF) {
    if (Settings.verbose) Say("Skipping partner adapter, node=%lu\n", n);
    return;
  }
  // Under -f, or when the name carries no level, the VPD is not consulted, so a null vpd is
  // reached only on this path.
  if (!Settings.force && image.hasLevel) {
    char level[3] = {};
    if (vpd == nullptr || !FindVpdLevel(vpd, level)) {
      Say("Unable to determine LL of adapter, node=%lu\n", n);
      return;
    }
    // Compares two characters exactly, so "1a" and "1A" differ.
    if (std::memcmp(level, image.level, 2) != 0) {
      if (Settings.verbose) Say("Skipping adapter with LL=%2s, node=%lu\n", level, n);
      return;
    }
  }
  // The other adapters hear of the download before and after it; an
  // interrupt in between waits for the notice after, and a download that
  // has not begun does not begin.
  HoldInterrupts hold;
  SendNotices(node, kNoticeBefore);
  if (!InterruptPending()) Download(node, image);
  SendNotices(node, kNoticeAfter);
}

void Driver(void* first, void*) {
  FirmwareImage& image = *static_cast<FirmwareImage*>(first);
  StartDriver(false, "Ready to load firmware, press Enter when ready ... ");
  const char* path = Settings.imagePath.c_str();
  if (Settings.verbose) Say("Loading firmware file: %s\n", path);
  bool readFailed = false;
  // errno is read right after the failing call, before other calls can change it.
  if (!ReadWholeFile(Settings.imagePath, image.file, &readFailed)) ReportFileError("can't open firmware file", errno);
  if (readFailed) ReportFileError("can't read firmware file", errno);
  std::string show;
  const std::string why = CheckFirmware(image, g_raw, Settings.imagePath, &show);
  // File details are printed even when the check fails, before the error is reported.
  if (Settings.verbose && !show.empty()) Say("%s", show.c_str());
  if (!why.empty()) ReportError("%s", why.c_str());
  if (const std::string untrusted = UntrustedImage(image.file); !untrusted.empty())
    ReportError("%s", untrusted.c_str());

  RequireAdapterDriver();
  // Indexed directly by node number, so entries below kFirstNode stay unused.
  static uint8_t vpds[kLastNode + 1][kAdapterVpdSize];
  if (Settings.node < 0) {
    bool present[kLastNode + 1] = {};
    // All VPDs are read in a first pass, before any adapter gets a notice or a download.
    for (int32_t n = kFirstNode; n <= kLastNode; ++n) present[n] = ReadAdapterVpd(static_cast<uint32_t>(n), vpds[n]);
    for (int32_t n = kFirstNode; n <= kLastNode; ++n)
      if (present[n]) HandleAdapter(static_cast<uint32_t>(n), vpds[n], image);
  } else {
    const uint32_t node = static_cast<uint32_t>(Settings.node);
    static uint8_t vpd[kAdapterVpdSize];
    // With -f, the single node is tried without reading its VPD at all.
    if (Settings.force)
      HandleAdapter(node, nullptr, image);
    else if (ReadAdapterVpd(node, vpd))
      HandleAdapter(node, vpd, image);
    else
      Say("No adapter at node %lu\n", static_cast<unsigned long>(node));
  }
  // Releases the file's bytes before FinishDriver.
  image.file.clear();
  FinishDriver();
}

}  // namespace

uint32_t FirmwareLrc(const uint8_t* data, uint32_t length) {
  uint32_t lrc = kLrcStart;
  // Example: length 10 adds the words at 0 and 4; bytes 8 and 9 are ignored.
  for (uint32_t i = 0; i + 4 <= length; i += 4) lrc += plat::LoadLE32(data + i);
  return lrc;
}

bool LevelFromName(const std::string& path, char level[3]) {
  const size_t dot = path.rfind('.');
  // Example: "fw.L1A" passes with level "1A"; "fw.L1A.bak" fails, as its last '.' starts ".bak".
  if (dot == std::string::npos || dot + 4 != path.size() || (path[dot + 1] != 'L' && path[dot + 1] != 'l') ||
      !std::isxdigit(static_cast<unsigned char>(path[dot + 2])) ||
      !std::isxdigit(static_cast<unsigned char>(path[dot + 3])))
    return false;
  level[0] = path[dot + 2];
  level[1] = path[dot + 3];
  level[2] = 0;
  return true;
}

std::string CheckFirmware(FirmwareImage& image, bool raw, const std::string& path, std::string* show) {
  const std::vector<uint8_t>& f = image.file;
  if (raw) {
    if (f.size() < kRawMinimum) return "file is too short to be an AIF file: " + path;
    const uint8_t* p = f.data();
    // The word at offset 12 is not checked.
    if (plat::LoadLE32(p) != kRawWord || plat::LoadLE32(p + 4) != kRawWord || plat::LoadLE32(p + 8) != kRawWord ||
        plat::LoadLE32(p + 16) != kRawLoop)
      return "file does not look like an AIF to me: " + path;
    image.offset = 0;
    image.length = static_cast<uint32_t>(f.size());
    image.lrc = FirmwareLrc(p, image.length);
    // Raw images have no CodeID, so question marks take its place; the copy includes the
    // terminating zero.
    std::memcpy(image.codeId, "????????", 9);
    return {};
  }
  if (f.size() < kFirmwareHeaderSize) return "file is too small to be an adapter firmware file: " + path;
  const uint8_t* h = f.data();
  const uint32_t length = BE32(h + 0xFC), lrc = BE32(h + 0x100);
  std::memcpy(image.codeId, h + 0x104, 8);
  image.codeId[8] = 0;
  // The notice is the text before the length field at 0xFC, so at most 252 bytes.
  const size_t noticeLength = strnlen(reinterpret_cast<const char*>(h), 252);
  char line[160];
  std::snprintf(line, sizeof line, "Loaded firmware file, CodeID=%8s, length=%lu (0x%05lx), LRC=0x%08lx\n",
                image.codeId, static_cast<unsigned long>(length), static_cast<unsigned long>(length),
                static_cast<unsigned long>(lrc));
  // show is filled before the length and LRC checks, so a bad file still has its details shown.
  if (show)
    *show = line + std::string("Copyright message :-\n---\n") +
            std::string(reinterpret_cast<const char*>(h), noticeLength) + "\n---\n";
  // Widened to 64 bits so a header length near 2^32 cannot wrap around and match. Example: a file
  // of 272 + 1000 bytes needs length 1000.
  if (uint64_t{length} + kFirmwareHeaderSize != f.size()) return "length in header does not match length of data";
  image.offset = kFirmwareHeaderSize;
  image.length = length;
  image.lrc = FirmwareLrc(h + kFirmwareHeaderSize, length);
  if (image.lrc != lrc) {
    char t[96];
    std::snprintf(t, sizeof t, "LRC in file header is 0x%08lx, but LRC of firmware is 0x%08lx",
                  static_cast<unsigned long>(lrc), static_cast<unsigned long>(image.lrc));
    return t;
  }
  return {};
}

bool FindVpdLevel(const uint8_t* vpd, char level[3]) {
  if (std::memcmp(vpd, "VPD", 3) != 0) return false;
  // vpd[4] counts 2-byte units after the 7-byte prefix; example: 20 gives end 47, and the end is
  // clamped to the 256 bytes read.
  uint32_t end = 7 + 2u * vpd[4];
  if (end > kAdapterVpdSize) end = kAdapterVpdSize;
  for (uint32_t at = 7; at + 4 <= end;) {
    const uint8_t* entry = vpd + at;
    // entry[3] is the entry's whole size in 2-byte units; example: 3 means 6 bytes, header
    // included.
    const uint32_t size = 2u * entry[3];
    // Rejecting sizes under 4 also makes sure the walk always advances.
    if (entry[0] != '*' || size < 4) return false;
    if (entry[1] == 'L' && entry[2] == 'L') {
      // The two value bytes must lie inside the end as well, not just the 4-byte header.
      if (at + 6 > end) return false;
      level[0] = static_cast<char>(entry[4]);
      level[1] = static_cast<char>(entry[5]);
      level[2] = 0;
      return true;
    }
    at += size;
  }
  return false;
}

int AdapterMain(int argc, char** argv) {
  static FirmwareImage image;
  // Each run of the entry starts afresh, as a harness runs it again and again.
  image = FirmwareImage{};
  g_raw = false;
  ParseCommandLine(argc, argv, kProgram, Option);
  image.hasLevel = LevelFromName(Settings.imagePath, image.level);
  // Without -f a level is required, since HandleAdapter compares it with each adapter's VPD.
  if (!Settings.force && !image.hasLevel) ReportError("firmware must be named name.Lxx where xx is the LL field");
  StartTask(Driver, 0xF000, &image, nullptr);
  return 0;
}
