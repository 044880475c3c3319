// The attribute form: a resource type's SDS entries written as a read-only
// table (views), a one-line summary (candidate page) or a form with inputs,
// value checks and the browser scripts that repeat them (creation and
// modification pages); the value check that the reading of a submission
// applies too, and the default name of a new array.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/wizard.h"

namespace {

// The codes ValidateAttributeValue returns; 0 means the value is accepted.
constexpr uint32_t kTooSmall = 4716, kTooBig = 4717, kOutOfStep = 4730, kNotDoubling = 4733;
// The non-zero results of AttributeHint: an empty hint text, or no hint for the id.
constexpr uint32_t kNoHintText = 7000, kNoHint = 114;
constexpr uint32_t kPoolListPage = 24, kPoolViewPage = 25;
constexpr size_t kSelectLimit = 15;  // more allowed values than this take a text input
// The longest array name MakeUniqueName returns.
constexpr size_t kNameLength = 14;

// The hint lists: a filter's own list, then the generic one.
const std::map<uint32_t, uint32_t>& GenericHints() {
  // Maps attribute id to hint text id; used when the filter's own list has no entry for the id.
  static const std::map<uint32_t, uint32_t> hints = {
      {1, 6101},  {21, 6102}, {7, 6103},  {8, 6104},  {50, 6105}, {9, 6107},  {49, 6106}, {15, 6108},
      {48, 6110}, {17, 6109}, {31, 6111}, {36, 6112}, {42, 6113}, {34, 6114}, {11, 6115},
  };
  return hints;
}

// Letters with an empty list, and letters not listed at all, both fall through to the generic
// hints.
const std::map<uint32_t, uint32_t>* FilterHints(char letter) {
  static const std::map<char, std::map<uint32_t, uint32_t>> lists = {
      {'F', {{0, 6120}, {3, 6121}}},
      {'K', {{0, 6160}, {4, 6161}, {3, 6142}}},
      {'O', {{0, 6180}, {3, 6181}}},
      {'G', {}},
      {'Y', {}},
      {'T', {}},
  };
  auto it = lists.find(letter);
  return it == lists.end() ? nullptr : &it->second;
}

// Maps a unit code to its text id; any other code, 1024 and 2048 included, gives 0.
uint32_t FormUnitId(uint32_t unit) {
  switch (unit) {
    case 1: return 3311;
    case 2: return 3312;
    case 4: return 3314;
    case 16: return 3313;
    case 32: return 3315;
    case 64: return 3316;
    case 128: return 3317;
    case 256: return 3318;
    default: return 0;
  }
}

// The unit text after a value in the form and the views.
std::string FormUnit(const StorPages& page, uint32_t flags) {
  // The low 12 bits of the flags hold the unit code.
  const uint32_t id = FormUnitId(flags & 0xFFF);
  // Unlike UnitText, there is no leading space and no 1024/2048 units.
  return id ? TextOf(page.Load(id)) : "";
}

// Attribute label texts start at 3400; id 0 gives 3400, the component count label written in the
// summary and creation rows.
std::string Label(const StorPages& page, uint32_t id) { return TextOf(page.Load(3400 + id)); }

// Id 0 stands for the component count and uses the same "numacomp" name as its hidden field.
std::string FieldName(const SdsEntry& e) { return e.id == 0 ? "numacomp" : std::to_string(e.id); }

// An entry whose range holds one value is shown as text rather than as a control.
bool Fixed(const SdsEntry& e) { return e.minimum == e.maximum; }

// The information icon whose click shows `hint`.
void WriteHintIcon(StorPages& page, const std::string& hint) {
  ExtNHttp& s = page.Stream();
  const ResString info = page.Load(3308);
  // The hint text goes as-is into the alert's single-quoted string.
  s << "<a href=\"\" onMouseOver=\"window.status='" << TextOf(info)
    << "'; return true;\" onMouseOut=\"window.status=''; return true;\" onClick=\"window.alert('" << hint
    << "'); return false;\"><img src=\"Infobut.gif\" alt=\"" << TextOf(info)
    << "\" align=\"bottom\" border=0 height=20 width=20></a>";
}

// The hint icon of an attribute when it has a hint.
bool WriteAttributeHintIcon(StorPages& page, uint32_t id) {
  std::string hint;
  // A non-zero result, whether no hint or an empty text, writes no icon.
  if (AttributeHint(page, page.filterLetter, id, hint) != 0) return false;
  WriteHintIcon(page, hint);
  return true;
}

// The link with the limits of one attribute.
void WriteValueLimitsLink(StorPages& page, const SdsEntry& e) {
  ExtNHttp& s = page.Stream();
  const std::string u = UnitText(page, e.flags);
  const bool doubling = (e.flags & kSdsDoubling) != 0;
  const std::string limits = TextOf(page.Load(3496)), minText = TextOf(page.Load(3497)),
                    maxText = TextOf(page.Load(3498)), stepText = TextOf(page.Load(3499));
  const std::string mn = std::to_string(e.minimum), mx = std::to_string(e.maximum), st = std::to_string(e.step);
  std::string status = limits + ": " + minText + " " + mn + u + ", " + maxText + " " + mx + u;
  // The step is named only when it is positive and the values are not doubling.
  if (!doubling && e.step > 0) status += ", " + stepText + " " + st + u;

  // "\\n" and "\\t" become backslash escapes in the page, which the browser's string turns into
  // line breaks and tabs.
  std::string alert = Label(page, e.id) + "\\n\\n" + minText + "\\t" + mn + u + "\\n" + maxText + "\\t" + mx + u + "\\n";
  if (doubling) {
    // Widened to 64 bits so 2m, 4m and 8m cannot wrap. Example: min 512, max 8192 gives "512,
    // 1024, 2048, ..., 8192".
    const uint64_t m = e.minimum;
    alert += "\\n\\n" + std::string(TextOf(page.Load(3495))) + mn + ", " + std::to_string(2 * m) + ", ";
    if (4 * m < e.maximum) alert += std::to_string(4 * m) + (8 * m < e.maximum ? ", ..., " : ", ");
    alert += mx;
  } else if (e.step != 0) {
    alert += stepText + "\\t" + st + u;
  }
  std::string hint;
  if (AttributeHint(page, page.filterLetter, e.id, hint) == 0) alert += "\\n\\n" + hint;

  // The alt text prints the limits as signed numbers.
  std::string alt = limits + ": " + minText + " " + std::to_string(static_cast<int32_t>(e.minimum)) + ", " +
                    maxText + " " + std::to_string(static_cast<int32_t>(e.maximum)) + u;
  if (!doubling && e.step > 0) alt += ", " + stepText + " " + std::to_string(static_cast<int32_t>(e.step)) + u;

  // The status, alert and alt texts are all escaped before they go into the attributes.
  s << "<a href=\"\" onMouseOver=\"window.status='" << HtmlEscaped(status.c_str())
    << "'; return true;\" onClick=\"window.alert('" << HtmlEscaped(alert.c_str())
    << "'); return false;\"><img src=\"Infobut.gif\" alt=\"" << HtmlEscaped(alt.c_str())
    << "\" align=\"bottom\" border=0 height=20 width=20></a>";
}

// The control of one editable attribute whose Min differs from Max.
void WriteAttributeInput(StorPages& page, const SdsEntry& e, std::string& scriptList, bool invalid) {
  ExtNHttp& s = page.Stream();
  const std::string name = FieldName(e);
  // Asks for one value more than kSelectLimit, so 16 values means too many for a select.
  const std::vector<uint32_t> values = AllowedValues(e, kSelectLimit + 1);
  if (values.size() <= kSelectLimit) {
    std::string hint;
    if (AttributeHint(page, page.filterLetter, e.id, hint) == 0) {
      s << " ";
      WriteHintIcon(page, hint);
    }
    s << "</td><td><select name=" << name << " size=1>\n";
    // The option equal to the default is preselected.
    for (uint32_t v : values) s << "<option" << (v == e.def ? " selected" : "") << ">" << v << "\n";
    s << "</select>";
    return;
  }
  // A step of 0, like the doubling, is checked by the browser as step 1.
  const uint32_t step = (e.flags & kSdsDoubling) || e.step == 0 ? 1 : e.step;
  // Each text input adds five items: name, min, max, step and default. FindSDS walks them in
  // fives; the leading ", " is stripped when the array is written.
  scriptList += ", '" + name + "', " + std::to_string(e.minimum) + ", " + std::to_string(e.maximum) + ", " +
                std::to_string(step) + ", " + std::to_string(e.def);
  WriteValueLimitsLink(page, e);
  s << "</td><td>";
  const std::string onChange = "CheckRDVInputChange( '" + name + "' );";
  // An invalid default leaves the input empty instead of showing a value the checks would refuse.
  s.TextInput(name.c_str(), invalid ? "" : std::to_string(e.def).c_str(), 10, 10, onChange.c_str());
}

// Looks up a control of the form CfgForm by name. It is written here only in modify mode;
// FindInputFieldScript returns the same text.
const char* const kFindInputField =
    "function FindInputField( inputFName )\n"
    "  {\n"
    "  var elements = document.CfgForm.elements;\n"
    "  for ( var i = 0; i < elements.length; i++ )\n"
    "    if ( elements[i].name == inputFName ) return elements[i];\n"
    "  return null;\n"
    "  }\n";

// The browser's checks of the text inputs; the alert texts come in.
std::string CheckFunctions(const StorPages& page) {
  // FindSDS returns the index of the min value, or 0 when the name is missing; 0 cannot be a min
  // index because each group starts with its name. Texts 3710 (not a number or out of range) and
  // 3711 (off step) become the alerts, and a refused value is reset to its default.
  std::string out =
      "function FindSDS( inputName )\n"
      "  {\n"
      "  for ( var i = 0; i < listSDS.length; i += 5 )\n"
      "    if ( listSDS[i] == inputName ) return i + 1;\n"
      "  return 0;\n"
      "  }\n"
      "function CheckRDVInputChange( inputName )\n"
      "  {\n"
      "  var at = FindSDS( inputName );\n"
      "  var field = FindInputField( inputName );\n"
      "  if ( at == 0 || field == null ) return true;\n"
      "  var min = listSDS[at], max = listSDS[at + 1], step = listSDS[at + 2], def = listSDS[at + 3];\n"
      "  var text = String( field.value );\n"
      "  var value = Number( text );\n"
      "  var message = null;\n"
      "  if ( !/^[0-9]+$/.test( text ) || value < min || value > max ) message = '";
  // The resource text goes raw between the script's single quotes.
  out += TextOf(page.Load(3710));
  out +=
      "';\n"
      "  else if ( step > 0 && ( value - min ) % step != 0 ) message = '";
  out += TextOf(page.Load(3711));
  out +=
      "';\n"
      "  if ( message == null ) return true;\n"
      "  field.select();\n"
      "  alert( message );\n"
      "  field.value = def;\n"
      "  field.blur();\n"
      "  return false;\n"
      "  }\n"
      "function CheckRDVs()\n"
      "  {\n"
      "  var ok = true;\n"
      "  for ( var i = 0; i < listSDS.length; i += 5 )\n"
      "    if ( !CheckRDVInputChange( listSDS[i] ) ) ok = false;\n"
      "  if ( !ok ) alert( 'Wrong RDV/s!' );\n"
      "  return ok;\n"
      "  }\n";
  return out;
}

bool FromPoolView(const StorPages& page) {
  // True both on the pool view itself and on a page opened from it.
  return page.pageId == kPoolViewPage || page.previousPageId == kPoolViewPage;
}

// Whether the form leaves the entry out in this mode.
bool Skipped(const StorPages& page, const SdsEntry& e, int32_t mode) {
  if (e.flags & kSdsNeverShown) return true;
  if (mode == kFormCreate && (e.flags & kSdsNotCreate)) return true;
  if (mode != kFormCreate && (e.flags & kSdsCreateOnly)) return true;
  // From the pool view, attribute 1 is left out when the byte at page.name[1] is '0'.
  return FromPoolView(page) && e.id == 1 && page.name[1] == '0';
}

// A value of the network identifier as text; above 1 the number in red.
std::string NetworkValue(const StorPages& page, uint32_t v) {
  // 0 and 1 use texts 3660 and 3661; any larger value is shown as its number in red.
  if (v > 1) return "<font color=#ff0000>" + std::to_string(v) + "</font>";
  return TextOf(page.Load(v == 0 ? 3660 : 3661));
}

std::string OnOffValue(const StorPages& page, const SdsEntry& e) {
  // Split resolution 0 uses text 3696, anything else 3697. For other entries 1 uses text 3303, and
  // any other value uses 3304 in red.
  if (e.id == kIdSplitResolution) return TextOf(page.Load(e.def == 0 ? 3696 : 3697));
  if (e.def == 1) return TextOf(page.Load(3303));
  return std::string("<font color=#ff0000>") + TextOf(page.Load(3304)) + "</font>";
}

}  // namespace

bool IsPowerOfTwoMultiple(uint32_t min, uint32_t max, uint32_t value) {
  // A zero minimum would never grow by doubling, so only 0 passes.
  if (min == 0) return value == 0;
  // 64-bit so doubling past the u32 range ends the loop. Example: min 3, max 48 accepts 3, 6, 12,
  // 24, 48 and refuses 9.
  for (uint64_t v = min; v <= max; v *= 2)
    if (v == value) return true;
  return false;
}

uint32_t ValidateAttributeValue(uint32_t value, const SdsEntry& e) {
  // Range is checked first, then doubling, then step. Example: min 10, step 5, value 22 gives
  // (22−10) % 5 = 2, so kOutOfStep.
  if (value < e.minimum) return kTooSmall;
  if (value > e.maximum) return kTooBig;
  if (e.flags & kSdsDoubling) return IsPowerOfTwoMultiple(e.minimum, e.maximum, value) ? 0 : kNotDoubling;
  if (e.step != 0 && (value - e.minimum) % e.step != 0) return kOutOfStep;
  return 0;
}

std::vector<uint32_t> AllowedValues(const SdsEntry& e, size_t limit) {
  std::vector<uint32_t> out;
  const bool doubling = (e.flags & kSdsDoubling) != 0;
  // Stops at `limit` values. With step 0 and no doubling, v never grows, so the list fills with
  // copies of minimum until the limit. With 16 that exceeds kSelectLimit and gives a text input.
  // Example: min 0, max 8, step 2 gives 0, 2, 4, 6, 8.
  for (uint64_t v = e.minimum; v <= e.maximum && out.size() < limit;) {
    out.push_back(static_cast<uint32_t>(v));
    if (doubling) {
      // Doubling from 0 would never advance, so 0 is the only value.
      if (v == 0) break;
      v *= 2;
    } else {
      v += e.step;
    }
  }
  return out;
}

std::string UnitText(const StorPages& page, uint32_t flags) {
  const uint32_t unit = flags & 0xFFF;
  // 1024 and 2048 have their own texts here; unit 4's text is written without a leading space.
  if (unit == 1024) return std::string(" ") + TextOf(page.Load(3319));
  if (unit == 2048) return std::string(" ") + TextOf(page.Load(3320));
  const uint32_t id = FormUnitId(unit);
  if (id == 0) return "";
  return (unit == 4 ? "" : " ") + std::string(TextOf(page.Load(id)));
}

uint32_t AttributeHint(const StorPages& page, char letter, uint32_t id, std::string& text) {
  // Cleared first, so callers see an empty text on failure.
  text.clear();
  uint32_t textId = 0;
  // The filter's own list takes precedence over the generic one.
  if (const auto* own = FilterHints(letter)) {
    auto it = own->find(id);
    if (it != own->end()) textId = it->second;
  }
  if (textId == 0) {
    auto it = GenericHints().find(id);
    if (it == GenericHints().end()) return kNoHint;
    textId = it->second;
  }
  text = TextOf(page.Load(textId));
  // A hint that exists but loads as empty text counts as no hint.
  return text.empty() ? kNoHintText : 0;
}

std::string MakeUniqueName(const char* adapterSerial, uint64_t seconds) {
  // At most 8 characters of the adapter serial are used, and the first 3 are dropped. A serial of
  // 3 characters or fewer contributes nothing.
  const size_t length = strnlen(adapterSerial, 8);
  std::string name = length > 3 ? std::string(adapterSerial + 3, length - 3) : "";
  char digits[24];
  // The seconds are at least 9 digits, padded with zeros.
  std::snprintf(digits, sizeof digits, "%09" PRIu64, seconds);
  name += digits;
  // A name holds 14 characters; a longer one could never be created.
  if (name.size() > kNameLength) name.resize(kNameLength);
  return name;
}

void WriteAttributeForm(StorPages& page, const SdsEntry* entries, uint32_t count, uint32_t minComponents,
                        uint32_t maxComponents, bool editable, int32_t mode, const char* name,
                        uint32_t components) {
  ExtNHttp& s = page.Stream();
  const char letter = page.filterLetter;
  std::string scriptList;
  if (mode == kFormView) {
    // In view mode the form writes its heading row into the caller's table. The other modes open a
    // table of their own that is not closed here.
    const uint32_t title = letter == 'E' ? 3561 : letter == 'Y' ? 3689 : letter == 'T' ? 3567 : 3560;
    s << "  <tr align=left>\n    <td nowrap>" << TextOf(page.Load(title)) << "</td>\n<td colspan=3><hr></td>\n";
  } else {
    s << "<table>\n";
  }
  // The name and component rows exist only for the summary and creation modes, and not for letters
  // 'Y' and 'E'.
  if ((mode == kFormSummary || mode == kFormCreate) && letter != 'Y' && letter != 'E') {
    s << "  <tr align=left>\n    <td nowrap><b>" << TextOf(page.Load(3301)) << "</b></td>\n    <td nowrap>";
    if (mode == kFormSummary) {
      // A passed name overrides page.name and is bounded to 16 characters.
      const char* shown = name ? name : page.name;
      s << HtmlEscaped(ResourceNameText(page, std::string(shown, strnlen(shown, 16)).c_str())) << "</td>\n  </tr>\n";
      // The component count is shown and submitted only when it reaches the minimum.
      if (components >= minComponents) {
        s << "  <tr align=left>\n    <td nowrap><b>" << TextOf(page.Load(3400)) << "</b></td>\n    <td nowrap>"
          << components;
        s.HiddenULong("numacomp", components);
        s << "</td>\n  </tr>\n";
      }
      s << "  <tr><td colspan=2><hr></td></tr>\n";
    } else {
      std::string hint = TextOf(page.Load(6099));
      WriteHintIcon(page, hint);
      const std::string unique = MakeUniqueName(page.adapterSerial, static_cast<uint64_t>(std::time(nullptr)));
      std::memset(page.diskSerial, 0, sizeof page.diskSerial);
      // page.diskSerial is zeroed first and gets at most its size minus one bytes, so the name
      // always ends in a NUL.
      std::memcpy(page.diskSerial, unique.data(), std::min(unique.size(), sizeof page.diskSerial - 1));
      s << " &nbsp";
      s.TextInput("newarn", HtmlEscaped(unique.c_str()).c_str(), 15, 14, nullptr);
      s << "</td>\n  </tr>\n  <tr align=left>\n    <td nowrap><b>" << TextOf(page.Load(3400)) << "</b>";
      if (minComponents != maxComponents) {
        SdsEntry number{};
        number.minimum = minComponents;
        number.maximum = maxComponents;
        // A count outside the range falls back to the minimum as the default.
        number.def = components >= minComponents && components <= maxComponents ? components : minComponents;
        // For filter 'O' the component count goes in steps of 2.
        number.step = letter == 'O' ? 2 : 1;
        number.flags = kSdsCreateOnly;
        WriteAttributeInput(page, number, scriptList, false);
      } else {
        s << " ";
        WriteAttributeHintIcon(page, 0);
        s << "</td>\n    <td nowrap>" << minComponents;
        // A fixed count is still submitted under "numacomp" through a hidden field.
        s.HiddenULong("numacomp", minComponents);
      }
      s << "</td>\n  </tr>\n  <tr><td colspan=4><hr></td></tr>\n";
    }
  }

  // `shown` counts rows written, two per row in view mode. `counted` counts entries that leave
  // something to see or submit; with none, no script is written.
  uint32_t shown = 0, counted = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const SdsEntry& e = entries[i];
    if (Skipped(page, e, mode)) continue;
    const bool invalid = ValidateAttributeValue(e.def, e) != 0;
    const bool readOnlyFlag = (e.flags & kSdsReadOnly) != 0;
    // A read-only entry with an invalid default is only carried as a hidden field; it gets no row
    // and is not counted.
    if (readOnlyFlag && invalid) {
      s.HiddenULong(std::to_string(e.id).c_str(), e.def);
      continue;
    }
    if (mode == kFormView) {
      // Even counts close the previous row, the heading row the first time, so view mode places
      // two attributes per row.
      if (shown % 2 == 0) s << "  </tr>\n  <tr align=left>\n";
    } else {
      s << "  <tr align=left>\n";
    }
    ++shown;
    s << "    <td nowrap><b>" << Label(page, e.id) << "</b> ";
    const uint32_t unit = e.flags & 0xFFF;
    const std::string id = std::to_string(e.id);
    // In a view, any entry without the read-only flag counts.
    bool counts = !editable && !readOnlyFlag;
    if (unit == kUnitNetwork) {
      if (!editable || Fixed(e) || readOnlyFlag) {
        s << "</td>\n    <td nowrap>" << NetworkValue(page, e.def);
        counts = counts || editable;
      } else {
        WriteAttributeHintIcon(page, e.id);
        s << "</td>\n    <td><select name=" << id << " ";
        // Creation opened from the pool list adds OnNetworkIdChange as the select's change
        // handler.
        if (mode == kFormCreate && page.previousPageId == kPoolListPage) s << "size=1 onChange=\"OnNetworkIdChange();\">\n";
        else s << "size=1>\n";
        const std::string a = TextOf(page.Load(3660)), b = TextOf(page.Load(3661));
        // 1 is network B, as the read-only form shows it and the reading takes "B".
        s << (e.def == 1 ? "  <option>" : "  <option selected>") << a << "\n";
        s << (e.def == 1 ? "  <option selected>" : "  <option>") << b << "\n";
        // A default above 1 other than 254 is added as a third, selected option so the current
        // value stays selectable.
        if (e.def > 1 && e.def != 254) s << "  <option selected>" << e.def << "\n";
        s << "</select>";
        counts = true;
      }
    } else if (unit == kUnitOnOff) {
      if (!editable || Fixed(e)) {
        s << "</td>\n    <td nowrap>" << OnOffValue(page, e);
        // In a view of a resource whose fast-write state is not 0, an allow-delete value of 1 sets
        // flag 0x02.
        if (!editable && page.fastWriteState != 0 && e.id == kIdAllowDelete && e.def == 1) page.resourceFlags |= 0x02;
        counts = counts || editable;
      } else {
        WriteAttributeHintIcon(page, e.id);
        s << "</td>\n    <td><select name=" << id << "\n                size=1>\n";
        const bool split = e.id == kIdSplitResolution;
        const bool first = split ? e.def == 0 : e.def == 1;
        s << (first ? "  <option selected>" : "  <option>") << TextOf(page.Load(split ? 3696 : 3303)) << "\n";
        s << (first ? "  <option>" : "  <option selected>") << TextOf(page.Load(split ? 3697 : 3304)) << "\n";
        s << "</select>";
        counts = true;
      }
    } else if (!editable) {
      // Non-editable plain values are shown with FormUnit's text after a space.
      s << "</td>\n    <td nowrap>" << e.def << " " << FormUnit(page, e.flags);
    } else {
      // A pool number on a page opened from the pool view is shown fixed and still submitted.
      const bool poolNumber = e.id == kIdPoolNumber && page.previousPageId == kPoolViewPage;
      const bool shownFixed = (mode == kFormModify && readOnlyFlag) || poolNumber || Fixed(e);
      if (!shownFixed) {
        WriteAttributeInput(page, e, scriptList, invalid);
        counts = true;
      } else {
        s << "</td>\n    <td nowrap>" << e.def;
        // A fixed value is submitted through a hidden field in creation mode or for that pool
        // number; in modify mode it is not.
        if (mode == kFormCreate || poolNumber) s.HiddenULong(id.c_str(), e.def);
      }
      s << FormUnit(page, e.flags);
    }
    if (counts) ++counted;
    s << "</td>\n";
    if (mode != kFormView) s << "  </tr>\n";
  }
  // With nothing counted, neither the script nor flag 0x08 is written.
  if (counted == 0) return;
  // The script is needed only when some text input added its limits to scriptList.
  if ((mode == kFormModify || mode == kFormCreate) && !scriptList.empty()) {
    // substr(1) drops the leading comma of the first group.
    s << "<script language=\"JavaScript\">\n<!-- Hide from old browsers\nlistSDS = new Array(" << scriptList.substr(1)
      << " );\n";
    if (mode == kFormModify) s << kFindInputField;
    s << CheckFunctions(page) << "// End the hiding here -->\n</script>\n";
  }
  // Flag 0x08 is set for every filter letter except 'E'.
  if (letter != 'E') page.resourceFlags |= 0x08;
}

// Gives other pages the same FindInputField script text.
const char* FindInputFieldScript() { return kFindInputField; }
