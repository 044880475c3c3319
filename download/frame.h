// The frame that the three downloaders share: the command line, the banner,
// fatal errors, the device requests, the walk over the adapter nodes with
// their device lists, and the summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a program adds to the frame.
struct ProgramInfo {
  const char* name;               // as messages and the usage name it
  const char* banner;             // a format with one %s, the platform
  const char* const* usageLines;  // the first takes the program name; null-terminated
  const char* valueOptions;       // the program's option letters that take a value (lower case)
  const char* flagOptions;        // those that take none
};

// The run's settings, one set per process.
struct RunSettings {
  int32_t node = -1;  // -1: every node
  bool verbose = true;
  bool pause = false;
  bool force = false;
  std::string imagePath;  // as given
  std::string imageName;  // its last component, without a drive
  uint32_t downloads = 0;
};
extern RunSettings Settings;

// The adapter nodes of the host.
constexpr int32_t kFirstNode = 11;
constexpr int32_t kLastNode = 48;

// Results that the downloaders treat alike.
constexpr int32_t kHardwareError = -4;
constexpr int32_t kInUse = -12;
constexpr int32_t kRequestFailed = -3;  // the request did not reach an answer
bool ConfigurationUnstable(int32_t rc);  // -10, -17, -35

// Formats a message, writes "<program>: <message>" to standard error and
// ends the run with 1.
[[noreturn]] void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<program>: <why>" when there is a reason, then the program's usage lines,
// on standard error; ends the run with 1.
[[noreturn]] void Usage(const std::string& why = {});
// Reports `message` about the image file with the file's name and the
// system's reason for `error` (an errno): "<message>: <file>: <reason>".
[[noreturn]] void ReportFileError(const char* message, int error);

// The name of the image file that the rules check: the path without a
// leading drive and without everything up to its last '/' or '\'.
std::string ImageFileName(const std::string& path);

// A number of the command line: decimal, or hexadecimal after "0x"; ends
// the run with the frame's message when it is missing, bad or negative.
int32_t ParseNumberArgument(const char* text, const char* what);

// Parses the options and the image file, prints the banner. `option` is
// called for each option of the program's own with its value (null for a
// flag). Ends the run through the usage on a bad command line.
using OptionHandler = void (*)(char letter, const char* value);
void ParseCommandLine(int argc, char** argv, const ProgramInfo& program, OptionHandler option);

// Standard output through the service call.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Before the adapters are asked: without a port of the SSA adapter driver
// every request fails and the run would end as one that found nothing to
// do. Ends the run with 1 and says why (the state directory unset, or no
// driver serving it).
void RequireAdapterDriver();

// The start of every download driver: the warning (when `warn`) and the
// pause with its prompt.
void StartDriver(bool warn, const char* readyPrompt);
// The summary, then the end of the run with 0.
[[noreturn]] void FinishDriver();

// Reads a whole file; false when it cannot be opened, with `readFailed` set
// when it opened but did not read whole, and errno telling why.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, bool* readFailed = nullptr);

// With the trusted list "trusted-images.sha256" in the state directory (one
// hexadecimal SHA-256 digest a line), an image whose digest it does not
// hold is refused; without it every image passes. The reason, or empty.
std::string UntrustedImage(const std::vector<uint8_t>& file);

// Interrupts (SIGINT, SIGTERM, SIGHUP, installed by StartDriver). With no
// device open an interrupt ends the run at once; while a device is open it
// waits for the next request, which closes the device instead and then ends
// the run by the signal, so that no device stays open on the adapter.
// Stretches that must run whole (the notices around an adapter download)
// hold the interrupt until they end.
class HoldInterrupts {
 public:
  HoldInterrupts();
  ~HoldInterrupts();
  HoldInterrupts(const HoldInterrupts&) = delete;
  HoldInterrupts& operator=(const HoldInterrupts&) = delete;
};
bool InterruptPending();

// One area of a device request: absent, present and empty, or bytes.
struct RequestArea {
  void* data = nullptr;
  uint32_t length = 0;
  bool present = false;
  static RequestArea None() { return {}; }
  static RequestArea Empty() { return {nullptr, 0, true}; }
  static RequestArea Of(void* p, uint32_t n) { return {p, n, true}; }
};

struct DeviceRequest {
  uint32_t node = 0;
  uint32_t service = 0;
  uint8_t cls = 2;
  uint16_t command = 0;
  RequestArea parm, xmit, recv, stat;
};

// Sends one request (DPB 19, flag 5); its application result, or -3 when
// the request or the network failed.
int32_t SendDeviceRequest(const DeviceRequest& request);

// The device list of a node (2/26/1): {resource id, service, unused}.
struct DeviceEntry {
  uint32_t resourceId;
  uint32_t service;
  uint32_t unused;
};
constexpr uint32_t kMaxDevices = 100;

// The device routine of a program: 1 to go on with the next device, 0 to
// stop the node's scan.
using DeviceRoutine = int (*)(uint32_t node, uint32_t service, uint32_t resourceId, void* context);
// Scans one node: its device list (a failure ends it silently), "Scanning
// node", then the routine for each entry, at most the entries received.
void ScanNode(uint32_t node, DeviceRoutine routine, void* context);
// ScanNode for each node the settings select.
void ScanNodes(DeviceRoutine routine, void* context);

// The device's serial record (2/40): 16 bytes; the name is bytes 4 to 11.
constexpr uint32_t kSerialRecordSize = 16;
int32_t ReadDeviceSerial(uint32_t node, uint32_t service, uint32_t resourceId, char record[kSerialRecordSize]);
// The first step of a device routine: the serial record. 1 when it was
// read; 0 when the scan stops (-10); -1 when it goes on without the device
// (the failure said).
int SerialStep(uint32_t node, uint32_t service, uint32_t resourceId, char record[kSerialRecordSize]);
// A request to the adapter itself whose parameter is present and empty.
DeviceRequest AdapterRequest(uint32_t node, uint8_t cls, uint16_t command, uint32_t service);
// Inquiry (2/46): standard (evpd 0) or a VPD page; `length` receives the
// length returned, at most `capacity`.
int32_t ReadInquiry(uint32_t node, uint32_t service, uint32_t resourceId, uint8_t evpd, uint8_t page,
                    uint8_t* data, uint32_t capacity, uint32_t* length);
// Opens the device (2/50) with three option bytes; the handle.
int32_t OpenDevice(uint32_t node, uint32_t service, uint32_t resourceId, const uint8_t options[3], uint32_t* handle);
int32_t CloseDevice(uint32_t node, uint32_t service, uint32_t handle);
