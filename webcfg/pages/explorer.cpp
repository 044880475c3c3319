// The explorer tree of the left frame: the host, its adapters, their resource
// types, resources and components. The server keeps no state: which branches
// are open travels in the frame's own query (adp, filter and the item
// variables such as K_0_1), every open or close link is that query with one
// branch added or removed, and the back-end answers the open branches with
// one snapshot (request 550).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/explorer.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/ptrlist.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kMouseOut = 3630;
constexpr size_t kBuildNameLimit = 19;  // item variable names while the request is built
constexpr size_t kStateNameLimit = 39;  // and while the state links are built

// Every link field holds the distance to the entry's next sibling, followed at offset 4 by the
// child count. In the reply, a count above 0 means open with children listed, below 0 means closed
// with children, and 0 means none.
int32_t Count(const uint8_t* link) { return static_cast<int32_t>(plat::LoadLE32(link + 4)); }

}  // namespace

// ---------------------------------------------------------------- request

namespace {

class RequestBuilder {
 public:
  // The whole query is parsed in the constructor, so Build only lays out entries.
  RequestBuilder(StorPages& page, uint8_t* body) : s_(page.Stream()), body_(body) { ReadQuery(); }

  void Build() {
    uint32_t adapters = 0;
    // The request body starts with a 4-byte adapter count, written after the loop. Each adapter
    // entry holds at most 9 bytes of its serial, including the terminator, and is followed by its
    // filters and their subtrees.
    for (int32_t k = 0; size_ < explorer::kRequestSize - explorer::kAdapterEntry; ++k) {
      const char* adp = s_.GetArg("adp", k);
      if (adp == nullptr || *adp == '\0') break;
      const uint32_t entry = size_;
      // A serial of 9 or more characters is cut to 9 bytes with no terminator.
      std::memcpy(body_ + entry, adp, std::min<size_t>(std::strlen(adp) + 1, 9));
      size_ += explorer::kAdapterEntry;
      const uint32_t children = Filters();
      Link(entry, explorer::kAdapterEntryLink, children);
      ++adapters;
    }
    plat::StoreLE32(body_, adapters);
  }

 private:
  // The query is read once, whatever its length: the filter letters in
  // order, and the numbers of the open items under each name. Every adapter
  // then takes the same filters, and each entry written takes room in the
  // request, so the building stops once the request is full.
  void ReadQuery() {
    // Only uppercase letters and the remote-adapters letter are kept, in query order, and each
    // adapter receives this same list.
    for (int32_t i = 0; const char* filter = s_.GetArg("filter", i); ++i) {
      const char letter = filter[0];
      if ((letter >= 'A' && letter <= 'Z') || letter == explorer::kRemoteAdapters) letters_.push_back(letter);
    }
    for (int32_t i = 0; i < s_.ArgCount(); ++i) {
      const char* arg = s_.Arg(i);
      const char* eq = std::strchr(arg, '=');
      if (eq == nullptr) continue;
      const std::string_view name(arg, static_cast<size_t>(eq - arg));
      const size_t bar = name.rfind('_');
      // An argument name qualifies only if it ends in '_' plus digits and its prefix fits
      // kBuildNameLimit. For example "K_0_1=XYZ" files number 1 under "K_0_", while "K_" or "K_x"
      // are ignored.
      if (bar == std::string_view::npos || bar + 1 == name.size() || bar + 1 > kBuildNameLimit) continue;
      int64_t number = 0;
      size_t at = bar + 1;
      // The digit loop stops once the value passes 0xFFFFFFFF, and such names are then dropped.
      // This keeps very long digit strings from overflowing.
      while (at < name.size() && name[at] >= '0' && name[at] <= '9' && number <= 0xFFFFFFFFll)
        number = number * 10 + (name[at++] - '0');
      if (at != name.size() || number > 0xFFFFFFFFll) continue;
      items_[std::string(name.substr(0, bar + 1))].push_back(number);
    }
    // Only the items a look-up by their name finds open are kept: the first
    // argument of that name, not empty.
    for (auto& [prefix, numbers] : items_) {
      // Sorting and removing duplicates makes repeated arguments count once. The filter then drops
      // numbers whose first argument of that name is empty, because GetArg finds only the first
      // one.
      std::sort(numbers.begin(), numbers.end());
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
      numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                                   [&, &prefix = prefix](int64_t n) {
                                     const char* value = s_.GetArg((prefix + std::to_string(n)).c_str());
                                     return value == nullptr || *value == '\0';
                                   }),
                    numbers.end());
    }
  }

  uint32_t Filters() {
    uint32_t count = 0;
    for (const char letter : letters_) {
      // Each entry is written only while a whole entry still fits. When the request is full, the
      // remaining letters are dropped and the counts written reflect only what fits.
      if (size_ >= explorer::kRequestSize - explorer::kFilterEntry) break;
      const uint32_t entry = size_;
      body_[entry] = static_cast<uint8_t>(letter);
      size_ += explorer::kFilterEntry;
      const uint32_t children = Items(std::string(1, letter));
      Link(entry, explorer::kFilterEntryLink, children);
      ++count;
    }
    return count;
  }

  uint32_t Items(std::string name) {
    // "K" becomes "K_", and a child such as "K_3" becomes "K_3_". This matches the keys ReadQuery
    // stored, so lookup and recursion follow the same naming.
    name += '_';
    if (name.size() > kBuildNameLimit) return 0;
    const auto found = items_.find(name);
    if (found == items_.end()) return 0;
    // Only the numbers the query names are looked at, in ascending order: the
    // work follows the items present, never the size of their numbers.
    uint32_t count = 0;
    for (const int64_t n : found->second) {
      if (size_ >= explorer::kRequestSize - explorer::kItemEntry) break;
      const std::string variable = name + std::to_string(n);
      // The value cannot be null here, because ReadQuery kept only numbers whose look-up gives a
      // non-empty value. It is truncated to kItemValue bytes.
      const char* value = s_.GetArg(variable.c_str());
      const uint32_t entry = size_;
      std::memcpy(body_ + entry, value, std::min<size_t>(std::strlen(value) + 1, explorer::kItemValue));
      size_ += explorer::kItemEntry;
      // Children are written directly after their parent's entry, so the link written afterwards
      // spans the whole subtree.
      const uint32_t children = Items(variable);
      Link(entry, explorer::kItemEntryLink, children);
      ++count;
    }
    return count;
  }

  void Link(uint32_t entry, uint32_t link, uint32_t children) {
    // The stored distance is measured once the children are written. For example, an entry at 4
    // whose subtree ends at 200 stores 196, so entry plus distance reaches the next sibling.
    plat::StoreLE32(body_ + entry + link, size_ - entry);
    plat::StoreLE32(body_ + entry + link + 4, children);
  }

  ExtNHttp& s_;
  uint8_t* body_;
  uint32_t size_ = 4;
  std::string letters_;
  // Under each item name with its '_' ("C_", "C_0_"), the numbers of the
  // open items below it, ascending.
  std::unordered_map<std::string, std::vector<int64_t>> items_;
};

}  // namespace

void BuildExplorerRequest(StorPages& page, uint8_t* body) { RequestBuilder(page, body).Build(); }

// ---------------------------------------------------------------- tree

const char* TreeNodeImage(uint32_t remaining, int32_t childCount) {
  // When remaining is 2 or more, more siblings follow, so the middle joint is used, otherwise the
  // last-branch joint. The suffix then shows open (childCount > 0), closed (< 0) or leaf (0).
  if (remaining >= 2) return childCount > 0 ? "ssalmm.gif" : childCount < 0 ? "ssalmp.gif" : "ssalm.gif";
  return childCount > 0 ? "ssalbm.gif" : childCount < 0 ? "ssalbp.gif" : "ssalb.gif";
}

// Only ancestors that have later siblings draw a continuing line. Otherwise the empty string makes
// LeadingCells write a blank cell.
const char* TreeLineImage(uint32_t remaining) { return remaining >= 2 ? "ssal.gif" : ""; }

namespace {

// The reply's records are read within the reply: a record that would end
// past it ends the level.
class TreeWriter {
 public:
  TreeWriter(StorPages& page, const uint8_t* end) : page_(page), s_(page.Stream()), end_(end) {
    mouseOut_ = page.Load(kMouseOut).Text();
  }

  void Adapters(const uint8_t* block) {
    // The end pointer bounds every read. A reply too short for the adapter count draws no rows.
    if (end_ - block < 4) return;
    const uint32_t count = plat::LoadLE32(block);
    const uint8_t* p = block + 4;
    for (uint32_t remaining = count; remaining >= 1; --remaining) {
      if (!Fits(p, explorer::kAdapterRecord)) return;
      const uint8_t* link = p + explorer::kAdapterLink;
      const int32_t children = Count(link);
      // Each adapter's node and serial are stored into the page, and the hint, links and StateUrl
      // called below read them from there.
      page_.address.nodeNumber = plat::LoadLE32(p + explorer::kAdapterNodeNumber);
      page_.address.local = 1;
      std::memset(page_.adapterSerial, 0, sizeof page_.adapterSerial);
      std::memcpy(page_.adapterSerial, p + rec::kSerialNumber, 8);
      const std::string serial = page_.adapterSerial;
      std::string state = "&node=" + std::to_string(page_.address.nodeNumber) + "&Local=1&adpsn=";
      AppendLinkValue(state, serial.c_str());

      s_ << "  <tr>\n    <td align=right><a target=\"SSAExplorer\" name=\"" << HtmlEscaped(serial.c_str())
         << "\" href=\"ssa?pageid=30";
      // Only an adapter that is not open puts its serial into the link as adp. Following the link
      // of an open adapter drops it from the query, which closes it.
      if (children < 1) {
        s_ << "&adp=";
        Link(serial);
      }
      s_ << "#";
      Link(serial);
      s_ << "\"";
      StatusPair(children < 1 ? 3601 : 3600);
      s_ << ">";
      Joint(remaining, children);
      s_ << "</a></td>\n    <td align=right>";
      page_.WriteAdapterHint(mouseOut_.Text(), p);
      s_ << "</td>\n    <td colspan=2 noswap><a target=\"RIRAra\" href=\"ssa?pageid=1" << state << "\"";
      StatusPair(3607);
      s_ << ">" << HtmlEscaped(serial.c_str()) << "</a></td></tr>\n";

      prefix_.Add(TreeLineImage(remaining));
      const uint8_t* first = p + explorer::kAdapterRecord;
      const uint8_t* next = Filters(first, children, state);
      prefix_.RemoveAt(prefix_.Count() - 1);
      // For an adapter that is not open no children are listed, so the next adapter record follows
      // directly after this one.
      p = children < 1 ? first : next;
    }
  }

 private:
  // Comparing p with end_ first keeps the subtraction from running on a pointer already past the
  // reply.
  bool Fits(const uint8_t* p, uint32_t size) const { return p <= end_ && static_cast<size_t>(end_ - p) >= size; }

  // The record after `p`'s subtree, or the end when its Next leaves the reply.
  const uint8_t* After(const uint8_t* p, const uint8_t* link, uint32_t size) const {
    const uint32_t next = plat::LoadLE32(link);
    // A distance shorter than the record itself, or one reaching past the reply, ends the level.
    // This keeps a bad link from moving backwards or out of bounds.
    if (next < size || static_cast<size_t>(end_ - p) < next) return end_;
    return p + next;
  }

  void Link(const std::string& value) {
    std::string text;
    AppendLinkValue(text, value.c_str());
    s_ << text;
  }

  void StatusPair(uint32_t over) {
    s_ << " onMouseOut=\"window.status='" << mouseOut_.Text() << "'; return true;\" onMouseOver=\"window.status='"
       << page_.Load(over).Text() << "'; return true;\"";
  }

  void Joint(uint32_t remaining, int32_t children) {
    s_.Image(TreeNodeImage(remaining, children), nullptr, 0, -1, 39, 40, nullptr, nullptr, nullptr, -1, -1, nullptr,
             nullptr, 0);
  }

  void LeadingCells() {
    for (int32_t i = 0; i < prefix_.Count(); ++i) {
      // Each stored string is a line image name or empty. One cell is written per ancestor level,
      // which indents the row.
      const char* image = static_cast<const char*>(*prefix_.At(i));
      s_ << "    <td align=right>";
      if (*image) s_.Image(image, nullptr, 0, -1, 39, 40, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
      else s_ << " &nbsp";
      s_ << "</td>\n";
    }
  }

  const uint8_t* Filters(const uint8_t* first, int32_t count, const std::string& adapterState) {
    const uint8_t* p = first;
    // The first filter and its count are kept because StateUrl walks the adapter's whole filter
    // list again for each link.
    filters_ = first;
    filterCount_ = count;
    for (int32_t remaining = count; remaining >= 1; --remaining) {
      if (!Fits(p, explorer::kFilterRecord)) return end_;
      const char letter = static_cast<char>(p[0]);
      const uint8_t* link = p + explorer::kFilterLink;
      const int32_t children = Count(link);
      const uint8_t* next = After(p, link, explorer::kFilterRecord);
      // Filter 'E' is skipped together with its subtree, drawing no row.
      if (letter == 'E') {
        p = next;
        continue;
      }
      // The letter is stored in the page so that the item rows and StateUrl below know which
      // filter they are in.
      page_.filterLetter = letter;
      page_.savedLetter = static_cast<uint8_t>(letter);
      const std::string prevpg = "03";
      std::string state = adapterState + "&prevpgId=" + prevpg + "&filter=";
      AppendLinkValue(state, std::string(1, letter).c_str());

      s_ << "  <tr>\n";
      LeadingCells();
      s_ << "    <td align=right> ";
      if (children != 0) {
        const std::string letterText(1, letter);
        s_ << "<a target=\"SSAExplorer\" name=\"" << HtmlEscaped(letterText.c_str()) << "\" href=\"ssa?pageid=30"
           << StateUrl(nullptr) << "#";
        Link(letterText);
        s_ << "\"";
        StatusPair(children < 1 ? 3603 : 3602);
        s_ << ">";
      }
      Joint(static_cast<uint32_t>(remaining), children);
      if (children != 0) s_ << "</a>";
      s_ << "</td>\n    <td colspan=4 noswap><nobr> &nbsp ";
      // The remote-adapters entry and 'D' are shown as plain text. Every other letter links to
      // page 24 for 'Y' or page 4 otherwise.
      if (letter == explorer::kRemoteAdapters) {
        s_ << page_.Load(3734).Text();
      } else if (letter == 'D') {
        s_ << page_.Load(3330).Text();
      } else {
        s_ << "<a target=\"RIRAra\" href=\"ssa?pageid=" << (letter == 'Y' ? 24 : 4) << state << "\"";
        StatusPair(3612);
        std::string label = page_.Load(letter == 'Y' ? 3671 : FilterTypeText(letter, 0)).Text();
        // If the string resource for the letter is empty, the letter itself is used as the label.
        if (label.empty()) label = std::string(1, letter);
        s_ << ">" << HtmlEscaped(label.c_str()) << "</a>";
      }
      s_ << "</nobr></td></tr>\n";

      prefix_.Add(TreeLineImage(static_cast<uint32_t>(remaining)));
      // Remote adapters are flat records with no subtree. Every other filter's items are drawn
      // recursively, with 'Y' using previous pages "24" and "25" and the rest "04" and "05".
      if (letter == explorer::kRemoteAdapters) {
        RemoteAdapters(p + explorer::kFilterRecord, children);
      } else {
        Items(p + explorer::kFilterRecord, children, adapterState, letter == 'Y' ? "24" : "04",
              letter == 'Y' ? "25" : "05");
      }
      prefix_.RemoveAt(prefix_.Count() - 1);
      p = next;
    }
    return p;
  }

  // Rows of the items of one parent. `caller` is the previous page their
  // links name, `childText` the one of their children's. A disk below a
  // parent names it (`parentKey`), as the disk view opened from the parent's
  // view requires: a pool by its reference (hpId), a resource by its name
  // (arrname).
  const uint8_t* Items(const uint8_t* first, int32_t count, const std::string& adapterState, const char* caller,
                       const char* childText, const char* parentKey = nullptr, bool parentIsPool = false) {
    const uint8_t* p = first;
    const char filter = page_.filterLetter;
    for (int32_t remaining = count; remaining >= 1; --remaining) {
      if (!Fits(p, explorer::kItemRecord)) return end_;
      const uint8_t* link = p + explorer::kItemLink;
      const int32_t children = Count(link);
      const uint8_t* next = After(p, link, explorer::kItemRecord);
      const uint32_t type = plat::LoadLE32(p + rec::resource::kTypeCode);
      const uint32_t usage = plat::LoadLE32(p + rec::resource::kUsage);
      const uint32_t parentUsage = plat::LoadLE32(p + rec::resource::kParentUsage);
      const auto* serialField = reinterpret_cast<const char*>(p + rec::resource::kSerial);
      const std::string serial(serialField, strnlen(serialField, 15));
      const bool pool = type == 'U';
      char poolKey[8] = {};
      if (pool) PoolReference(p[rec::resource::kPoolLetter], p[rec::resource::kPoolNumber], poolKey);

      s_ << "  <tr>\n";
      LeadingCells();
      s_ << "    <td align=right> ";
      if (children != 0) {
        // Under filter 'Y' an item is keyed by its pool reference, otherwise by its serial.
        // StateUrl compares this same key to decide which item to toggle.
        const std::string key = filter == 'Y' ? std::string(poolKey) : serial;
        s_ << "<a target=\"SSAExplorer\" name=\"" << HtmlEscaped(key.c_str()) << "\" href=\"ssa?pageid=30"
           << StateUrl(key.c_str()) << "#";
        Link(key);
        s_ << "\"";
        StatusPair(children < 1 ? 3605 : 3604);
        s_ << ">";
      }
      Joint(static_cast<uint32_t>(remaining), children);
      if (children != 0) s_ << "</a>";
      s_ << "</td>\n    <td align=left>";
      page_.WriteResourceHint(mouseOut_.Text(), p, nullptr, true);
      s_ << "</td>\n    <td colspan=3 align=left noswap><nobr> ";

      const uint8_t stateLetter = p[rec::resource::kListBytes];
      // An item counts as a disk when its type is 'D', or when the serial has 15 characters and
      // its last one is 'D'.
      const bool disk = serial.size() >= 15 ? serial[14] == 'D' || type == 'D' : type == 'D';
      // Under filter 'X', an item whose state byte is not 'G' gets its text but no link.
      if (filter == 'X' && stateLetter != 'G') {
        s_ << HtmlEscaped(disk ? ResourceSerialText(page_, serialField) : ResourceNameText(page_, serialField));
      } else {
        std::string prevpg = caller;
        char letter = filter;
        std::string own;
        uint32_t view;
        uint32_t hover = 3613;
        std::string text;
        if (pool) {
          own = std::string("hpId=") + poolKey;
          view = 25;
          char label[8];
          std::snprintf(label, sizeof label, "%c%u", 'A' + p[rec::resource::kPoolLetter], p[rec::resource::kPoolNumber]);
          text = label;
          hover = 3677;
        } else {
          if (disk && parentKey != nullptr) {
            own = parentIsPool ? "hpId=" : "arrname=";
            AppendLinkValue(own, parentKey);
            own += '&';
          }
          own += disk ? "disksn=" : "arrname=";
          AppendLinkValue(own, serial.c_str());
          view = disk ? 6 : 5;
          text = disk ? ResourceSerialText(page_, serialField) : ResourceNameText(page_, serialField);
          if (filter == 'D') {
            const bool hasParent = p[rec::resource::kParentSerial] != 0;
            // Under filter 'D', a link's filter letter follows the item's usage. For example usage
            // 'E' with parentUsage 'K' and no parent serial gives letter 'K' with the caller's
            // previous page, while usage 'E' with a parent serial gives 'D' with "02".
            if (usage == 'E' && (parentUsage == 0 || parentUsage == 1 || hasParent)) {
              letter = 'D';
              prevpg = "02";
            } else if (usage != 1) {
              letter = static_cast<char>(usage == 'E' ? parentUsage : usage);
            } else {
              letter = 'D';
              prevpg = "02";
            }
          }
        }
        std::string state = adapterState + "&prevpgId=" + prevpg + "&filter=";
        AppendLinkValue(state, std::string(1, letter).c_str());
        s_ << "<a target=\"RIRAra\" name=\"" << HtmlEscaped(serial.c_str()) << "\" href=\"ssa?pageid=" << view << state
           << "&" << own << "\"";
        StatusPair(hover);
        s_ << ">" << HtmlEscaped(text.c_str()) << "</a>";
      }
      s_ << "&nbsp </nobr></td></tr>\n";

      prefix_.Add(TreeLineImage(static_cast<uint32_t>(remaining)));
      // Children are drawn only for an open item. For a closed one, next skips the unlisted
      // subtree.
      if (children > 0) {
        // Below a disk (a disk attached to this computer) is that disk
        // itself: it opens as its parent does.
        const uint8_t* below = p + explorer::kItemRecord;
        // A disk's children use the disk's own caller. Other items give their children childText
        // and pass their key, so disk links below them can name the parent.
        if (disk) Items(below, children, adapterState, caller, childText);
        else Items(below, children, adapterState, childText, childText, pool ? poolKey : serial.c_str(), pool);
      }
      prefix_.RemoveAt(prefix_.Count() - 1);
      p = next;
    }
    return p;
  }

  void RemoteAdapters(const uint8_t* first, int32_t count) {
    const uint8_t* p = first;
    for (int32_t remaining = count; remaining >= 1; --remaining) {
      // Remote adapter records have a fixed size and are stepped over directly, with no link to
      // follow.
      if (!Fits(p, explorer::kItemRecord)) return;
      s_ << "  <tr>\n";
      LeadingCells();
      s_ << "    <td align=right> ";
      Joint(static_cast<uint32_t>(remaining), 0);
      s_ << "</td>\n    <td align=left>";
      page_.WriteAdapterHint(mouseOut_.Text(), p);
      ResString uid;
      BytesToHex(p + rec::kRemoteUid, 8, uid);
      const auto* serialField = reinterpret_cast<const char*>(p + rec::kSerialNumber);
      const std::string serial(serialField, strnlen(serialField, 8));
      s_ << "</td>\n    <td colspan=3 align=left noswap><nobr><a target=\"RIRAra\" href=\"ssa?pageid=1&prevpgId=0&node="
         << page_.address.nodeNumber << "&Local=" << static_cast<int32_t>(plat::LoadLE32(p + rec::kLocalInfo))
         << "&ssauid=" << uid.Text() << "&adpsn=";
      Link(serial);
      s_ << "\"";
      StatusPair(3607);
      s_ << ">" << HtmlEscaped(serial.c_str()) << "</a> &nbsp </nobr></td></tr>\n";
      p += explorer::kItemRecord;
    }
  }

  // The explorer's query with the current filter (no key) or the item of
  // `key` toggled: open ones close, closed ones open.
  std::string StateUrl(const char* key) {
    // The link starts from the adapter currently being drawn, then restates every open filter and
    // item. The one that is toggled is left out, or, for the current filter with no key, added if
    // it is closed.
    std::string text = "&adp=";
    AppendLinkValue(text, page_.adapterSerial);
    const uint8_t* p = filters_;
    for (int32_t i = 0; i < filterCount_; ++i) {
      if (!Fits(p, explorer::kFilterRecord)) break;
      const char letter = static_cast<char>(p[0]);
      const int32_t children = Count(p + explorer::kFilterLink);
      const uint8_t* next = After(p, p + explorer::kFilterLink, explorer::kFilterRecord);
      const std::string letterText(1, letter);
      // A filter that is not open is added only to open the current filter from its own row, and
      // only when it has children to show (children < 0).
      if (children < 1) {
        if (key == nullptr && letter == page_.filterLetter && children < 0) {
          text += "&filter=";
          AppendLinkValue(text, letterText.c_str());
        }
      } else if (!(key == nullptr && letter == page_.filterLetter)) {
        text += "&filter=";
        AppendLinkValue(text, letterText.c_str());
        if (letter != explorer::kRemoteAdapters)
          ItemStateUrl(p + explorer::kFilterRecord, children, letterText, key, letter == 'Y', text);
      }
      p = next;
    }
    return text;
  }

  void ItemStateUrl(const uint8_t* first, int32_t count, const std::string& name, const char* key, bool pools,
                    std::string& text) {
    const uint8_t* p = first;
    for (int32_t i = 0; i < count; ++i) {
      if (!Fits(p, explorer::kItemRecord)) return;
      const int32_t children = Count(p + explorer::kItemLink);
      const uint8_t* next = After(p, p + explorer::kItemLink, explorer::kItemRecord);
      const auto* serialField = reinterpret_cast<const char*>(p + rec::resource::kSerial);
      std::string own(serialField, strnlen(serialField, 15));
      // Items with no serial, and every item under 'Y', are named by pool reference, as Items does
      // when it draws them.
      if (own.empty() || pools) {
        char poolKey[8];
        own = PoolReference(p[rec::resource::kPoolLetter], p[rec::resource::kPoolNumber], poolKey);
      }
      const bool toggled = key != nullptr && own == key;
      // Variable names are built from the position among siblings, e.g. "K_0_1" for the second
      // child of K's first item. Names longer than kStateNameLimit are left out of the link.
      const std::string variable = name + "_" + std::to_string(i);
      if (children < 1) {
        // A closed item with children reappears only when it is the toggled one, which opens it.
        if (children != 0 && toggled && variable.size() <= kStateNameLimit) {
          text += "&" + variable + "=";
          AppendLinkValue(text, key);
        }
      } else if (!toggled && variable.size() <= kStateNameLimit) {
        text += "&" + variable + "=";
        AppendLinkValue(text, own.c_str());
        ItemStateUrl(p + explorer::kItemRecord, children, variable, key, false, text);
      }
      p = next;
    }
  }

  StorPages& page_;
  ExtNHttp& s_;
  const uint8_t* end_;
  ResString mouseOut_;
  PtrList prefix_;  // the line image of every ancestor, outermost first
  const uint8_t* filters_ = nullptr;
  int32_t filterCount_ = 0;
};

}  // namespace

uint32_t WriteExplorer(StorPages& page) {
  // The request is zero-filled, so any space left after the entries is sent as zeros.
  uint8_t body[explorer::kRequestSize] = {};
  BuildExplorerRequest(page, body);
  IpcMessage message(REQ_SYSTEM_SNAPSHOT);
  message.AddParam(body, sizeof body);
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  // Writing the page is kept separate from asking, so a reply obtained elsewhere can be drawn the
  // same way.
  return WriteExplorerReply(page, message, status);
}

uint32_t WriteExplorerReply(StorPages& page, const IpcMessage& message, uint32_t status) {
  ExtNHttp& s = page.Stream();
  uint8_t* name = nullptr;
  uint8_t* tree = nullptr;
  uint32_t treeSize = 0;
  if (status == 0) {
    // CopyReplyField may change status. The host name is dropped unless a terminator lies within
    // its field, so it can be printed as a string.
    name = CopyReplyField(message, 0, &status);
    if (name != nullptr && std::memchr(name, '\0', message.ReplyParamSize(0)) == nullptr) {
      delete[] name;
      name = nullptr;
    }
    tree = CopyReplyField(message, 1, &status);
    // The tree's size bounds every read TreeWriter makes.
    if (tree != nullptr) treeSize = message.ReplyParamSize(1);
  }

  BeginFramePage(page, 30, "");
  s << "<table cellspacing=0 cellpadding=0 border=0>\n  <tr>\n    <td align=center>";
  ResString refresh;
  s.RequestUrl(refresh);
  const ResString refreshText = page.Load(3001);
  const ResString mouseOut = page.Load(kMouseOut);
  s.Image("ssapc.gif", refreshText.Text(), 0, -1, -1, -1, nullptr, refreshText.Text(), mouseOut.Text(), -1, -1,
          refresh.Text(), "SSAExplorer", 0);
  s << "</td>\n    <td colspan=4 nowarp><a target=\"RIRAra\" href=\"ssa?pageid=0\" onMouseOut=\"window.status='"
    << mouseOut.Text() << "'; return true;\" onMouseOver=\"window.status='" << page.Load(3606).Text()
    << "'; return true;\"><b>";
  if (name != nullptr) s << HtmlEscaped(reinterpret_cast<const char*>(name));
  s << "</b></a></td></tr>\n";
  // The frame page with the refresh image and host link is written even on failure. Only the tree
  // depends on a successful reply.
  if (status == 0 && tree != nullptr) TreeWriter(page, tree + treeSize).Adapters(tree);
  s << "</table>\n";
  s.flush();
  delete[] name;
  delete[] tree;
  // Both copies are freed after writing, and the status is returned whether or not a tree was
  // drawn.
  return status;
}
