// Texts of transaction results in page messages.
#include <cstdio>

#include "webcfg/framework/storpages.h"

namespace {

struct ResultRow {
  uint8_t errorClass;  // 5 application, 3 network (also for class 4)
  int16_t code;
  uint32_t textId;
};

// Lookup goes by result class and code together, first match wins. For example, class 5 code -480
// gives text 6622. Code -3 maps to 6626 in both classes.
const ResultRow kResultTexts[] = {
    {5, -599, 6640}, {5, -491, 6645}, {5, -486, 6644}, {5, -484, 6650}, {5, -482, 6651}, {5, -481, 6620},
    {5, -480, 6622}, {5, -479, 6621}, {5, -477, 6638}, {5, -476, 6639}, {5, -474, 6623}, {5, -399, 6641},
    {5, -398, 6642}, {5, -35, 6649},  {5, -34, 6643},  {5, -31, 6637},  {5, -24, 6635},  {5, -23, 6634},
    {5, -22, 6633},  {5, -21, 6628},  {5, -20, 6648},  {5, -17, 6632},  {5, -16, 6636},  {5, -14, 6629},
    {5, -13, 6631},  {5, -12, 6624},  {5, -4, 6630},   {5, -3, 6626},   {5, -2, 6647},   {3, -31, 6704},
    {3, -30, 6703},  {3, -27, 6702},  {3, -26, 6701},  {3, -8, 6700},   {3, -4, 6642},   {3, -3, 6626},
};

// Builds the message text in out. First comes the optional text of m.extra plus a space, then the
// table text for the code. When no row matches, the numbered status text is appended after that
// prefix.
ResString& ResultText(const StorPages& page, const Message& m, uint8_t table, ResString& out) {
  out = "";
  if (m.extra != 0) {
    out = page.Load(m.extra).Text();
    out += " ";
  }
  for (const ResultRow& row : kResultTexts) {
    if (row.errorClass == table && row.code == m.key.code) {
      out += page.Load(row.textId).Text();
      return out;
    }
  }
  return page.NumberedStatusText(m, out);
}

}  // namespace

ResString& StorPages::ApplicationResultText(const Message& message, ResString& out) const {
  return ResultText(*this, message, 5, out);
}

ResString& StorPages::NetworkResultText(const Message& message, ResString& out) const {
  return ResultText(*this, message, 3, out);
}

ResString& StorPages::NumberedStatusText(const Message& message, ResString& out) const {
  out += Load(message.key.errorClass).Text();
  char number[24];
  // A precision of 10 on an integer pads it to at least ten digits, so -12 is written as
  // -0000000012.
  std::snprintf(number, sizeof number, "%.10ld", static_cast<long>(message.key.code));
  out += number;
  return out;
}

char* PoolReference(uint8_t letterIndex, uint8_t number, char* buffer) {
  // Buffer must hold at least 8 bytes, and longer output is cut off at that size. For example,
  // letterIndex 2 and number 7 give "C7", and number 255 gives "C255".
  std::snprintf(buffer, 8, "%c%u", 'A' + letterIndex, static_cast<unsigned>(number));
  return buffer;
}
