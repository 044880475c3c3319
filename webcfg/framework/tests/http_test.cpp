/*
 * Tests of the http class. They cover parsing the request line, headers, Basic credentials, POST
 * bodies and multipart parts; the bounds beyond which a request is refused; the status and header
 * lines of an answer; serving files; taking a request from a web host record; and running over
 * loopback sockets. Most tests parse from memory through Exchange, which gives http a MemoryBuf
 * and reads the collected output after a flush. The socket tests connect a client to a
 * ListenSocket on a loopback port the system chooses, so reading, head-only sending and time-outs
 * run over a real connection. The last test runs FrameRequest both on whole texts and on growing
 * prefixes with a carried state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "codepage/cpxlate.h"
#include "platform/computername.h"
#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/tests/fixtures.h"

namespace {

// A request parsed from memory; the answer collects in Output().
struct Exchange {
  // The raw pointer is taken before ownership moves into http, so the collected output can still
  // be reached. The tests read results right after construction, because http parses the request
  // as it is built.
  explicit Exchange(const std::string& request) {
    auto b = std::make_unique<MemoryBuf>(request);
    buf = b.get();
    h = std::make_unique<http>(std::move(b));
  }
  // Flushing first makes sure anything the stream still holds has reached MemoryBuf before the
  // string is returned.
  std::string& Output() {
    h->flush();
    return buf->Output();
  }
  MemoryBuf* buf;
  std::unique_ptr<http> h;
};

// Each request is parsed, and the method, decoded path and argument list are compared. Percent
// escapes and '+' are decoded, and "/ssa/../gifs" folds to "/gifs". A line with no space, or with
// no line end before the stream ends, leaves method and path null without a refusal.
TEST(HttpRequest, ParsesTheRequestLine) {
  struct Case {
    const char* request;
    const char* method;
    const char* path;
    std::vector<std::string> args;
  } cases[] = {
      {"GET /ssa?pageid=0&node=12 HTTP/1.0\r\n\r\n", "GET", "/ssa", {"pageid=0", "node=12"}},
      {"GET /a%20b/c+d?x=1+2%26y HTTP/1.0\r\n\r\n", "GET", "/a b/c d", {"x=1 2&y"}},
      {"HEAD /ssa/../gifs/a.gif HTTP/1.1\r\n\r\n", "HEAD", "/gifs/a.gif", {}},
      {"GET /a b HTTP/1.0\r\n\r\n", "GET", "/a b", {}},  // the target ends at the last space
      {"nospace\r\n\r\n", nullptr, nullptr, {}},
      {"GET / HTTP/1.0", nullptr, nullptr, {}},  // no line end before the stream ended
      {"", nullptr, nullptr, {}},
  };
  for (const auto& c : cases) {
    Exchange x(c.request);
    EXPECT_FALSE(x.h->Refused()) << c.request;
    if (c.method) EXPECT_STREQ(x.h->Method(), c.method) << c.request;
    else EXPECT_EQ(x.h->Method(), nullptr) << c.request;
    if (c.path) EXPECT_STREQ(x.h->Path(), c.path) << c.request;
    else EXPECT_EQ(x.h->Path(), nullptr) << c.request;
    EXPECT_EQ(ArgsOf(*x.h), c.args) << c.request;
    // Still usable for an answer.
    *x.h << "x";
    EXPECT_EQ(x.Output(), "x");
  }
}

// Header names match in any case. The Host value starts after the blanks and ends at the next
// blank. Basic credentials split at their first colon, so the password keeps any later colons.
// Authorization comes back as its whole line and Referer as its value, both with their carriage
// return. HeaderCount is 4 because the request line is not counted.
TEST(HttpRequest, RecognisesHeadersWithoutRegardToCase) {
  Exchange x(
      "GET /ssa HTTP/1.0\r\n"
      "host:   server.example extra\r\n"
      "AUTHORIZATION: BASIC dXNlcjpwYTpzcw==\r\n"  // user:pa:ss
      "Referer: http://back/ssa\r\n"
      "Content-type: multipart/form-data; boundary=XyZ\r\n"
      "\r\n");
  const http& h = *x.h;
  EXPECT_STREQ(h.HostValue(), "server.example");
  EXPECT_STREQ(h.User(), "user");
  EXPECT_STREQ(h.Password(), "pa:ss");
  EXPECT_STREQ(h.Authorization(), "AUTHORIZATION: BASIC dXNlcjpwYTpzcw==\r");
  EXPECT_STREQ(h.Referer(), "http://back/ssa\r");
  EXPECT_STREQ(h.Boundary(), "XyZ");
  ASSERT_EQ(h.HeaderCount(), 4);
  EXPECT_STREQ(h.HeaderLine(0), "host:   server.example extra\r");

  Exchange y(
      "GET / HTTP/1.0\r\n"
      "Content-type: x; boundary=abc\r\n"  // shorter than 30 characters
      "Authorization: Basic dXNlcg==\r\n"  // "user", no colon
      "\r\n");
  // A boundary is looked for only from the thirtieth character of the line, so this short
  // Content-type line gives none. Credentials without a colon give a user and a null password, and
  // a request without Host gives a null HostValue.
  EXPECT_EQ(y.h->Boundary(), nullptr);
  EXPECT_STREQ(y.h->User(), "user");
  EXPECT_EQ(y.h->Password(), nullptr);
  EXPECT_EQ(y.h->HostValue(), nullptr);
}

// Every character of the alphabet stands for its own six bits: four of the
// same give three bytes holding that value four times.
TEST(Base64, EveryCharacterOfTheAlphabet) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  ASSERT_EQ(alphabet.size(), 64u);
  // For value 1 ('B'), bits is 0x041041 and the bytes are 0x04, 0x10 and 0x41. A character decodes
  // to these bytes only if its place in the alphabet equals its six-bit value.
  for (uint32_t value = 0; value < 64; ++value) {
    std::string text(4, alphabet[value]);
    // Decoding works in place, so text now begins with the bytes. Only the first three are
    // compared, and what follows is left as the decoder wrote it.
    Base64Decode(text.data());
    const uint32_t bits = value << 18 | value << 12 | value << 6 | value;
    const std::string bytes{static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
    EXPECT_EQ(text.substr(0, 3), bytes) << alphabet[value];
  }
}

TEST(Base64, DecodesUpToTheFirstCharacterOutsideTheAlphabet) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"dXNlcjpwYXNz", "user:pass"},
      {"dXNlcg==", "user"},     // padding ends it
      {"dXNlcjE=", "user1"},
      {"YWUkaM59x0YpbvG0\r", "admin:secret"},
      {"dXNl cjE=", "use"},     // a blank ends it
      {"dXNl-_", "use"},        // the URL-safe alphabet's last two are not this one's
      {"=dXNl", ""},
      {"", ""},
  };
  // Decoding stops at the first character outside the standard alphabet. Padding, a carriage
  // return, a blank or the URL-safe '-' therefore end the result, and a leading '=' gives the
  // empty string.
  for (const auto& c : cases) {
    std::string text = c.text;
    Base64Decode(text.data());
    EXPECT_STREQ(text.c_str(), c.decoded) << c.text;
  }
}

// "boundary=" counts from the line's 30th character on.
TEST(HttpRequest, TheBoundaryIsLookedForFromTheThirtiethCharacter) {
  const struct {
    const char* line;
    const char* boundary;  // nullptr: none
  } cases[] = {
      {"Content-type: multipart/form;boundary=XyZ", "XyZ"},  // "boundary=" from the 30th
      {"Content-type: multipart/for;boundary=XyZ", nullptr},  // from the 29th
  };
  // The two lines differ by one character before "boundary=". That moves it from the 30th to the
  // 29th position, which decides whether a boundary is found.
  for (const auto& c : cases) {
    Exchange x(std::string("GET / HTTP/1.0\r\n") + c.line + "\r\n\r\n");
    if (c.boundary)
      EXPECT_STREQ(x.h->Boundary(), c.boundary) << c.line;
    else
      EXPECT_EQ(x.h->Boundary(), nullptr) << c.line;
  }
}

// The Host both servers check and the pages name: any spacing after the
// colon, one header only, none with blanks before its colon.
TEST(HttpRequest, OneHostHeaderWithAnySpacing) {
  struct Case {
    const char* headers;
    const char* host;  // null: none
    bool bad;
  } cases[] = {
      {"Host:evil\r\n", "evil", false},
      {"host:\t server:81 second\r\n", "server:81", false},
      {"HOST: a\r\n", "a", false},
      {"Host: a\r\nHost: b\r\n", "a", true},
      {"Host: a\r\nhost:a\r\n", "a", true},
      {"Host : a\r\n", nullptr, true},
      {"Hostname: a\r\nX-Host: b\r\n", nullptr, false},
      {"", nullptr, false},
  };
  // Host must have no blank before its colon. Blanks and tabs after the colon are skipped, and the
  // value ends at the next blank. A second Host header in any case, or "Host :", marks the request
  // bad, while a value already read is kept. Names that only contain "Host" are not Host headers.
  for (const auto& c : cases) {
    Exchange x(std::string("GET /ssa HTTP/1.0\r\n") + c.headers + "\r\n");
    if (c.host != nullptr) EXPECT_STREQ(x.h->HostValue(), c.host) << c.headers;
    else EXPECT_EQ(x.h->HostValue(), nullptr) << c.headers;
    EXPECT_EQ(x.h->BadRequest(), c.bad) << c.headers;
  }
}

TEST(HttpRequest, ANulInThePathIsABadRequest) {
  struct Case {
    std::string line;
    bool bad;
  } cases[] = {
      {"GET /ssa%00.gif HTTP/1.0", true},
      {"GET /gifs/a.gif%00.htm?x=1 HTTP/1.0", true},
      {"GET /ssa%00 HTTP/1.0", true},
      {"GET /ssa%00?x=1 HTTP/1.0", true},
      {std::string("GET /ss\0a HTTP/1.0", 18), true},
      {"GET /ssa?name=a%00b HTTP/1.0", false},  // in the query a value ends there
      {"GET /ssa%200 HTTP/1.0", false},
  };
  // A %00 anywhere in the path, or a raw NUL in the line, makes the request bad. In the query the
  // same escape only ends the value, and "%200" is a space followed by 0. The length 18 keeps the
  // NUL that a C string would stop at.
  for (const auto& c : cases) EXPECT_EQ(Exchange(c.line + "\r\n\r\n").h->BadRequest(), c.bad) << c.line;
}

TEST(HttpRequest, PostBodiesBecomeArguments) {
  struct Case {
    const char* request;
    std::vector<std::string> args;
  } cases[] = {
      {"POST /ssa?pageid=7 HTTP/1.0\r\nContent-length: 13\r\n\r\nx=a+b%21&y=2", {"pageid=7", "x=a b!", "y=2"}},
      // Only content-length bytes are read.
      {"POST /ssa HTTP/1.0\r\nContent-length: 3\r\n\r\nx=1&y=2", {"x=1"}},
      // A body shorter than announced gives what arrived.
      {"POST /ssa HTTP/1.0\r\nContent-length: 300\r\n\r\nx=1", {"x=1"}},
      {"POST /ssa HTTP/1.0\r\nContent-length: 0\r\n\r\nx=1", {}},
      {"PUT /ssa HTTP/1.0\r\nContent-length: 3\r\n\r\nx=1", {"x=1"}},
      {"GET /ssa HTTP/1.0\r\nContent-length: 3\r\n\r\nx=1", {}},
      {"POST /ssa HTTP/1.0\r\nContent-length: 5\r\n"
       "Content-type: multipart/form-data; boundary=B\r\n\r\n--B\r\n",
       {}},
  };
  // POST and PUT bodies are decoded into arguments after those of the query. Content-length caps
  // how much is read, and a short body gives what arrived. A GET body is not turned into
  // arguments, and neither is a multipart one.
  for (const auto& c : cases) {
    Exchange x(c.request);
    EXPECT_FALSE(x.h->Refused()) << c.request;
    EXPECT_EQ(ArgsOf(*x.h), c.args) << c.request;
  }
}

// A multipart request with the body given; Content-length is the body's
// length unless told.
std::string Multipart(const std::string& body, long length = -1) {
  // Passing a length lets a test announce more or fewer bytes than the body holds.
  return "POST /up HTTP/1.0\r\nContent-type: multipart/form-data; boundary=XyZ\r\nContent-length: " +
         std::to_string(length < 0 ? static_cast<long>(body.size()) : length) + "\r\n\r\n" + body;
}

struct Part {
  std::string name, fileName, data;
  bool operator==(const Part& o) const { return name == o.name && fileName == o.fileName && data == o.data; }
};
// The printer lets gtest show the parts when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Part& p) {
  return out << "{" << p.name << "," << p.fileName << "," << p.data << "}";
}

// Every part, read with a buffer of `size` bytes.
std::vector<Part> ReadParts(http& h, int size = 100) {
  std::vector<Part> parts;
  char name[32], file[32];
  // Parts are read while ReadPartHeader returns 0. Each part's data is read in chunks until
  // ReadPartData gives 0 or less, and no chunk may exceed the buffer. The limit of eleven parts
  // stops a reader that never ends from looping on.
  while (h.ReadPartHeader(name, sizeof name, file, sizeof file) == 0) {
    Part p{name, file, ""};
    std::vector<char> buffer(static_cast<size_t>(size));
    int n;
    while ((n = h.ReadPartData(buffer.data(), size)) > 0) {
      EXPECT_LE(n, size);
      p.data.append(buffer.data(), static_cast<size_t>(n));
    }
    parts.push_back(p);
    if (parts.size() > 10) break;
  }
  return parts;
}

TEST(HttpMultipart, PartsBetweenTheirBoundaries) {
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nfirst line\r\nsecond\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a b.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nbare\nlf\r\n--Xy not it\r\n\r\n--XyZ--\r\nepilogue\r\n";
  // Sizes 81, 100 and 4096 must give the same parts, so the result cannot depend on where reads
  // split the lines; 81 is the smallest size a read accepts. The bare LF and "--Xy not it" stay
  // data, because only a line that starts with the whole boundary ends a part.
  for (int size : {81, 100, 4096}) {
    Exchange x(Multipart(body));
    EXPECT_TRUE(ArgsOf(*x.h).empty());
    // Line ends inside a part are its data; the one before a boundary is not.
    EXPECT_EQ(ReadParts(*x.h, size), (std::vector<Part>{{"note", "", "first line\r\nsecond"},
                                                        {"up", "a b.txt", "bare\nlf\r\n--Xy not it\r\n"}}))
        << size;
    // After the closing boundary both readers refuse.
    char b[100];
    EXPECT_EQ(x.h->ReadPartHeader(b, sizeof b, nullptr, 0), -1);
    EXPECT_EQ(x.h->ReadPartData(b, sizeof b), -1);
  }

  // The header's values: unquoted up to white space, cut to the buffer.
  Exchange x(Multipart("--XyZ\r\nContent-Disposition: form-data; name=abcdef filename=\"f\"\r\n\r\nd\r\n--XyZ--\r\n"));
  char name[4], file[8];
  // The unquoted name "abcdef" ends at the blank and is cut to three characters plus the
  // terminator of the 4-byte buffer; the quoted file name fits its 8 bytes.
  ASSERT_EQ(x.h->ReadPartHeader(name, sizeof name, file, sizeof file), 0);
  EXPECT_STREQ(name, "abc");
  EXPECT_STREQ(file, "f");
}

TEST(HttpMultipart, WhatTheReadersRefuse) {
  char b[200];
  // Before a header, and sizes below 1 and below 81.
  Exchange open(Multipart("--XyZ\r\nname=\"a\"\r\n\r\n" + std::string(300, 'd') + "\r\n--XyZ--\r\n"));
  // Data asked for before any part header is refused with -1.
  EXPECT_EQ(open.h->ReadPartData(b, sizeof b), -1);
  ASSERT_EQ(open.h->ReadPartHeader(b, sizeof b, nullptr, 0), 0);
  // A size of 0 is refused. Sizes from 1 to 80 give 0 and read nothing, even with 300 bytes
  // waiting, while 81 reads exactly 81 of them.
  EXPECT_EQ(open.h->ReadPartData(b, 0), -1);
  EXPECT_EQ(open.h->ReadPartData(b, 80), 0);
  EXPECT_EQ(open.h->ReadPartData(b, 81), 81);
  EXPECT_EQ(open.h->ReadPartData(b, 80), 0);  // nor with data in hand
  // A header read while a part is open passes over the rest of its data.
  EXPECT_EQ(open.h->ReadPartHeader(b, sizeof b, nullptr, 0), -1);

  struct Case {
    const char* what;
    std::string request;
  } cases[] = {
      {"no boundary", "POST /up HTTP/1.0\r\nContent-length: 20\r\n\r\n--XyZ\r\nname=\"a\"\r\n\r\n"},
      {"a Content-type line too short to hold one", "POST /up HTTP/1.0\r\nContent-type: x; boundary=XyZ\r\n"
                                                    "Content-length: 20\r\n\r\n--XyZ\r\nname=a\r\n\r\n"},
      {"an empty boundary", "POST /up HTTP/1.0\r\nContent-type: multipart/form-data; boundary=\r\n"
                            "Content-length: 20\r\n\r\n--\r\nname=a\r\n\r\nd\r\n"},
      {"no name=", Multipart("--XyZ\r\nContent-Disposition: form-data\r\n\r\nd\r\n--XyZ--\r\n")},
      {"the body ends in the header", Multipart("--XyZ\r\nname=\"a\"\r\nX: y")},
      {"an empty body", Multipart("")},
  };
  // Each malformed request makes both readers answer -1 from the start. The cases are a missing
  // boundary, a line too short to hold one, an empty boundary, a part without name=, a body ending
  // inside the part header, and no body at all.
  for (const auto& c : cases) {
    Exchange x(c.request);
    EXPECT_EQ(x.h->ReadPartHeader(b, sizeof b, nullptr, 0), -1) << c.what;
    EXPECT_EQ(x.h->ReadPartData(b, sizeof b), -1) << c.what;
  }

  // A read ends once fewer than 81 bytes of room are left, though more
  // data follows.
  Exchange room(Multipart("--XyZ\r\nname=\"a\"\r\n\r\n" + std::string(81, 'a') + "\r\n" + std::string(100, 'b') +
                          "\r\n--XyZ--\r\n"));
  ASSERT_EQ(room.h->ReadPartHeader(b, sizeof b, nullptr, 0), 0);
  // After the 81 a's, only 80 bytes of the 161 remain, which is below the 81 a read needs. The
  // read therefore returns 81 instead of going on into the line of b's.
  EXPECT_EQ(room.h->ReadPartData(b, 161), 81);
}

TEST(HttpMultipart, APartEndsWithItsBody) {
  // Without a closing boundary the part's data runs to the body's end.
  Exchange unclosed(Multipart("--XyZ\r\nname=\"a\"\r\n\r\nall of it\r\nand more"));
  // Without a closing boundary, the last part's data runs to the end of the body, line ends
  // included.
  EXPECT_EQ(ReadParts(*unclosed.h), (std::vector<Part>{{"a", "", "all of it\r\nand more"}}));

  // A part that runs past the body: nothing beyond Content-length is read,
  // not even what follows on the connection.
  const std::string body = "--XyZ\r\nname=\"a\"\r\n\r\n0123456789";
  // Content-length is 4 more than the body prefix, so the part's data stops after "ABCD". The read
  // that follows gets "EF" and the rest, which shows the parser took nothing past the announced
  // length.
  Exchange cut(Multipart(body + "ABCDEF\r\n--XyZ--\r\n", static_cast<long>(body.size()) + 4));
  EXPECT_EQ(ReadParts(*cut.h), (std::vector<Part>{{"a", "", "0123456789ABCD"}}));
  std::string rest(64, '\0');
  cut.h->read(rest.data(), 64);
  // gcount gives how many bytes the read got, since the stream ends before 64.
  rest.resize(static_cast<size_t>(cut.h->gcount()));
  EXPECT_EQ(rest, "EF\r\n--XyZ--\r\n");

  // A line longer than the reader's buffer is data all along, even where a
  // piece of it starts like the boundary.
  const std::string longLine = std::string(1023, 'x') + "--XyZ--";
  Exchange wide(Multipart("--XyZ\r\nname=\"a\"\r\n\r\n" + longLine + "\r\n--XyZ--\r\n"));
  // With a 300-byte buffer, a read can start inside the long line where "--XyZ--" stands. It stays
  // data because it does not begin a line.
  EXPECT_EQ(ReadParts(*wide.h, 300), (std::vector<Part>{{"a", "", longLine}}));
}

TEST(HttpRequest, RequestsBeyondTheBoundsAreRefused) {
  std::string many = "GET / HTTP/1.0\r\n";
  // The loop adds kMaxHeaderLines + 1 header lines, one more than allowed.
  for (int i = 0; i <= kMaxHeaderLines; ++i) many += "X-" + std::to_string(i) + ": y\r\n";
  many += "\r\n";
  struct Case {
    std::string request;
    bool refused;
  } cases[] = {
      {"GET /" + std::string(kMaxRequestLine, 'a') + " HTTP/1.0\r\n\r\n", true},
      {"GET / HTTP/1.0\r\nX: " + std::string(kMaxRequestLine, 'a') + "\r\n\r\n", true},
      {many, true},
      {"POST / HTTP/1.0\r\nContent-length: 65537\r\n\r\n", true},
      {"POST / HTTP/1.0\r\nContent-length: -1\r\n\r\n", true},
      {"POST / HTTP/1.0\r\nContent-length: 99999999999999999999999\r\n\r\n", true},
      {"POST / HTTP/1.0\r\nContent-length: 65536\r\n\r\nx=1", false},
      {"GET /" + std::string(kMaxRequestLine - 20, 'a') + " HTTP/1.0\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    Exchange x(c.request);
    EXPECT_EQ(x.h->Refused(), c.refused) << c.request.substr(0, 60);
  }
}

// The framing headers every answer carries after its status line, as a
// browser reads them.
#define FRAMING "X-Frame-Options: SAMEORIGIN\r\nContent-Security-Policy: frame-ancestors 'self'\r\n"

class HttpAnswer : public ::testing::Test {
 protected:
  // The computer name is reset before and after each test, because NoHeaderValueCarriesALineEnd
  // writes one into the registry and the Server header is built from it.
  void SetUp() override { ResetComputerName(); }
  void TearDown() override { ResetComputerName(); }
  testsupport::TempStateDir state_;
};

TEST_F(HttpAnswer, StatusLineOnceWithTheFixedHeaders) {
  struct Case {
    const char* code;
    bool expires;
    const char* out;
  } cases[] = {
      {"200", false, "HTTP/1.0 200 OK\r\nServer: /1.0\r\n" FRAMING},
      {"302", false, "HTTP/1.0 302 Moved\r\nServer: /1.0\r\n" FRAMING},
      {"404", false, "HTTP/1.0 404 Error\r\nServer: /1.0\r\n" FRAMING},
      {"401", false, "HTTP/1.0 401 Error\r\nWWW-Authenticate: BASIC realm=\"DVN\"\r\nServer: /1.0\r\n" FRAMING},
      {"200", true, "HTTP/1.0 200 OK\r\nServer: /1.0\r\n" FRAMING "Expires: Thu, 01 Jan 1970 00:00:00 GMT\r\n"},
  };
  // Each code gets its reason text: OK for 200, Moved for 302 and Error for the others. 401 adds
  // the WWW-Authenticate line, and expires adds a date in the past. The second call with "500"
  // writes nothing, so the status line goes out only once.
  for (const auto& c : cases) {
    Exchange x("GET / HTTP/1.0\r\n\r\n");
    x.h->WriteStatus(c.code, c.expires);
    x.h->WriteStatus("500", true);
    EXPECT_EQ(x.Output(), c.out);
  }
}

TEST_F(HttpAnswer, NoHeaderValueCarriesALineEnd) {
  plat::RegKey k;
  // The computer name is given a CR LF and a header of its own to check how the Server line
  // handles it.
  ASSERT_EQ(plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", k), 0);
  ASSERT_EQ(k.SetString("ComputerName", "HOST\r\nX-Set: 1"), 0);
  Exchange x("GET / HTTP/1.0\r\n\r\n");
  x.h->WriteStatus("200\r\nX-Code: 2", false);
  x.h->WriteContentType("text/plain\r\nX-Type: 3");
  x.h->WriteContentType("image/gif");
  // Carriage returns and line feeds are dropped from the computer name, the status code and the
  // content type, so each value stays on its own header line while its other text remains. The
  // second content type writes nothing.
  EXPECT_EQ(x.Output(),
            "HTTP/1.0 200X-Code: 2 OK\r\nServer: HOSTX-Set: 1/1.0\r\n" FRAMING "Content-type: text/plainX-Type: 3\r\n");
}

// Files served from a scratch directory that is the working directory meanwhile.
class SendFileTest : public ::testing::Test {
 protected:
  // mkdtemp makes a fresh directory, and the test moves into it. It writes the served files plus
  // files that must be refused: a secret file, a file of an unserved type and a FIFO under gifs.
  // The old directory is saved so TearDown can return to it before the tree, still the current
  // directory until then, is removed.
  void SetUp() override {
    char tmpl[] = "/tmp/sendfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    mkdir("gifs", 0755);
    mkdir("help", 0755);
    // The picture holds CR LF and NUL bytes, so the comparison shows pictures are sent byte for
    // byte.
    testsupport::WriteFile("gifs/buttonba.gif", std::string("GIF89a\r\n\x00\x01", 10));
    testsupport::WriteFile("help/index.htm", "<p>one\r\ntwo\r</p>\r\n");
    testsupport::WriteFile("x.sec", "secret");
    testsupport::WriteFile("readme.txt", "text");
    mkfifo("gifs/pipe.gif", 0644);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_), 0);
    testsupport::RemoveTree(dir_);
  }
  std::string dir_;
  char old_[4096];
};

TEST_F(SendFileTest, ServesPicturesAndTextUnderTheirCutNames) {
  {
    Exchange x("GET / HTTP/1.0\r\n\r\n");
    // "buttonbackground.gif" is cut to "buttonba.gif" and found, and its bytes follow the
    // Content-type line unchanged. In the HTML file each CR LF becomes LF, while the lone CR
    // stays.
    EXPECT_EQ(x.h->SendFile("gifs/buttonbackground.gif"), 0);
    std::string out = x.Output();
    EXPECT_NE(out.find("HTTP/1.0 200 OK\r\n"), std::string::npos);
    std::string tail = "Content-type: image/gif\r\n\r\n" + std::string("GIF89a\r\n\x00\x01", 10);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
  {
    Exchange x("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(x.h->SendFile("help/index.htm"), 0);
    std::string out = x.Output();
    const std::string tail = "Content-type: text/html\r\n\r\n<p>one\ntwo\r</p>\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  }
}

// A name keeps 8 characters before its dot and 4 from it on.
TEST_F(SendFileTest, TheCutKeepsEightAndFourCharacters) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"gifs/buttonba.gif", "image/gif"},  // 8 characters: as it is
      {"help/index.html", "text/html"},    // the dot and three more
  };
  // "index.html" is cut to "index.htm", the dot plus three letters, and is served as text/html.
  for (const auto& c : cases) {
    Exchange x("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(x.h->SendFile(c.path), 0) << c.path;
    EXPECT_NE(x.Output().find(std::string("Content-type: ") + c.type + "\r\n"), std::string::npos) << c.path;
  }
}

TEST_F(SendFileTest, RefusesNamesOutsideTheFilesItServes) {
  const std::string_view refused[] = {
      "../gifs/buttonba.gif", "gifs/../gifs/buttonba.gif", "gifs\\buttonba.gif",
      std::string_view("gifs/buttonba.gif\0.gif", 22), "/etc/passwd.gif", "x.sec.gif",
      "readme.txt", "gifs/missing.gif", "gifs/pipe.gif", "gifs", "",
  };
  for (auto name : refused) {
    Exchange x("GET / HTTP/1.0\r\n\r\n");
    // Each name is refused with -1 and the answer stays empty. The names are parent steps,
    // backslashes, an embedded NUL kept by the 22-character view, an absolute path, a second
    // extension, an unserved type, a missing file, a FIFO, a directory and the empty name.
    EXPECT_EQ(x.h->SendFile(name), -1) << name;
    EXPECT_EQ(x.Output(), "") << name;
  }
}

// A host record as the web host fills it, over one end of a socket pair.
struct HostRecord {
  // The record points into this object's own args and headers arrays, so the object has to stay
  // where it was made. fds[0] carries a connection the test owns, fds[1] is the client end read by
  // Receive, and "--rest" stands for bytes the host has already read.
  HostRecord() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    connection = plat::TcpInit(fds[0]);
    std::memset(&record, 0, sizeof record);
    record.size = sizeof record;
    record.socket = fds[0];
    record.scheme = "http";
    record.host = record.hostAgain = "HOSTNAME";
    record.path = "/ssa/a%20b";
    record.port = 8080;
    record.arguments = args;
    record.argumentCount = 2;
    record.headerLines = headers;
    record.headerCount = 2;
    record.method = "POST";
    record.serverName = "127.0.0.1";
    record.serverPort = 8080;
    record.connection = connection;
    record.receivedData = "--rest";
    record.receivedCount = 6;
  }
  ~HostRecord() {
    // The test closes the connection itself, because http built from the record leaves it open.
    plat::TcpClose(connection);
    close(fds[1]);
  }
  std::string Receive() {
    char buf[4096];
    // MSG_DONTWAIT returns at once, so Receive gives only what has already arrived and the empty
    // string otherwise.
    ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  const char* args[2] = {"x=a%20b", "pageid=0"};
  const char* headers[2] = {"Host: server:81", "Authorization: Basic dTpw"};
  int fds[2];
  plat::TcpConnection* connection;
  HostRequest record;
};

TEST(HttpFromHost, TakesTheRecordAsItIsAndLeavesTheConnectionOpen) {
  HostRecord r;
  {
    // Method, path and arguments are taken as the record gives them, without decoding, so "%20"
    // stays. Host and credentials are still parsed from the header lines. CurrentRequestValues
    // shows the record's server name only while h lives.
    http h(r.record);
    EXPECT_TRUE(h.FromHost());
    EXPECT_STREQ(h.Method(), "POST");
    EXPECT_STREQ(h.Path(), "/ssa/a%20b");
    EXPECT_EQ(ArgsOf(h), (std::vector<std::string>{"x=a%20b", "pageid=0"}));
    EXPECT_STREQ(h.HostValue(), "server:81");
    EXPECT_STREQ(h.User(), "u");
    EXPECT_STREQ(h.Password(), "p");
    EXPECT_STREQ(h.Scheme(), "http");
    EXPECT_STREQ(CurrentRequestValues().serverName, "127.0.0.1");
    // What the host had read is read first.
    std::string first(6, '\0');
    h.read(first.data(), 6);
    EXPECT_EQ(first, "--rest");
    h << "answer";
  }
  EXPECT_EQ(CurrentRequestValues().serverName, nullptr);
  // Once h has ended, the answer is waiting at the peer.
  EXPECT_EQ(r.Receive(), "answer");
  // The socket is still the host's.
  EXPECT_EQ(send(r.fds[0], "x", 1, MSG_NOSIGNAL), 1);
}

TEST(HttpFromHost, ConcurrentRequestsKeepTheirOwnValuesAndCodePages) {
  CPMapping* local = KXLoadCPMapping(1252);
  CPMapping* ebcdic = KXLoadCPMapping(37);
  ASSERT_NE(ebcdic, nullptr);
  HostRecord plain, converted;
  converted.record.localMapping = local;
  converted.record.clientMapping = ebcdic;
  converted.record.serverName = "other";

  // The counter holds each thread until both http objects exist, so two requests are live at once.
  // Each thread must still see its own server name, so these values cannot sit in one shared slot.
  std::atomic<int> ready{0};
  auto page = [&](HostRecord& r, const char* server) {
    http h(r.record);
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();  // both requests live at once
    EXPECT_STREQ(CurrentRequestValues().serverName, server);
    h.WriteContentType("text/html");
    h << "A\xe9" << std::flush;
  };
  std::thread a(page, std::ref(plain), "127.0.0.1");
  std::thread b(page, std::ref(converted), "other");
  a.join();
  b.join();
  // The plain request's bytes, 0xE9 included, go out unchanged. The converted one must end in the
  // two bytes the client mapping gives for that text.
  EXPECT_EQ(plain.Receive(), "Content-type: text/html\r\nA\xe9");
  // Everything after the switch is converted (for the code pages browsers
  // use, the header's ASCII stays as it is).
  std::string out = converted.Receive();
  EXPECT_EQ(out.substr(out.size() - 2), "\xc1\x51");
  KXFreeCPMapping(local);
  KXFreeCPMapping(ebcdic);
}

// A loopback server that parses one request per connection.
class HttpOverSocket : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free loopback port, which Connect reads back through Port().
  HttpOverSocket() : listener_(0, htonl(INADDR_LOOPBACK)) {}
  int Connect() {
    int s = testsupport::ConnectLoopback(listener_.Port());
    EXPECT_GE(s, 0);
    return s;
  }
  std::unique_ptr<http> Accept() {
    uint32_t peer;
    plat::SOCKET s = listener_.Accept(&peer);
    EXPECT_NE(s, plat::INVALID_SOCKET);
    // http parses the request while it is built, so a client's bytes must be sent before or during
    // Accept.
    return std::make_unique<http>(s);
  }
  static std::string ReadAll(int s) { return testsupport::ReadUntilClosed(s); }
  ListenSocket listener_;
};

TEST_F(HttpOverSocket, ParsesARequestSentInManySmallWrites) {
  const std::string request =
      "POST /ssa?pageid=3 HTTP/1.0\r\nAuthorization: Basic YWUkaM59x0YpbvG0\r\n"
      "Content-length: 9\r\n\r\nnode=12&x";
  int c = Connect();
  // The client sends one byte at a time with pauses. The parser therefore sees many short receives
  // and has to join them across the request line, headers and body.
  std::thread client([&] {
    for (char ch : request) {
      send(c, &ch, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto h = Accept();
  client.join();
  EXPECT_STREQ(h->Method(), "POST");
  EXPECT_EQ(ArgsOf(*h), (std::vector<std::string>{"pageid=3", "node=12", "x"}));
  EXPECT_STREQ(h->User(), "admin");
  EXPECT_STREQ(h->Password(), "secret");
  h->WriteStatus("200", false);
  *h << "\r\nok";
  h.reset();  // closes the connection
  EXPECT_EQ(ReadAll(c), "HTTP/1.0 200 OK\r\nServer: /1.0\r\n" FRAMING "\r\nok");
  close(c);
}

// A HEAD request is answered as a GET would be, but only the head goes out.
TEST_F(HttpOverSocket, AHeadRequestGetsTheHeadOfItsAnswerOnly) {
  // The same answer is written for HEAD and GET. For HEAD, everything after the empty line that
  // ends the head is dropped, including the 3000 b's and the later "\r\n\r\n". Leaving the inner
  // block ends the http, which flushes and closes, so ReadAll sees the end of the stream.
  for (const char* method : {"HEAD", "GET"}) {
    int c = Connect();
    const std::string request = std::string(method) + " /ssa HTTP/1.0\r\n\r\n";
    send(c, request.data(), request.size(), MSG_NOSIGNAL);
    {
      auto h = Accept();
      h->WriteStatus("200", false);
      h->WriteContentType("text/html");
      *h << "\r\n" << std::string(3000, 'b') << "\r\n\r\nmore";
    }
    const std::string head = "HTTP/1.0 200 OK\r\nServer: /1.0\r\n" FRAMING "Content-type: text/html\r\n\r\n";
    const std::string body = std::string(3000, 'b') + "\r\n\r\nmore";
    EXPECT_EQ(ReadAll(c), std::strcmp(method, "HEAD") == 0 ? head : head + body) << method;
    close(c);
  }
}

TEST_F(HttpOverSocket, UnreadBytesOfAMultipartBodyGoIntoTheHostRecord) {
  int c = Connect();
  const std::string request =
      "POST /up HTTP/1.0\r\nContent-type: multipart/form-data; boundary=BB\r\nContent-length: 8\r\n\r\n--BB\r\nxy";
  ASSERT_EQ(send(c, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  auto h = Accept();
  HostRequest r;
  // The multipart body is not read during parsing, so its 8 bytes come back as receivedData. The
  // header lines keep their carriage returns, and the socket matches the connection's.
  h->FillHostRequest(r);
  EXPECT_STREQ(r.method, "POST");
  EXPECT_STREQ(r.path, "/up");
  ASSERT_EQ(r.headerCount, 2);
  EXPECT_STREQ(r.headerLines[1], "Content-length: 8\r");
  EXPECT_EQ(std::string(r.receivedData, static_cast<size_t>(r.receivedCount)), "--BB\r\nxy");
  EXPECT_EQ(r.socket, plat::TcpSocket(r.connection));
  close(c);
}

TEST_F(HttpOverSocket, ASilentClientTimesOutAndAnOverLongHeaderIsRefused) {
  int old = plat::TcpTimeout();
  // With a 100 ms time-out, a client that sends nothing leaves the method null without a refusal.
  plat::SetTcpTimeout(100);
  int silent = Connect();
  auto h = Accept();
  EXPECT_EQ(h->Method(), nullptr);
  EXPECT_FALSE(h->Refused());

  int c = Connect();
  // The Cookie line of 100000 characters is far beyond the line limit, and it is sent from a
  // thread so that the send and Accept run at the same time.
  std::thread client([&] {
    std::string request = "GET / HTTP/1.0\r\nCookie: " + std::string(100000, 'c') + "\r\n\r\n";
    send(c, request.data(), request.size(), MSG_NOSIGNAL);
  });
  auto g = Accept();
  EXPECT_TRUE(g->Refused());
  g.reset();
  client.join();
  close(c);
  close(silent);
  // The usual time-out is restored so that later tests wait as before.
  plat::SetTcpTimeout(old);
}

// When the bytes a client has sent so far hold a whole request: framed all
// at once, and as they come in pieces, each look going on from the last.
TEST(FramingTest, Requests) {
  const std::string longLine(9000, 'a');
  // full holds the request line and 100 header lines, which still frames as complete; many holds
  // one line more and is refused.
  std::string full = "GET / HTTP/1.0\r\n";
  for (int i = 0; i < 100; ++i) full += "X: y\r\n";
  const std::string many = full + "X: y\r\n";
  struct Case {
    std::string bytes;
    plat::Framing want;
  } cases[] = {
      {"GET /ssa HTTP/1.0\r\n", plat::Framing::kIncomplete},
      {"GET /ssa HTTP/1.0\r\n\r\n", plat::Framing::kComplete},
      {"GET /ssa HTTP/1.0\n\n", plat::Framing::kComplete},
      {"POST /ssa HTTP/1.0\r\nContent-length: 5\r\n\r\nab", plat::Framing::kIncomplete},
      {"POST /ssa HTTP/1.0\r\nContent-Length:5 \r\n\r\nabcde", plat::Framing::kComplete},
      {"POST /ssa HTTP/1.0\r\nContent-length: -1\r\n\r\n", plat::Framing::kRefused},
      {"POST /ssa HTTP/1.0\r\nContent-length: 65537\r\n\r\n", plat::Framing::kRefused},
      {"POST /ssa HTTP/1.0\r\nContent-length: 65536\r\n\r\nab", plat::Framing::kIncomplete},  // the bound itself
      {"POST /ssa HTTP/1.0\r\nContent-length: 99999999999999999999\r\n\r\n", plat::Framing::kRefused},
      {"POST /ssa HTTP/1.0\r\nContent-length: 5x\r\n\r\n", plat::Framing::kRefused},
      {"POST /ssa HTTP/1.0\r\nContent-length: 2\r\nContent-length: 3\r\n\r\n", plat::Framing::kRefused},
      {"GET /" + longLine, plat::Framing::kRefused},
      {"GET /" + longLine + "\n\n", plat::Framing::kRefused},
      {"GET / HTTP/1.0\r\nX: " + longLine + "\r\n\r\n", plat::Framing::kRefused},
      {many + "\r\n", plat::Framing::kRefused},
      {full + "\r\n", plat::Framing::kComplete},
      {full + "\r", plat::Framing::kIncomplete},
      // A header line beyond the last one allowed is refused as it starts.
      {full + "X", plat::Framing::kRefused},
      {"\r\n", plat::Framing::kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameRequest(c.bytes), c.want) << c.bytes.substr(0, 60);
    plat::FrameState state;
    plat::Framing framing = plat::Framing::kIncomplete;
    // Each case is also framed in prefixes growing by 7 bytes, with one FrameState carried along,
    // stopping at the first answer other than kIncomplete. A 20-byte text is looked at with 7, 14
    // and 20 bytes, and the result must match that of the whole text.
    for (size_t end = 0; end < c.bytes.size() && framing == plat::Framing::kIncomplete;) {
      end = std::min(end + 7, c.bytes.size());
      framing = FrameRequest(std::string_view(c.bytes).substr(0, end), state);
    }
    EXPECT_EQ(framing, c.want) << "in pieces: " << c.bytes.substr(0, 60);
  }
}

}  // namespace
