// The pages' one road to the back-end: IPC to storbase from the plug-in, or
// the back-end's own dispatcher in the process that links it.
#include <atomic>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

namespace {

std::atomic<InProcessAnswer> g_inProcess{nullptr};

}  // namespace

void SetInProcessRequests(InProcessAnswer answer) { g_inProcess = answer; }

uint32_t AskStorBaseWithin(StorPages& page, IpcMessage& message, uint32_t timeoutMs) {
  if (InProcessAnswer answer = g_inProcess.load()) {
    // The handlers run to their end here: no reply wait, no IPC status.
    answer(&message);
    return message.Status();
  }
  ServicePath destination(page.Stream().Context(), "StorBase");
  message.SetDestination(destination.Text());
  message.SetTimeout(timeoutMs);
  if (page.Application() == nullptr) return kIpcNotSent;
  page.Application()->SendAndWait(&message);
  return message.Status();
}

uint32_t AskStorBase(StorPages& page, IpcMessage& message) {
  return AskStorBaseWithin(page, message, 4 * message.Timeout());
}
