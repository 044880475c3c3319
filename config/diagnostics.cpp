/*
 * Runs the adapter and disk diagnostics and the adapter VPD screen through the dialogs layer. A
 * status window stays up while a step runs, and it must be taken down with StatusDown before the
 * next status or waiting message. The concurrent diagnostic checks reachability, health and disk
 * power faults, then scans the adapter's event log through an analysis request. The non-concurrent
 * one resets the adapter, waits, and checks its health again. Each problem is shown on an error
 * screen before -1 is returned, so callers show nothing more.
 */
#include "diagnostics.h"

#include <cstdio>
#include <cstring>

#include "dialogs.h"
#include "engine.h"
#include "errorlog.h"
#include "errlog/logrecord.h"
#include "eventlog.h"
#include "listscreens.h"
#include "nls.h"
#include "replytimeout.h"
#include "resources.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgdiag";
// Index of the "AdapterVpdScreen" entry of HelpKeys; it must stay in step with that table's order.
constexpr int kHelpAdapterVpd = 48;
constexpr uint32_t kResetWaitSeconds = 10;
constexpr char kOnePowerFault[] = "0300C0";
constexpr char kMorePowerFaults[] = "0301C0";
constexpr char kDiskTestSrn[] = "DFFFF";
constexpr uint8_t kPowerProblem = 2;
constexpr size_t kVpdBytes = 256;
constexpr size_t kVpdValue = 63;

std::string Number(uint32_t n) { return std::to_string(n); }

void ShowError(const std::string& text) {
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
}
std::string ErrorItem(const char* item, const char* a) { return FormatErrorItem(item, nullptr, nullptr, 0, "s", a); }
std::string ErrorItem(const char* item, const char* a, const char* b) {
  return FormatErrorItem(item, nullptr, nullptr, 0, "ss", a, b);
}

void Status(const std::string& text) {
  if (StatusWindow(text.c_str(), 1) != 0) LogDisplayStatus(kModule, __LINE__);
}
void StatusDown() {
  if (StatusWindow(nullptr, 3) != 0) LogDisplayStatus(kModule, __LINE__);
}
void Waiting(const std::string& text) {
  if (StatusWindow(text.c_str(), 2) != 0) LogDisplayStatus(kModule, __LINE__);
}

// The checks both adapter diagnostics start with; false after the screen.
bool AdapterReachable(uint32_t node, const char* serial) {
  if (IaclFilterPresent(node, 'D') != 0) {
    ShowError(ErrorItem("DiagNoAdapterError", Number(node).c_str()));
    return false;
  }
  if (!serial || !*serial) {
    ShowError(ErrorItem("DiagGeneralError", "Adapter Serial Number"));
    return false;
  }
  return true;
}

// Counts the disks with a power problem, stopping past one; -1 after a
// screen.
int PowerFaults(uint32_t node) {
  FilteredList disks{};
  Que_Init(&disks.queue);
  if (GenerateResourceList('D', node, &disks) == -1) {
    ShowError(ErrorItem("DiagGeneralError", "GenerateResourceList()"));
    return -1;
  }
  int faults = 0;
  // The list is circular, with the queue head as its end. The walk stops once a second fault is
  // seen, so the result is 0, 1 or 2.
  for (QUE* q = Que_First(&disks.queue); q && q != &disks.queue && faults <= 1; q = Que_Next(q)) {
    const auto* disk = reinterpret_cast<const ResourceItem*>(q);
    // Byte 12 of the inquiry answer carries the power state checked below. The list is emptied on
    // every path before returning.
    uint8_t answer[16] = {};
    if (IaclHardwareInquiry(node, disk->SerialNumber, answer) != 0) {
      EmptyResourceList(&disks);
      ShowError(ErrorItem("DiagGeneralError", "ResourceHardwareInquiry()"));
      return -1;
    }
    if (answer[12] == kPowerProblem) ++faults;
  }
  EmptyResourceList(&disks);
  return faults;
}

// The health check; false after the screen that tells of its failure or of
// the problem it found (with the SRN).
bool AdapterHealthy(uint32_t node, const char* serial) {
  uint8_t answer[36] = {};
  if (IaclHealthCheck(node, answer, sizeof answer) != 0) {
    ShowError(ErrorItem("DiagHealthCheckError", serial));
    return false;
  }
  // If the first three bytes of the answer are all zero, there is no problem. Anything else is
  // shown with the SRN built from those bytes.
  const std::string srn = HealthCheckSrn(answer);
  if (srn.empty()) return true;
  ShowError(ErrorItem("DiagHealthCheckSenseError", serial, srn.c_str()));
  return false;
}

}  // namespace

std::string HealthCheckSrn(const uint8_t answer[3]) {
  if (answer[0] == 0 && answer[1] == 0 && answer[2] == 0) return "";
  char text[8];
  // The SRN is five hex digits: the low nibble of byte 0, then both nibbles of bytes 1 and 2.
  // Bytes 12 34 56 (hex) give "23456".
  std::snprintf(text, sizeof text, "%1x%1x%1x%1x%1x", answer[0] & 0x0F, answer[1] >> 4, answer[1] & 0x0F,
                answer[2] >> 4, answer[2] & 0x0F);
  return text;
}

std::string AdapterVpdText(const uint8_t vpd[256]) {
  if (std::memcmp(vpd, "VPD", 3) != 0) return "Adapter Vpd is invalid";
  static const char* const kNamed[] = {"PN", "FN", "SN", "EC", "MF", "RL", "DD", "LL", "DS"};
  // Byte 4 gives the length of the record area in two-byte words, counted from offset 7 and capped
  // at the buffer size; with 10 there, the records end at 27.
  const size_t end = std::min<size_t>(7 + 2 * static_cast<size_t>(vpd[4]), kVpdBytes);
  std::string text;
  size_t at = 7;
  // Each record: '*', two keyword letters, a length in words, the value.
  while (at + 4 <= end && vpd[at] == '*') {
    // The record length, also in words, includes the four header bytes: a length byte of 6 spans
    // 12 bytes, and the value is bytes 4 to 11 of the record. A length under 4 bytes would not
    // advance, so parsing stops.
    const size_t length = 2 * static_cast<size_t>(vpd[at + 3]);
    if (length < 4) break;
    const char keyword[3] = {static_cast<char>(vpd[at + 1]), static_cast<char>(vpd[at + 2]), '\0'};
    std::string label = keyword;
    for (const char* k : kNamed)
      if (std::strcmp(k, keyword) == 0) label = NLS_Text("Screen", (std::string("AdapterVpd_") + k).c_str(), 0);
    const size_t valueEnd = std::min(at + length, end);
    std::string value;
    // The value ends at the record's end, the area's end, a NUL byte or 63 characters, whichever
    // comes first.
    for (size_t i = at + 4; i < valueEnd && value.size() < kVpdValue && vpd[i] != '\0'; ++i)
      value += static_cast<char>(vpd[i]);
    char line[kVpdValue + 1];
    // The line buffer holds 63 characters, so a long label and value are cut there.
    std::snprintf(line, sizeof line, "%30s : %s", label.c_str(), value.c_str());
    text += line;
    text += '\n';
    at += length;
  }
  return text;
}

int ConcurrentDiagnostic(uint32_t node, const char* adapterSerial) {
  if (!AdapterReachable(node, adapterSerial)) return -1;
  Status(NLS_Text("Screen", "RunAdapCDiag", 2, adapterSerial, Number(node).c_str()));
  if (!AdapterHealthy(node, adapterSerial)) {
    StatusDown();
    return -1;
  }
  const int faults = PowerFaults(node);
  // A negative count means the list or the inquiry failed, and its error screen was already shown.
  // A positive count picks one of two SRNs, for one disk or for more than one with a power
  // problem.
  if (faults != 0) {
    if (faults > 0) ShowError(ErrorItem("DiagPowerFaults", adapterSerial, faults == 1 ? kOnePowerFault : kMorePowerFaults));
    StatusDown();
    return -1;
  }
  // The event log of this adapter.
  const std::string report = ReportFileName();
  uint32_t sequence = 0, id = 0;
  int result = ElError;
  // The analysis is requested only when the report name fits. The reply is then awaited with the
  // timeout loaded just before.
  if (report.size() <= kMaxReportFileName && SendAnalyse(0, 24, report.c_str(), &sequence, &id) == 1) {
    LoadReplyTimeout();
    result = AwaitResponse(sequence, id, kFnAnalyseReply, ReplyTimeout);
  } else {
    ShowError(FormatErrorItem("EL_AnalysisError", nullptr, nullptr, 0, ""));
    StatusDown();
    return -1;
  }
  std::string found;
  switch (result) {
    case ElSuccess:
      // Entries of this adapter found in the report are listed in the waiting message; otherwise
      // control falls through to the success message.
      if (ReportEntriesOfDevice(adapterSerial, report.c_str(), &found) == 1) {
        std::remove(report.c_str());
        StatusDown();
        // Waiting shows the message with an Exit prompt and returns once the user leaves it.
        Waiting(NLS_Text("Screen", "AdapCDiagAnalyseError", 2, adapterSerial, found.c_str()));
        return 0;
      }
      std::remove(report.c_str());
      [[fallthrough]];
    case ElNoErrors:
    case ElNoEntries:
      StatusDown();
      Waiting(NLS_Text("Screen", "AdapCDiagSuccess", 1, Number(node).c_str()));
      return 0;
    case ElError: ShowError(FormatErrorItem("EL_AnalysisError", nullptr, nullptr, 0, "")); break;
    case ElNoLogger: ShowError(FormatErrorItem("EL_NoErrorLogger", nullptr, nullptr, 0, "")); break;
    case ElBadBinaryFile: ShowError(FormatErrorItem("EL_BadBinaryFile", nullptr, nullptr, 0, "")); break;
    case ElBadUserFile: ShowError(ErrorItem("EL_BadUserFile", report.c_str())); break;
    default:
      ShowError(FormatErrorItem("SoftwareError", "Unexpected Rc from AwaitResponse() (%d)", kModule, __LINE__, "",
                                result));
      break;
  }
  StatusDown();
  return -1;
}

int NonConcurrentDiagnostic(uint32_t node, const char* adapterSerial) {
  const std::string heading = NLS_Text("Screen", "ConfirmAdapNCDiag", 0);
  const std::string comment = NLS_Text("Screen", "ConfirmAdapNCComments", 0);
  int answer = 0;
  // The confirmation defaults to No; any answer but Yes returns 0 without touching the adapter.
  if (AskYesNo(heading.c_str(), comment.c_str(), 1, &answer) != 0) return -1;
  if (answer != 1) return 0;
  if (!AdapterReachable(node, adapterSerial)) return -1;
  Status(NLS_Text("Screen", "RunAdapNCDiag", 2, adapterSerial, Number(node).c_str()));
  if (GatewayResetAdapter(node) != 0) {
    ShowError(ErrorItem("DiagAdapResetError", adapterSerial));
    StatusDown();
    return -1;
  }
  StatusDown();
  // The adapter is given ten seconds to come back from the reset before its health is checked.
  Status(NLS_Text("Screen", "DiagSleeping", 1, Number(kResetWaitSeconds).c_str()));
  Sleep(kResetWaitSeconds);
  if (!AdapterHealthy(node, adapterSerial)) {
    StatusDown();
    return -1;
  }
  StatusDown();
  Waiting(NLS_Text("Screen", "AdapNCDiagSuccess", 1, Number(node).c_str()));
  return 0;
}

int DiskTest(const ResourceItem* disk) {
  const std::string heading = NLS_Text("Screen", "ConfirmDiskDiag", 0);
  const std::string comment = NLS_Text("Screen", "ConfirmDiskDiagComments", 1, disk->displayName);
  int answer = 0;
  if (AskYesNo(heading.c_str(), comment.c_str(), 1, &answer) != 0) return -1;
  if (answer != 1) return 0;
  // The disk's adapter is checked for reachability the same way as for the adapter diagnostics.
  if (IaclFilterPresent(disk->node, 'D') != 0) {
    ShowError(ErrorItem("DiagNoAdapterError", Number(disk->node).c_str()));
    return -1;
  }
  Status(NLS_Text("Screen", "RunDiskDiag", 1, disk->displayName));
  int16_t result = 0;
  if (IaclTest(disk->node, disk->SerialNumber, &result) == 0) {
    StatusDown();
    Waiting(NLS_Text("Screen", "DiskDiagSuccess", 1, disk->displayName));
    return 0;
  }
  // Any failing result of the test is reported with the same fixed SRN.
  ShowError(ErrorItem("DiagDiskTestError", disk->displayName, kDiskTestSrn));
  StatusDown();
  return -1;
}

int AdapterVpdAction(uint32_t node) {
  uint8_t vpd[kVpdBytes] = {};
  if (IaclAdapterVpd(node, vpd, sizeof vpd) != 0) {
    LogError(kModule, __LINE__);
    return -1;
  }
  const std::string text = AdapterVpdText(vpd);
  int32_t level = 0;
  // The level taken here is given back after the screen and window are removed, on the failure
  // path too.
  if (TakeScreenLevel(&level) != 0) return -1;
  ScreenRecord record{};
  record.level = level;
  record.promptMask = PromptExit | PromptHelp;
  int result = 0;
  for (;;) {
    if (ShowAdapterVpdScreen(&record, text.c_str()) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    if (record.choice.CHOICE_ControlAction == ActionExit) break;
    if (record.choice.CHOICE_ControlAction == ActionHelp && ShowHelp(kHelpAdapterVpd) != 0) LogError(kModule, __LINE__);
  }
  RemoveAdapterVpdScreen();
  RemoveActiveWindow();
  GiveScreenLevel();
  return result;
}
