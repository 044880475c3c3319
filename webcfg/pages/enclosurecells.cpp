/*
 * Turns enclosure element codes into string ids and loaded texts, and writes the HTML pieces of
 * the enclosure pages to the page's stream. Small tables map each code to a string id, and each
 * *Text loader turns that id into text held in the caller's ResString, where id 0 gives "".
 * ComponentImage builds a drive picture name in the page's scratch text; WriteSlotCell copies it
 * into a std::string at once. WriteSlotCell joins the rest: it picks the slot's colour, builds the
 * details text shown when the picture is clicked, and links to the drive's view page using the
 * page's address.
 */
#include "webcfg/pages/enclosurecells.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "ssalibrary/enclosure.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kEnclosureViewPage = 28;
constexpr uint32_t kDiskViewPage = 6;
constexpr uint32_t kViewTitle = 6207;  // "Enclosure view"

// One table row: an element code and the string id of its text.
struct Code {
  uint32_t code;
  uint32_t id;
};

// Linear search where the first match wins, else `otherwise`; e.g. Lookup(kModes, 3) gives 0
// because 3 is not in the table.
template <size_t N>
uint32_t Lookup(const Code (&table)[N], uint32_t code, uint32_t otherwise = 0) {
  for (const Code& c : table)
    if (c.code == code) return c.id;
  return otherwise;
}

// Id 0 gives empty text without loading anything. The result points into `out`, so a caller
// reusing one ResString must use each text before the next call.
const char* LoadInto(const StorPages& page, uint32_t id, ResString& out) {
  out = id ? page.Load(id) : ResString("");
  return TextOf(out);
}

// Usage code, plain and fast-write picture stems and the usage label.
struct Usage {
  uint32_t code;
  const char* plain;
  const char* fastWrite;
  uint32_t label;
};

// Codes are filter letters except 2, a component. 'T' has an empty fast-write stem, so in
// fast-write state 2 its picture is plain "disk.gif".
constexpr Usage kUsages[] = {
    {2, "comp", "comp", 3225},   {'A', "free", "fwfr", 3200}, {'B', "new", "fwnw", 3201},
    {'C', "sys", "fwsy", 3202},  {'F', "comp", "fwcp", 3205}, {'G', "comp", "fwcp", 3206},
    {'H', "comp", "fwcp", 3207}, {'I', "comp", "fwcp", 3208}, {'J', "comp", "fwcp", 3209},
    {'K', "comp", "fwcp", 3210}, {'M', "rals", "fwrl", 3221}, {'O', "comp", "fwcp", 3218},
    {'P', "comp", "fwcp", 3219}, {'R', "rmot", "fwrm", 3220}, {'T', "ccom", "", 3222},
    {'U', "new", "fwnw", 3212},  {'W', "rej", "fwrj", 3214},  {'Y', "hots", "fwhs", 3216},
    {'Z', "ssablank", "fwblank", 3217},
};

}  // namespace

// A null text is written as "".
std::string ScriptText(const char* text) {
  std::ostringstream out;
  WriteScriptEscaped(out, text ? text : "");
  return out.str();
}

// Codes 1 to 5 share one id, e.g. 3 gives 6211; every code from 8 up gives 6221.
uint32_t FanSpeedTextId(uint32_t code) {
  if (code == 0) return 6210;
  if (code <= 5) return 6211;
  if (code == 6) return 6215;
  if (code == 7) return 6220;
  return 6221;
}

uint32_t BypassModeTextId(uint32_t mode) {
  static const Code kModes[] = {{0, 6240}, {1, 6245}, {2, 6246}, {4, 6241}, {8, 6242}, {12, 6243}, {16, 6244}};
  return Lookup(kModes, mode);
}

// A type outside the table gets 6266, e.g. 33 gives 6266.
uint32_t BypassCardTypeTextId(uint32_t type) {
  static const Code kTypes[] = {{0, 6263}, {32, 6263}, {64, 6264}, {96, 6264}, {128, 6265}, {160, 6265}};
  return Lookup(kTypes, type, 6266);
}

uint32_t CableTypeTextId(uint32_t cable) {
  static const Code kCables[] = {{0, 6270}, {1, 6269}, {2, 6268}, {3, 6267}, {4, 6271}};
  return Lookup(kCables, cable);
}

uint32_t TrueFalseTextId(uint32_t flag) { return flag ? 6402 : 6401; }

uint32_t LinkStatusTextId(char status) {
  static const Code kLinks[] = {{'0', 6300}, {'1', 6301}, {'2', 6302}, {'F', 6303}};
  // The cast keeps a character above 127 in 0..255 instead of widening it to a huge
  // negative-wrapped value.
  return Lookup(kLinks, static_cast<uint8_t>(status));
}

uint32_t ConnectionTextId(uint32_t code) {
  // Codes 1..16 map to consecutive ids, e.g. 3 gives 6306; 17 and 18 have their own ids and
  // anything else 0.
  if (code >= 1 && code <= 16) return 6303 + code;
  if (code == 17) return 6320;
  if (code == 18) return 6321;
  return 0;
}

const char* FanSpeedText(const StorPages& page, uint32_t code, ResString& out) {
  return LoadInto(page, FanSpeedTextId(code), out);
}
const char* BypassModeText(const StorPages& page, uint32_t mode, ResString& out) {
  return LoadInto(page, BypassModeTextId(mode), out);
}
const char* BypassCardTypeText(const StorPages& page, uint32_t type, ResString& out) {
  return LoadInto(page, BypassCardTypeTextId(type), out);
}
const char* CableTypeText(const StorPages& page, uint32_t cable, ResString& out) {
  return LoadInto(page, CableTypeTextId(cable), out);
}
const char* TrueFalseText(const StorPages& page, uint32_t flag, ResString& out) {
  return LoadInto(page, TrueFalseTextId(flag), out);
}
const char* LinkStatusText(const StorPages& page, char status, ResString& out) {
  return LoadInto(page, LinkStatusTextId(status), out);
}
const char* ConnectionText(const StorPages& page, uint32_t code, ResString& out) {
  return LoadInto(page, ConnectionTextId(code), out);
}

const char* BypassSlotModeText(const StorPages& page, CDrawerEnclosure& enclosure, uint32_t slot, ResString& out) {
  // Only these slot numbers have a card beside them; for any other number `card` stays null.
  static const uint32_t kCardSlots[] = {1, 16, 4, 5, 8, 9, 12, 13};
  const CDrawerBypass* card = nullptr;
  for (uint32_t n : kCardSlots)
    if (n == slot) card = enclosure.GetBypassByNumber(static_cast<uint8_t>(slot));
  if (!card) return LoadInto(page, 0, out);
  return BypassModeText(page, card->GetMode(), out);
}

// Name and label are cleared first, so an unknown usage yields "disk.gif" and "". E.g. usage 'A'
// gives "fwfrdisk.gif" in state 2 and "freedisk.gif" otherwise.
const char* ComponentImage(StorPages& page, uint32_t usage, ResString& label, uint32_t fastWriteState) {
  ResString& name = page.Scratch();
  name = "";
  label = "";
  for (const Usage& u : kUsages) {
    if (u.code != usage) continue;
    name += fastWriteState == 2 ? u.fastWrite : u.plain;
    label = page.Load(u.label);
    break;
  }
  name += "disk.gif";
  return name.Text();
}

void WriteTemperatureCell(StorPages& page, const CDrawerTemperature& t) {
  ExtNHttp& s = page.Stream();
  // A sensor that does not report gets a blank cell.
  if (!t.IsReported()) {
    s << "    <td> &nbsp </td>\n";
    return;
  }
  s << "    <td";
  // Critical is tested before warning, so a critical reading is red even when the warning flag is
  // also set.
  const char* colour = t.IsCritical() ? "#FF0000" : t.IsWarning() ? "#B8860B" : nullptr;
  if (colour)
    s << " bgcolor=" << colour << " nowrap><b>" << t.GetTemperature() << "</b>";
  else
    s << " nowrap>" << t.GetTemperature();
  s << page.Load(6206) << "</td>\n";
}

// `name` is changed in place and must hold at least three characters; it is left with 's' or 'm'
// as the last letter written.
void WriteBypassModeSelect(StorPages& page, char* name, const CDrawerBypass& card) {
  ExtNHttp& s = page.Stream();
  if (card.IsSwapped()) {
    name[2] = 's';
    s.CheckBox(name, "1", 0, nullptr);
    s << page.Load(6279) << "<br>";
  }
  const uint32_t forced = card.GetForcedMode();
  // A card forced to 16 gets no list, only the swap box when swapped.
  if (forced == 16) return;
  name[2] = 'm';
  s << "<select name=\"" << name << "\"\n        size=1>\n";
  ResString text;
  // The option equal to the forced mode is preselected; a forced mode outside 0, 4, 8, 12 leaves
  // none selected.
  for (uint32_t mode : {0u, 4u, 8u, 12u})
    s << (mode == forced ? "  <option selected" : "  <option") << " value=\"" << mode << "\">"
      << BypassModeText(page, mode, text) << "\n";
  s << "</select>";
}

// The script finds the first form element whose name starts with "bp" and checks up to four
// elements from there; a list whose chosen option is not its default asks with text 3666,
// otherwise it returns true and the form is sent.
void WriteBypassConfirmScript(StorPages& page) {
  ExtNHttp& s = page.Stream();
  s << "<script language=\"JavaScript\">\n<!--\n"
       "function FindFirstBypass( bypassName )\n{\n"
       "  var elements = document.forms[0].elements;\n"
       "  for( var i = 0; i < elements.length; i++ )\n"
       "    if( elements[i].name && elements[i].name.indexOf( bypassName ) == 0 )\n"
       "      return i;\n"
       "  return -1;\n}\n"
       "function ConfirmBypassChanges()\n{\n"
       "  var first = FindFirstBypass( 'bp' );\n"
       "  if( first < 0 )\n    return true;\n"
       "  var elements = document.forms[0].elements;\n"
       "  for( var i = first; i < first + 4 && i < elements.length; i++ )\n    {\n"
       "    var e = elements[i];\n"
       "    if( !e.options || e.selectedIndex < 0 || e.selectedIndex > 3 )\n      continue;\n"
       "    if( !e.options[e.selectedIndex].defaultSelected )\n"
       "      return window.confirm( '"
    << page.Load(3666)
    << "' );\n    }\n"
       "  return true;\n}\n"
       "// -->\n</script>\n";
}

void WriteSlotCell(StorPages& page, const CDrawerEnclosure& enclosure, const uint8_t* descriptors, uint32_t slot,
                   int32_t mode) {
  ExtNHttp& s = page.Stream();
  // A missing or unreported slot just closes the tag with an empty cell.
  const CDrawerEntity* e = enclosure.GetEntity(slot);
  if (!e || !e->IsReported()) {
    s << ">";
    return;
  }
  const uint32_t code = e->GetStatusCode();
  // Status 5 and 37 get a text only; other codes above 1 an empty cell, so only 0 and 1 reach the
  // picture.
  if (code == 5) {
    s << "><font color=red>" << page.Load(6238) << "</font>";
    return;
  }
  if (code == 37) {
    s << ">" << page.Load(6237);
    return;
  }
  if (code > 1) {
    s << ">";
    return;
  }
  // Faulty with PFA is orange, faulty alone red, PFA alone dark yellow.
  if (e->IsFaulty() && e->IsPfa())
    s << " bgcolor=#FF8C00";
  else if (e->IsFaulty())
    s << " bgcolor=#FF0000";
  else if (e->IsPfa())
    s << " bgcolor=#B8860B";
  s << ">";
  if (mode == 1 && e->IsSwapped()) s << "* ";

  ResString drive = page.Load(6322);
  ResString upper = drive;
  upper.ToUpper();
  // The details go into a script string, so line breaks and tabs are written as the two characters
  // "\n" and "\t".
  std::string details = "\\n\\n" + std::string(TextOf(upper));
  const RsrcData* data = e->GetDriveData();
  const char* serial = e->GetDriveSerialNumber();
  // Without drive data and a non-empty serial the slot shows the ghost picture, no usage line and
  // no drive link.
  const bool known = data && serial && serial[0];
  std::string image = "ssaghost.gif";
  std::string serialText;
  if (known) {
    serialText = ResourceSerialText(page, serial);
    details += "\\t\\t" + ScriptText(serialText);
    ResString label;
    image = ComponentImage(page, data->GetUsage(), label, data->GetFastWriteState());
    // The code is checked below 256 before the char cast so a larger code is never truncated into
    // a letter.
    const bool disk = data->GetUsage() < 256 && IsDiskFilterType(static_cast<char>(data->GetUsage()));
    details += "\\n\\n" + std::string(TextOf(page.Load(disk ? 4201 : 4202))) + ":\\t\\t" + TextOf(label);
  }
  const std::string number = std::to_string(e->GetSlotNumber());
  details += "\\n\\n" + std::string(TextOf(page.Load(6323))) + ":\\t" + number;
  ResString flag;
  const struct {
    uint32_t id;
    uint32_t on;
  } flags[] = {{6324, e->IsFaulty()}, {6325, e->IsPfa()}, {6326, e->IsSwapped()}, {6327, e->IsIdentifying()}};
  for (const auto& f : flags)
    details += "\\n" + std::string(TextOf(page.Load(f.id))) + ":\\t\\t" + TrueFalseText(page, f.on, flag);
  // Null descriptors leave out both port sections.
  if (descriptors) {
    for (uint32_t port = 0; port < 2; ++port) {
      const char link = enclosure.GetLinkStatus(slot, port, descriptors);
      details += "\\n\\n" + std::string(TextOf(page.Load(6328))) + (port ? " 1" : " 0") + "\\n" +
                 TextOf(page.Load(6329)) + ":\\t\\t" + LinkStatusText(page, link, flag);
      // A port whose link is '0' gets no connection line.
      if (link != '0')
        details += "\\n" + std::string(TextOf(page.Load(6330))) + ":\\t" +
                   ConnectionText(page, enclosure.GetConnection(slot, port, descriptors), flag);
    }
  }
  const std::string label = std::string(TextOf(drive)) + "(" + TextOf(page.Load(6323)) + ": " + number + ")";
  const ResString viewTitle = page.Load(kViewTitle);
  s.Image(image.c_str(), label.c_str(), 0, 0, 25, 26, details.c_str(), label.c_str(), viewTitle.Text(), -1, -1, "",
          "RIRAra", 0);
  s << "<br>";
  if (!known) {
    s << "&nbsp ";
    return;
  }
  page.filterLetter = 'D';
  ResString link;
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  const char* elid = s.GetArg("elid");
  // The link leads to the disk view page with the enclosure view as its return page, passing the
  // node, the "elid" argument ("" when absent) and the drive serial.
  page.WriteStateLink(link, kDiskViewPage, kEnclosureViewPage, &node, page.address.local, page.address.ssaUid,
                      page.adapterSerial, "D", elid ? elid : "", serial);
  s.Anchor(link.Text(), nullptr, nullptr, page.Load(3613).Text(), viewTitle.Text(), 0, nullptr, nullptr);
  // The serial text is HTML-escaped as the anchor's visible text.
  s << HtmlEscaped(serialText.c_str()) << "</a>";
}
