#include "logfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/bytes.h"

// ---- the real file calls ---------------------------------------------------

int LogFileIo::Open(const char* name, Mode mode) {
  int flags = mode == Read ? O_RDONLY : mode == Update ? O_RDWR : (O_WRONLY | O_CREAT | O_TRUNC);
  // The log is named by a setting; never follow a link planted under its name.
  if (mode != Read) flags |= O_NOFOLLOW;
  return ::open(name, flags | O_CLOEXEC, 0640);
}
int LogFileIo::Close(int fd) { return ::close(fd); }
long LogFileIo::ReadAt(int fd, uint64_t offset, void* buffer, size_t n) {
  return static_cast<long>(pread(fd, buffer, n, static_cast<off_t>(offset)));
}
long LogFileIo::WriteAt(int fd, uint64_t offset, const void* buffer, size_t n) {
  return static_cast<long>(pwrite(fd, buffer, n, static_cast<off_t>(offset)));
}
long LogFileIo::Size(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}
int LogFileIo::Truncate(int fd, uint64_t size) { return ftruncate(fd, static_cast<off_t>(size)); }
int LogFileIo::Rename(const char* from, const char* to) { return ::rename(from, to); }
int LogFileIo::Remove(const char* name) { return ::unlink(name); }

namespace {

LogFileIo g_realIo;

struct LogState {
  LogFileIo* io = &g_realIo;
  int fd = -1;  // open read-only between operations
  bool open = false;
  std::string name;
  int32_t size = 0;  // LogSize
  LogFileHeader hdr;
  uint32_t forward = kLogHeaderSize;
  uint32_t backward = kLogHeaderSize;
  // Reads since the cursors were last set or last went round the log: a
  // chain that never comes back to the oldest or newest record is cut off
  // once more records were read than the log can hold.
  uint64_t steps = 0;
  // The size of the file behind the read-only handle, as of its last open.
  uint64_t fileSize = 0;
  std::vector<uint8_t> buffer;
  // A window of the file as last read through the read-only handle: walks
  // read record after record, and the analysis walks the whole log for every
  // event, so reads are served from memory until the next write.
  std::vector<uint8_t> window;
  std::vector<uint8_t> appendBuffer;  // a record with its links, as appended
  uint64_t windowOffset = 0;
  size_t windowLength = 0;
  uint64_t recordsRead = 0;  // by LOG_ReadAt and LOG_ReadNext
};

LogState g;
LogListener* g_listener = nullptr;

void Replaced() {
  if (g_listener) g_listener->Replaced();
}

constexpr size_t kWindowBytes = 64 * 1024;
// A log up to this size is held whole in the window: a walk, which the
// analysis makes for every event, then reads nothing from the file.
constexpr size_t kWholeLogWindow = 8 * 1024 * 1024;

void DropWindow() { g.windowLength = 0; }

int Errno(int fallback = EIO) { return errno ? errno : fallback; }

uint64_t FileSizeOf(int fd) {
  long size = fd >= 0 ? g.io->Size(fd) : -1;
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

void Encode(const LogFileHeader& h, uint8_t out[16]) {
  plat::StoreLE32(out, h.highWater);
  plat::StoreLE32(out + 4, h.oldest);
  plat::StoreLE32(out + 8, h.newest);
  plat::StoreLE32(out + 12, h.writePos);
}

LogFileHeader Decode(const uint8_t in[16]) {
  return {plat::LoadLE32(in), plat::LoadLE32(in + 4), plat::LoadLE32(in + 8), plat::LoadLE32(in + 12)};
}

bool operator!=(const LogFileHeader& a, const LogFileHeader& b) {
  return a.highWater != b.highWater || a.oldest != b.oldest || a.newest != b.newest || a.writePos != b.writePos;
}

// After a write whose reopen for reading failed, the next operation tries
// again.
int ReadHandle() {
  if (g.open && g.fd < 0) g.fd = g.io->Open(g.name.c_str(), LogFileIo::Read);
  return g.fd;
}

// Reads the window from `fd` (the log): the whole log when it is small
// enough, room left for it to grow to its size; else around `offset`, from a
// page before the one asked for, since an append reads the oldest record's
// links and writes just before it, where the write position has come round
// behind the oldest record.
LogResult LoadWindow(int fd, uint64_t offset) {
  const uint64_t whole = std::max<uint64_t>({g.fileSize, static_cast<uint64_t>(std::max(g.size, 0))});
  if (whole <= kWholeLogWindow) {
    g.window.resize(std::max<size_t>(kWindowBytes, static_cast<size_t>(whole)));
    g.windowOffset = 0;
  } else {
    g.window.resize(kWindowBytes);
    g.windowOffset = (offset & ~uint64_t(4095)) >= 4096 ? (offset & ~uint64_t(4095)) - 4096 : 0;
  }
  errno = 0;
  long got = g.io->ReadAt(fd, g.windowOffset, g.window.data(), g.window.size());
  if (got < 0) {
    DropWindow();
    return LogSysError(Errno());
  }
  g.windowLength = static_cast<size_t>(got);
  return LogOk();
}

LogResult ReadExact(int fd, uint64_t offset, void* buffer, size_t n) {
  if (fd < 0) return LogSysError(EBADF);
  if (fd == g.fd && n <= kWindowBytes / 2) {
    if (offset < g.windowOffset || offset + n > g.windowOffset + g.windowLength) {
      LogResult r = LoadWindow(fd, offset);
      if (r.cls) return r;
      if (offset + n > g.windowOffset + g.windowLength) return LogError(LOGERROR_READING_WrongLength);
    }
    std::memcpy(buffer, g.window.data() + (offset - g.windowOffset), n);
    return LogOk();
  }
  errno = 0;
  long got = g.io->ReadAt(fd, offset, buffer, n);
  if (got < 0) return LogSysError(Errno());
  if (static_cast<size_t>(got) != n) return LogError(LOGERROR_READING_WrongLength);
  return LogOk();
}

// The data length of the record at `o` whose next record is at `n`.
LogResult DataLength(const LogFileHeader& h, uint32_t o, uint32_t n, uint32_t* length) {
  if (o < kLogHeaderSize) return LogError(LOGERROR_READING_WrongLength);
  int64_t end;
  if (o < n)
    end = (h.writePos > o && h.writePos < n) ? h.writePos : n;
  else
    end = h.highWater;
  int64_t len = end - static_cast<int64_t>(o) - 8;
  if (len <= 0 || end > h.highWater) return LogError(LOGERROR_READING_WrongLength);
  *length = static_cast<uint32_t>(len);
  return LogOk();
}

LogResult ReadLinks(int fd, uint32_t offset, uint32_t* prev, uint32_t* next) {
  uint8_t links[8];
  LogResult r = ReadExact(fd, offset, links, 8);
  if (r.cls) return r;
  *prev = plat::LoadLE32(links);
  *next = plat::LoadLE32(links + 4);
  return LogOk();
}

// The data length of the record at `o` whose next record is at `n`, as
// every read of a log with header `h` in a file of `fileSize` bytes takes
// it. A record with no room below the high-water mark, one that would reach
// past the file and one longer than any record are damage, found before
// anything is allocated for them.
LogResult ReadableLength(const LogFileHeader& h, uint64_t fileSize, uint32_t o, uint32_t n, uint32_t* length) {
  LogResult r = DataLength(h, o, n, length);
  if (r.cls) return r;
  if (*length > kLogRecordMax || o + 8ull + *length > fileSize) return LogError(LOGERROR_READING_WrongLength);
  return LogOk();
}

// Reads a whole record of a log with header `h` from `fd` (a file of
// `fileSize` bytes) into the buffer.
LogResult ReadRecord(int fd, const LogFileHeader& h, uint64_t fileSize, uint32_t offset, uint32_t* prev,
                     uint32_t* next, uint32_t* length) {
  LogResult r = ReadLinks(fd, offset, prev, next);
  if (r.cls) return r;
  r = ReadableLength(h, fileSize, offset, *next, length);
  if (r.cls) return r;
  if (g.buffer.size() < *length) g.buffer.resize(*length);
  return ReadExact(fd, offset + 8ull, g.buffer.data(), *length);
}

// The most records a log of this header in a file of `fileSize` bytes can
// hold (each takes at least its links and one byte); walks stop there, so a
// damaged chain can never make them run for ever, nor a header that claims
// more than the file has make them long.
uint64_t WalkBound(const LogFileHeader& h, uint64_t fileSize) {
  const uint64_t used = std::min<uint64_t>(h.highWater, fileSize);
  return used > kLogHeaderSize ? (used - kLogHeaderSize) / 9 + 1 : 1;
}


// One write operation on the log: the read-only file is closed, the log is
// reopened for update, the pieces are written, the file is closed and opened
// read-only again. The bytes each piece replaces are read first, so that a
// failing step puts everything back and the log stays as it was.
class LogWrite {
 public:
  LogResult Begin() {
    // The window stays: it holds what the file holds, and every piece
    // written below is written into it as well.
    if (g.fd >= 0) g.io->Close(g.fd);
    g.fd = -1;
    errno = 0;
    fd_ = g.io->Open(g.name.c_str(), LogFileIo::Update);
    if (fd_ < 0) {
      LogResult r = LogSysError(Errno());
      Reopen();
      return r;
    }
    // Only the worker writes the log: its size is the one the last open or
    // write left.
    size_ = g.fileSize;
    return LogOk();
  }

  LogResult Write(uint64_t offset, const void* data, size_t n) {
    Patch p{offset, {}};
    if (offset < size_) {
      size_t keep = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
      p.old.resize(keep);
      // Without a window yet (a log that has only grown), this first write
      // reads one; later writes take what it holds.
      if (g.windowLength == 0 && keep <= kWindowBytes / 2) {
        LogResult r = LoadWindow(fd_, offset);
        if (r.cls) return Abort(r);
      }
      if (!FromWindow(offset, p.old.data(), keep)) {
        LogResult r = ReadExact(fd_, offset, p.old.data(), keep);
        if (r.cls) return Abort(r);
      }
    }
    patches_.push_back(std::move(p));
    errno = 0;
    long wrote = g.io->WriteAt(fd_, offset, data, n);
    if (wrote < 0 || static_cast<size_t>(wrote) != n) return Abort(LogSysError(Errno(ENOSPC)));
    IntoWindow(offset, data, n);
    end_ = std::max<uint64_t>(end_, offset + n);
    return LogOk();
  }

  // Closes the update handle and reopens read-only.
  LogResult Finish() {
    errno = 0;
    int rc = g.io->Close(fd_);
    fd_ = -1;
    g.fileSize = std::max(size_, end_);
    LogResult r = rc != 0 ? LogFileErr(Errno()) : LogOk();
    LogResult reopen = Reopen();
    return reopen.cls ? reopen : r;
  }

 private:
  struct Patch {
    uint64_t offset;
    std::vector<uint8_t> old;
  };

  // The bytes the window holds of [offset, offset + n), when it holds them
  // all; the header is the one in memory, which is what the file holds.
  static bool FromWindow(uint64_t offset, void* out, size_t n) {
    if (offset == 0 && n == kLogHeaderSize) {
      Encode(g.hdr, static_cast<uint8_t*>(out));
      return true;
    }
    if (offset < g.windowOffset || offset + n > g.windowOffset + g.windowLength) return false;
    std::memcpy(out, g.window.data() + (offset - g.windowOffset), n);
    return true;
  }
  // What was written, where the window holds the file; a write that
  // continues the window (a record appended where the file ends) lengthens
  // it, as far as it has room.
  static void IntoWindow(uint64_t offset, const void* data, size_t n) {
    const uint64_t end = g.windowOffset + g.windowLength;
    if (g.windowLength > 0 && offset <= end && offset + n > end)
      g.windowLength = static_cast<size_t>(std::min<uint64_t>(offset + n - g.windowOffset, g.window.size()));
    const uint64_t from = std::max(offset, g.windowOffset);
    const uint64_t to = std::min(offset + n, g.windowOffset + g.windowLength);
    if (from < to)
      std::memcpy(g.window.data() + (from - g.windowOffset), static_cast<const uint8_t*>(data) + (from - offset),
                  static_cast<size_t>(to - from));
  }

  LogResult Abort(LogResult why) {
    DropWindow();
    for (auto it = patches_.rbegin(); it != patches_.rend(); ++it)
      if (!it->old.empty()) g.io->WriteAt(fd_, it->offset, it->old.data(), it->old.size());
    if (!patches_.empty()) {
      long now = g.io->Size(fd_);
      if (now > 0 && static_cast<uint64_t>(now) > size_) g.io->Truncate(fd_, size_);
    }
    g.io->Close(fd_);
    fd_ = -1;
    Reopen();
    return why;
  }

  LogResult Reopen() {
    errno = 0;
    g.fd = g.io->Open(g.name.c_str(), LogFileIo::Read);
    return g.fd < 0 ? LogSysError(Errno()) : LogOk();
  }

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t end_ = 0;  // the end of the furthest write
  std::vector<Patch> patches_;
};

LogResult Link32(LogWrite& w, uint64_t offset, uint32_t value) {
  uint8_t b[4];
  plat::StoreLE32(b, value);
  return w.Write(offset, b, 4);
}

}  // namespace

void LOG_SetFileIo(LogFileIo* io) { g.io = io ? io : &g_realIo; }
void LOG_SetListener(LogListener* listener) { g_listener = listener; }

const LogFileHeader& LOG_Header() { return g.hdr; }
int32_t LOG_Size() { return g.size; }
const std::string& LOG_FileName() { return g.name; }
bool LOG_IsOpen() { return g.open; }
uint64_t LOG_RecordsRead() { return g.recordsRead; }
bool LOG_IsEmpty() { return g.hdr.highWater == kLogHeaderSize; }

std::string LOG_SiblingName(const std::string& name, const char* extension) {
  size_t from = name.compare(0, 2, "./") == 0 ? 2 : 0;
  size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash + 1 > from) from = slash + 1;
  size_t dot = name.find('.', from);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

LogResult LOG_Create(const char* name) {
  Replaced();
  DropWindow();
  errno = 0;
  int fd = g.io->Open(name, LogFileIo::Create);
  if (fd < 0) return LogSysError(Errno());
  uint8_t h[16];
  Encode(LogFileHeader{}, h);
  errno = 0;
  long wrote = g.io->WriteAt(fd, 0, h, sizeof h);
  int err = Errno(ENOSPC);
  if (g.io->Close(fd) != 0 && wrote == sizeof h) {
    wrote = -1;
    err = Errno();
  }
  if (wrote != sizeof h) return LogSysError(err);
  if (g.fd >= 0) g.io->Close(g.fd);
  g.fd = g.io->Open(name, LogFileIo::Read);
  if (g.fd < 0) return LogSysError(Errno());
  g.name = name;
  g.open = true;
  g.fileSize = sizeof h;
  g.hdr = LogFileHeader{};
  g.forward = g.backward = kLogHeaderSize;
  g.steps = 0;
  return LogOk();
}

LogResult LOG_Open(int readOnly, const char* name, int32_t requestedSize) {
  LOG_Close();
  errno = 0;
  int fd = g.io->Open(name, LogFileIo::Read);
  if (fd < 0) {
    if (readOnly) return LogSysError(Errno());
    LogResult r = LOG_Create(name);
    if (r.cls) return r;
  } else {
    uint8_t h[16] = {};
    long got = g.io->ReadAt(fd, 0, h, sizeof h);
    long size = g.io->Size(fd);
    if (got < 0 || size < 0) {
      int e = Errno();
      g.io->Close(fd);
      return LogSysError(e);
    }
    g.fd = fd;
    g.open = true;
    g.name = name;
    g.fileSize = static_cast<uint64_t>(size);
    g.hdr = Decode(h);
    g.size = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size);
    if (!readOnly && requestedSize > 24 && size > requestedSize) {
      // Shrinking walks the old chain: only a chain that checks is walked.
      g.forward = g.backward = g.hdr.oldest;
      if (LOG_Check().cls == kLogOk) {
        LogResult r = LOG_Resize(name, requestedSize);
        if (r.cls) return r;
      }
    }
  }
  if (!readOnly && requestedSize > 24) {
    g.size = requestedSize;
  } else {
    long size = g.io->Size(g.fd);
    g.size = static_cast<int32_t>(size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : size);
  }
  g.forward = g.backward = g.hdr.oldest;
  g.steps = 0;
  return LogOk();
}

void LOG_Close() {
  Replaced();
  DropWindow();
  if (g.fd >= 0) g.io->Close(g.fd);
  g.fd = -1;
  g.open = false;
  g.name.clear();
  g.buffer.clear();
  g.buffer.shrink_to_fit();
  g.hdr = LogFileHeader{};
  g.forward = g.backward = kLogHeaderSize;
  g.steps = 0;
  g.fileSize = 0;
}

LogResult LOG_Check() {
  if (!g.open || ReadHandle() < 0) return LogError(LOGERROR_FileNotOpen);
  DropWindow();  // the check is of what the file holds now
  uint8_t raw[16];
  LogResult r = ReadExact(g.fd, 0, raw, sizeof raw);
  if (r.cls) return r.cls == kLogLoggerError ? LogError(LOGERROR_WrongFileHeader) : r;
  const LogFileHeader& h = g.hdr;
  if (Decode(raw) != h) return LogError(LOGERROR_WrongFileHeader);
  if (h.highWater < h.oldest || h.highWater < h.newest || h.highWater < h.writePos)
    return LogError(LOGERROR_WrongFileHeader);
  if (h.highWater < 16 || h.oldest < 16 || h.newest < 16 || h.writePos < 16)
    return LogError(LOGERROR_WrongFileHeader);
  if (h.newest > h.oldest && h.writePos < h.oldest) return LogError(LOGERROR_WrongFileHeader);
  if (h.highWater != 16 && (h.oldest >= h.highWater || h.newest >= h.highWater ||
                            (h.writePos > h.oldest && h.writePos <= h.newest)))
    return LogError(LOGERROR_WrongFileHeader);
  // The next record goes behind the newest one's links and first byte, and
  // in a log that has gone round no further than the oldest: a write
  // position elsewhere lies in records the chain still holds, which the next
  // append would write over without dropping them.
  constexpr uint32_t kSmallestRecord = 9;  // the two links and a byte
  if (h.highWater != 16 && h.writePos > h.newest && h.writePos - h.newest < kSmallestRecord)
    return LogError(LOGERROR_WrongFileHeader);
  if (h.highWater != 16 && h.newest < h.oldest && (h.writePos <= h.newest || h.writePos > h.oldest))
    return LogError(LOGERROR_WrongFileHeader);
  errno = 0;
  long size = g.io->Size(g.fd);
  if (size < 0) return LogSysError(Errno());
  if (static_cast<uint64_t>(size) < h.highWater) return LogError(LOGERROR_WrongFileSize);
  if (h.highWater == 16) return LogOk();

  const uint32_t fwd = g.forward, bwd = g.backward;
  bool accepted = (fwd >= 16 && fwd < h.highWater && bwd >= 16 && bwd < h.highWater &&
                   (bwd >= h.oldest || bwd <= h.newest)) ||
                  fwd >= h.oldest || fwd <= h.newest;
  uint32_t cur = h.oldest, expectedPrev = h.newest;
  const uint64_t bound = WalkBound(h, static_cast<uint64_t>(size));
  // Appends lay the records out from the header on, one behind the other,
  // and go back to the header's end when the next would pass the log's size:
  // from the oldest to the newest and round to the oldest again the chain
  // runs forwards in the file and steps back once, to the record right
  // behind the header. An append relies on that order (it drops the records
  // it writes over by following the chain from the oldest, and after going
  // round takes the record at 16 for the oldest), and so does the header's
  // write position, which lies behind the newest record only in that order.
  bool steppedBack = false;
  for (uint64_t steps = 0;; ++steps) {
    if (steps >= bound) return LogError(LOGERROR_WrongPointers);
    uint32_t prev = 0, next = 0, length = 0;
    r = ReadLinks(g.fd, cur, &prev, &next);
    if (r.cls) return r;
    if (next < 16 || next > h.highWater || prev != expectedPrev) return LogError(LOGERROR_WrongPointers);
    if (next <= cur && (steppedBack || next != kLogHeaderSize)) return LogError(LOGERROR_WrongPointers);
    steppedBack = steppedBack || next <= cur;
    // Every walk reads each record whole: the check accepts no record they
    // would refuse.
    if (ReadableLength(h, static_cast<uint64_t>(size), cur, next, &length).cls)
      return LogError(LOGERROR_WrongPointers);
    if (!accepted && prev == bwd) {
      if (next != fwd) return LogError(LOGERROR_WrongHeaderPointers);
      accepted = true;
    }
    expectedPrev = cur;
    cur = next;
    // Back at the oldest: the chain is closed, and it must have passed
    // through the newest record on its way; a loop that leaves the newest
    // out would send every walk round it for ever.
    if (cur == h.oldest) {
      if (expectedPrev != h.newest) return LogError(LOGERROR_WrongPointers);
      break;
    }
  }
  return accepted ? LogOk() : LogError(LOGERROR_WrongHeaderPointers);
}

namespace {

// Tells the listener of the record appended at `at` (`data`, `appended`
// bytes), which changed the header from `H` to `N`, as every read takes it:
// a record's length follows from its links and the header, and the record
// that lies last in the file reads on to the high-water mark, past the bytes
// it was appended with; only such a record is read back from the file. The
// record before it, the previous newest one (kept unless the new record
// replaced every record), may read otherwise now that a record follows it;
// then the listener starts afresh.
void TellAppended(const LogFileHeader& H, const LogFileHeader& N, uint32_t at, bool replacedAll,
                  const uint8_t* data, uint32_t appended) {
  uint32_t before = 0, after = 0, prev = 0, next = 0, length = 0;
  const bool keptAsRead = H.highWater == kLogHeaderSize || replacedAll ||
                          (DataLength(H, H.newest, H.oldest, &before).cls == kLogOk &&
                           DataLength(N, H.newest, at, &after).cls == kLogOk && before == after);
  if (!keptAsRead) return g_listener->Replaced();
  // The new record's next link is the oldest record.
  if (DataLength(N, at, N.oldest, &length).cls == kLogOk && length == appended)
    return g_listener->Appended(at, data, appended, N.oldest);
  if (ReadHandle() >= 0 && ReadRecord(g.fd, N, g.fileSize, at, &prev, &next, &length).cls == kLogOk)
    g_listener->Appended(at, g.buffer.data(), length, N.oldest);
  else
    g_listener->Replaced();
}

}  // namespace

LogResult LOG_Append(uint32_t a, const void* data) {
  if (!g.open) return LogError(LOGERROR_NoFileOpen);
  if (a == 0) return LogError(LOGERROR_READING_WrongLength);
  if (a > kLogRecordMax) return LogError(LOGERROR_BadRequest);
  ReadHandle();
  const LogFileHeader H = g.hdr;
  LogFileHeader N = H;
  uint64_t recOff = H.writePos;
  uint64_t end = recOff + a + 8;
  uint32_t prevNewest;
  bool single = false;  // the new record replaces every record
  bool oldestLinked = false;  // the new oldest record is named by a link, not the header
  if (H.highWater == kLogHeaderSize) {
    recOff = kLogHeaderSize;
    end = recOff + a + 8;
    if (end > UINT32_MAX) return LogError(LOGERROR_BadRequest);
    N = {static_cast<uint32_t>(end), 16, 16, static_cast<uint32_t>(end)};
    prevNewest = 16;
  } else {
    if (end > static_cast<uint64_t>(g.size)) {
      recOff = kLogHeaderSize;
      end = a + 24ull;
      N.oldest = kLogHeaderSize;
    }
    if (end > UINT32_MAX) return LogError(LOGERROR_BadRequest);
    const uint64_t bound = WalkBound(H, g.fileSize);
    for (uint64_t steps = 0; N.oldest >= recOff && N.oldest < end; ++steps) {
      if (N.oldest == H.newest) {
        single = true;
        N.highWater = static_cast<uint32_t>(end);
        N.oldest = N.newest = kLogHeaderSize;
        break;
      }
      uint32_t prev = 0, next = 0;
      if (steps >= bound) return LogError(LOGERROR_WrongPointers);
      LogResult r = ReadLinks(g.fd, N.oldest, &prev, &next);
      if (r.cls) return r;
      N.oldest = next;
      oldestLinked = true;
    }
    if (end > N.highWater) N.highWater = static_cast<uint32_t>(end);
    N.newest = static_cast<uint32_t>(recOff);
    prevNewest = single ? static_cast<uint32_t>(recOff) : H.newest;
  }
  // The first record of an empty log ends where the next one starts, even
  // when it fills the log; only a later append wraps.
  if (H.highWater != kLogHeaderSize)
    N.writePos = end >= static_cast<uint64_t>(g.size) ? kLogHeaderSize : static_cast<uint32_t>(end);
  // An append writes the header, the new record, which starts behind the
  // header and at the file's end at the latest, and the links of the previous
  // newest and the new oldest record, each within the file or the new record:
  // the file grows by that record at most. A log that did not go through the
  // check may name any place in its header and links, in the header or
  // gigabytes past the file; an append that would write there is refused as
  // damage before anything is written.
  const auto linksInPlace = [&](uint64_t at) {
    return (at >= kLogHeaderSize && at + 8 <= g.fileSize) || (at >= recOff && at + 8 <= end);
  };
  if (recOff < kLogHeaderSize || recOff > g.fileSize || !linksInPlace(prevNewest))
    return LogError(LOGERROR_WrongFileHeader);
  if (!linksInPlace(N.oldest)) return LogError(oldestLinked ? LOGERROR_WrongPointers : LOGERROR_WrongFileHeader);

  LogWrite w;
  LogResult r = w.Begin();
  if (r.cls) return r;
  uint8_t head[16];
  Encode(N, head);
  if ((r = w.Write(0, head, sizeof head)).cls) return r;
  if ((r = Link32(w, prevNewest + 4ull, static_cast<uint32_t>(recOff))).cls) return r;
  if ((r = Link32(w, N.oldest, static_cast<uint32_t>(recOff))).cls) return r;
  // The record's links and its data follow each other: one write.
  std::vector<uint8_t>& record = g.appendBuffer;
  record.resize(8 + a);
  plat::StoreLE32(record.data(), prevNewest);
  plat::StoreLE32(record.data() + 4, N.oldest);
  std::memcpy(record.data() + 8, data, a);
  if ((r = w.Write(recOff, record.data(), record.size())).cls) return r;
  // Everything is on disk: the log has the record whatever the reopen says.
  g.hdr = N;
  g.forward = g.backward = N.oldest;
  g.steps = 0;
  r = w.Finish();
  if (g_listener) TellAppended(H, N, static_cast<uint32_t>(recOff), single, static_cast<const uint8_t*>(data), a);
  return r;
}

LogResult LOG_ReadAt(uint32_t offset, uint32_t* previous, uint32_t* next, uint32_t* length, const uint8_t** data) {
  if (!g.open || ReadHandle() < 0) return LogError(LOGERROR_NoFileOpen);
  ++g.recordsRead;
  LogResult r = ReadRecord(g.fd, g.hdr, g.fileSize, offset, previous, next, length);
  if (r.cls == kLogOk && data) *data = g.buffer.data();
  return r;
}

LogResult LOG_ReadNext(int direction, uint32_t* length, const uint8_t** data) {
  if (direction != 0 && direction != 1) return LogError(LOGERROR_WrongDirection);
  if (!g.open || ReadHandle() < 0) return LogError(LOGERROR_NoFileOpen);
  if (LOG_IsEmpty()) return LogError(LOGERROR_LogEmpty);
  if (++g.steps > WalkBound(g.hdr, g.fileSize)) return LogError(LOGERROR_WrongPointers);
  uint32_t prev = 0, next = 0, len = 0;
  const uint32_t at = direction == 1 ? g.forward : g.backward;
  ++g.recordsRead;
  LogResult r = ReadRecord(g.fd, g.hdr, g.fileSize, at, &prev, &next, &len);
  if (r.cls) return r;
  if (length) *length = len;
  if (data) *data = g.buffer.data();
  const bool round = direction == 1 ? at == g.hdr.newest : at == g.hdr.oldest;
  if (round) g.steps = 0;
  if (direction == 1) {
    g.backward = at;
    g.forward = next;
    return LogOk(round ? 2 : 0);
  }
  g.forward = at;
  g.backward = prev;
  return LogOk(round ? 1 : 0);
}

void LOG_SetCursor(int which) {
  if (which == 0)
    g.forward = g.backward = g.hdr.oldest;
  else if (which == 1)
    g.forward = g.backward = g.hdr.newest;
  else
    return;
  g.steps = 0;
}

LogResult LOG_Rewrite(int lastDirection, uint32_t length, const void* data) {
  if (!g.open) return LogError(LOGERROR_NoFileOpen);
  const uint32_t at = lastDirection == 1 ? g.backward : g.forward;
  Replaced();
  LogWrite w;
  LogResult r = w.Begin();
  if (r.cls) return r;
  if ((r = w.Write(at + 8ull, data, length)).cls) return r;
  return w.Finish();
}

LogResult LOG_Clear() {
  if (!g.open) return LogError(LOGERROR_NoFileOpen);
  Replaced();
  LogWrite w;
  LogResult r = w.Begin();
  if (r.cls) return r;
  uint8_t head[16];
  Encode(LogFileHeader{}, head);
  if ((r = w.Write(0, head, sizeof head)).cls) return r;
  g.hdr = LogFileHeader{};
  g.forward = g.backward = kLogHeaderSize;
  g.steps = 0;
  return w.Finish();
}

LogResult LOG_CountRecords() {
  if (!g.open) return LogError(LOGERROR_NoFileOpen);
  if (LOG_IsEmpty()) return LogOk(0);
  ReadHandle();
  int32_t count = 0;
  uint32_t cur = g.hdr.oldest;
  const uint64_t bound = WalkBound(g.hdr, g.fileSize);
  do {
    if (static_cast<uint64_t>(count) >= bound) return LogError(LOGERROR_WrongPointers);
    uint32_t prev = 0, next = 0;
    LogResult r = ReadLinks(g.fd, cur, &prev, &next);
    if (r.cls) return r;
    ++count;
    cur = next;
  } while (cur != g.hdr.oldest);
  return LogOk(count);
}

LogResult LOG_Resize(const char* name, int32_t newSize) {
  const std::string logName = name;
  const std::string backup = LOG_SiblingName(logName, ".bak");
  const LogFileHeader old = g.hdr;
  Replaced();
  DropWindow();
  g.io->Remove(backup.c_str());
  if (g.fd >= 0) g.io->Close(g.fd);
  g.fd = -1;
  g.open = false;
  errno = 0;
  if (g.io->Rename(logName.c_str(), backup.c_str()) != 0) return LogSysError(Errno());
  int bfd = g.io->Open(backup.c_str(), LogFileIo::Read);
  int openErr = errno;
  LogResult created = LOG_Create(logName.c_str());
  if (bfd < 0) return created.cls ? LogError(LOGERROR_STOP_CreateFail) : LogSysError(openErr ? openErr : EIO);
  if (created.cls) {
    g.io->Close(bfd);
    g.hdr = old;
    if (g.io->Rename(backup.c_str(), logName.c_str()) != 0) return LogError(LOGERROR_STOP_RenameFail);
    return created;
  }
  g.size = newSize;
  LogResult result = LogOk();
  if (old.highWater != kLogHeaderSize) {
    // From the newest backwards, as many records as the new size holds.
    uint64_t total = kLogHeaderSize;
    uint32_t cur = old.newest, first = old.newest;
    const uint64_t backupSize = FileSizeOf(bfd);
    const uint64_t bound = WalkBound(old, backupSize);
    for (uint64_t steps = 0; steps < bound; ++steps) {
      uint32_t prev = 0, next = 0, len = 0;
      LogResult r = ReadLinks(bfd, cur, &prev, &next);
      if (r.cls == kLogOk) r = DataLength(old, cur, next, &len);
      if (r.cls) {
        result = r;
        break;
      }
      total += len + 8ull;
      if (total >= static_cast<uint64_t>(newSize) || cur == old.oldest) {
        first = (total <= static_cast<uint64_t>(newSize) || cur == old.newest) ? cur : next;
        break;
      }
      cur = prev;
    }
    // Forwards from the first kept record to the newest.
    cur = first;
    for (uint64_t steps = 0; result.cls == kLogOk && steps < bound; ++steps) {
      uint32_t prev = 0, next = 0, len = 0;
      LogResult r = ReadRecord(bfd, old, backupSize, cur, &prev, &next, &len);
      if (r.cls == kLogOk) {
        std::vector<uint8_t> copy(g.buffer.begin(), g.buffer.begin() + len);
        r = LOG_Append(len, copy.data());
      }
      if (r.cls) result = r;
      if (cur == old.newest) break;
      cur = next;
    }
  }
  g.forward = g.backward = kLogHeaderSize;
  g.steps = 0;
  g.io->Close(bfd);
  return result;
}

void LOG_PrintError(LogResult r) {
  static const char* const kNames[] = {
      "LOGERROR_WrongDirection",   "LOGERROR_READING_WrongLength", "LOGERROR_NoFileOpen",
      "LOGERROR_STOP_RenameFail",  "LOGERROR_STOP_CreateFail",     "LOGERROR_FileNotOpen",
      "LOGERROR_WrongFileSize",    "LOGERROR_WrongFileHeader",     "LOGERROR_WrongPointers",
      "LOGERROR_WrongHeaderPointers"};
  if (r.cls == kLogOk) return;
  if (r.cls == kLogSystemError) {
    std::fprintf(stderr, "\nLog file error (system function): %s\n\n", std::strerror(r.code));
    return;
  }
  const char* name = (r.code <= -200 && r.code >= -209) ? kNames[-200 - r.code] : "Error unknown";
  std::fprintf(stderr, "\nLog file error (local function): %s !\n\n", name);
}
