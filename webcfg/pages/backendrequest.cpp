// The pages' one road to the back-end: IPC to storbase from the plug-in, or
// the back-end's own dispatcher in the process that links it.
#include <atomic>
#include <cstdio>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/pages.h"

namespace {

std::atomic<InProcessAnswer> g_inProcess{nullptr};

// Whether the last request found the back-end silent: the host's log says so
// once as it goes silent, not for every page asked meanwhile.
std::atomic<bool> g_backEndSilent{false};

// The pages of a back-end that does not answer get no answer at all (the
// browser sees an empty reply), so the host's log is where the reason is.
void NoteBackEndAnswer(const IpcMessage& message) {
  const bool silent = message.Status() >= kIpcNotSent;
  if (g_backEndSilent.exchange(silent) || !silent) return;
  if (message.Status() == kIpcNotSent)
    std::fprintf(stderr,
                 "storpages: the back-end storbase does not answer: no IPC node StorBase takes requests (storbase "
                 "must run beside the web host); the pages that ask it get no answer until it does\n");
  else
    std::fprintf(stderr,
                 "storpages: the back-end storbase does not answer: no reply within %u s; the pages that ask it "
                 "get no answer until it replies\n",
                 message.Timeout() / 1000);
  std::fflush(stderr);
}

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
  NoteBackEndAnswer(message);
  return message.Status();
}

uint32_t AskStorBase(StorPages& page, IpcMessage& message) {
  return AskStorBaseWithin(page, message, 4 * message.Timeout());
}
