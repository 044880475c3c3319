// An exclusive lock on a lock file, held for the lifetime of the object, that
// serialises writers in different processes (readers of files that are only
// ever replaced whole need none). The lock file is created when missing.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

class FileLock {
 public:
  explicit FileLock(const std::string& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd_ >= 0)
      flock(fd_, LOCK_EX);
    else
      error_ = errno;
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when the lock file could not be opened (nothing is locked then).
  bool Locked() const { return fd_ >= 0; }
  // The errno of the open that failed (0 when locked).
  int Error() const { return error_; }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace plat
