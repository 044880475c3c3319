// Unix-domain sockets under the state directory: the way the system's
// processes meet. Listeners are created for the owning user and group only and
// refuse peers of other users and groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Binds and listens on a stream (or seqpacket) socket at `path`, replacing a
// stale socket file. The file gets mode 0660. -1 on failure (errno set).
int ListenUnix(const std::string& path, int type = 1 /* SOCK_STREAM */, int backlog = 16);
// Connects to the socket at `path`; -1 on failure.
int ConnectUnix(const std::string& path, int type = 1 /* SOCK_STREAM */);
// True when the peer of a connected socket runs as our user or in our group.
bool PeerAllowed(int fd);
// Accepts one connection from an allowed peer; refused peers are closed. -1 on
// failure of the listener itself.
int AcceptAllowed(int listener);

// Whole-buffer transfers; false on error or end of stream. Sends never raise
// SIGPIPE.
bool WriteAll(int fd, const void* data, size_t length);
bool ReadAll(int fd, void* data, size_t length);

// Text line exchange for control sockets: one request line in, a reply that
// ends with an empty line.
bool SendLine(int fd, const std::string& line);

// Reads the lines of one stream, a block at a time: bytes behind a line stay
// in the reader for the next, so one reader serves the stream to its end.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its newline; a last line the stream ends without
  // one counts too. False at the end of the stream, on an error, and for a
  // line longer than `limit`.
  bool Next(std::string& line, size_t limit = 65536);
  // Whether a whole line has come already, so that Next gives it without
  // waiting.
  bool LineWaiting() const;

 private:
  int fd_;
  char buffer_[4096];
  size_t at_ = 0, end_ = 0;
};

// The longest socket path the system accepts.
size_t MaxSocketPath();

}  // namespace plat
