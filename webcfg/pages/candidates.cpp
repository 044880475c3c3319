// The wizard's second page: the disks or resources that could become
// components of the new resource, with check boxes, pool and mirroring-order
// choices and the browser checks that guard the selection.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/pagetable.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

// Message numbers passed to AddMessage; kInvalidName and kNoAdapter are instead compared with the
// back-end's failure code to decide how a refused request is reported.
constexpr uint32_t kNoName = 4721, kBadName = 4723, kCandidatesFailed = 4712, kInsufficient = 4720,
                   kNumberMissing = 6506, kUnprotected = 7003,
                   kInvalidName = 6844, kNoAdapter = 6845;
// Sentinel pool count. It is set when there are no candidates or the reply lacks a pool field, and
// it keeps the pool column and the unprotected warning off the page.
constexpr uint32_t kNoPoolInformation = 0xFFFFFFFF;
constexpr uint32_t kRecord = rec::kResourceRecord;
// Bytes per candidate in the location table; Location reads the first four as text and the sixth
// as a number.
constexpr uint32_t kLocationSize = 6;
constexpr uint32_t kPoolListPage = 24;
// Kind set by ResourceIconName for which a row shows the serial text instead of the name text.
constexpr uint32_t kDiskKind = 68;

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

uint32_t Fail(StorPages& page, uint32_t code) {
  page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassString, nullptr);
  return code;
}

// What the back-end offered, each part read within its field.
struct Candidates {
  // count is the number of records kept; the first countA of them form group A and the rest group
  // B, and ReadCandidates keeps countA <= count.
  uint32_t count = 0, countA = 0;
  std::vector<uint8_t> records;
  // After ReadCandidates, poolCount equals pools.size() unless it is kNoPoolInformation.
  uint32_t poolCount = 0;
  std::vector<uint8_t> pools;
  std::vector<uint8_t> locations;  // 6 bytes a candidate, or empty
  const uint8_t* Record(uint32_t i) const { return &records[static_cast<size_t>(i) * kRecord]; }
  std::string Location(uint32_t i) const {
    // An empty table or a zero first byte means no location; otherwise bytes A B C D x 7 give
    // "ABCD-7". %.4s also stops at a zero byte, and four characters, a dash and three digits fit
    // in text.
    if (locations.empty() || locations[i * kLocationSize] == 0) return "";
    const auto* l = &locations[i * kLocationSize];
    char text[16];
    std::snprintf(text, sizeof text, "%.4s-%u", reinterpret_cast<const char*>(l), l[5]);
    return text;
  }
};

// Reply layout: parameter 0 announces the count, 1 gives countA, 2 is a counted record field and 3
// the pool count, then optionally the pool bytes and the location table, whose index depends on
// whether pool bytes came.
void ReadCandidates(const IpcMessage& m, Candidates& c) {
  const uint32_t announced = ReplyU32(m, 0, 0);
  c.countA = ReplyU32(m, 1, 0);
  uint32_t listed = 0, status = 0;
  uint8_t* field = CopyCountedField(m, 2, 0, 4, kRecord, &listed, &status);
  // The smaller count wins, so records never reads past the field: 5 announced and 3 listed keep
  // 3, and a missing field keeps 0.
  c.count = std::min(announced, field ? listed : 0);
  // The copied field starts with a 4-byte count ahead of the records and is owned here, hence the
  // delete[].
  if (field) c.records.assign(field + 4, field + 4 + static_cast<size_t>(c.count) * kRecord);
  delete[] field;
  // Without candidates the two counts are the whole reply.
  if (c.count == 0) {
    c.countA = 0;
    c.poolCount = kNoPoolInformation;
    return;
  }
  const uint32_t poolField = 3;
  c.poolCount = ReplyU32(m, poolField, kNoPoolInformation);
  uint32_t next = poolField + 1;
  // Pool bytes follow only when the count is real and nonzero; the location table then sits one
  // parameter further.
  if (c.poolCount != 0 && c.poolCount != kNoPoolInformation) {
    const uint32_t size = next < m.ReplyParamCount() ? m.ReplyParamSize(next) : 0;
    const auto* p = static_cast<const uint8_t*>(size ? m.ReplyParam(next) : nullptr);
    // At most poolCount bytes are kept and poolCount is cut to what arrived: 4 announced over a
    // 2-byte field leave 2 pools, an empty field leaves 0.
    c.pools.assign(p, p + std::min(size, c.poolCount));
    c.poolCount = static_cast<uint32_t>(c.pools.size());
    ++next;
  }
  // The location table is used only if it covers 6 bytes for every candidate; otherwise locations
  // stays empty and the location column is left out.
  if (next < m.ReplyParamCount() && m.ReplyParamSize(next) >= c.count * kLocationSize && c.count > 0) {
    const auto* p = static_cast<const uint8_t*>(m.ReplyParam(next));
    c.locations.assign(p, p + static_cast<size_t>(c.count) * kLocationSize);
  }
  if (c.countA > c.count) c.countA = c.count;
}

// Width 2 and precision 2 give a zero-padded index: 3 becomes "03". It prefixes check box values
// and names the r, p and l fields, and CheckOrder reads the first two characters of a value back.
std::string RowIndex(uint32_t i) {
  char text[8];
  std::snprintf(text, sizeof text, "%*.*d", 2, 2, static_cast<int>(i));
  return text;
}

// Options come in pairs sharing a number with alternating loaded labels: k = 0, 1, 2 give 1 (3696
// text), 1 (3697 text), 2 (3696 text).
std::string OrderOption(const StorPages& page, uint32_t k) {
  return std::to_string(k / 2 + 1) + " (" + TextOf(page.Load(k % 2 == 0 ? 3696 : 3697)) + ")";
}

// The head script of the page: the status line, the number of components
// and the selection checks.
std::string HeadScript(const StorPages& page, uint32_t title, uint32_t components, uint32_t candidates,
                       uint32_t maxComponents) {
  const char letter = page.filterLetter;
  auto text = [&](uint32_t id) { return std::string(TextOf(page.Load(id))); };
  std::string js = "<script language=\"JavaScript\">\n<!-- Begin to hide script contents from old browsers\n";
  js += "window.defaultStatus='" + text(title) + "';\n";
  // For 'Y' numComps is 1 and the upper limit below is skipped, so a full check passes any number
  // of boxes from one up.
  js += "numComps = " + std::to_string(letter == 'Y' ? 1 : components) + ";\n";
  js += "function CheckCompSelection( fullCheck )\n"
        "  {\n"
        "  var checked = 0;\n"
        "  var elements = document.CfgForm.elements;\n"
        "  for ( var i = 0; i < elements.length; i++ )\n"
        "    if ( elements[i].name == 'cArrCandSN' && elements[i].checked ) checked++;\n";
  if (letter != 'Y')
    js += "  if ( checked > numComps ) { alert( '" + text(3732) + "' ); return false; }\n";
  js += "  if ( fullCheck && checked < numComps ) { alert( '" + text(3733) +
        "' ); return false; }\n"
        "  return true;\n"
        "  }\n";
  // Only 'O' and 'G' get the order checks. isSelected has slot 0 for the default option plus one
  // per order position; optionOldIndex keeps each row's previous choice so CheckSelection can free
  // it or restore it after a rejected pick.
  if (letter == 'O' || letter == 'G') {
    const uint32_t slots = std::min(candidates, maxComponents);
    js += "isSelected = new Array(";
    for (uint32_t i = 0; i < slots + 1; ++i) js += i ? ", false" : "false";
    js += ");\noptionOldIndex = new Array(";
    for (uint32_t i = 0; i < candidates; ++i) js += i ? ", 0" : "0";
    js += ");\n";
    // In CheckOrder a row left at option 0 counts as a default; failed is set when a default
    // follows an explicit order, or when the inner loop finds earlier defaults or the same order
    // on a checked row. With confirm, all-default is refused too, and the checked count must equal
    // numacomp.
    js += "function CheckSelection( fieldName, num )\n"
          "  {\n"
          "  var field = document.CfgForm.elements[fieldName];\n"
          "  var index = field.selectedIndex;\n"
          "  if ( index != 0 )\n"
          "    {\n"
          "    if ( index > Number( document.CfgForm.numacomp.value ) )\n"
          "      { alert( '" + text(3699) + "' ); field.selectedIndex = optionOldIndex[num]; return false; }\n"
          "    if ( isSelected[index] )\n"
          "      { alert( '" + text(3700) + "' ); field.selectedIndex = optionOldIndex[num]; return false; }\n"
          "    isSelected[index] = true;\n"
          "    }\n"
          "  if ( optionOldIndex[num] != 0 ) isSelected[optionOldIndex[num]] = false;\n"
          "  optionOldIndex[num] = index;\n"
          "  return true;\n"
          "  }\n"
          "function CheckOrder( confirm )\n"
          "  {\n"
          "  if ( !CheckCompSelection( true ) ) return false;\n"
          "  var boxes = document.CfgForm.elements['cArrCandSN'];\n"
          "  if ( boxes.length == undefined ) boxes = [ boxes ];\n"
          "  var checked = 0, defaults = 0, failed = false;\n"
          "  var orders = new Array( boxes.length );\n"
          "  for ( var i = 0; i < boxes.length && !failed; i++ )\n"
          "    {\n"
          "    orders[i] = -1;\n"
          "    if ( !boxes[i].checked ) continue;\n"
          "    checked++;\n"
          "    var order = document.CfgForm.elements['r' + boxes[i].value.substring( 0, 2 )].selectedIndex;\n"
          "    orders[i] = order;\n"
          "    if ( order == 0 ) { defaults++; if ( defaults != checked ) failed = true; continue; }\n"
          "    for ( var j = i - 1; j >= 1 && !failed; j-- )\n"
          "      if ( defaults > 0 || ( boxes[j].checked && orders[j] == order ) ) failed = true;\n"
          "    }\n"
          "  if ( confirm && !failed && defaults == checked )\n"
          "    { alert( '" + text(3720) + "' ); return false; }\n"
          "  if ( failed )\n"
          "    {\n"
          "    if ( defaults > 0 && defaults < checked ) alert( '" + text(3721) + "' );\n"
          "    else alert( '" + text(3719) + "' );\n"
          "    return false;\n"
          "    }\n"
          "  if ( checked != Number( document.CfgForm.numacomp.value ) ) { alert( '" + text(4714) +
          "' ); return false; }\n"
          "  return true;\n"
          "  }\n";
  }
  js += "// End the hiding here -->\n</script>\n";
  return js;
}

// A list appears only when there is a choice: several pools, or one nonzero pool. pools[0] is read
// only when poolCount >= 1, which matches pools.size(). A nonzero first pool is preselected, and
// picking the value-0 fallback option then asks for confirmation, returning to index 1 if
// declined. Otherwise the cell shows "0" for one zero pool or the fallback text for none, and a
// hidden field sends 0.
void WritePoolCell(StorPages& page, const Candidates& c, const std::string& field) {
  ExtNHttp& s = page.Stream();
  const std::string fallback = TextOf(page.Load(3715));
  s << "    <td align=center>";
  if (c.poolCount > 1 || (c.poolCount == 1 && c.pools[0] != 0)) {
    s << "<select name=" << field << " size=1";
    if (c.pools[0] != 0) {
      s << " onChange=\"if ( this.selectedIndex == 0 && !window.confirm( '" << TextOf(page.Load(6053))
        << "' ) ) this.selectedIndex = 1;\"";
    }
    s << ">\n";
    if (c.pools[0] == 0) {
      s << "<option selected value=0>" << fallback << "\n";
    } else {
      s << "<option value=0>" << fallback << "\n<option selected>" << static_cast<uint32_t>(c.pools[0]) << "\n";
    }
    for (size_t i = 1; i < c.pools.size(); ++i) s << "<option>" << static_cast<uint32_t>(c.pools[i]) << "\n";
    s << "</select>";
  } else {
    s << (c.poolCount == 1 ? "0" : fallback);
    s.HiddenULong(field.c_str(), 0);
  }
  s << "</td>\n";
}

}  // namespace

// Returns 0 after writing the page, or the first failure code: missing or bad name, missing
// number, attribute error, transport status, back-end code, or kInsufficient.
uint32_t CreateArrayCands(StorPages& page, int32_t mode) {
  ExtNHttp& s = page.Stream();
  const uint32_t action = page.actionId;
  // Any action other than the two create actions uses page 13, which changes the count line and
  // omits the hidden name.
  const uint32_t pageId = action == kActionCreateArray || action == kActionCreate ? 7 : 13;
  ShiftPageIds(page, pageId);
  const char letter = page.filterLetter;

  uint32_t components = 1;
  // 'Y' and 'E' take no name and keep one component; other letters need the typed name, cut to 14
  // characters before padding, and an optional count that must not be empty when sent.
  if (letter != 'Y' && letter != 'E') {
    const char* typed = s.GetArg("newarn");
    if (Empty(typed)) return Fail(page, kNoName);
    char padded[16];
    if (!PadResourceName(std::string(typed, strnlen(typed, 14)).c_str(), letter, padded)) return Fail(page, kBadName);
    std::memcpy(page.name, padded, sizeof page.name);
    const char* number = s.GetArg("numacomp");
    if (number != nullptr) {
      if (*number == '\0') return Fail(page, kNumberMissing);
      components = SubmittedCount(number);
    }
  }
  AttributeValues values;
  if (const uint32_t rc = ReadAttributesFor(page, mode, components, values); rc != 0) return rc;

  IpcMessage message(REQ_ARRAY_CANDIDATES);
  AddAddressFields(page, message);
  AddU32Field(message, static_cast<uint8_t>(letter));
  AddU32Field(message, static_cast<uint32_t>(values.entries.size()));
  message.AddParam(values.entries.data(), static_cast<uint32_t>(values.entries.size() * sizeof(SdsEntry)));
  const uint32_t status = AskStorBase(page, message);
  // Statuses from kIpcNotSent up return without a message; smaller nonzero ones carry a back-end
  // failure.
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    const RequestStatus failure = ReplyStatus(message, status);
    // Name and adapter failures show the back-end text alone; others are wrapped in the
    // candidates-failed message.
    if (failure.Code == kInvalidName || failure.Code == kNoAdapter)
      page.AddSrnMessage(&failure, kMessageError, kClassString);
    else
      page.AddSrnStatusMessage(&failure, kCandidatesFailed, kMessageError, kClassString);
    return failure.Code;
  }
  Candidates c;
  ReadCandidates(message, c);
  if (c.count < values.minComponents || c.count < components) return Fail(page, kInsufficient);
  // 'Y', 'F' and 'T' never get the pool column or the warning; for other letters, zero reported
  // pools still show the column, each cell sending 0, plus the warning.
  const bool poolColumn = letter != 'Y' && letter != 'F' && letter != 'T' && c.poolCount != kNoPoolInformation;
  if (letter != 'Y' && letter != 'F' && letter != 'T' && c.poolCount == 0)
    page.AddMessage(static_cast<int32_t>(kUnprotected), kMessageWarning, kClassString, nullptr);

  const uint32_t title = page.returnPage == kPoolListPage ? kActionCreatePool : PageTable[pageId].title;
  page.WritePageHeader(HeadScript(page, title, components, c.count, values.maxComponents).c_str());
  WriteWizardHeading(page, pageId, 40, 125, 4705);

  WriteAttributeForm(page, values.entries.data(), static_cast<uint32_t>(values.entries.size()), values.minComponents,
                     values.maxComponents, false, kFormSummary, page.name, components);
  s << "</table>\n";
  WriteAttributeHiddenFields(page, values.entries.data(), values.entries.size());
  s << "<p>\n";
  // Page 13 offers 1 to count; page 7 shows the requested count, or the attribute range when that
  // count is below the minimum.
  if (pageId == 13) {
    s << TextOf(page.Load(4708)) << "  1 ... " << c.count << "\n";
  } else {
    s << TextOf(page.Load(4706)) << " ";
    if (components < values.minComponents) s << values.minComponents << " ... " << values.maxComponents;
    else s << components;
    s << "\n";
  }

  const bool order = letter == 'O' || letter == 'G';
  const bool locations = !c.locations.empty();
  auto head = [&](uint32_t id) { s << "    <td align=center nowrap><b>" << TextOf(page.Load(id)) << "</b></td>\n"; };
  s << "<table border=1>\n  <tr align=center>\n    <td></td>\n";
  if (poolColumn) head(3673);
  if (order) head(3695);
  if (locations) head(3701);
  head(3302);
  head(4204);
  head(4401);
  head(3421);
  s << "  </tr>";

  // Boxes start checked when every candidate is needed, e.g. 3 components from 3 candidates, but
  // never for 'O'.
  const bool allChecked = components == c.count && letter != 'O';
  for (uint32_t i = 0; i < c.count; ++i) {
    const uint8_t* r = c.Record(i);
    const bool onB = i >= c.countA;
    // A spacer row precedes the first group B row only when group A is not empty.
    if (c.countA >= 1 && i == c.countA) s << "\n  <tr><td colspan=5 height=6 bgcolor=white> &nbsp </td></tr>";
    s << "\n  <tr align=center>\n    <td>";
    const std::string serial(reinterpret_cast<const char*>(r + rec::resource::kSerial),
                             strnlen(reinterpret_cast<const char*>(r + rec::resource::kSerial), 15));
    const std::string index = RowIndex(i);
    // The value is the serial alone for 'Y', else the two-digit index plus serial, with 'A' or 'B'
    // appended when networkGiven.
    std::string value = letter == 'Y' ? serial : index + serial;
    if (letter != 'Y' && values.networkGiven) value += onB ? 'B' : 'A';
    if (letter == 'Y')
      s.CheckBox("cArrCandSN", HtmlEscaped(value.c_str()).c_str(), 0, nullptr);
    else
      s.CheckBox("cArrCandSN", HtmlEscaped(value.c_str()).c_str(), allChecked ? 1 : 0,
                 "return CheckCompSelection( false );");
    s << "</td>\n";
    if (poolColumn) WritePoolCell(page, c, "p" + index);
    if (order) {
      // Row i is this row's optionOldIndex slot; the list holds the default entry plus one per
      // component, so order indices run 1 to components.
      s << "    <td><select name=r" << index << " size=1 onChange=\"return CheckSelection( 'r" << index << "', " << i
        << " );\">\n<option selected>" << TextOf(page.Load(3715)) << "\n";
      for (uint32_t k = 0; k < components; ++k) s << "<option>" << OrderOption(page, k) << "\n";
      s << "</select></td>\n";
    }
    if (locations) {
      const std::string location = c.Location(i);
      s << "    <td nowrap>";
      if (location.empty()) {
        s << "&nbsp";
      } else {
        s << HtmlEscaped(location.c_str());
        s.Hidden(("l" + index).c_str(), HtmlEscaped(location.c_str()).c_str());
      }
      s << "</td>\n";
    }
    uint32_t kind = 0;
    // ResourceIconName sets kind from the serial, letter, type code and status byte; kind picks
    // serial or name text below.
    ResourceIconName(page, serial.c_str(), letter, plat::LoadLE32(r + rec::resource::kTypeCode), &kind,
                     static_cast<char>(r[rec::resource::kListBytes]), 0);
    const std::string shown = kind == kDiskKind ? ResourceSerialText(page, serial.c_str())
                                                : ResourceNameText(page, serial.c_str());
    s << "    <td nowrap>" << HtmlEscaped(shown.c_str()) << "</td>\n";
    s << "    <td nowrap>"
      << ResourceStatusText(page, static_cast<char>(r[rec::resource::kListBytes]), r[rec::resource::kListBytes + 1], 0)
      << "</td>\n";
    float size;
    // The float is copied out of the record bytes, then shown with 1e9 as divisor and the loaded
    // unit text.
    std::memcpy(&size, r + rec::resource::kSize, sizeof size);
    s << "    <td align=right nowrap>" << page.FormatSize(size, 1000000000.0f) << TextOf(page.Load(3310))
      << "</td>\n";
    // The group column is written once per group, spanning its rows: 5 candidates with countA 2
    // give A over 2 rows at row 0 and B over 3 at row 2; countA 0 gives B over all 5 at row 0.
    const uint32_t networkRows = onB ? c.count - c.countA : c.countA;
    if (i == 0 || i == c.countA)
      s << "<td bgcolor=lightblue align=center valign=center rowspan=" << networkRows << "><b>" << (onB ? 'B' : 'A')
        << "</b></td>\n";
    s << "  </tr>";
  }
  s << "\n</table>\n";
  // Only page 7 carries the name forward as newarn, cut to 15 characters.
  if (pageId == 7) s.Hidden("newarn", HtmlEscaped(std::string(page.name, strnlen(page.name, 15)).c_str()).c_str());
  return 0;
}
