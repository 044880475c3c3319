#include "platform/filecache.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, bool* opened) {
  content.clear();
  if (opened) *opened = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (opened) *opened = true;
  // Read into the string itself, which grows when the file has grown since
  // its size was taken.
  struct stat st;
  size_t room = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
  size_t got = 0;
  ssize_t n;
  for (;;) {
    if (got == content.size()) content.resize(std::max(room, 2 * got));
    n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  content.resize(got);
  const int error = errno;
  ::close(fd);
  errno = error;
  return n == 0;
}

// What tells one state of a file from another: the same name may come to
// stand for another file, and a write shows in the size or the times.
FileCache::Facts FileCache::FactsOf(const struct stat& st) {
  return Facts{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
               static_cast<uint64_t>(st.st_size), Ns(st.st_mtim), Ns(st.st_ctim)};
}

bool FileCache::Get(const std::string& name, FileData& out) {
  out = FileData();
  std::shared_ptr<const std::string> kept;
  Facts facts;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = entries_.find(name);
    if (it != entries_.end()) {
      kept = it->second.content;
      facts = it->second.facts;
    }
  }
  if (kept) {
    struct stat st{};
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && facts == FactsOf(st)) {
      out.content = std::move(kept);
      out.size = facts.size;
      return true;
    }
  }
  return Read(name, out);
}

bool FileCache::Read(const std::string& name, FileData& out) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.size = static_cast<uint64_t>(st.st_size);
  if (out.size > maxBytes_) {
    out.fd = fd;
    return true;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto content = std::make_shared<std::string>(static_cast<size_t>(out.size), '\0');
  size_t got = 0;
  while (got < content->size()) {
    const ssize_t n = ::read(fd, content->data() + got, content->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank while it was read is sent as far as it went.
  content->resize(got);
  out.size = got;
  out.content = content;
  const Facts facts = FactsOf(st);
  const bool settled = got == facts.size && Ns(now) - std::max(facts.modified, facts.changed) >= settledNs_;
  std::lock_guard<std::mutex> hold(lock_);
  if (!settled) {
    entries_.erase(name);
    return true;
  }
  if (entries_.size() >= maxFiles_ && entries_.find(name) == entries_.end()) entries_.erase(entries_.begin());
  entries_[name] = Entry{facts, std::move(content)};
  return true;
}

}  // namespace plat
