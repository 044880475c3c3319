// Keys, colours and characters of the terminal layer, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

namespace pc = plat::console;

namespace {

// Decodes one key from bytes that arrive together; a wait for more ends the
// key (as a real terminal's pause would).
int32_t Decode(const std::string& bytes, size_t* used = nullptr) {
  // Once the bytes are used up, a timed wait gives kNoByte, which ends any sequence, and a
  // blocking read gives kResized; used then shows that the decoder read no byte past the key.
  size_t at = 0;
  auto next = [&](int timeoutMs) -> int {
    if (at < bytes.size()) return static_cast<unsigned char>(bytes[at++]);
    return timeoutMs < 0 ? pc::kResized : pc::kNoByte;
  };
  pc::KeyDecoder decoder;
  const int32_t key = decoder.Next(next);
  if (used) *used = at;
  return key;
}

TEST(ConsoleKeys, SequencesBecomeKeyCodes) {
  // From the table: modifier parameter 2 adds 0x10000, 5 adds 0x20000 and 3 adds 0x40000 to a
  // key's code, as does an Escape before a plain character, which is also upper-cased. Parameters
  // 6, 7 and 4 are ignored, as are unknown sequences and bytes outside ASCII. DEL and backspace
  // both give 8, and \x1bOP and \x1b[11~ give the same code.
  const struct {
    const char* bytes;
    int32_t code;
  } cases[] = {
      {"\r", 13},
      {"\x1b", 27},
      {"\x7f", 8},
      {"\b", 8},
      {"\t", 9},
      {"a", 'a'},
      {"Y", 'Y'},
      {"\x1bOP", 0x7000},
      {"\x1bOQ", 0x7100},
      {"\x1bOR", 0x7200},
      {"\x1bOS", 0x7300},
      {"\x1b[11~", 0x7000},
      {"\x1b[15~", 0x7400},
      {"\x1b[17~", 0x7500},
      {"\x1b[18~", 0x7600},
      {"\x1b[19~", 0x7700},
      {"\x1b[20~", 0x7800},
      {"\x1b[21~", 0x7900},
      {"\x1b[23~", 0x7A00},
      {"\x1b[24~", 0x7B00},
      {"\x1b[1;5P", 0x27000},
      {"\x1b[1;2P", 0x17000},
      {"\x1b[15;2~", 0x17400},
      {"\x1b[5~", 0x2100},
      {"\x1b[6~", 0x2200},
      {"\x1b[4~", 0x2300},
      {"\x1b[F", 0x2300},
      {"\x1bOF", 0x2300},
      {"\x1b[1~", 0x2400},
      {"\x1b[H", 0x2400},
      {"\x1bOH", 0x2400},
      {"\x1b[D", 0x2500},
      {"\x1b[A", 0x2600},
      {"\x1b[C", 0x2700},
      {"\x1b[B", 0x2800},
      {"\x1b[1;5A", 0x22600},
      {"\x1b[1;3B", 0x42800},
      {"\x1b[2~", 0x2D00},
      {"\x1b[3~", 0x2E00},
      {"\x1bx", 'X' + 0x40000},
      {"\x1b" "5", '5' + 0x40000},
      // Modifier pairs, keys the screens do not know, foreign characters.
      {"\x1b[1;6P", pc::kIgnoredKey},
      {"\x1b[1;7A", pc::kIgnoredKey},
      {"\x1b[1;4A", pc::kIgnoredKey},
      {"\x1b[Z", pc::kIgnoredKey},
      {"\x1b[99~", pc::kIgnoredKey},
      {"\xc3\xa9", pc::kIgnoredKey},
  };
  for (const auto& c : cases) {
    size_t used = 0;
    EXPECT_EQ(Decode(c.bytes, &used), c.code) << "bytes " << std::string(c.bytes).substr(1);
    EXPECT_EQ(used, std::string(c.bytes).size()) << "bytes " << std::string(c.bytes).substr(1);
  }
}

TEST(ConsoleKeys, ALoneEscapeLeavesTheNextKeyAlone) {
  std::string bytes = "\x1b";
  size_t at = 0;
  int waits = 0;
  // Every timed wait reports that nothing came, even with bytes left, so the Escape's wait always
  // ends the key; only blocking reads consume bytes.
  auto next = [&](int timeoutMs) -> int {
    if (timeoutMs >= 0) {
      ++waits;
      return pc::kNoByte;  // nothing followed within the wait
    }
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : pc::kResized;
  };
  pc::KeyDecoder decoder;
  EXPECT_EQ(decoder.Next(next), 27);
  EXPECT_EQ(waits, 1);
  bytes = "\x1bq";
  at = 0;
  // The q that followed is not joined to the Escape as an Alt key; it comes back as its own key on
  // the next call.
  EXPECT_EQ(decoder.Next(next), 27);
  EXPECT_EQ(decoder.Next(next), 'q');
  EXPECT_EQ(decoder.Next(next), pc::kResized);
}

// Keys that arrive together within the Escape's wait, as a program or a
// quick typist sends them: each is decoded whole, none is lost.
TEST(ConsoleKeys, KeysInARowAfterAnEscapeAreEachTheirOwn) {
  // An Escape followed by Escape, Return or Tab stays a lone Escape, and a second Escape starts a
  // sequence of its own.
  const struct {
    const char* bytes;
    std::vector<int32_t> keys;
  } cases[] = {
      {"\x1b\x1b", {27, 27}},
      {"\x1b\x1b\x1b", {27, 27, 27}},
      {"\x1b\r", {27, 13}},
      {"\x1b\t", {27, 9}},
      {"\x1b\x1b[A", {27, 0x2600}},
      {"\x1b[A\x1b", {0x2600, 27}},
      {"\x1b\x1bOP\r", {27, 0x7000, 13}},
      {"\x1bx\x1b\x1b", {'X' + 0x40000, 27, 27}},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes;
    size_t at = 0;
    auto next = [&](int timeoutMs) -> int {
      if (at < bytes.size()) return static_cast<unsigned char>(bytes[at++]);
      return timeoutMs < 0 ? pc::kResized : pc::kNoByte;
    };
    pc::KeyDecoder decoder;
    std::vector<int32_t> keys;
    // The loop ends when the blocking read at the end of the bytes passes kResized through.
    for (int32_t key; (key = decoder.Next(next)) != pc::kResized;) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << "bytes " << bytes.substr(1);
  }
}

TEST(ConsoleColours, AttributesBecomeSgr) {
  const struct {
    uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x4F, "\x1b[0;97;41m"}, {0x70, "\x1b[0;30;47m"}, {0x1F, "\x1b[0;97;44m"},
      {0x31, "\x1b[0;34;46m"}, {0x20, "\x1b[0;30;42m"}, {0x2E, "\x1b[0;93;42m"}, {0xCF, "\x1b[0;97;41m"},
      {0x16, "\x1b[0;33;44m"}, {0x09, "\x1b[0;94;40m"},
  };
  // From the table: the low nibble picks the foreground and the high nibble the background, with
  // the three colour bits reversed (1 gives 34 or 44, 4 gives 31 or 41). The foreground's bit 3
  // selects the bright 90s range and the background's bit 3 is dropped, so 0xCF comes out like
  // 0x4F.
  for (const auto& c : cases) {
    std::string out;
    pc::AppendSgr(out, c.attribute);
    EXPECT_EQ(out, c.sgr) << std::hex << int(c.attribute);
  }
  std::string move;
  pc::AppendCursorMove(move, 0, 0);
  pc::AppendCursorMove(move, 79, 24);
  // Columns and rows start at 0 and are sent one-based, row first: (79, 24) becomes 25;80.
  EXPECT_EQ(move, "\x1b[1;1H\x1b[25;80H");
}

TEST(ConsoleCharacters, CodePage437AsUtf8) {
  const struct {
    uint8_t c;
    const char* utf8;
  } cases[] = {
      {'A', "A"},          {' ', " "},          {0x00, " "},         {0xC9, "\u2554"}, {0xBB, "\u2557"},
      {0xC8, "\u255a"},    {0xBC, "\u255d"},    {0xBA, "\u2551"},    {0xCD, "\u2550"}, {0xCC, "\u2560"},
      {0xB9, "\u2563"},    {0xDA, "\u250c"},    {0xBF, "\u2510"},    {0xC0, "\u2514"}, {0xD9, "\u2518"},
      {0xB3, "\u2502"},    {0xC4, "\u2500"},    {0xC3, "\u251c"},    {0xB4, "\u2524"}, {0xB0, "\u2591"},
      {0x1E, "\u25b2"},    {0x1F, "\u25bc"},    {0x7F, "\u2302"},    {0xE1, "\u00df"}, {0xFF, "\u00a0"},
  };
  // Byte 0 becomes a space, and control bytes and high bytes become their code page 437 glyphs in
  // UTF-8.
  for (const auto& c : cases) EXPECT_EQ(pc::Cp437ToUtf8(c.c), c.utf8) << std::hex << int(c.c);
}

}  // namespace
