/*
 * Provides the frame the downloaders share: command-line parsing, messages and fatal errors, the
 * trusted-image check, and the device requests sent through Inject. Each request becomes a DPB in
 * Send, where a failed completion or network result turns into kRequestFailed. Interrupts (SIGINT,
 * SIGTERM, SIGHUP) are recorded by OnInterrupt. They end the run at once only when no
 * HoldInterrupts stretch is active and no device is open or being opened. Otherwise
 * SendDeviceRequest, OpenDevice, CloseDevice and ~HoldInterrupts call EndIfInterrupted, which
 * first closes the device recorded in g_opened. ScanNodes walks one node or all of them, and
 * ScanNode calls the routine for each listed device until it returns 0.
 */
#include "frame.h"

#include <openssl/evp.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "config/shell.h"
#include "platform/filecache.h"
#include "platform/statedir.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

// The settings every part reads and ParseCommandLine fills; downloads counts the successful
// downloads.
RunSettings Settings;

namespace {

// Set by ParseCommandLine. Before that, messages name the program "download".
const ProgramInfo* g_program = nullptr;

// The interrupt that came, and what keeps it from ending the run at once:
// the stretches held and the device open (or being opened).
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_held = 0;
volatile sig_atomic_t g_deviceBusy = 0;
// The one device EndIfInterrupted must close. A second open replaces the record.
struct OpenedDevice {
  bool open = false;
  uint32_t node = 0, service = 0, handle = 0;
} g_opened;

// Restores the default action and raises the signal again, so the process ends with that signal's
// status.
void EndBySignal(int sig) {
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void OnInterrupt(int sig) {
  g_interrupt = sig;
  if (!g_held && !g_deviceBusy) EndBySignal(sig);
}

// Defined further down in a second anonymous namespace.
int32_t Send(const DeviceRequest& r);
int32_t SendClose(uint32_t node, uint32_t service, uint32_t handle);

// An interrupt that came while it had to wait ends the run now, after the
// device that is open is closed.
void EndIfInterrupted() {
  // Does nothing while a HoldInterrupts stretch is active; its destructor calls this again.
  if (!g_interrupt || g_held) return;
  // SendClose goes straight to Send, so closing here does not come back into this function.
  const bool closing = g_opened.open;
  if (closing) {
    g_opened.open = false;
    SendClose(g_opened.node, g_opened.service, g_opened.handle);
  }
  g_deviceBusy = 0;
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s: interrupted%s\n", g_program ? g_program->name : "download",
               closing ? "; the disk it had open is closed" : "");
  std::fflush(stderr);
  CloseAdapters();
  EndBySignal(g_interrupt);
}

// The platform the banner names.
constexpr const char* kPlatformName = "Linux";
constexpr const char* kTrustedList = "trusted-images.sha256";

// Two passes: the first, on a copy of the arguments, measures; the second writes. Its terminator
// lands on the null std::string keeps after its characters. A negative count gives an empty text.
std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// An absent area becomes DT_None with length 0. Its address is copied either way.
void Describe(DDR& d, const RequestArea& a) {
  d.type = a.present ? DT_VAddress : DT_None;
  d.address = a.data;
  d.offset = 0;
  d.length = a.present ? a.length : 0;
}

// Lower-case hex, 64 characters for SHA-256, or empty if the digest fails. An empty digest matches
// no list word, since empty words are never compared.
std::string Sha256Hex(const std::vector<uint8_t>& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", digest[i]);
    hex += b;
  }
  return hex;
}

}  // namespace

// The three results after which the configuration counts as unstable.
bool ConfigurationUnstable(int32_t rc) { return rc == -10 || rc == -17 || rc == -35; }

// stdout is flushed first, so the error follows any message already printed. It ends with
// CloseAndExit(1).
void ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = Format(format, args);
  va_end(args);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", g_program ? g_program->name : "download", message.c_str());
  std::fflush(stderr);
  CloseAndExit(1);
}

void Usage(const std::string& why) {
  std::fflush(stdout);
  if (!why.empty()) std::fprintf(stderr, "%s: %s\n", g_program ? g_program->name : "download", why.c_str());
  // Each usage line is a format given the program name.
  if (g_program)
    for (const char* const* line = g_program->usageLines; *line; ++line)
      std::fprintf(stderr, *line, g_program->name);
  std::fflush(stderr);
  CloseAndExit(1);
}

void ReportFileError(const char* message, int error) {
  ReportError("%s: %s: %s", message, Settings.imagePath.c_str(), std::strerror(error));
}

// Passed on through "%s", so percent signs in the text are not read as a format again.
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  PrintMessage("%s", text.c_str());
}

// Drops a drive prefix such as "C:" and everything up to the last '/' or '\'. For example,
// "C:\mc\ABCD01A3.DL" gives "ABCD01A3.DL".
std::string ImageFileName(const std::string& path) {
  std::string name = path;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.erase(0, 2);
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Accepts decimal or 0x hex. For example, "0x1F" gives 31, "12a" is bad, and "-5" is refused as
// negative after it parses.
int32_t ParseNumberArgument(const char* text, const char* what) {
  if (text == nullptr) ReportError("missing %s argument", what);
  const char* digits = text[0] == '-' ? text + 1 : text;
  if (!std::isdigit(static_cast<unsigned char>(digits[0]))) ReportError("bad %s argument", what);
  const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, hex ? 16 : 10);
  // Whatever does not read whole as a number of 32 bits is as bad as a
  // value without digits.
  if (*end != '\0' || errno == ERANGE || v > INT32_MAX || v < INT32_MIN || (hex && end == digits + 2))
    ReportError("bad %s argument", what);
  if (v < 0) ReportError("%s should not be negative", what);
  return static_cast<int32_t>(v);
}

void ParseCommandLine(int argc, char** argv, const ProgramInfo& program, OptionHandler option) {
  g_program = &program;
  int i = 1;
  // Options end at the first argument not starting with '-'.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    // Only the second character counts, lower-cased, so -A works as -a.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(argv[i][1])));
    // -a and -n always take a value; other letters take one when valueOptions lists them.
    const bool takesValue = letter == 'a' || letter == 'n' || (letter && std::strchr(program.valueOptions, letter));
    const char* value = nullptr;
    if (takesValue) {
      if (i + 1 >= argc) Usage(std::string("option ") + argv[i] + " needs a value");
      value = argv[++i];
    }
    if (letter == 'a' || letter == 'n')
      Settings.node = ParseNumberArgument(value, "node");
    else if (letter == 'q')
      Settings.verbose = false;
    else if (letter == 'p')
      Settings.pause = true;
    else if (letter == 'f')
      Settings.force = true;
    else if (takesValue || (letter && std::strchr(program.flagOptions, letter)))
      option(letter, value);
    else
      Usage(std::string("unknown option '") + argv[i] + "'");
  }
  // Printed after all options, so -q anywhere suppresses the banner.
  if (Settings.verbose) {
    Say("\n");
    Say(program.banner, kPlatformName);
    Say("\n");
  }
  // Exactly one argument must remain: the image path.
  if (argc - i > 1) Usage(std::string("unexpected argument '") + argv[i + 1] + "'");
  if (argc - i != 1) Usage();
  Settings.imagePath = argv[i];
  Settings.imageName = ImageFileName(Settings.imagePath);
}

// When no adapter port opens, a failing RequireStateDir ends the run with status 1. Otherwise
// ReportError names the state directory.
void RequireAdapterDriver() {
  if (AnyAdapterPortOpen()) return;
  if (!plat::RequireStateDir(g_program ? g_program->name : "download")) {
    std::fflush(stderr);
    CloseAndExit(1);
  }
  ReportError("no SSA adapter driver answers: no port of qvxssa could be opened (is qvxsimd running on %s?)",
              plat::StateDir().c_str());
}

// A counter, so holds nest. Only the outermost destructor lets a pending interrupt end the run.
HoldInterrupts::HoldInterrupts() { g_held = g_held + 1; }
HoldInterrupts::~HoldInterrupts() {
  g_held = g_held - 1;
  EndIfInterrupted();
}

bool InterruptPending() { return g_interrupt != 0; }

// Handlers only record the signal. SA_RESTART resumes system calls the signal interrupts.
void StartDriver(bool warn, const char* readyPrompt) {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  if (warn && Settings.verbose) Say("Please do not interrupt the download process\n");
  if (Settings.pause) {
    Say("%s", readyPrompt);
    char line[256];
    // At end of input the stream's state is cleared and the run goes on.
    if (std::fgets(line, sizeof line, stdin) == nullptr) std::clearerr(stdin);
  }
}

// In quiet mode only a run with no downloads prints anything. It ends with CloseAndExit(0).
void FinishDriver() {
  if (Settings.verbose)
    Say("%d successful download%s performed\n", static_cast<int>(Settings.downloads), Settings.downloads == 1 ? "" : "s");
  else if (Settings.downloads == 0)
    Say("Warning: didn't do any downloads\n");
  CloseAndExit(0);
}

// Returns whether the file opened. readFailed is set when it opened but the read failed.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, bool* readFailed) {
  std::string content;
  bool opened = false;
  const bool read = plat::ReadWholeFile(path, content, &opened);
  // Saved right away and restored, so the copy into `data` cannot change the errno callers pass to
  // ReportFileError.
  const int error = errno;
  if (readFailed) *readFailed = opened && !read;
  data.assign(content.begin(), content.end());
  errno = error;
  return opened;
}

std::string UntrustedImage(const std::vector<uint8_t>& file) {
  const std::string listPath = plat::StatePath(kTrustedList);
  // Without a state path, or without the list file (ENOENT), every image passes.
  if (listPath.empty()) return {};
  std::ifstream list(listPath);
  if (!list) {
    if (errno == ENOENT) return {};
    return std::string("can't read ") + kTrustedList;
  }
  const std::string digest = Sha256Hex(file);
  std::string line;
  // Only the first whitespace-separated word of each line counts, lower-cased, so text after the
  // digest, such as a file name, is ignored.
  while (std::getline(list, line)) {
    std::string word;
    for (char c : line) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!word.empty()) break;
        continue;
      }
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!word.empty() && word == digest) return {};
  }
  return std::string("image is not on the trusted list ") + kTrustedList;
}

namespace {

int32_t Send(const DeviceRequest& r) {
  DPB dpb{};
  dpb.DPB_Number = DPB_Device;
  dpb.DPB_Flag = 5;
  dpb.tcb.nodeNumber = r.node;
  dpb.tcb.service = r.service;
  dpb.tcb.command = r.command;
  dpb.tcb.cls = r.cls;
  Describe(dpb.tcb.TCB_Parm, r.parm);
  Describe(dpb.tcb.TCB_Xmit, r.xmit);
  Describe(dpb.tcb.TCB_Recv, r.recv);
  Describe(dpb.tcb.TCB_Stat, r.stat);
  Inject(&dpb);
  // A completion or network failure hides the application result.
  if (dpb.completionCode != 0 || dpb.tcb.NetworkResult != 0) return kRequestFailed;
  return dpb.tcb.ApplicationResult;
}

// Closes by handle. It goes straight to Send, without the interrupt check.
int32_t SendClose(uint32_t node, uint32_t service, uint32_t handle) {
  DeviceRequest r;
  r.node = node;
  r.service = service;
  r.command = 51;
  r.parm = RequestArea::Of(&handle, sizeof handle);
  return Send(r);
}

}  // namespace

// A pending interrupt ends the run before each request.
int32_t SendDeviceRequest(const DeviceRequest& r) {
  EndIfInterrupted();
  return Send(r);
}

void ScanNode(uint32_t node, DeviceRoutine routine, void* context) {
  // Static, and cleared before each request; the count comes back in the status area.
  static DeviceEntry entries[kMaxDevices];
  uint32_t parm = 3, count = 0;
  DeviceRequest r;
  r.node = node;
  r.service = 1;
  r.command = 26;
  r.parm = RequestArea::Of(&parm, sizeof parm);
  r.recv = RequestArea::Of(entries, sizeof entries);
  r.stat = RequestArea::Of(&count, sizeof count);
  std::memset(entries, 0, sizeof entries);
  // A node whose device list cannot be read is skipped silently.
  if (SendDeviceRequest(r) != 0) return;
  if (Settings.verbose) Say("Scanning node %lu\n", static_cast<unsigned long>(node));
  // The adapter may count more devices than the list it sent can hold.
  if (count > kMaxDevices) count = kMaxDevices;
  // A routine result of 0 ends this node, with the message. ScanNodes still goes on to the next
  // node.
  for (uint32_t i = 0; i < count; ++i)
    if (!routine(node, entries[i].service, entries[i].resourceId, context)) {
      Say("  Aborting downloads, configuration unstable, retry later.\n");
      return;
    }
}

void ScanNodes(DeviceRoutine routine, void* context) {
  RequireAdapterDriver();
  // ParseNumberArgument refuses negative values, so a node given with -a or -n always takes this
  // path.
  if (Settings.node >= 0) {
    ScanNode(static_cast<uint32_t>(Settings.node), routine, context);
    return;
  }
  // Every node from kFirstNode to kLastNode, inclusive.
  for (int32_t n = kFirstNode; n <= kLastNode; ++n) ScanNode(static_cast<uint32_t>(n), routine, context);
}

// The record is cleared first; the serial comes back in the status area.
int32_t ReadDeviceSerial(uint32_t node, uint32_t service, uint32_t resourceId, char record[kSerialRecordSize]) {
  std::memset(record, 0, kSerialRecordSize);
  DeviceRequest r;
  r.node = node;
  r.service = service;
  r.command = 40;
  r.parm = RequestArea::Of(&resourceId, sizeof resourceId);
  r.stat = RequestArea::Of(record, kSerialRecordSize);
  return SendDeviceRequest(r);
}

// Result -10 returns 0 without a message, which stops the node. Other failures print and return
// -1.
int SerialStep(uint32_t node, uint32_t service, uint32_t resourceId, char record[kSerialRecordSize]) {
  const int32_t rc = ReadDeviceSerial(node, service, resourceId, record);
  if (rc == -10) return 0;
  if (rc != 0) {
    Say("  Can't get serial number of device: rc=%d, rid=0x%08lx\n", static_cast<int>(rc),
        static_cast<unsigned long>(resourceId));
    return -1;
  }
  return 1;
}

DeviceRequest AdapterRequest(uint32_t node, uint8_t cls, uint16_t command, uint32_t service) {
  DeviceRequest r;
  r.node = node;
  r.cls = cls;
  r.command = command;
  r.service = service;
  r.parm = RequestArea::Empty();
  return r;
}

int32_t ReadInquiry(uint32_t node, uint32_t service, uint32_t resourceId, uint8_t evpd, uint8_t page, uint8_t* data,
                    uint32_t capacity, uint32_t* length) {
  // Resource id in host order in bytes 0-3, then the EVPD flag and the page code.
  uint8_t parm[8] = {};
  std::memcpy(parm, &resourceId, 4);
  parm[4] = evpd;
  parm[5] = page;
  uint32_t returned = 0;
  // Cleared, so the bytes past the returned length read as zero.
  std::memset(data, 0, capacity);
  DeviceRequest r;
  r.node = node;
  r.service = service;
  r.command = 46;
  r.parm = RequestArea::Of(parm, sizeof parm);
  r.recv = RequestArea::Of(data, capacity);
  r.stat = RequestArea::Of(&returned, sizeof returned);
  const int32_t rc = SendDeviceRequest(r);
  // Never more than the buffer holds, whatever the device says.
  *length = returned < capacity ? returned : capacity;
  return rc;
}

int32_t OpenDevice(uint32_t node, uint32_t service, uint32_t resourceId, const uint8_t options[3], uint32_t* handle) {
  uint8_t parm[8] = {};
  std::memcpy(parm, &resourceId, 4);
  std::memcpy(parm + 4, options, 3);
  *handle = 0;
  DeviceRequest r;
  r.node = node;
  r.service = service;
  r.command = 50;
  r.parm = RequestArea::Of(parm, sizeof parm);
  r.stat = RequestArea::Of(handle, sizeof *handle);
  // A pending interrupt ends the run before the open starts.
  EndIfInterrupted();
  // From here an interrupt waits until the device is closed again.
  g_deviceBusy = 1;
  const int32_t rc = Send(r);
  // On success the device is recorded for EndIfInterrupted; on failure nothing is open.
  if (rc == 0) g_opened = {true, node, service, *handle};
  else g_deviceBusy = 0;
  // An interrupt that came during the open ends the run now, closing the device just opened.
  EndIfInterrupted();
  return rc;
}

int32_t CloseDevice(uint32_t node, uint32_t service, uint32_t handle) {
  const int32_t rc = SendClose(node, service, handle);
  // Cleared only when the handle matches the recorded one. The busy flag then follows whether a
  // device remains open.
  if (g_opened.open && g_opened.handle == handle) g_opened.open = false;
  g_deviceBusy = g_opened.open ? 1 : 0;
  EndIfInterrupted();
  return rc;
}
