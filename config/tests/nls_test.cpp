// The message-file reader on small files written by each test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/dialogs.h"
#include "config/errorlog.h"
#include "config/nls.h"
#include "platform/testsupport/testsupport.h"

namespace {

// Each test gets its own temporary directory, with an error log in it and the symbols WIN and PC
// defined. The log must be open before any file is loaded, so that the reader's complaints land in
// the file that Log() reads back.
class NlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ErrorLogOpen((dir.path() + "/ErrorLog.cfg").c_str()));
    NLS_Define("WIN");
    NLS_Define("PC");
  }
  // Closes every loaded section and drops the symbols so that the next test starts with nothing
  // loaded. The log is closed last, after anything the close itself might write.
  void TearDown() override {
    NLS_Close();
    NLS_Undefine();
    ErrorLogClose();
  }
  // Each call overwrites the same test.nls and loads only the named section. The tests use the
  // result this way: 1 means the section was found and 2 means it was not.
  int Load(const std::string& content, const char* section = "S") {
    const std::string path = dir.path() + "/test.nls";
    testsupport::WriteFile(path, content);
    return NLS_OpenPath(path.c_str(), section);
  }
  // Expands an item of section S into the fixture's buffer with up to two values, of which `count`
  // are read. The result is copied into a std::string before the next call reuses the buffer.
  std::string Text(const char* item, int count = 0, const char* v1 = nullptr, const char* v2 = nullptr) {
    const char* values[2] = {v1, v2};
    return GetNLS_Text(buffer, "S", item, count, values);
  }
  // Reads the whole log, so a find() matches any line written since SetUp.
  std::string Log() { return testsupport::ReadFile(dir.path() + "/ErrorLog.cfg"); }

  testsupport::TempStateDir dir;
  char buffer[kNlsBufferSize];
};

// Only the first ".[S" header is read, and its items end at the next header. "C" lives only under
// the second ".[S", so it is not found and its lookup is logged. "T" was never asked for, so its
// item is absent too.
TEST_F(NlsTest, OnlyTheFirstSectionOfTheNameUpToTheNextHeader) {
  ASSERT_EQ(Load(".[Other\n.A\nother\n.[S\n.A\nfirst\n.[T\n.B\nin T\n.[S\n.A\nsecond\n.C\nnever\n"), 1);
  EXPECT_EQ(Text("A"), "first");
  EXPECT_EQ(GetNLS_Item("S", "C", NLS_Sections()), nullptr);
  EXPECT_EQ(GetNLS_Item("T", "B", NLS_Sections()), nullptr);
  EXPECT_NE(Log().find("Failed to find Section:S  Item:C"), std::string::npos);
  // A section missing from the file gives 2 and a log line, not 1.
  EXPECT_EQ(Load(".[Other\n.A\nx\n", "Missing"), 2);
  EXPECT_NE(Log().find("Could not locate NLS Section Missing"), std::string::npos);
}

// A second load of a loaded section adds items it does not yet hold (B) but leaves existing ones
// (A) as they were. Only NLS_Close clears them, after which A reads "third" and B is gone.
TEST_F(NlsTest, ASectionLoadedAgainKeepsTheFirstTextOfEachItemUntilClosed) {
  ASSERT_EQ(Load(".[S\n.A\nfirst\n"), 1);
  ASSERT_EQ(Load(".[S\n.A\nsecond\n.B\nonly in the second\n"), 1);
  EXPECT_EQ(Text("A"), "first");
  EXPECT_EQ(Text("B"), "only in the second");
  NLS_Close();
  ASSERT_EQ(Load(".[S\n.A\nthird\n"), 1);
  EXPECT_EQ(Text("A"), "third");
  EXPECT_EQ(GetNLS_Item("S", "B", NLS_Sections()), nullptr);
}

TEST_F(NlsTest, ItemTexts) {
  ASSERT_EQ(Load(".[S\n"
                 ".Empty\n"
                 ".One\n"
                 "single line\n"
                 ".Two trailing words are ignored\n"
                 "a\n"
                 "; a comment inside the item\n"
                 "/* another */\n"
                 "b\n"
                 ".-\n"
                 "outside any item\n"
                 ".Crlf\r\n"
                 "windows line\r\n"),
            1);
  EXPECT_EQ(Text("Empty"), "");
  EXPECT_EQ(Text("One"), "single line");
  EXPECT_EQ(Text("Two"), "a\nb");
  EXPECT_EQ(Text("Crlf"), "windows line");
  EXPECT_EQ(Text("Missing"), "** Get NLS Error **");
}

// 250 characters come back as 199 plus 51, each piece a line of its own. A line of exactly 199
// stays one piece, with no empty piece after it before "z".
TEST_F(NlsTest, LongLinesAreReadInPartsOfOneHundredNinetyNine) {
  const std::string line(250, 'x');
  const std::string exact(199, 'y');
  ASSERT_EQ(Load(".[S\n.Long\n" + line + "\n.Exact\n" + exact + "\nz\n"), 1);
  EXPECT_EQ(Text("Long"), std::string(199, 'x') + "\n" + std::string(51, 'x'));
  EXPECT_EQ(Text("Exact"), exact + "\nz");
}

// "outer-off" and the whole inner block are skipped because NOTDEFINED is not defined, even though
// WIN is, so only the outer #else text remains. Several names after #ifdef must all be defined,
// and after #ifndef none may be. A stray #endif or #else, an unknown directive and a bare "#"
// change nothing and leave no text.
TEST_F(NlsTest, ConditionalBlocks) {
  ASSERT_EQ(Load(".[S\n"
                 ".Nested\n"
                 "#ifdef NOTDEFINED\n"
                 "outer-off\n"
                 "#ifdef WIN\n"
                 "inner-on-but-outer-off\n"
                 "#else\n"
                 "inner-else-outer-off\n"
                 "#endif\n"
                 "#else\n"
                 "outer-else\n"
                 "#endif\n"
                 ".Two\n"
                 "#ifdef WIN NOTDEFINED\n"
                 "both-needed\n"
                 "#endif\n"
                 "#ifndef WIN NOTDEFINED\n"
                 "none-may-be\n"
                 "#endif\n"
                 "#ifdef WIN PC\n"
                 "both-defined\n"
                 "#endif\n"
                 "#ifndef HIDDEN\n"
                 "not-hidden\n"
                 "#endif\n"
                 "#endif\n"
                 "#else\n"
                 "#bogus directive\n"
                 "#\n"
                 "after-stray-endif\n"),
            1);
  EXPECT_EQ(Text("Nested"), "outer-else");
  EXPECT_EQ(Text("Two"), "both-defined\nnot-hidden\nafter-stray-endif");
}

// $n inserts value n, $$ gives one '$', and $Name$ inserts that item of the same section, expanded
// in turn, even when it is defined later (Ref2). An unknown reference becomes the error text in
// place, and the rest of the line is kept.
TEST_F(NlsTest, SubstitutionAndReferences) {
  ASSERT_EQ(Load(".[S\n"
                 ".Cost\nCost $$5 for $1\n"
                 ".Title\nThe Title\n"
                 ".Ref\n$Title$ - $1\n"
                 ".Nest\n<$Ref2$>\n"
                 ".Ref2\n[$Title$]\n"
                 ".Two\n$2 before $1\n"
                 ".Dollars\nCosts $$9\n"
                 ".Dangling\n$Nothing$ here\n"
                 ".Plain\nno markers\n"),
            1);
  EXPECT_EQ(Text("Cost", 1, "disk"), "Cost $5 for disk");
  EXPECT_EQ(Text("Ref", 1, "x"), "The Title - x");
  EXPECT_EQ(Text("Nest"), "<[The Title]>");
  EXPECT_EQ(Text("Two", 2, "a", "b"), "b before a");
  EXPECT_EQ(Text("Dollars"), "Costs $9");
  EXPECT_EQ(Text("Dangling"), "** Get NLS Error ** here");
  NlsItem* plain = GetNLS_Item("S", "Plain", NLS_Sections());
  ASSERT_NE(plain, nullptr);
  // EXPECT_EQ on C strings compares pointers: an item without markers comes back as its own stored
  // text, not a copy in the buffer.
  EXPECT_EQ(GetNLS_Text(buffer, "S", "Plain", 0, nullptr), plain->text);
  EXPECT_EQ(GetNLS_Item("S", "Cost", NLS_Sections())->SubstitutionCount, 1);
  EXPECT_EQ(GetNLS_Item("S", "Ref", NLS_Sections())->reference, 1);
  EXPECT_EQ(GetNLS_Item("S", "Cost", NLS_Sections())->reference, 0);
}

// Count, Gap, Twice, the Loop/Back cycle, Self, Huge and a 100-level chain D1…D100 each break a
// different rule of expansion.
TEST_F(NlsTest, MalformedRequestsGiveTheErrorTextAndALogLine) {
  std::string big(150, 'b');
  std::string content = ".[S\n.Count\none $1\n.Gap\n$1 and $3\n.Twice\n$1 $1\n.Loop\nA $Back$\n.Back\nB $Loop$\n"
                        ".Self\n$Self$\n.Big\n";
  for (int i = 0; i < 60; ++i) content += big + "\n";
  content += ".Huge\n$Big$$Big$\n.Deep\n<$D1$\n";
  for (int i = 1; i < 100; ++i) content += ".D" + std::to_string(i) + "\n<$D" + std::to_string(i + 1) + "$\n";
  ASSERT_EQ(Load(content), 1);
  // Count takes exactly one value, so both zero and two values are refused.
  EXPECT_EQ(Text("Count"), "** Get NLS Error **");
  EXPECT_EQ(Text("Count", 2, "a", "b"), "** Get NLS Error **");
  EXPECT_NE(Log().find("Item Count of section S takes 1 values, 0 given"), std::string::npos);
  // A gap in the numbers ($2 unused) and a value used twice are refused even with two values
  // given.
  EXPECT_EQ(Text("Gap", 2, "a", "b"), "** Get NLS Error **");
  EXPECT_EQ(Text("Twice", 2, "a", "b"), "** Get NLS Error **");
  // The text built before the cycle is found ("A B ") is kept, and the error text follows it.
  EXPECT_EQ(Text("Loop"), "A B ** Get NLS Error **");
  EXPECT_EQ(Text("Self"), "** Get NLS Error **");
  EXPECT_NE(Log().find("Reference cycle at item Loop of section S"), std::string::npos);
  const std::string huge = Text("Huge");
  EXPECT_EQ(huge.size(), static_cast<size_t>(kNlsBufferSize - 1));
  EXPECT_NE(Log().find("expansion cut at 10240 bytes"), std::string::npos);
  const char* many[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  // Deep adds one '<' and each D level one more, so at the depth limit 32 of them precede the
  // error text.
  EXPECT_EQ(Text("Deep").find("** Get NLS Error **"), 32u) << "one < per level, cut at 32";
  EXPECT_NE(Log().find("References nested deeper than 32"), std::string::npos);
  EXPECT_STREQ(GetNLS_Text(buffer, "S", "Count", 10, many), "** Get NLS Error **");
}

// A width or precision too large, a '*', or a width over 7920 gives the signature "?" and an empty
// result. 7920 is still accepted, so with the two brackets no result passes 7922 characters.
TEST_F(NlsTest, FormatItemsWiderThanAScreenAreRefused) {
  ASSERT_EQ(Load(".[S\n.Wide\n[%2100000000d]\n.Precise\n[%.2100000000d]\n.Star\n[%*d]\n.Screen\n[%7920d]\n"
                 ".Over\n[%7921d]\n.Plain\n[%-5d|%.3s]\n"),
            1);
  struct Case {
    const char* item;
    const char* signature;
    bool formatted;
  } cases[] = {
      {"Wide", "?", false}, {"Precise", "?", false}, {"Star", "?", false},
      {"Screen", "d", true}, {"Over", "?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatSignature(NLS_Text("S", c.item, 0)), c.signature) << c.item;
    const std::string text = FormatTextItem("S", c.item, "d", 7);
    EXPECT_EQ(!text.empty(), c.formatted) << c.item;
    EXPECT_LE(text.size(), 7922u) << c.item;
  }
  EXPECT_NE(Log().find("Message file item Wide of section S does not fit its arguments (d)"), std::string::npos);
  // "%-5d" pads 7 to five characters and "%.3s" keeps "abc" of "abcdef".
  EXPECT_EQ(FormatTextItem("S", "Plain", "ds", 7, "abcdef"), "[7    |abc]");
}

// Sixty lines of 198 characters exceed the buffer. The item stops growing, the overflow is logged
// with its input line, and reading goes on, so the next item is still found.
TEST_F(NlsTest, AnItemStopsGrowingAtTheBuffer) {
  std::string content = ".[S\n.Full\n";
  for (int i = 0; i < 60; ++i) content += std::string(198, 'f') + "\n";
  content += ".After\nstill read\n";
  ASSERT_EQ(Load(content), 1);
  EXPECT_LT(Text("Full").size(), static_cast<size_t>(kNlsBufferSize));
  EXPECT_EQ(Text("After"), "still read");
  EXPECT_NE(Log().find("Item Full - Data overflow at input line"), std::string::npos);
}

// NLS_Text writes every result into one shared buffer, so a value may point into the very buffer
// being written. Trace: Name gives "disk", the inner Outer gives "[disk]", and the outer Outer
// wraps that again.
TEST_F(NlsTest, ValuesMayComeFromTheSharedBuffer) {
  ASSERT_EQ(Load(".[S\n.Name\ndisk\n.Wrap\n<$1> and <$1x>\n.Outer\n[$1]\n"), 1);
  const char* inner = NLS_Text("S", "Name", 0);
  // The previous result is the value of the next request into the same buffer.
  const char* first = NLS_Text("S", "Outer", 1, NLS_Text("S", "Outer", 1, inner));
  EXPECT_STREQ(first, "[[disk]]");
}

// Names S0 up to S(kNlsMaxSymbols+1) are defined, then a 26-letter one. The test expects S19 to be
// kept and S20 and the long name not to take effect.
TEST_F(NlsTest, SymbolLimits) {
  NLS_Undefine();
  for (int i = 0; i < kNlsMaxSymbols + 2; ++i) NLS_Define(("S" + std::to_string(i)).c_str());
  NLS_Define("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  ASSERT_EQ(Load(".[S\n.A\n#ifdef S19\nlast\n#endif\n#ifdef S20\nover\n#endif\n#ifdef ABCDEFGHIJKLMNOPQRSTUVWXYZ\nlong\n"
                 "#endif\n"),
            1);
  EXPECT_EQ(Text("A"), "last");
}

// A path with a slash yields its directory. A bare name is looked for along PATH: a missing entry
// is skipped, a trailing slash is accepted, and the result has no trailing slash. The name not
// found on PATH gives 3 and PATH unset gives 2. PATH and Invocation are put back at the end.
TEST_F(NlsTest, FindExecutableDirectory) {
  char* directory = nullptr;
  Invocation = "/opt/ssa/bin/storcfg";
  EXPECT_EQ(FindExecutableDirectory(&directory), 1);
  EXPECT_STREQ(directory, "/opt/ssa/bin");

  const std::string bin = dir.path() + "/bin";
  // Removing any earlier tree first keeps a leftover from another run out of the search.
  testsupport::RemoveTree(bin);
  ASSERT_EQ(system(("mkdir -p " + bin).c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(bin + "/storcfg-test-prog", ""));
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", ("/nonexistent:" + bin + "/").c_str(), 1);
  Invocation = "storcfg-test-prog";
  EXPECT_EQ(FindExecutableDirectory(&directory), 1);
  EXPECT_EQ(std::string(directory), bin);
  Invocation = "storcfg-no-such-prog";
  EXPECT_EQ(FindExecutableDirectory(&directory), 3);
  unsetenv("PATH");
  EXPECT_EQ(FindExecutableDirectory(&directory), 2);
  setenv("PATH", saved.c_str(), 1);
  Invocation = nullptr;
}

// A default file name is a whole path or the bare name, never a cut one.
TEST_F(NlsTest, DefaultFileNamesAreNeverCut) {
  ASSERT_EQ(Load(".[Screen\n.DefaultDumpFileName\nstorcfg.dmp\n", "Screen"), 1);
  const std::string saved = ProgramDirectory;
  const std::string state = dir.path();
  const std::string deep = "/" + std::string(50, 'd');
  const struct {
    std::string program, stateDir, expected;
  } cases[] = {
      {"/opt/ssa", state, "/opt/ssa/storcfg.dmp"},
      {deep, "/var/ssa", "/var/ssa/storcfg.dmp"},
      {deep, deep, "storcfg.dmp"},
  };
  for (const auto& c : cases) {
    // ProgramDirectory is a character array that is written in place and restored after the loop.
    std::snprintf(ProgramDirectory, sizeof ProgramDirectory, "%s", c.program.c_str());
    setenv("SSA_STATE_DIR", c.stateDir.c_str(), 1);
    char name[48];
    DefaultFileName(name, sizeof name, "DefaultDumpFileName");
    EXPECT_EQ(std::string(name), c.expected) << c.program << " " << c.stateDir;
  }
  setenv("SSA_STATE_DIR", state.c_str(), 1);
  std::snprintf(ProgramDirectory, sizeof ProgramDirectory, "%s", saved.c_str());
}

}  // namespace
