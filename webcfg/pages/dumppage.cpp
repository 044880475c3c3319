// The configuration dump page: "Dump Cfg" asks the back-end for the
// adapter's configuration, writes it as <serial>.dat in the working
// directory (CR LF line ends) and shows the file; "View Cfg" shows the file
// an earlier dump left, with the time it was saved. When the file cannot be
// written the dump goes into the page instead, under a warning that says why
// and when the stored dump, which stays, was made.
//
// The file is replaced whole (a temporary file renamed over it), so a reader
// never sees two dumps mixed; a file that exists but may not be written is
// left as it is. Its name comes from the serial of the reply, taken only as
// the eight letters and digits a serial has, and everything copied into the
// page is escaped for the preformatted block (the file keeps the raw text).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/atomicfile.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/dumptext.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kDumpPage = 19;
constexpr uint32_t kTitle = 4099;        // "Adapter configuration"
constexpr uint32_t kDumpButton = 3027;   // "Dump Cfg"
constexpr uint32_t kDumpWord = 3511;     // "DUMP"
constexpr uint32_t kNoConfig = 5102;     // "Unable to get the adapter configuration."
constexpr uint32_t kNoFile = 6828;       // "No adapter configuration file to view."
constexpr uint32_t kNotSaved = 6870;     // "This dump could not be saved and is shown here only: "
constexpr uint32_t kStoredIs = 6871;     // " View Cfg shows the dump saved on "
constexpr uint32_t kSavedOn = 6872;      // "Dump saved on "
constexpr uint32_t kWarningSign = 3307;  // "WARNING"
constexpr size_t kChunk = 1024;

bool IsSerial(const char* text, size_t size) {
  if (strnlen(text, size) != 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string FileOf(const char* serial) { return std::string(serial, 8) + ".dat"; }

void WriteEscaped(ExtNHttp& s, const std::string& text) { s << HtmlEscaped(text.c_str()); }

// The dump with CR LF line ends into the named file, replacing what was
// there; false, with the reason, when the file may not be written or cannot
// be made (the old one then stays).
bool WriteDumpFile(const std::string& name, const std::string& text, std::string& error) {
  // A read-only file stays read-only whoever runs the pages.
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && ((st.st_mode & 0222) == 0 || access(name.c_str(), W_OK) != 0)) {
    error = "cannot write " + name + ": the file is read-only";
    return false;
  }
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return plat::WriteFileAtomic(name, crlf, error, 0644);
}

// When the stored dump was saved, as its header writes a time; empty when
// there is none.
std::string SavedAt(const std::string& name) {
  struct stat st {};
  if (name.empty() || stat(name.c_str(), &st) != 0) return std::string();
  return DumpTimeText(st.st_mtime);
}

// A note above the dump, in the centred form the page gives a file it cannot
// read back; the warning sign when the dump on show is not the stored one.
void WriteNote(StorPages& page, bool warning, const std::string& text) {
  ExtNHttp& s = page.Stream();
  s << "<table align=center>\n  <tr>\n    <td>";
  if (warning) {
    s.Image("warn.gif", page.Load(kWarningSign).Text(), 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr,
            nullptr, 0);
    s << " ";
  }
  s << HtmlEscaped(text.c_str()) << "</td>\n  </tr>\n</table>\n<hr>\n";
}

void WriteTitle(StorPages& page, const std::string& serial) {
  ExtNHttp& s = page.Stream();
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kDumpPage].icon, page.Load(kDumpButton).Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1,
          nullptr, nullptr, 0);
  s << "<br>\n      <b>" << HtmlEscaped(serial.c_str()) << "</b>\n</td>\n";
  s << "    <td> <h1>" << kTitleSsa << page.Load(kTitle).Text() << "</h1>\n";
  s << "      <h2>" << page.Load(kDumpWord).Text() << "</h2></td>\n";
  s << "  </tr>\n</table>\n</center>\n<p>\n";
}

}  // namespace

void CopyStreamToPage(FILE* file, ExtNHttp& s) {
  char buffer[kChunk + 1];
  bool carriageReturn = false;  // a CR that ended the last chunk
  for (;;) {
    const size_t n = std::fread(buffer, 1, kChunk, file);
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (carriageReturn && c != '\n') text += '\r';
      carriageReturn = c == '\r';
      if (!carriageReturn) text += c;
    }
    WriteEscaped(s, text);
    if (n < kChunk) break;
  }
  if (carriageReturn) WriteEscaped(s, "\r");
}

uint32_t DumpAdpCfg(StorPages& page, int32_t mode) {
  ExtNHttp& s = page.Stream();
  page.returnPage = kNoPage;
  page.previousPageId = page.pageId;
  page.pageId = kDumpPage;

  IpcMessage message(REQ_ADAPTER_CONFIG);
  uint8_t* record = nullptr;
  uint32_t size = 0;
  FILE* view = nullptr;
  RequestStatus failure = StatusOf(0);
  if (mode == 0) {
    AddAddressFields(page, message);
    uint32_t status = AskStorBase(page, message);
    if (status >= kIpcNotSent) return status;
    if (status == 0) {
      record = CopyReplyField(message, 0, &status);
      size = record ? message.ReplyParamSize(0) : 0;
      // A record without its whole adapter part is no configuration.
      if (record && size < kDumpAdapterPart) status = 6822;
    }
    failure = ReplyStatus(message, status);
  } else {
    view = std::fopen(FileOf(page.adapterSerial).c_str(), "rb");
    if (view == nullptr) failure = StatusOf(kNoFile);
  }
  if (failure.Code != 0) {
    delete[] record;
    page.AddSrnStatusMessage(&failure, mode == 0 ? kNoConfig : kNoFile, kMessageError, kClassSrn);
    return failure.Code;
  }

  // The dump is made and stored before the page is written, so that the
  // page can say above it whether it was saved, and a stored dump says when
  // it was made: a dump that only the page shows must not pass for the file.
  const char* serialField = reinterpret_cast<const char*>(record);
  const bool serialOk = mode == 0 && IsSerial(serialField, 9);
  const std::string name = mode == 0 ? (serialOk ? FileOf(serialField) : std::string()) : FileOf(page.adapterSerial);
  std::string text, note;
  bool saved = false;
  if (mode == 0) {
    WriteAdapterDump(page, record, size, text);
    std::string error = "the serial in the reply is no adapter serial";
    saved = serialOk && WriteDumpFile(name, text, error);
    if (!saved) {
      note = page.Load(kNotSaved).Text() + error + ".";
      const std::string stored = SavedAt(name);
      if (!stored.empty()) note += page.Load(kStoredIs).Text() + stored + ".";
    }
  } else {
    const std::string stored = SavedAt(name);
    if (!stored.empty()) note = page.Load(kSavedOn).Text() + stored + ".";
  }

  page.WritePageHeader(nullptr);
  WriteTitle(page, mode == 0 ? std::string(serialField, strnlen(serialField, 8)) : std::string(page.adapterSerial));
  if (!note.empty()) WriteNote(page, mode == 0, note);
  s << "<pre>\n";
  if (mode == 1) {
    CopyStreamToPage(view, s);
    std::fclose(view);
  } else {
    if (saved) {
      if (FILE* back = std::fopen(name.c_str(), "rb")) {
        CopyStreamToPage(back, s);
        std::fclose(back);
      } else {
        s << "<table align=center>\n  <tr>\n    <td>" << page.Load(kNoFile).Text() << "</td>\n  </tr>\n</table>\n<hr>\n";
      }
    } else {
      text.clear();
      WriteDumpPageFallback(page, record, size, text);
      WriteEscaped(s, text);
    }
    delete[] record;
  }
  s << "</pre>\n";
  s.flush();
  return 0;
}
