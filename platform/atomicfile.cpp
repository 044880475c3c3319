#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<unsigned> g_serial{0};

// The stream writes through these, so that the first failed write is known
// with its own error number, not guessed from errno later. A failed write is
// still taken as written, and so is all that follows it: stdio's own error
// path leaves a cookie stream's buffer pointers past its end, and the next
// large write then runs over the buffer. Commit reports the failure.
ssize_t CookieWrite(void* cookie, const char* data, size_t size) {
  auto* sink = static_cast<AtomicFile::Sink*>(cookie);
  size_t done = 0;
  while (sink->error == 0 && done < size) {
    const ssize_t n = ::write(sink->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink->error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int CookieClose(void* cookie) {
  auto* sink = static_cast<AtomicFile::Sink*>(cookie);
  const int rc = ::close(sink->fd);
  if (rc != 0 && sink->error == 0) sink->error = errno;
  sink->fd = -1;
  return rc;
}

const cookie_io_functions_t kCookieFunctions = {nullptr, CookieWrite, nullptr, CookieClose};

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Fail(Step step, const std::string& file, int error) {
  step_ = step;
  error_ = error ? error : EIO;
  errorText_ = std::string(step == Step::kReplace ? "cannot replace " : "cannot write ") + file + ": " +
               std::strerror(error_);
  return false;
}

bool AtomicFile::Open(const std::string& path, const AtomicFileOptions& options) {
  Abandon();
  step_ = Step::kNone;
  error_ = 0;
  errorText_.clear();
  target_ = path;
  int mode = options.mode;
  bool keepMode = false;
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      if (options.refuseLinks) return Fail(Step::kCreate, path, ELOOP);
      // The new content replaces the file that the link names.
      char resolved[PATH_MAX];
      if (::realpath(path.c_str(), resolved) != nullptr) {
        target_ = resolved;
        if (::stat(resolved, &st) != 0) st.st_mode = S_IFREG | static_cast<mode_t>(mode);
      } else if (errno == ENOENT) {
        // A link to nothing yet: the file is made where the link points.
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) return Fail(Step::kCreate, path, errno);
        link[n] = '\0';
        target_ = link[0] == '/' ? std::string(link) : DirectoryOf(path) + "/" + link;
        st.st_mode = S_IFREG | static_cast<mode_t>(mode);
      } else {
        return Fail(Step::kCreate, path, errno);
      }
      keepMode = S_ISREG(st.st_mode) && ::access(target_.c_str(), F_OK) == 0;
    } else {
      keepMode = S_ISREG(st.st_mode);
    }
    if (S_ISDIR(st.st_mode)) return Fail(Step::kCreate, path, EISDIR);
    if (!S_ISREG(st.st_mode)) {
      if (!options.devicesInPlace) return Fail(Step::kCreate, path, EACCES);
      const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return Fail(Step::kCreate, target_, errno);
      return Attach(fd);
    }
    if (keepMode) {
      // A file that may not be written stays as it is, though the directory
      // would let it be replaced.
      if (::access(target_.c_str(), W_OK) != 0) return Fail(Step::kCreate, target_, errno);
      mode = static_cast<int>(st.st_mode & 07777);
    }
  } else if (errno != ENOENT) {
    return Fail(Step::kCreate, path, errno);
  }

  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = target_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_serial++);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int e = errno;
    temporary_.clear();
    return Fail(Step::kCreate, target_, e);
  }
  // The old file's permissions exactly, whatever the umask.
  if (keepMode) ::fchmod(fd, static_cast<mode_t>(mode));
  return Attach(fd);
}

bool AtomicFile::Attach(int fd) {
  sink_ = Sink{fd, 0};
  stream_ = ::fopencookie(&sink_, "w", kCookieFunctions);
  if (stream_ != nullptr) return true;
  const int e = errno;
  ::close(fd);
  sink_.fd = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  return Fail(Step::kCreate, target_, e);
}

bool AtomicFile::Commit() {
  if (stream_ == nullptr) return error_ == 0 ? Fail(Step::kWrite, target_, EBADF) : false;
  FILE* f = stream_;
  stream_ = nullptr;
  const bool written = std::fflush(f) == 0 && !std::ferror(f);
  int e = sink_.error;
  if (e == 0 && !written) e = EIO;
  // A device has nothing to sync.
  if (e == 0 && !temporary_.empty() && ::fsync(sink_.fd) != 0) e = errno;
  std::fclose(f);
  if (e == 0) e = sink_.error;
  if (e != 0) {
    Fail(Step::kWrite, target_, e);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  if (temporary_.empty()) return true;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Fail(Step::kReplace, target_, errno);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void AtomicFile::Abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool WriteFileAtomic(const std::string& path, const std::string& content, std::string& error, int mode) {
  AtomicFile file;
  AtomicFileOptions options;
  options.mode = mode;
  if (file.Open(path, options)) {
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file.Stream());
    if (file.Commit()) return true;
  }
  error = file.ErrorText();
  errno = file.Error();
  return false;
}

}  // namespace plat
