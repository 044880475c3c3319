// Replacing a file so that a reader sees either the old or the new content,
// never a part, and a failure never leaves the old content damaged: the new
// content goes to a temporary file beside it, every write and the close are
// checked, the file is synced and renamed over the old one. A file that is
// given up (not committed) leaves the old one as it was.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

struct AtomicFileOptions {
  // The permissions of a new file (the process's umask applies); a file that
  // exists keeps its own.
  int mode = 0600;
  // A symbolic link at the path is refused (ELOOP) instead of followed.
  bool refuseLinks = false;
  // A device or pipe at the path is written in place (it cannot be replaced,
  // and holds nothing to keep); otherwise it is refused (EACCES).
  bool devicesInPlace = false;
};

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the new content of `path`; false when no temporary file can be
  // made beside it (Error() then tells why).
  bool Open(const std::string& path, const AtomicFileOptions& options = {});
  // Where the content is written; null unless open.
  FILE* Stream() const { return stream_; }
  // Ends the content and puts it in place; false when any step failed, and
  // the old file is then as it was.
  bool Commit();
  // Gives the new content up.
  void Abandon();
  enum class Step { kNone, kCreate, kWrite, kReplace };
  // The step that failed, the system's error number, and a text naming the
  // step and the file.
  Step FailedStep() const { return step_; }
  int Error() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }
  // The error of the first write that failed so far (0: none).
  int WriteError() const { return sink_.error; }

  // Where the stream's bytes go, with the error of the first that failed.
  struct Sink {
    int fd;
    int error;
  };

 private:
  bool Fail(Step step, const std::string& file, int error);
  bool Attach(int fd);

  Sink sink_{-1, 0};
  FILE* stream_ = nullptr;
  std::string target_;
  std::string temporary_;  // empty when the target is written in place
  Step step_ = Step::kNone;
  int error_ = 0;
  std::string errorText_;
};

// The whole content at once; false with the reason when the file could not be
// written (the old one then stays).
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string& error, int mode = 0600);

}  // namespace plat
