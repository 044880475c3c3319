/*
 * Records each message box as one timestamped line, appended to the journal file and sent to the
 * system log, then answers IDOK. Between recording and answering, a call counts itself open and
 * blocks while a hold is set. HoldMessageBoxes sets or releases the hold, and OpenMessageBoxes
 * reads the count; both share one mutex with the waiting calls.
 */
#include "msgbox.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include "statedir.h"

namespace plat {

namespace {

// g_mu guards g_hold and g_open; g_cv wakes waiting boxes when the hold changes.
std::mutex g_mu;
std::condition_variable g_cv;
bool g_hold = false;
int g_open = 0;

// One line: the text's line breaks and tabs written as \n and \t.
std::string OneLine(const std::string& s) {
  std::string r;
  // A real backslash is doubled, so a newline ("\n") stays distinct from a literal backslash
  // followed by n ("\\n").
  for (char c : s) {
    if (c == '\n')
      r += "\\n";
    else if (c == '\r')
      r += "\\r";
    else if (c == '\t')
      r += "\\t";
    else if (c == '\\')
      r += "\\\\";
    else
      r += c;
  }
  return r;
}

}  // namespace

std::string MessageBoxJournal() { return StatePath("msgbox.log"); }

int MessageBox(const std::string& text, const std::string& caption, uint32_t style) {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  char when[32];
  strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tmv);
  char head[96];
  // For example, MB_ICONERROR | MB_SERVICE_NOTIFICATION is printed as style=0x200010.
  std::snprintf(head, sizeof head, "%s pid=%d style=0x%06x ", when, static_cast<int>(getpid()), style);
  std::string line = head + OneLine(caption) + ": " + OneLine(text) + "\n";
  if (EnsureStateDir()) {
    int fd = ::open(MessageBoxJournal().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (fd >= 0) {
      // The exclusive lock keeps lines from several processes whole; closing the file releases it.
      flock(fd, LOCK_EX);
      if (write(fd, line.data(), line.size()) < 0) {
      }
      ::close(fd);
    }
  }
  // Only the icon bits 0xF0 are compared, so 0x10 logs LOG_ERR and 0x30 or 0x40 logs LOG_WARNING.
  syslog(LOG_USER | ((style & 0xF0) == MB_ICONERROR ? LOG_ERR : LOG_WARNING), "%s: %s", OneLine(caption).c_str(),
         OneLine(text).c_str());
  std::unique_lock<std::mutex> l(g_mu);
  ++g_open;
  // The call counts as open before it waits, so blocked boxes show in OpenMessageBoxes.
  g_cv.wait(l, [] { return !g_hold; });
  --g_open;
  return IDOK;
}

void MessageBeep(uint32_t) {}

void HoldMessageBoxes(bool hold) {
  std::lock_guard<std::mutex> l(g_mu);
  g_hold = hold;
  g_cv.notify_all();
}

int OpenMessageBoxes() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_open;
}

}  // namespace plat
