/*
 * Serves device parameter blocks and offers the service calls built on them. Inject checks the
 * block's flag, passes device requests to the driver through SendDPB, and serves the query,
 * memory, print and error requests itself. Each service call fills a local block and hands it to
 * the installed service entry; before InjectInit installs one, Inject is called directly. Fatal
 * paths restore the terminal, flush both streams and end the process with _Exit.
 */
#include "inject.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"
#include "transport.h"

namespace {

// Stays null until SetServiceEntry is called.
ServiceRoutine g_serviceEntry = nullptr;

// Ends the process at once: other threads may still run, so no static
// destructors are run after the streams are flushed.
[[noreturn]] void EndProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

int32_t CallService(DPB* d) {
  // Before start-up installed the dispatcher there is only one routine to use.
  return (g_serviceEntry ? g_serviceEntry : Inject)(d);
}

std::string Format(const char* format, va_list args) {
  va_list copy;
  // vsnprintf consumes its va_list, so a copy measures the text and the original then formats it.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // On an encoding error the raw format string is returned unformatted.
  if (n < 0) return format;
  // One extra byte holds the NUL that vsnprintf writes; the resize then trims it, so the size is
  // n.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), format, args);
  s.resize(static_cast<size_t>(n));
  return s;
}

[[noreturn]] void PrintFatalText(const std::string& text) {
  DPB d;
  d.DPB_Number = DPB_Print;
  d.svc.subCode = 2;
  d.svc.text = text.c_str();
  CallService(&d);
  EndProcess(kExitFatalMessage);  // only reached when the entry returned
}

}  // namespace

// A zero size asks for 1 byte, so a success never yields null; Inject reads null as a failure.
void* HostMalloc(uint32_t size) { return std::malloc(size ? size : 1); }
void HostFree(void* address) { std::free(address); }

int32_t Inject(DPB* d) {
  const uint8_t flag = d->DPB_Flag;
  // A block with flag 2 is served as flag 5; its flag is restored at the end, and then its
  // completion routine runs.
  if (flag == 2) {
    d->DPB_Flag = 5;
  } else if (flag != 0 && flag != 5) {
    plat::RestoreTerminal();
    std::fprintf(stderr, "Inject: DPB_Flag=%d\n", flag);
    EndProcess(kExitBadFlag);
  }
  d->completionCode = 0;
  switch (d->DPB_Number) {
    case DPB_QueryService:
      d->svc.answer = 1;
      break;
    case 10:
    case 11:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
      SendDPB(d);
      break;
    case DPB_Allocate:
      // A request above 0x200000 bytes is reported through RaiseError and is then still served.
      if (d->svc.size > 0x200000) RaiseError(kErrorLargeAllocation);
      d->svc.address = HostMalloc(d->svc.size);
      d->completionCode = d->svc.address ? 0 : kCompletionTransportFailure;
      break;
    case DPB_Free:
      HostFree(d->svc.address);
      break;
    case DPB_Print:
      if (d->svc.subCode == 1) {
        std::fputs(d->svc.text ? d->svc.text : "", stdout);
        std::fflush(stdout);
      } else if (d->svc.subCode == 2) {
        // A text screen would swallow the message: give the terminal back first.
        plat::RestoreTerminal();
        std::fputs(d->svc.text ? d->svc.text : "", stderr);
        std::fflush(stderr);
        CloseAdapters();
        EndProcess(kExitFatalMessage);
      }
      break;
    case DPB_Error:
      break;
    default:
      plat::RestoreTerminal();
      std::fprintf(stderr, "Inject: DPB_Number=%d\n", d->DPB_Number);
      EndProcess(kExitBadService);
  }
  d->DPB_Flag = flag;
  // The completion routine runs only for blocks that came in with flag 2.
  if (flag == 2 && d->completionRoutine) d->completionRoutine(d);
  return 0;
}

void InjectInit() {
  OpenAdapters();
  SetServiceEntry(Inject);
}

void InjectTerm() { CloseAdapters(); }

void SetServiceEntry(ServiceRoutine routine) { g_serviceEntry = routine; }

namespace {

int32_t RaiseWithSeverity(uint8_t severity, uint8_t code) {
  DPB d;
  d.DPB_Number = DPB_Error;
  d.svc.subCode = severity;
  d.svc.errorCode = code;
  return CallService(&d);
}

}  // namespace

int32_t RaiseError(uint8_t code) { return RaiseWithSeverity(1, code); }
int32_t RaiseFatalError(uint8_t code) { return RaiseWithSeverity(2, code); }

int32_t PrintMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  DPB d;
  d.DPB_Number = DPB_Print;
  d.svc.subCode = 1;
  d.svc.text = text.c_str();
  return CallService(&d);
}

void PrintFatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  PrintFatalText(text);
}

void AssertFailed(const char* file, int line, const char* text) { PrintFatal("Assert %s(%d): %s\n", file, line, text); }

uint32_t GetLocalServiceNumber() {
  DPB d;
  d.DPB_Number = DPB_QueryService;
  // Flag 5 is set so that Inject accepts the block.
  d.DPB_Flag = 5;
  CallService(&d);
  return d.svc.answer;
}

void* AllocateMemory(uint32_t size, uint8_t option) {
  DPB d;
  d.DPB_Number = DPB_Allocate;
  d.DPB_Flag = 5;
  d.svc.size = size;
  d.svc.option = option;
  CallService(&d);
  // Null only when the host heap gave nothing; any other nonzero completion code raises a fatal
  // error.
  if (d.completionCode == kCompletionTransportFailure) return nullptr;
  if (d.completionCode != 0) RaiseFatalError(kErrorAllocationFailed);
  return d.svc.address;
}

void FreeMemory(void* address) {
  DPB d;
  d.DPB_Number = DPB_Free;
  d.svc.address = address;
  CallService(&d);
  if (d.completionCode != 0) RaiseFatalError(kErrorReleaseFailed);
}
