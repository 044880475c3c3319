// The web server's users: the user store file RirAra.sec held in memory as a
// list of records (name, password, access byte with its trace flag, and the
// client addresses a user may log in from), the log-in of each request
// against it, and the lock-out of an address after repeated wrong passwords.
//
// File layout (little-endian): the signature 89 53 43 52, the version (2),
// then one record after the other: name (11 bytes) and password (11 bytes),
// both scrambled, the access byte, the address count and the addresses. A
// file without the signature is version 0: records from offset 0, without
// address lists. The scrambling is an exclusive or with the access byte plus
// a one-byte setting; it hides the texts from a glance and nothing more, so
// the file is kept readable by its owner only.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

namespace web {

constexpr uint8_t kSignature[4] = {0x89, 0x53, 0x43, 0x52};
constexpr uint32_t kStoreVersion = 2;
constexpr size_t kFieldSize = 11;  // name and password: 10 characters and a NUL
constexpr size_t kRecordSize = 23;
constexpr uint8_t kDefaultScramble = 0x5A;

constexpr uint8_t kLevelMask = 0x70;
constexpr uint8_t kLevelView = 0x40;
constexpr uint8_t kLevelConfigure = 0x60;
constexpr uint8_t kLevelAdmin = 0x70;
constexpr uint8_t kTraceFlag = 0x01;

// Results of the store's operations.
constexpr int kNameExists = -4;
constexpr int kNotFound = -5;
constexpr int kNotAdmin = -6;
constexpr int kUnknownLevel = -7;
constexpr int kCannotAdd = -11;
constexpr int kAddressCannotAdd = -12;
constexpr int kAddressListed = -13;
constexpr int kReplaceFailed = 5106;
constexpr int kSaveFailed = -14;  // the file could not be rewritten

// Three wrong passwords within the window lock an address for the lock time.
constexpr int32_t kLockThreshold = 3;
constexpr int64_t kLockSeconds = 3600;

// One permitted client address with its failed log-ins (kept in memory only).
struct IPAddrRecord {
  uint32_t address = 0;
  int32_t failures = 0;
  int64_t until = 0;  // end of the failure window or of the lock

  bool operator==(const IPAddrRecord& other) const { return address == other.address; }
  // 1 while locked; otherwise the failures are forgotten and 0.
  int CheckLocked(int64_t now);
  // 1 when the address is (or has just become) locked.
  int CountFailure(int64_t now);
  bool IsLocked(int64_t now) const { return failures >= kLockThreshold && now < until; }
};

class SecurityRecord {
 public:
  SecurityRecord() = default;
  // Texts longer than 10 characters are cut.
  SecurityRecord(const std::string& name, const std::string& password, uint8_t access);

  const char* Name() const { return name_; }
  const char* Password() const { return password_; }
  uint8_t Access() const { return access_; }
  uint8_t AccessLevel() const { return access_ & kLevelMask; }
  void SetName(const std::string& name);
  void SetPassword(const std::string& password);
  void SetAccess(uint8_t access) { access_ = access; }

  int AddAddress(uint32_t address);
  // 0 when removed, 1 when it was not listed.
  int RemoveAddress(uint32_t address);
  bool HasAddress(uint32_t address) const;
  void ClearAddresses() { addresses_.clear(); }
  // 1 when the address was listed.
  int ResetAddress(uint32_t address);
  void ResetAllAddresses();
  size_t AddressCount() const { return addresses_.size(); }
  const IPAddrRecord& AddressAt(size_t i) const { return addresses_[i]; }
  IPAddrRecord* FindAddress(uint32_t address);

  void SetTrace() { access_ |= kTraceFlag; }
  int ClearTrace();
  bool HasTrace() const { return (access_ & kTraceFlag) != 0; }

  // The password is checked in constant time; a wrong one from a listed
  // address counts against that address. True when the log-in succeeds.
  bool CheckLogin(const char* password, uint32_t client, int64_t now);
  // 0 when the client may log in, 1 when not.
  int CheckAddress(uint32_t client, int64_t now);

  // Name order: bytes compared as unsigned characters.
  bool operator<(const SecurityRecord& other) const;
  // The same name, password, access byte and addresses (as the file holds
  // them; failure counts are not compared).
  bool SameStored(const SecurityRecord& other) const;
  // Takes over the failure counts of the addresses that `other` lists too.
  void KeepCounts(const SecurityRecord& other);

 private:
  char name_[kFieldSize] = {};
  char password_[kFieldSize] = {};
  uint8_t access_ = 0;
  std::vector<IPAddrRecord> addresses_;
};

// Equal texts of at most 10 characters, in a time that does not depend on
// where they differ.
bool SamePassword(const char* a, const char* b);

// Replaceable steps of a save, for tests that make each of them fail.
struct SaveSteps {
  int (*open)(const char* path, int flags, int mode);
  long (*write)(int fd, const void* data, unsigned long size);
  int (*sync)(int fd);
  int (*rename)(const char* from, const char* to);
};
const SaveSteps& DefaultSaveSteps();

class Security {
 public:
  // Loads the file (a version below 2 is rewritten at once).
  Security(std::string fileName, std::string traceFileName, uint8_t scramble = kDefaultScramble);

  // 0, or -1 when the file cannot be opened (the list stays as it was) or
  // reading ended on an error.
  int Load();
  // Reads the file again when it is no longer the one last read or written
  // (another program, storwebuser, changed it), keeping the failure counts
  // of the addresses that stay. True when it was read.
  bool Refresh();
  // Rewrites the file when it exists: a new file beside it, synced and
  // renamed over it, readable by its owner only. Under the lock that every
  // writer of the store takes, the changes made here since the file was
  // last read are applied to the file as it is now, so that a change another
  // program wrote meanwhile is kept. False when it failed (the old file is
  // then untouched).
  bool Save();
  int SaveIfAdmin();

  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  const std::string& TraceFileName() const { return traceFileName_; }
  uint32_t Version() const { return version_; }
  uint8_t Scramble() const { return scramble_; }

  int FindUser(const char* name);
  int Count() const { return static_cast<int>(records_.size()); }
  SecurityRecord* Record(int index);
  const char* GetUserName(int index) const;
  const char* GetPassword(int index) const;
  uint8_t GetAccess(int index) const;

  const SecurityRecord* LoggedRecord() const;
  uint8_t LoggedAccess() const;
  uint8_t LoggedLevel() const { return LoggedAccess() & kLevelMask; }
  bool IsLoggedUser(const char* name) const;

  int AddRecord(const SecurityRecord& record);
  int DeleteUser(const char* name);
  int ReplaceRecord(const SecurityRecord& record, int index);
  // Deletes the trace file: 0, or the C library's error number.
  int DeleteTraceFile() const;

  // Logs the current request in with these credentials (null: none),
  // against the file as it is now.
  void Login(const char* user, const char* password);
  // Logs the current request in again with its stored credentials.
  void Login();
  // Forgets the credentials and the log-in of the last request.
  void EndRequest();
  void SetClientAddress(uint32_t address) { client_ = address; }
  uint32_t ClientAddress() const { return client_; }

  // The file's bytes for the records in memory.
  std::string Serialize() const;
  // Reads a store image; false when it ended inside a record (the complete
  // records before it are kept).
  bool Parse(const std::string& bytes);
  void ClearRecords() { records_.clear(); logged_ = -1; }

  // The user tool's addition: no log-in, no save. False when the name exists.
  bool AddUnchecked(const SecurityRecord& record);
  // For tests and the tools.
  void SetSaveSteps(const SaveSteps* steps) { steps_ = steps; }

 private:
  // What identifies the file as read or written last.
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp& other) const {
      return device == other.device && inode == other.inode && size == other.size &&
             modifiedNs == other.modifiedNs;
    }
  };
  static FileStamp StampOf(int fd);
  static FileStamp StampOfPath(const std::string& path);
  void Insert(const SecurityRecord& record);
  // Reads the file into the list: 0, -1 when reading ended on an error
  // (the records before it are kept), -2 when it cannot be opened (the
  // list stays as it was).
  int ReadStore();
  // The list with the changes made here since base_ applied to `disk`.
  std::vector<SecurityRecord> Merged(std::vector<SecurityRecord> disk) const;

  std::string fileName_;
  std::string traceFileName_;
  uint8_t scramble_;
  uint32_t version_ = 0;
  std::vector<SecurityRecord> records_;
  std::vector<SecurityRecord> base_;  // the records as the file held them when last read or written
  FileStamp stamp_;
  int logged_ = -1;
  bool hasUser_ = false;
  bool hasPassword_ = false;
  std::string user_;
  std::string password_;
  uint32_t client_ = 0;
  const SaveSteps* steps_ = nullptr;
};

// The file's bytes for these records.
std::string SerializeRecords(const std::vector<SecurityRecord>& records, uint8_t scramble);

// "View", "Configure", "Admin" as the level names of the store's tools.
const char* LevelName(uint8_t access);

}  // namespace web
