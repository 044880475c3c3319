// The predictive-failure error file: one line per disk that reported a
// predictive failure, "<serial> <first report> <last report> <count>". The
// event logger writes it; the other programs read it to mark such disks.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "dynstring.h"

struct PFA_ErrorStructure_t {
  DynString Key;
  DynString FirstReport;
  DynString LastReport;
  int32_t Count = 0;
};

class Pfa {
 public:
  // Result codes of GetDetail and HasDetail.
  static constexpr int kFound = 1;
  static constexpr int kError = 2;
  static constexpr int kNotFound = 3;

  // Takes the file name over; a null name is looked up in the registry and
  // then in the environment.
  explicit Pfa(const DynString& fileName = DynString());

  int GetDetail(const char* key, PFA_ErrorStructure_t& out);
  int HasDetail(const char* key);
  // Records one report of the disk; 1 done, 0 failed.
  int SetDetail(const char* key, const char* value);

  uint32_t GetErrorFlag() const { return errorFlag_; }
  const DynString& GetErrorText() const { return errorText_; }
  const DynString& GetFileName() const { return fileName_; }
  void ClearError();

 private:
  void LoadFileName();
  int AppendRecord(const PFA_ErrorStructure_t& record);
  int UpdateRecords(const char* key, const char* value);
  void Fail(const char* text, const char* name = nullptr, const char* tail = nullptr);

  uint32_t errorFlag_ = 0;
  DynString errorText_;
  DynString fileName_;
};

// 4 at the end of the file, 2 on a read error, else 1.
int ReadRecord(std::istream& in, PFA_ErrorStructure_t& record);
// 2 on a write error, else 1.
int WriteRecord(std::ostream& out, const PFA_ErrorStructure_t& record);
