#include "pfa.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filelock.h"
#include "platform/registry.h"

namespace {

const char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";

// Serialises the writers of one file: readers need no lock, since the file is
// only ever replaced whole.
class WriteLock : public plat::FileLock {
 public:
  explicit WriteLock(const std::string& file) : plat::FileLock(file + ".lock") {}
};

}  // namespace

int ReadRecord(std::istream& in, PFA_ErrorStructure_t& r) {
  r.Key.ReadWord(in);
  if (r.Key.Length() == 0) return in.bad() ? 2 : 4;
  r.FirstReport.ReadWord(in);
  r.LastReport.ReadWord(in);
  if (r.FirstReport.Length() == 0 || r.LastReport.Length() == 0) return 2;
  long long count = 0;
  if (!(in >> count) || count < 0 || count > INT32_MAX) return 2;
  r.Count = static_cast<int32_t>(count);
  return 1;
}

int WriteRecord(std::ostream& out, const PFA_ErrorStructure_t& r) {
  // Every byte of a field goes out, a NUL among them, so that a rewrite
  // gives back what was read.
  auto field = [&](const DynString& s) { out.write(s.CStr() ? s.CStr() : "", s.Length()); };
  field(r.Key);
  out << " ";
  field(r.FirstReport);
  out << " ";
  field(r.LastReport);
  out << " " << r.Count << "\n";
  return out ? 1 : 2;
}

Pfa::Pfa(const DynString& fileName) : errorText_("No errors reported.", 0), fileName_(fileName) {
  if (fileName_.IsNull()) LoadFileName();
  if (fileName_.IsNull()) {
    errorFlag_ = 1;
    errorText_ = "No filename passed, no environment value \"PFA_FILENAME\"";
  }
}

void Pfa::LoadFileName() {
  plat::RegKey key;
  if (plat::RegKey::Open(kParametersKey, key) == 0) {
    char value[256];
    uint32_t type = 0, length = sizeof value;
    if (key.QueryValue("PFAFilename", &type, value, &length) == 0 && type == plat::REG_SZ && length > 0) {
      value[length < sizeof value ? length : sizeof value - 1] = '\0';
      fileName_ = value;
      return;
    }
  }
  fileName_ = std::getenv("PFA_FILENAME");
}

void Pfa::ClearError() {
  errorFlag_ = 0;
  errorText_ = "";
}

void Pfa::Fail(const char* text, const char* name, const char* tail) {
  errorFlag_ = 1;
  errorText_ = text;
  errorText_ += name;
  errorText_ += tail;
}

int Pfa::GetDetail(const char* key, PFA_ErrorStructure_t& out) {
  if (errorFlag_) return kError;
  std::ifstream in(fileName_.CStr());
  if (!in) return kNotFound;
  for (;;) {
    switch (ReadRecord(in, out)) {
      case 4:
        return kNotFound;
      case 2:
        Fail("Error reading ", fileName_.CStr());
        return kError;
      default:
        if (out.Key == key) return kFound;
    }
  }
}

int Pfa::HasDetail(const char* key) {
  if (errorFlag_) return kError;
  PFA_ErrorStructure_t record;
  return GetDetail(key, record);
}

namespace {

// A field is read back as one word: it must be one.
bool IsWord(const char* text) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') return false;
  return true;
}

// Whether the file's last byte is a line feed (or the file is empty or
// missing), so that an append starts a line of its own.
bool EndsWithLineFeed(const char* name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return true;
  in.seekg(-1, std::ios::end);
  return in.get() == '\n';
}

}  // namespace

int Pfa::SetDetail(const char* key, const char* value) {
  if (errorFlag_) return 0;
  if (!IsWord(key) || !IsWord(value)) {
    Fail("Record refused (a field is empty or holds a blank or line end) for ", fileName_.CStr());
    return 0;
  }
  WriteLock lock(fileName_.CStr());
  PFA_ErrorStructure_t record;
  int rc;
  switch (GetDetail(key, record)) {
    case kFound:
      rc = UpdateRecords(key, value);
      break;
    case kNotFound:
      record.Key = key;
      record.FirstReport = value;
      record.LastReport = value;
      record.Count = 1;
      rc = AppendRecord(record);
      break;
    default:
      return 0;
  }
  return rc == 1 ? 1 : 0;
}

int Pfa::AppendRecord(const PFA_ErrorStructure_t& record) {
  const bool newLine = !EndsWithLineFeed(fileName_.CStr());
  std::ofstream out(fileName_.CStr(), std::ios::app);
  if (!out) {
    Fail("Error opening ", fileName_.CStr(), " for write append");
    return 2;
  }
  if (newLine) out << "\n";
  if (WriteRecord(out, record) != 1 || !out.flush()) {
    Fail("Error writing ", fileName_.CStr());
    return 2;
  }
  return 1;
}

// The records are copied into a new file beside the old one, which then
// replaces it in one step: a reader sees either file whole, never neither.
int Pfa::UpdateRecords(const char* key, const char* value) {
  std::string file = fileName_.CStr();
  std::string dir = ".";
  if (auto slash = file.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : file.substr(0, slash);
  std::string tmpl = dir + "/.pfaXXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    Fail("Error opening ", tmpl.c_str(), " for destructive write");
    return 2;
  }
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  ::close(fd);
  const std::string& temp = tmpl;
  auto discard = [&] { std::remove(temp.c_str()); };
  std::ifstream in(file);
  if (!in) {
    Fail("Error opening ", file.c_str(), " for read");
    discard();
    return 2;
  }
  {
    std::ofstream out(temp, std::ios::trunc);
    PFA_ErrorStructure_t r;
    for (;;) {
      int rc = ReadRecord(in, r);
      if (rc == 4) break;
      if (rc == 2) {
        Fail("Error reading ", file.c_str());
        discard();
        return 2;
      }
      if (r.Key == key) {
        if (r.Count == INT32_MAX) {
          // One more report would not fit the count: refused, the file kept.
          Fail("Count cannot grow for ", key, (" in " + file).c_str());
          discard();
          return 2;
        }
        r.LastReport = value;
        r.Count += 1;
      }
      if (WriteRecord(out, r) != 1) {
        Fail("Error writing ", temp.c_str());
        discard();
        return 2;
      }
    }
    out.flush();
    if (!out) {
      Fail("Error writing ", temp.c_str());
      discard();
      return 2;
    }
  }
  int tfd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (tfd >= 0) {
    fsync(tfd);
    ::close(tfd);
  }
  if (std::rename(temp.c_str(), file.c_str()) != 0) {
    DynString text("Error renaming ", 0);
    text += temp.c_str();
    text += " to ";
    Fail(text.CStr(), file.c_str());
    discard();
    return 2;
  }
  return 1;
}
