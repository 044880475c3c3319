// The predictive-failure file: read record by record as the other programs
// read it, then one more report of a disk it names (the file is rewritten)
// and one of a disk it does not name (a record is appended). Nothing read
// before may be lost or changed except what the report changes; a file that
// does not read is refused and left as it was.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "ssalibrary/pfa.h"

namespace {

struct Entry {
  std::string key, first, last;
  int32_t count;
  bool operator==(const Entry&) const = default;
};

std::string Text(const DynString& s) { return s.IsNull() ? "" : std::string(s.CStr(), s.Length()); }

// The records in file order; false when the file does not read to its end.
bool ReadAll(const std::string& path, std::vector<Entry>& out) {
  out.clear();
  std::ifstream in(path);
  for (;;) {
    PFA_ErrorStructure_t r;
    switch (ReadRecord(in, r)) {
      case 4:
        return true;
      case 2:
        return false;
      default:
        out.push_back({Text(r.Key), Text(r.FirstReport), Text(r.LastReport), r.Count});
    }
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// One more report of `key`: a readable file gains it, an unreadable one is
// refused untouched.
void Report(const std::string& path, const std::string& field, const std::string& when) {
  // The report names its disk by a C string: a key read with a NUL in it
  // names the disk up to the NUL.
  const std::string key = field.c_str();
  std::vector<Entry> before;
  bool readable = ReadAll(path, before);
  std::string bytes = FileBytes(path);
  Pfa pfa{DynString(path.c_str(), 0)};
  int done = pfa.SetDetail(key.c_str(), when.c_str());
  if (!readable) {
    Require(done == 0 && FileBytes(path) == bytes);
    return;
  }
  if (!done) {
    // Refused (a count that would not fit, say): nothing may change.
    Require(FileBytes(path) == bytes);
    return;
  }
  std::vector<Entry> after;
  Require(ReadAll(path, after));
  bool named = false;
  for (Entry& e : before) {
    if (e.key != key) continue;
    named = true;
    e.last = when;
    e.count += 1;
  }
  if (!named) before.push_back({key, when, when, 1});
  Require(after == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  std::string path = scratch.Write("pfa.err", data, size);
  fuzz::Reached(data, size);
  std::vector<Entry> records;
  ReadAll(path, records);
  if (!records.empty()) {
    Pfa pfa{DynString(path.c_str(), 0)};
    PFA_ErrorStructure_t found;
    pfa.GetDetail(records.back().key.c_str(), found);
    Report(path, records.front().key, "2026/12/14-09:00:00");
  }
  Report(path, "QV00000000FUZZ1", "2026/12/14-10:00:00");
  return 0;
}
