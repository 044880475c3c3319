// One HTTP/1.0 exchange seen from the server: the parsed request (method,
// path, arguments, header lines, Basic credentials, Host and Referer, the
// multipart boundary and the content length) and, as the same object, the
// stream on which the answer is written.
//
// A request comes either from a connection (the object reads and parses it)
// or from the web host's request record (the host has read and parsed it; the
// connection stays the host's). Both roads share the header rules below.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

#include "platform/connectiongate.h"
#include "platform/tcpconn.h"
#include "webcfg/framework/requestvalues.h"
#include "webcfg/framework/tcpstream.h"
#include "webcfg/framework/url.h"

// Bounds on what a client may send. A request beyond them is refused: nothing
// is answered and the connection is closed.
constexpr size_t kMaxRequestLine = 8192;  // request line and each header line
constexpr int32_t kMaxHeaderLines = 100;
constexpr int32_t kMaxContentLength = 65536;
// The most bytes of a request within these bounds.
constexpr size_t kMaxRequestBytes = (kMaxRequestLine + 1) * (kMaxHeaderLines + 2) + kMaxContentLength;

// Whether a line of a request (without its line feed) ends the head: an
// empty line, or one that begins with a carriage return. The framing and
// every reader of a request's head decide it by this alone, so that none
// waits for a line another took for the end.
inline bool EndsHead(std::string_view line) { return line.empty() || line[0] == '\r'; }

// Takes a header line into the request's body length (-1 while no line
// gave one). False when the line is a Content-length line that is refused:
// its value is not digits with blanks around them, is beyond the bound, or
// differs from the one an earlier line gave. The framing and every reader
// of a request take the length by this alone, so that no reader takes
// another body than the one the gate waited for, nor reads a request the
// gate refused.
bool TakeContentLength(std::string_view line, long long& length);

// Whether the bytes a client has sent so far hold a whole request (request
// line, header lines up to the line that ends the head, and Content-length
// bytes of body), or break the bounds above. With a state, each call goes
// on where the one before stopped (the bytes then begin with those it was
// given).
plat::Framing FrameRequest(std::string_view bytes, plat::FrameState& state);
plat::Framing FrameRequest(std::string_view bytes);

// The record the web host hands to the plug-in's page entry for each request.
// The host owns every text, array and the connection handle; they live for
// the call.
struct HostRequest {
  uint32_t size;  // sizeof(HostRequest)
  plat::SOCKET socket;
  const char* scheme;  // may be null
  const char* host;    // the host's own name
  const char* path;    // begins with '/'; not %-decoded
  int32_t port;        // the port the host listens on
  const char* const* arguments;  // "name=value" texts, not %-decoded
  int32_t argumentCount;
  uint32_t reserved[3];
  const char* const* headerLines;  // as received, without the line end
  int32_t headerCount;
  const char* method;
  CPMapping* localMapping;   // server's code page; null for no conversion
  CPMapping* clientMapping;  // browser's code page; null for no conversion
  const char* hostAgain;     // the same text as host
  const char* serverName;    // the name to use when there is no Host header
  int32_t serverPort;
  plat::TcpConnection* connection;
  const char* receivedData;  // bytes read but not consumed (at most 512)
  int32_t receivedCount;
};

// Reads one line up to a line feed into `line` (the line feed is not kept; a
// carriage return before it stays). 1 when a line was read; 0 when the stream
// ended or failed first; -1 when the line grew beyond `limit` characters.
int ReadHttpLine(std::istream& in, std::string& line, size_t limit = kMaxRequestLine);

// Whether a request's path (its target without the query) holds a NUL, as a
// byte or %-encoded, which would cut a name short there: both servers refuse
// such a request as malformed.
bool PathHoldsNul(std::string_view path);

// Decodes a query item in place up to NUL, '&' or '?': '+' becomes a space,
// '%' and two hexadecimal digits the byte. The stop character becomes NUL;
// gives the character after it (or the terminating NUL). When both mappings
// are set the decoded text is then converted from the browser's code page to
// the server's, never growing.
char* DecodeArgument(char* text, CPMapping* client, CPMapping* local);
// The same with the mappings of the request served on this thread.
char* DecodeArgument(char* text);
// Direction 1 converts from the server's code page to the browser's, any
// other from the browser's to the server's; converts whenever the source
// mapping is set.
char* DecodeArgumentDirected(char* text, int direction);
// Decodes Base64 in place up to the first character outside the alphabet;
// the result is terminated and starts at `text`.
void Base64Decode(char* text);

// Splits a request target into the URL: the path (decoded, normalised) and,
// after the last '?', the items separated by '&' or '?', each decoded and
// added as an argument. `target` is decoded in place.
void ParseRequestTarget(char* target, URL& url);

// Writes a header value with every carriage return and line feed left out, so
// that no value can end its header line or start another.
void WriteHeaderValue(std::ostream& out, const char* value);

// The header lines every answer of both servers carries after its status
// line. The pages may be shown in frames of pages of their own origin only
// (their frameset): in a frame of another site's page, a decoy over them
// could make the user press their buttons, with the form token the page
// itself holds.
constexpr char kFramingHeaders[] =
    "X-Frame-Options: SAMEORIGIN\r\nContent-Security-Policy: frame-ancestors 'self'\r\n";

// A whole answer of its own: the status line ("400 Bad Request"), the
// framing headers and a small HTML page with `title` as its title and
// `text` as its heading; only the head when `headOnly` (the answer to a
// HEAD request).
std::string SimpleAnswer(const char* status, const char* title, const char* text, bool headOnly = false);
// The answers of a request refused as malformed (a path with a NUL, two
// Host headers) and of one whose Host names another server.
std::string BadRequestAnswer(bool headOnly = false);
std::string MisdirectedAnswer(bool headOnly = false);

// The Host of a request as both servers check it and its pages name it,
// taken from its header lines one by one: none, one, or refused (given
// twice, or a Host name with blanks before its colon, which HTTP forbids).
// The value is the text after the colon and any blanks, cut at the first
// blank.
class HostField {
 public:
  void Take(std::string_view line);
  bool Refused() const { return refused_; }
  // Null when the request has none.
  const char* Value() const { return found_ ? value_.c_str() : nullptr; }

 private:
  bool found_ = false;
  bool refused_ = false;
  std::string value_;
};

class http : public virtual URL, public tcpstream {
 public:
  // Reads and parses a request from an accepted socket; the object owns the
  // connection and closes it at its end.
  explicit http(plat::SOCKET socket);
  // Takes the request from the host's record and answers on its connection,
  // which stays the host's.
  explicit http(const HostRequest& request);
  // Reads and parses a request from any stream buffer (tests and fuzzing).
  explicit http(std::unique_ptr<std::streambuf> buffer);
  ~http() override;
  http(const http&) = delete;
  http& operator=(const http&) = delete;

  // The request broke a bound (line, header count, content length) or its
  // data could not be stored: it must not be answered, and the connection is
  // to be closed.
  bool Refused() const { return refused_; }
  // The request is malformed in a way its client is told of with "400 Bad
  // Request": a NUL (also as %00) in its path, which would cut the name of
  // a file or page, or two Host headers, of which the check and the pages
  // could take different ones.
  bool BadRequest() const { return badRequest_; }
  // A HEAD request: its answer is the head alone.
  bool HeadOnly() const;
  bool FromHost() const { return fromHost_; }
  // Whether the status line has gone into the answer.
  bool StatusWritten() const { return statusWritten_; }

  const char* Method() const { return method_; }
  int32_t HeaderCount() const { return static_cast<int32_t>(headers_.size()); }
  const char* HeaderLine(int32_t i) const;
  // The Host header's name, cut at the first white space; null when absent.
  const char* HostValue() const { return host_.Value(); }
  const char* User() const { return Text(user_); }
  const char* Password() const { return Text(password_); }
  const char* Authorization() const { return authorization_; }
  const char* Referer() const { return Text(referer_); }
  const char* Boundary() const { return Text(boundary_); }
  // The body's length; 0 when no header gave one.
  int32_t ContentLength() const { return contentLength_ < 0 ? 0 : static_cast<int32_t>(contentLength_); }

  // The host's values of this request (empty on the socket road).
  const RequestValues& Values() const { return values_; }
  void SetValues(const RequestValues& values) { values_ = values; }

  // A host record for this request; valid while the object lives unchanged.
  void FillHostRequest(HostRequest& out);

  // The status line and the fixed headers, once per object.
  void WriteStatus(const char* code, bool expires);
  // The content-type header, once per object; "text/html" switches the
  // code-page conversion on for everything after it. Null writes nothing.
  void WriteContentType(const char* type);
  // On: the stream converts from the request's server code page to its
  // browser code page; off: no conversion.
  void SetConversion(bool on);
  // multipart/form-data, part by part, from the body that follows the head.
  // ReadPartHeader empties both buffers, then reads the next part's header
  // lines: the value of its first name= and, when `fileName` is given, of
  // its filename= (quoted, or up to the first white space; cut to fit the
  // buffer). 0 with the part open; -1 without a boundary, after the closing
  // boundary, when the header has no name= or the body ends first.
  int ReadPartHeader(char* name, int nameSize, char* fileName, int fileNameSize);
  // Up to `size` bytes of the open part's data, unterminated: the count,
  // which stops short when the part ends at its boundary, when the body ends
  // or when fewer than 81 bytes of room are left; 0 when `size` is below 81
  // or nothing is left; -1 when `size` is below 1, no part is open or the
  // closing boundary was read.
  int ReadPartData(char* buffer, int size);

  // Answers with a file: the name is cut to its 8.3 form and must then still
  // end in ".gif" (image/gif) or ".htm" (text/html, read as text). Refused
  // without writing anything: a path with a NUL, a backslash, "..", or a
  // leading '/', or a file that is missing or not a regular file. 0 when the
  // file was sent, -1 when refused.
  int SendFile(std::string_view path);

 private:
  struct Optional {
    bool set = false;
    std::string text;
  };
  static const char* Text(const Optional& o) { return o.set ? o.text.c_str() : nullptr; }

  void Parse();
  void ParseHead();
  void ReadBody();
  // Takes what a header line says; its text is NUL-terminated after it on
  // both roads, and may hold a NUL, as the framing saw it.
  void MatchHeader(std::string_view line);
  // After the header lines: a repeated Host makes the request bad, and a
  // HEAD request sends the head of its answer only.
  void EndOfHead();
  void Refuse() { refused_ = true; }
  // One line of the body, at most `limit` bytes, up to and without its line
  // feed; reads never go past the body's Content-length bytes. The bytes
  // read; `ended` says whether a line feed ended them.
  size_t ReadBodyLine(char* out, size_t limit, bool& ended);
  // Whether a line is a boundary line: two characters, then the boundary.
  bool IsBoundaryLine(const char* line, size_t length) const;
  bool RefillPart();

  bool fromHost_ = false;
  bool refused_ = false;
  long long contentLength_ = -1;  // as TakeContentLength keeps it: -1 while no line gave one
  bool statusWritten_ = false;
  int32_t contentTypeWritten_ = 0;
  const char* method_ = nullptr;
  std::string ownedMethod_;
  std::vector<const char*> headers_;
  std::deque<std::string> ownedHeaders_;  // elements never move
  HostField host_;
  bool badRequest_ = false;
  Optional user_;
  const char* authorization_ = nullptr;
  Optional password_;
  Optional referer_;
  Optional boundary_;
  RequestValues values_;
  std::unique_ptr<CurrentRequestScope> scope_;

  // The multipart reader: what is left of the body, the part's buffered
  // data, and where the reading stands.
  static constexpr size_t kPartBuffer = 1024;
  int64_t bodyLeft_ = 0;
  char partBuffer_[kPartBuffer] = {};
  int32_t partFill_ = 0;  // -1 once the closing boundary was read
  int32_t partPosition_ = 0;
  int32_t partOpen_ = 0;
  int32_t lineEndPending_ = 0;  // a CR LF held back from the data
  bool partAtLineStart_ = true;
};
