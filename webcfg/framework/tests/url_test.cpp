/*
 * Checks the URL helpers: path normalisation, NURL's split of a path into a context and
 * components, URL argument look-up, replacement and removal, ServicePath joining, %-encoding with
 * and without code-page conversion, and parsing request targets and writing them back. Argument
 * look-ups go through a name index that is kept up as arguments change. The tests therefore
 * compare each look-up, on the URL and on a copy, with a plain scan over Arg(i) after every step
 * of a long pseudo-random run of changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "codepage/cpxlate.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/tests/fixtures.h"
#include "webcfg/framework/url.h"

namespace {

std::string Normalised(const char* path) {
  std::string s(path);
  NormalisePath(s.data());
  // NormalisePath writes an earlier '\0' but leaves the std::string's size as it was, so building
  // the result from c_str() cuts it at that terminator.
  return s.c_str();
}

TEST(NormalisePath, DropsEmptyDotAndDotDotSegments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a//b/./c/../d", "/a/b/d"}, {"/../x", "/x"},       {"/a/.", "/a"},          {"/a/..", ""},
      {"//", "/"},                  {"/a/b/..", "/a"},     {"/.hidden/x", "/.hidden/x"},
      {"/a/..b/...", "/a/..b/..."}, {"/a/b/../../../c", "/c"},
  };
  // Trace of "/a/..": "/a" is copied, then "/.." steps the write position back over 'a' and the
  // '/' before it, leaving "". Segments such as "..b" or ".hidden" stay because the dots are not
  // followed by '/' or the end.
  for (const auto& c : cases) EXPECT_EQ(Normalised(c.in), c.out) << c.in;
}

TEST(NURL, SplitsContextAndComponents) {
  struct Case {
    const char* path;
    const char* context;
    std::vector<std::string> components;
  } cases[] = {
      {"/A::B/ssa/main", "A::B", {"ssa", "main"}},
      {"/ssa/A::B", "", {"ssa", "A::B"}},
      {"/A::B", "", {"A::B"}},
      {"/A::B::C/main", "A::B::C", {"main"}},
      {"/ssa/x", "", {"ssa", "x"}},
      {"/ssa/", "", {"ssa"}},
      {"/", "", {}},
      {"/a//b", "", {"a", "b"}},
  };
  // A context is split off only when the first segment holds "::" and another segment follows it.
  // So "/A::B" alone and "/ssa/A::B" give no context.
  for (const auto& c : cases) {
    NURL url;
    // SetPath normalises before splitting, so "/a//b" yields two components and a trailing '/'
    // adds no empty one.
    url.SetPath(c.path);
    EXPECT_STREQ(url.Context(), c.context) << c.path;
    std::vector<std::string> got;
    for (int32_t i = 0; i < url.ComponentCount(); ++i) got.emplace_back(url.Component(i));
    EXPECT_EQ(got, c.components) << c.path;
  }
}

TEST(NURL, RelativePathsAndContextRebuildThePath) {
  NURL url;
  url.SetPath("/A::B/ssa");
  // A path without a leading '/' is appended to the whole current path, context included.
  url.SetRelativePath("main");
  EXPECT_STREQ(url.Path(), "/A::B/ssa/main");
  // A path with a leading '/' is placed under the current context "A::B".
  url.SetRelativePath("/ssa/x");
  EXPECT_STREQ(url.Path(), "/A::B/ssa/x");
  // The path is rebuilt from the new context and the components kept from before; it is not split
  // again.
  url.SetContext("C::D");
  EXPECT_STREQ(url.Path(), "/C::D/ssa/x");
  EXPECT_STREQ(url.Context(), "C::D");

  // The copy owns its own context and component texts.
  NURL copy(url);
  EXPECT_STREQ(copy.Context(), "C::D");
  ASSERT_EQ(copy.ComponentCount(), 2);
  EXPECT_STREQ(copy.Component(1), "x");
}

TEST(URL, ArgumentsByNameAndOccurrence) {
  URL url;
  // This text is named "nodeX", so look-ups of "node" skip it while it still counts in ArgCount().
  url.AddArgText("nodeX=1");
  url.AddArg("node", "12");
  url.AddArg("node", "13");
  EXPECT_STREQ(url.GetArg("node"), "12");
  EXPECT_STREQ(url.GetArg("node", 1), "13");
  EXPECT_EQ(url.GetArg("node", 2), nullptr);
  // Names must match exactly: "nod" is only a prefix of "node".
  EXPECT_EQ(url.GetArg("nod"), nullptr);

  // Replacing an argument that is not there adds nothing.
  EXPECT_EQ(url.SetArg("absent", "1"), nullptr);
  EXPECT_EQ(url.ArgCount(), 3);
  // SetArg gives the whole new "name=value" text, not just the value.
  EXPECT_STREQ(url.SetArg("node", "14", 1), "node=14");

  EXPECT_EQ(url.RemoveArg("node", 1), 1);  // the last of three
  ASSERT_EQ(url.ArgCount(), 2);
  EXPECT_EQ(url.RemoveArg("nodeX"), 1);  // the first: the rest moves up
  ASSERT_EQ(url.ArgCount(), 1);
  EXPECT_STREQ(url.Arg(0), "node=12");
  EXPECT_EQ(url.RemoveArg("nodeX"), 0);
  EXPECT_EQ(url.Arg(-1), nullptr);
  EXPECT_EQ(url.Arg(1), nullptr);
}

namespace {

// What a scan from the first argument finds: the n-th whose text begins with
// the name and '='. The look-ups must agree with it whatever changed.
const char* Scanned(const URL& url, const std::string& name, int32_t n) {
  for (int32_t i = 0; i < url.ArgCount(); ++i) {
    const char* a = url.Arg(i);
    // A match is the name followed directly by '='. `n` counts down only on matches. For the name
    // "a=b", the text "a=b=7" matches even though its indexed name is "a".
    if (std::strncmp(a, name.c_str(), name.size()) == 0 && a[name.size()] == '=' && n-- == 0) return a + name.size() + 1;
  }
  return nullptr;
}

}  // namespace

TEST(URL, LookUpsAgreeWithAScanThroughEveryChange) {
  URL url;
  // "" matches texts that begin with '='. "a=b" takes the scanning path of the look-ups because it
  // holds '='. "ab" shares a prefix with "a".
  const std::vector<std::string> names = {"a", "b", "ab", "", "a=b"};
  uint32_t seed = 7;
  // A fixed seed with a linear congruential step gives the same sequence of changes on every run.
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int step = 0; step < 800; ++step) {
    const std::string& name = names[next(static_cast<uint32_t>(names.size()))];
    const std::string value = std::to_string(step);
    const int32_t n = static_cast<int32_t>(next(3));
    switch (next(7)) {
      case 0:
      case 1: url.AddArg(name.c_str(), value.c_str()); break;
      case 2: url.AddArgText((name + "=b=" + value).c_str()); break;
      case 3: url.AddArgText(name.c_str()); break;  // no '=': no name
      case 4: url.SetArg(name.c_str(), value.c_str(), n); break;
      case 5: url.RemoveArg(name.c_str(), n); break;
      default:
        if (next(2) == 0) url.RemoveArgs(name.c_str());
        break;
    }
    // The copy builds its own index from its own texts, so comparing it catches any index that
    // still points into the original.
    const URL copy(url);
    for (const std::string& asked : names) {
      int32_t count = 0;
      while (Scanned(url, asked, count) != nullptr) ++count;
      ASSERT_EQ(url.ArgCount(asked.c_str()), count) << "step " << step << " name " << asked;
      ASSERT_EQ(copy.ArgCount(asked.c_str()), count) << "step " << step << " name " << asked;
      // k reaches count so that asking one past the last occurrence is also checked to give null.
      for (int32_t k = 0; k <= count; ++k) {
        const char* expected = Scanned(url, asked, k);
        ASSERT_STREQ(url.GetArg(asked.c_str(), k), expected) << "step " << step << " " << asked << " " << k;
        ASSERT_STREQ(copy.GetArg(asked.c_str(), k), expected) << "step " << step << " " << asked << " " << k;
      }
    }
  }
}

TEST(URL, RemoveArgsTakesEveryOneOfTheNameAndKeepsTheOrder) {
  URL url;
  // "x" has no '=', so it has no name and RemoveArgs("x") leaves it. "xy=4" differs in name.
  for (const char* a : {"x=1", "page=2", "x=3", "xy=4", "x", "x=5"}) url.AddArgText(a);
  EXPECT_EQ(url.RemoveArgs("x"), 3);
  ASSERT_EQ(url.ArgCount(), 3);
  EXPECT_STREQ(url.Arg(0), "page=2");
  EXPECT_STREQ(url.Arg(1), "xy=4");
  EXPECT_STREQ(url.Arg(2), "x");
  EXPECT_EQ(url.GetArg("x"), nullptr);
  EXPECT_EQ(url.RemoveArgs("x"), 0);
  EXPECT_STREQ(url.GetArg("xy"), "4");

  for (const char* a : {"m=1", "m=2", "n=0", "m=3", "m=4"}) url.AddArgText(a);
  // The first two "m" arguments stay and the later two go. "n=0" keeps its order and ends up last.
  EXPECT_EQ(url.RemoveArgs("m", 2), 2);  // the first two stay
  EXPECT_EQ(url.ArgCount("m"), 2);
  EXPECT_STREQ(url.GetArg("m", 1), "2");
  EXPECT_STREQ(url.Arg(url.ArgCount() - 1), "n=0");
}

TEST(ServicePath, JoinsContextAndService) {
  EXPECT_STREQ(ServicePath("", "StorBase").Text(), "StorBase");
  // A null context is treated like an empty one.
  EXPECT_STREQ(ServicePath(nullptr, "StorBase").Text(), "StorBase");
  ServicePath p("A::B", "StorBase");
  EXPECT_STREQ(p.Text(), "A::B::StorBase");
  ServicePath q = p;
  // Assigning over an object that already holds a text replaces that text.
  q = p;
  EXPECT_STREQ(q.Text(), "A::B::StorBase");
}

std::string Encoded(const char* text, CPMapping* local = nullptr, CPMapping* client = nullptr) {
  std::ostringstream s;
  // The stream is left in hexadecimal so that the trailing 10 shows the base WriteUrlEncoded
  // leaves behind.
  s << std::hex;
  WriteUrlEncoded(s, text, local, client);
  s << 10;  // the base is decimal again afterwards
  return s.str();
}

TEST(WriteUrlEncoded, EncodesAllButLettersAndDigits) {
  // '/' is escaped as well, since only letters and digits pass unchanged.
  EXPECT_EQ(Encoded("a b/c09Z"), "a%20b%2fc09Z10");
  EXPECT_EQ(Encoded("\xe9&=?%"), "%e9%26%3d%3f%2510");
  // A null text writes nothing but still resets the base.
  EXPECT_EQ(Encoded(nullptr), "10");
}

TEST(WriteUrlEncoded, ConvertsToTheBrowsersCodePageOnlyWithBothMappings) {
  CPMapping* local = KXLoadCPMapping(1252);
  CPMapping* ebcdic = KXLoadCPMapping(37);
  ASSERT_NE(local, nullptr);
  ASSERT_NE(ebcdic, nullptr);
  // With both mappings the space and "\xe9" are converted before escaping, while the letter 'x' is
  // written unconverted.
  EXPECT_EQ(Encoded("\xe9 x", local, ebcdic), "%51%40x10");
  // One mapping alone means no conversion: the byte is escaped as it is.
  EXPECT_EQ(Encoded("\xe9", local, nullptr), "%e910");
  KXFreeCPMapping(local);
  KXFreeCPMapping(ebcdic);
}

TEST(URL, ParsesTargetsAndWritesThemBack) {
  struct Case {
    const char* target;
    const char* path;
    std::vector<std::string> args;
    const char* written;
  } cases[] = {
      {"/ssa?pageid=0&node=12", "/ssa", {"pageid=0", "node=12"}, "/ssa?pageid=0&node=12"},
      {"/a%20b/c+d?x=1+2%26y", "/a b/c d", {"x=1 2&y"}, "/a%20b/c%20d?x=1%202%26y"},
      {"/a%3Fb?x=1", "/a?b", {"x=1"}, "/a%3fb?x=1"},
      {"/a%23b", "/a#b", {}, "/a%23b"},
      {"/ssa?a=1?b=2", "/ssa", {"b=2"}, "/ssa?b=2"},
      {"/ssa?x?y=%41%4a%zz", "/ssa", {"y=AJ%zz"}, "/ssa?y=AJ%25zz"},
      {"/p?v=a%3db", "/p", {"v=a=b"}, "/p?v=a%3db"},
      {"/x/../ssa", "/ssa", {}, "/ssa"},
  };
  for (const auto& c : cases) {
    std::string target = c.target;
    URL url;
    // ParseRequestTarget works in place on a writable copy of the target.
    ParseRequestTarget(target.data(), url);
    EXPECT_STREQ(url.Path(), c.path) << c.target;
    EXPECT_EQ(ArgsOf(url), c.args) << c.target;
    std::ostringstream written;
    written << url;
    // Writing uses lower-case hex ("%3F" becomes "%3f") and encodes a literal '%' as "%25".
    EXPECT_EQ(written.str(), c.written) << c.target;

    // What was written parses to the same request.
    std::string again = written.str();
    URL reparsed;
    ParseRequestTarget(again.data(), reparsed);
    EXPECT_STREQ(reparsed.Path(), url.Path()) << c.target;
    EXPECT_EQ(ArgsOf(reparsed), ArgsOf(url)) << c.target;
  }
}

TEST(URL, WritesEveryPartThatIsPresent) {
  URL url;
  url.SetScheme("http");
  url.SetHost("server");
  url.SetPort(8080);
  url.SetPath("/ssa");
  url.AddArgText("bare");
  url.AddArg("n", "1 2");
  url.SetFragment("top one");
  std::ostringstream s;
  s << url;
  // A text without '=' is written as "bare=". The port follows the host and precedes the path.
  EXPECT_EQ(s.str(), "http://server:8080/ssa?bare=&n=1%202#top%20one");

  URL copy(url);
  // The copy owns its path, so clearing the original's path leaves the copy's output unchanged.
  url.SetPath(nullptr);
  std::ostringstream c;
  c << copy;
  EXPECT_EQ(c.str(), s.str());
}

}  // namespace
