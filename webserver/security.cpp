/*
 * Holds the user store in memory, reads it from and writes it back to its file, and decides for
 * each request which record, if any, it is logged in as. Construction loads the file; each request
 * then calls Login(user, password), which first re-reads the file when another writer changed it,
 * and EndRequest afterwards forgets the credentials. records_ is the working list in name order,
 * base_ the list as last read or written, and stamp_ the identity of that file; Save compares them
 * to merge this program's changes into the current file. Failure counts per address live only in
 * memory and are carried across re-reads and saves.
 */
#include "webserver/security.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/filelock.h"

namespace web {

namespace {

// Zero-fills the whole field before copying at most 10 bytes, so the last byte is always NUL; a
// 14-character name keeps its first 10 characters.
void CopyField(char* field, const std::string& text) {
  std::memset(field, 0, kFieldSize);
  std::memcpy(field, text.data(), std::min(text.size(), kFieldSize - 1));
}

// Little-endian: 2 is written as the bytes 02 00 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// `at > in.size()` is tested first so that `in.size() - at` cannot wrap; `at` only moves on
// success.
bool GetU32(const std::string& in, size_t& at, uint32_t& v) {
  if (at > in.size() || in.size() - at < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  at += 4;
  return true;
}

// Thin wrappers whose signatures match SaveSteps, so tests can swap each step.
int OpenFile(const char* path, int flags, int mode) { return ::open(path, flags, mode); }
long WriteFile(int fd, const void* data, unsigned long size) { return ::write(fd, data, size); }
int SyncFile(int fd) { return ::fsync(fd); }
int RenameFile(const char* from, const char* to) { return ::rename(from, to); }

const SaveSteps kPosixSteps = {OpenFile, WriteFile, SyncFile, RenameFile};

// Kept apart from -1 (a read error) so callers can tell a missing or unopenable file from a partly
// read one.
constexpr int kCannotOpen = -2;

int64_t Now() { return static_cast<int64_t>(plat::Time()); }

}  // namespace

const SaveSteps& DefaultSaveSteps() { return kPosixSteps; }

// Only reached once the password was right, so a good log-in from an unlocked address forgets
// earlier failures of its window.
int IPAddrRecord::CheckLocked(int64_t now) {
  if (failures >= kLockThreshold && now < until) return 1;
  failures = 0;
  return 0;
}

// Trace: failures at 100, 200 and 300 give 1 (window until 3700), 2, then 3 with the lock running
// until 3900 and 1 returned. A second failure at 4000, after the window, restarts the count at 1
// until 7600.
int IPAddrRecord::CountFailure(int64_t now) {
  if (failures < kLockThreshold) {
    ++failures;
    if (failures == kLockThreshold) {
      until = now + kLockSeconds;
      return 1;
    }
    if (failures == 1) {
      until = now + kLockSeconds;
    } else if (now > until) {
      // The window of the first failure has passed: this one opens a new one.
      failures = 1;
      until = now + kLockSeconds;
    }
    return 0;
  }
  // While locked, further failures neither extend the lock nor count; after it ends, a failure
  // opens a new window.
  if (now < until) return 1;
  failures = 1;
  until = now + kLockSeconds;
  return 0;
}

bool SamePassword(const char* a, const char* b) {
  // Every byte of both fields is looked at, whatever the texts.
  unsigned char diff = 0;
  bool aEnded = false, bEnded = false;
  // Once a text has reached its NUL its later positions count as 0 and are not read, so a caller's
  // shorter string is never read past its end.
  for (size_t i = 0; i < kFieldSize; ++i) {
    unsigned char ca = aEnded ? 0 : static_cast<unsigned char>(a[i]);
    unsigned char cb = bEnded ? 0 : static_cast<unsigned char>(b[i]);
    aEnded = aEnded || ca == 0;
    bEnded = bEnded || cb == 0;
    diff |= static_cast<unsigned char>(ca ^ cb);
  }
  // Texts longer than a field never equal a stored one.
  diff |= static_cast<unsigned char>(!aEnded) | static_cast<unsigned char>(!bEnded);
  return diff == 0;
}

SecurityRecord::SecurityRecord(const std::string& name, const std::string& password, uint8_t access)
    : access_(access) {
  SetName(name);
  SetPassword(password);
}

void SecurityRecord::SetName(const std::string& name) { CopyField(name_, name); }
void SecurityRecord::SetPassword(const std::string& password) { CopyField(password_, password); }

// Addresses are compared by value only; a duplicate gives kAddressListed and an allocation failure
// kAddressCannotAdd, leaving the list unchanged.
int SecurityRecord::AddAddress(uint32_t address) {
  if (HasAddress(address)) return kAddressListed;
  try {
    addresses_.push_back(IPAddrRecord{address, 0, 0});
  } catch (const std::bad_alloc&) {
    return kAddressCannotAdd;
  }
  return 0;
}

int SecurityRecord::RemoveAddress(uint32_t address) {
  auto it = std::find(addresses_.begin(), addresses_.end(), IPAddrRecord{address, 0, 0});
  if (it == addresses_.end()) return 1;
  addresses_.erase(it);
  return 0;
}

bool SecurityRecord::HasAddress(uint32_t address) const {
  return std::find(addresses_.begin(), addresses_.end(), IPAddrRecord{address, 0, 0}) != addresses_.end();
}

IPAddrRecord* SecurityRecord::FindAddress(uint32_t address) {
  for (IPAddrRecord& a : addresses_)
    if (a.address == address) return &a;
  return nullptr;
}

int SecurityRecord::ResetAddress(uint32_t address) {
  IPAddrRecord* a = FindAddress(address);
  if (a == nullptr) return 0;
  a->failures = 0;
  a->until = 0;
  return 1;
}

void SecurityRecord::ResetAllAddresses() {
  for (IPAddrRecord& a : addresses_) {
    a.failures = 0;
    a.until = 0;
  }
}

// Clears only the trace bit, leaving the level bits; 0 when the flag was not set.
int SecurityRecord::ClearTrace() {
  if (!HasTrace()) return 0;
  access_ &= static_cast<uint8_t>(~kTraceFlag);
  return 1;
}

// An empty stored password accepts any password. A wrong one is counted only when the client is
// listed, so an unlisted client's failures are never recorded.
bool SecurityRecord::CheckLogin(const char* password, uint32_t client, int64_t now) {
  if (password_[0] != '\0' && !SamePassword(password_, password)) {
    if (IPAddrRecord* a = FindAddress(client)) a->CountFailure(now);
    return false;
  }
  return CheckAddress(client, now) == 0;
}

// An empty address list lets every client in; a non-empty one refuses any client it does not list.
int SecurityRecord::CheckAddress(uint32_t client, int64_t now) {
  if (addresses_.empty()) return 0;
  IPAddrRecord* a = FindAddress(client);
  if (a == nullptr) return 1;
  return a->CheckLocked(now);
}

bool SecurityRecord::operator<(const SecurityRecord& other) const {
  return std::strcmp(name_, other.name_) < 0;  // strcmp compares as unsigned characters
}

// Addresses are compared position by position, so the same addresses in another order count as a
// change.
bool SecurityRecord::SameStored(const SecurityRecord& other) const {
  if (std::memcmp(name_, other.name_, kFieldSize) != 0 || std::memcmp(password_, other.password_, kFieldSize) != 0 ||
      access_ != other.access_ || addresses_.size() != other.addresses_.size())
    return false;
  for (size_t i = 0; i < addresses_.size(); ++i)
    if (addresses_[i].address != other.addresses_[i].address) return false;
  return true;
}

// Addresses that `other` does not list keep their own counts, which are zero for ones just parsed.
void SecurityRecord::KeepCounts(const SecurityRecord& other) {
  for (IPAddrRecord& a : addresses_) {
    for (const IPAddrRecord& o : other.addresses_) {
      if (o.address == a.address) {
        a.failures = o.failures;
        a.until = o.until;
        break;
      }
    }
  }
}

namespace {

// Linear search; with duplicate names the first one in the list wins.
const SecurityRecord* Named(const std::vector<SecurityRecord>& records, const char* name) {
  for (const SecurityRecord& r : records)
    if (std::strcmp(r.Name(), name) == 0) return &r;
  return nullptr;
}

// Failure counts live in memory only: a list read again keeps those of the
// users and addresses it still has.
void KeepCounts(std::vector<SecurityRecord>& records, const std::vector<SecurityRecord>& before) {
  for (SecurityRecord& r : records)
    if (const SecurityRecord* old = Named(before, r.Name())) r.KeepCounts(*old);
}

}  // namespace

// Load returns 0 only when the file was opened and read without error; an old or signature-less
// file is then rewritten at version 2.
Security::Security(std::string fileName, std::string traceFileName, uint8_t scramble)
    : fileName_(std::move(fileName)), traceFileName_(std::move(traceFileName)), scramble_(scramble) {
  if (Load() == 0 && version_ < kStoreVersion) Save();
}

std::string Security::Serialize() const { return SerializeRecords(records_, scramble_); }

// Key = access + scramble modulo 256: access 0x70 with scramble 0x5A gives 0xCA for all 22 name
// and password bytes. The access byte itself is written plain so Parse can rebuild the key; each
// record takes 23 + 4 + 4 × addresses bytes.
std::string SerializeRecords(const std::vector<SecurityRecord>& records, uint8_t scramble) {
  std::string out(reinterpret_cast<const char*>(kSignature), 4);
  PutU32(out, kStoreVersion);
  for (const SecurityRecord& r : records) {
    const uint8_t key = static_cast<uint8_t>(r.Access() + scramble);
    for (size_t i = 0; i < kFieldSize; ++i) out.push_back(static_cast<char>(r.Name()[i] ^ key));
    for (size_t i = 0; i < kFieldSize; ++i) out.push_back(static_cast<char>(r.Password()[i] ^ key));
    out.push_back(static_cast<char>(r.Access()));
    PutU32(out, static_cast<uint32_t>(r.AddressCount()));
    for (size_t i = 0; i < r.AddressCount(); ++i) PutU32(out, r.AddressAt(i).address);
  }
  return out;
}

// Clears the list and the log-in first, so any return leaves only what this image held.
bool Security::Parse(const std::string& bytes) {
  ClearRecords();
  size_t at = 0;
  version_ = 0;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kSignature, 4) == 0) {
    at = 4;
    if (!GetU32(bytes, at, version_)) return false;
  }
  while (at < bytes.size()) {
    if (bytes.size() - at < kRecordSize) return false;
    // Offset 22 is the access byte, right after the two 11-byte scrambled fields.
    const uint8_t access = static_cast<uint8_t>(bytes[at + 22]);
    const uint8_t key = static_cast<uint8_t>(access + scramble_);
    char name[kFieldSize], password[kFieldSize];
    for (size_t i = 0; i < kFieldSize; ++i) {
      name[i] = static_cast<char>(bytes[at + i] ^ key);
      password[i] = static_cast<char>(bytes[at + kFieldSize + i] ^ key);
    }
    // Forces termination whatever the file held, so Name() and Password() are always C strings.
    name[kFieldSize - 1] = password[kFieldSize - 1] = '\0';
    at += kRecordSize;
    SecurityRecord record(name, password, access);
    if (version_ >= 2) {
      uint32_t count = 0;
      if (!GetU32(bytes, at, count)) return false;
      // The count is believed only as far as the file holds addresses.
      if (count > (bytes.size() - at) / 4) return false;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t address = 0;
        // Cannot fail here: the check above proved 4 × count bytes remain. Duplicate addresses are
        // dropped by AddAddress.
        GetU32(bytes, at, address);
        record.AddAddress(address);
      }
    }
    // Insert sorts by name even when the file was not sorted, and does not reject a repeated name.
    Insert(record);
  }
  return true;
}

// upper_bound keeps the list in name order and puts a record after any with an equal name.
void Security::Insert(const SecurityRecord& record) {
  records_.insert(std::upper_bound(records_.begin(), records_.end(), record), record);
}

// A failed stat leaves size at -1, which Refresh and Save take as no file.
Security::FileStamp Security::StampOf(int fd) {
  FileStamp stamp;
  struct stat st{};
  if (fstat(fd, &st) == 0) {
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return stamp;
}

Security::FileStamp Security::StampOfPath(const std::string& path) {
  FileStamp stamp;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return stamp;
}

int Security::ReadStore() {
  // O_NONBLOCK keeps the open from waiting on a FIFO at the path; the file-type check below then
  // refuses anything but a regular file.
  int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kCannotOpen;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kCannotOpen;
  }
  // Taken from the descriptor, so the stamp identifies the file actually read even if the path is
  // renamed over meanwhile.
  const FileStamp stamp = StampOf(fd);
  std::string bytes;
  char chunk[4096];
  bool failed = false;
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  // A damaged tail drops the record it cuts and everything after it.
  Parse(bytes);
  // This becomes the merge base against which Save finds what was changed here.
  base_ = records_;
  stamp_ = stamp;
  return failed ? -1 : 0;
}

int Security::Load() {
  const int rc = ReadStore();
  if (rc == kCannotOpen) return -1;
  // Re-run because the record indexes may have moved under logged_.
  Login();
  return rc;
}

bool Security::Refresh() {
  const FileStamp now = StampOfPath(fileName_);
  // An unchanged or missing file leaves the list and its counts as they are.
  if (now.size < 0 || now == stamp_) return false;
  std::vector<SecurityRecord> before = records_;
  if (ReadStore() == kCannotOpen) return false;
  KeepCounts(records_, before);
  return true;
}

// Example: base A,B; here A changed, B deleted, C added; file now A,B,D. A is replaced, B erased,
// C inserted in name order and D kept, giving A',C,D.
std::vector<SecurityRecord> Security::Merged(std::vector<SecurityRecord> disk) const {
  // Every name that was in the file when it was read here, or is in the list
  // now: what this program left as it found it, the file keeps as it is now.
  std::vector<std::string> names;
  for (const auto* list : {&base_, &records_})
    for (const SecurityRecord& r : *list)
      if (std::find(names.begin(), names.end(), r.Name()) == names.end()) names.push_back(r.Name());
  for (const std::string& name : names) {
    const SecurityRecord* before = Named(base_, name.c_str());
    const SecurityRecord* mine = Named(records_, name.c_str());
    // Unchanged here: whatever another writer did to this name is kept.
    if (before && mine && before->SameStored(*mine)) continue;
    auto at = std::find_if(disk.begin(), disk.end(),
                           [&](const SecurityRecord& r) { return std::strcmp(r.Name(), name.c_str()) == 0; });
    if (mine == nullptr) {
      if (at != disk.end()) disk.erase(at);  // deleted here
    } else if (at != disk.end()) {
      *at = *mine;  // changed here
    } else {
      disk.insert(std::upper_bound(disk.begin(), disk.end(), *mine), *mine);  // added here
    }
  }
  return disk;
}

bool Security::Save() {
  const SaveSteps& s = steps_ ? *steps_ : kPosixSteps;
  // Every writer of the store (this server, storwebuser) holds the lock from
  // reading the file as it is to renaming the new one over it.
  plat::FileLock lock(fileName_ + ".lock");
  // The store is never created here: only an existing file is rewritten.
  const FileStamp onDisk = StampOfPath(fileName_);
  // A missing file makes the save fail.
  if (onDisk.size < 0) return false;
  std::vector<SecurityRecord> result;
  bool merged = false;
  try {
    // The file is still the one last read or written, so the list is written as it is without
    // merging.
    if (onDisk == stamp_) {
      result = records_;
    } else {
      // A copy of this object reads the current file, so records_ and base_ here stay as they
      // were.
      Security disk(*this);
      if (disk.ReadStore() != 0) return false;  // a file that cannot be read whole is not rewritten
      result = Merged(disk.records_);
      merged = true;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::string bytes = SerializeRecords(result, scramble_);

  const std::string temp = fileName_ + ".new";
  // O_TRUNC drops a left-over temporary file; O_NOFOLLOW refuses one that is a symbolic link.
  int fd = s.open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // The mode given to open only applies when it creates the file, so an existing temporary file is
  // narrowed here too.
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    long n = s.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes fails the save rather than looping.
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && s.sync(fd) == 0;
  // Stamped before closing: this is the file the rename puts in place, so the next Refresh sees no
  // change.
  const FileStamp written = StampOf(fd);
  // close is always checked, and its failure alone fails the save.
  ok = ::close(fd) == 0 && ok;
  ok = ok && s.rename(temp.c_str(), fileName_.c_str()) == 0;
  // On any failure the temporary file is removed and the store file was never touched.
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  std::string dir = fileName_.substr(0, fileName_.rfind('/') == std::string::npos ? 0 : fileName_.rfind('/'));
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  version_ = kStoreVersion;
  stamp_ = written;
  if (merged) {
    // The merged records take over the failure counts already held in memory.
    KeepCounts(result, records_);
    records_ = std::move(result);
    // The list may have changed under the request: its log-in is looked up again.
    Login();
  }
  // The saved list is the new merge base.
  base_ = records_;
  return true;
}

int Security::SaveIfAdmin() {
  // Only an Admin log-in writes the file; a caller's change to the list stays in memory either
  // way.
  if (LoggedLevel() != kLevelAdmin) return kNotAdmin;
  return Save() ? 0 : kSaveFailed;
}

int Security::FindUser(const char* name) {
  // An empty list makes each call try the file again.
  if (records_.empty()) Load();
  if (name == nullptr) return -1;
  for (size_t i = 0; i < records_.size(); ++i)
    if (std::strcmp(records_[i].Name(), name) == 0) return static_cast<int>(i);
  return -1;
}

// The pointer is into records_ and is invalidated by any insertion, removal or re-read.
SecurityRecord* Security::Record(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return &records_[static_cast<size_t>(index)];
}

const char* Security::GetUserName(int index) const {
  return index < 0 || index >= Count() ? "" : records_[static_cast<size_t>(index)].Name();
}

const char* Security::GetPassword(int index) const {
  return index < 0 || index >= Count() ? "" : records_[static_cast<size_t>(index)].Password();
}

uint8_t Security::GetAccess(int index) const {
  return index < 0 || index >= Count() ? 0 : records_[static_cast<size_t>(index)].AccessLevel();
}

const SecurityRecord* Security::LoggedRecord() const {
  return logged_ < 0 || logged_ >= Count() ? nullptr : &records_[static_cast<size_t>(logged_)];
}

uint8_t Security::LoggedAccess() const {
  const SecurityRecord* r = LoggedRecord();
  return r ? r->Access() : 0;
}

bool Security::IsLoggedUser(const char* name) const {
  const SecurityRecord* r = LoggedRecord();
  return r != nullptr && name != nullptr && std::strcmp(r->Name(), name) == 0;
}

int Security::AddRecord(const SecurityRecord& record) {
  for (const SecurityRecord& r : records_)
    if (std::strcmp(r.Name(), record.Name()) == 0) return kNameExists;
  try {
    // Insertion can shift the logged-in record's index, so the log-in is looked up again.
    Insert(record);
  } catch (const std::bad_alloc&) {
    return kCannotAdd;
  }
  Login();
  return SaveIfAdmin();
}

bool Security::AddUnchecked(const SecurityRecord& record) {
  for (const SecurityRecord& r : records_)
    if (std::strcmp(r.Name(), record.Name()) == 0) return false;
  Insert(record);
  return true;
}

int Security::DeleteUser(const char* name) {
  int index = FindUser(name);
  if (index < 0) return kNotFound;
  // The Admin test uses the level of the log-in as it was before the
  // removal, so an administrator may delete his own record.
  const bool admin = LoggedLevel() == kLevelAdmin;
  records_.erase(records_.begin() + index);
  // The removal shifts indexes, so the log-in is dropped before saving and looked up afresh below.
  logged_ = -1;
  const int result = admin ? (Save() ? 0 : kSaveFailed) : kNotAdmin;
  // Deleting the request's own user forgets its credentials, so the log-in cannot fall back to a
  // record without a name.
  if (hasUser_ && user_ == name) {
    hasUser_ = hasPassword_ = false;
    user_.clear();
    password_.clear();
  }
  Login();
  return result;
}

int Security::ReplaceRecord(const SecurityRecord& record, int index) {
  if (LoggedLevel() != kLevelAdmin) return kNotAdmin;
  if (records_.empty()) Load();
  if (index < 0 || index >= Count()) return kNotFound;
  SecurityRecord old = records_[static_cast<size_t>(index)];
  records_[static_cast<size_t>(index)] = record;
  // SaveIfAdmin reads the level from the new record: an administrator who lowers his own level
  // gets the old record back and kReplaceFailed.
  if (SaveIfAdmin() != 0) {
    records_[static_cast<size_t>(index)] = old;
    return kReplaceFailed;
  }
  Login();
  return 0;
}

int Security::DeleteTraceFile() const { return ::unlink(traceFileName_.c_str()) == 0 ? 0 : errno; }

void Security::Login(const char* user, const char* password) {
  // A user that another program added or changed can log in at once.
  Refresh();
  hasUser_ = user != nullptr;
  hasPassword_ = password != nullptr;
  user_ = user ? user : "";
  password_ = password ? password : "";
  Login();
}

void Security::Login() {
  logged_ = -1;
  if (!hasUser_ || !hasPassword_) return;
  // The user's own record first; a record without a name stands in for
  // every user that has none.
  int found = -1;
  // A request whose user is empty already matches a nameless record in this first pass.
  for (size_t i = 0; i < records_.size() && found < 0; ++i)
    if (std::strcmp(records_[i].Name(), user_.c_str()) == 0) found = static_cast<int>(i);
  for (size_t i = 0; i < records_.size() && found < 0; ++i)
    if (records_[i].Name()[0] == '\0') found = static_cast<int>(i);
  if (found < 0) return;
  // logged_ is set only when password and address pass; otherwise it stays -1.
  if (records_[static_cast<size_t>(found)].CheckLogin(password_.c_str(), client_, Now())) logged_ = found;
}

void Security::EndRequest() {
  hasUser_ = hasPassword_ = false;
  // The text is overwritten before it is given back.
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
  user_.clear();
  logged_ = -1;
}

const char* LevelName(uint8_t access) {
  // Masking ignores the trace flag and other low bits: 0x71 gives "Admin", 0x50 gives "None".
  switch (access & kLevelMask) {
    case kLevelView: return "View";
    case kLevelConfigure: return "Configure";
    case kLevelAdmin: return "Admin";
    default: return "None";
  }
}

}  // namespace web
