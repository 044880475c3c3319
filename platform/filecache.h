// The small files a web server sends again and again (pictures, help
// files), kept in memory: each use asks the file's status first, and a file
// changed on disk since it was read (another size, time, or file under the
// name) is read again, so that what is sent is always what the file holds.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace plat {

// The whole content of the file `path`, read at once. False when it does not
// open or a read fails, errno telling why; `opened` (when given) says which.
bool ReadWholeFile(const std::string& path, std::string& content, bool* opened = nullptr);

struct FileData {
  std::shared_ptr<const std::string> content;  // the whole file, when it is small
  int fd = -1;                                 // else open for reading (the caller closes it)
  uint64_t size = 0;
};

class FileCache {
 public:
  // A file's times come from a clock that advances in steps of some
  // milliseconds (a whole second on some file systems): a change made in
  // the same step as the reading can leave its size and times as they were.
  // Contents read `settledNs` after the file's last change are kept; those
  // of a file changed more recently are read again at each use.
  static constexpr int64_t kSettledNs = 2'000'000'000;

  // Files up to `maxBytes` are kept, at most `maxFiles` of them.
  explicit FileCache(size_t maxBytes = 65536, size_t maxFiles = 128, int64_t settledNs = kSettledNs)
      : maxBytes_(maxBytes), maxFiles_(maxFiles), settledNs_(settledNs) {}

  // The regular file `name` as it is now; false when the name opens no
  // regular file. The file is opened without waiting, so that a pipe under
  // such a name cannot hold the caller.
  bool Get(const std::string& name, FileData& out);

 private:
  struct Facts {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds since 1970
    bool operator==(const Facts& o) const {
      return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
             changed == o.changed;
    }
  };
  struct Entry {
    Facts facts;
    std::shared_ptr<const std::string> content;
  };
  static Facts FactsOf(const struct stat& st);
  bool Read(const std::string& name, FileData& out);

  const size_t maxBytes_, maxFiles_;
  const int64_t settledNs_;
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace plat
