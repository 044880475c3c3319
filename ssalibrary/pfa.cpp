#include "pfa.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomicfile.h"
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

// An ostream over the new content of a file being replaced.
class FileStreamBuffer : public std::streambuf {
 public:
  explicit FileStreamBuffer(FILE* f) : f_(f) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, f_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), f_));
  }

 private:
  FILE* f_;
};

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

// The file is rewritten whole with the record at its end, and replaces the
// old one only once every byte is written: a full disk leaves the old file
// as it was, never with a part of a line at its end.
int Pfa::AppendRecord(const PFA_ErrorStructure_t& record) {
  const std::string file = fileName_.CStr();
  std::string old;
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        Fail("Error reading ", file.c_str());
        return 2;
      }
    }
  }
  plat::AtomicFile out;
  plat::AtomicFileOptions options;
  options.mode = 0666;
  if (!out.Open(file, options)) {
    Fail("Error opening ", file.c_str(), " for write append");
    return 2;
  }
  FileStreamBuffer buffer(out.Stream());
  std::ostream text(&buffer);
  text.write(old.data(), static_cast<std::streamsize>(old.size()));
  // An append starts a line of its own.
  if (!old.empty() && old.back() != '\n') text << "\n";
  if (WriteRecord(text, record) != 1 || !out.Commit()) {
    Fail("Error writing ", file.c_str());
    return 2;
  }
  return 1;
}

// The records are copied into a new file beside the old one, which then
// replaces it in one step: a reader sees either file whole, never neither.
int Pfa::UpdateRecords(const char* key, const char* value) {
  const std::string file = fileName_.CStr();
  plat::AtomicFile out;
  plat::AtomicFileOptions options;
  options.mode = 0666;
  if (!out.Open(file, options)) {
    Fail("Error opening ", (file + ".tmp").c_str(), " for destructive write");
    return 2;
  }
  std::ifstream in(file);
  if (!in) {
    Fail("Error opening ", file.c_str(), " for read");
    return 2;
  }
  FileStreamBuffer buffer(out.Stream());
  std::ostream text(&buffer);
  PFA_ErrorStructure_t r;
  for (;;) {
    int rc = ReadRecord(in, r);
    if (rc == 4) break;
    if (rc == 2) {
      Fail("Error reading ", file.c_str());
      return 2;
    }
    if (r.Key == key) {
      if (r.Count == INT32_MAX) {
        // One more report would not fit the count: refused, the file kept.
        Fail("Count cannot grow for ", key, (" in " + file).c_str());
        return 2;
      }
      r.LastReport = value;
      r.Count += 1;
    }
    if (WriteRecord(text, r) != 1) {
      Fail("Error writing ", (file + ".tmp").c_str());
      return 2;
    }
  }
  if (!out.Commit()) {
    if (out.FailedStep() == plat::AtomicFile::Step::kReplace) {
      DynString failure("Error renaming ", 0);
      failure += (file + ".tmp").c_str();
      failure += " to ";
      Fail(failure.CStr(), file.c_str());
    } else {
      Fail("Error writing ", (file + ".tmp").c_str());
    }
    return 2;
  }
  return 1;
}
