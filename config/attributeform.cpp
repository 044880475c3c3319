/*
 * Shows the attribute form for a resource type given by a letter and fills a 32-byte field block
 * from it. AttributeForm seeds the block from the resource's current view when modifying, or from
 * defaults when creating, then loops on the user's choices. Help takes the edited rows into the
 * block unchecked before showing help. Select runs CheckRows, which writes each passing value into
 * the block and shows the first rejection. The result is 0 when taken, -3 on Exit and -1
 * otherwise.
 */
#include "attributeform.h"

#include <cstring>
#include <string>

#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "nls.h"
#include "resources.h"
#include "sds.h"
#include "viewscreens.h"

namespace {

constexpr const char* kModule = "cfgrdv";
constexpr uint32_t kNameCharacters = 14;

// Takes the edited rows into the block and the name: the name row as it
// stands, every field value unchecked.
void TakeRows(const CHOICE& choice, char letter, uint32_t node, char* name, uint8_t* block) {
  // At most 32 parameters are read, whatever the count says.
  for (int32_t i = 0; i < choice.CHOICE_ParameterCount && i < 32; ++i) {
    const PARM& p = choice.CHOICE_Parameters[i];
    if (p.PARM_ITEM_OrdinalValue == kNameRowItem) {
      // The name row is copied as 14 raw bytes followed by a NUL.
      std::memcpy(name, p.text, kNameCharacters);
      name[kNameCharacters] = '\0';
    } else if (SetSdsField(letter, static_cast<uint8_t>(p.PARM_ITEM_OrdinalValue), node, FormValue(p.text), block) !=
               0) {
      LogError(kModule, __LINE__);
    }
  }
}

// The name row's text, 14 characters with blanks after it.
void NameText(const char* text, char out[kNameCharacters + 1]) {
  // "ABC" becomes "ABC" followed by 11 blanks; a longer text is cut at 14 characters.
  size_t n = 0;
  while (n < kNameCharacters && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  for (; n < kNameCharacters; ++n) out[n] = ' ';
  out[kNameCharacters] = '\0';
}

enum class Checked { Taken, Again };

// The Select of the form: every row checked in turn. Taken when every value
// passed (and is in the block, the name in `name`).
Checked CheckRows(const CHOICE& choice, char letter, uint32_t node, char* name, uint8_t* block) {
  // failures is passed to CheckFieldValue with each field; only the first rejection's text is kept
  // and shown.
  int failures = 0;
  std::string first;
  for (int32_t i = 0; i < choice.CHOICE_ParameterCount && i < 32; ++i) {
    const PARM& p = choice.CHOICE_Parameters[i];
    if (p.PARM_ITEM_OrdinalValue == kNameRowItem) {
      // A fast-write cache takes its name from the disk it is put on.
      if (letter == 'E') continue;
      char text[kNameCharacters + 1];
      NameText(p.text, text);
      // An invalid name ends the check at once, and any fields before it are already written into
      // the block.
      if (!ArrayNameValid(text)) {
        const std::string error = FormatErrorItem("InvalidSerialError", nullptr, nullptr, 0, "");
        if (ShowErrorText(error.c_str()) != 0) LogDisplayError(kModule, __LINE__);
        return Checked::Again;
      }
      ArrayNameForSending(text);
      std::memcpy(name, text, kNameCharacters + 1);
      continue;
    }
    const auto id = static_cast<uint8_t>(p.PARM_ITEM_OrdinalValue);
    const uint32_t value = FormValue(p.text);
    std::string text;
    const int rc = CheckFieldValue(letter, node, id, value, failures, &text);
    // Values are written as they pass, so on Again the block already holds the accepted ones.
    if (rc == 0) {
      if (SetSdsField(letter, id, node, value, block) != 0) LogError(kModule, __LINE__);
      continue;
    }
    if (failures++ == 0) first = text;
  }
  if (failures == 0) return Checked::Taken;
  if (ShowErrorText(first.c_str()) != 0) LogDisplayError(kModule, __LINE__);
  return Checked::Again;
}

}  // namespace

uint32_t FormValue(const char* text) {
  uint64_t v = 0;
  // Leading blanks are skipped and reading stops at the first non-digit: "  42x" gives 42, ""
  // gives 0, and anything above 4294967295 saturates to it.
  size_t i = 0;
  while (text[i] == ' ') ++i;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

int AttributeFormHelp(char letter, bool modify) {
  // Each letter has a create and a modify help id; any letter not listed gets the default pair.
  switch (letter) {
    case 'E': return modify ? 36 : 12;
    case 'F': return modify ? 32 : 8;
    case 'G': return modify ? 33 : 9;
    case 'K': return modify ? 34 : 10;
    case 'O': return modify ? 35 : 11;
    case 'Y': return modify ? 37 : 13;
    default: return modify ? 37 : 14;
  }
}

int AttributeForm(char letter, uint32_t node, char name[16], bool modify, uint8_t block[32]) {
  ScreenRecord record{};
  if (TakeScreenLevel(&record.level) != 0) return -1;
  record.promptMask = PromptExit | PromptSelect | PromptHelp;
  std::memset(block, 0, 32);
  char shown[16] = {};
  int result = -1;
  if (modify) {
    // Modify expects a name exactly D__SERIALNUMBERSIZE characters long.
    CFG_ASSERT(std::strlen(name) == D__SERIALNUMBERSIZE);
    uint8_t view[kViewAnswerSize];
    if (ResourceView(name, letter, node, view) != 0) {
      GiveScreenLevel();
      return -1;
    }
    // The block is the 32 bytes at offset 16 of the view answer, and shown holds the name in
    // display form.
    std::memcpy(block, view + 16, 32);
    std::memcpy(shown, name, 16);
    SerialDisplayForm(shown);
  } else if (SetSdsDefaults(letter, node, block) != 0) {
    GiveScreenLevel();
    return -1;
  }
  for (bool rebuild = true;; rebuild = true) {
    // When creating, the shown name is rebuilt each turn from the caller's name padded to 14
    // characters, so rows taken on Help appear.
    if (!modify) NameText(name, shown), shown[kNameCharacters] = '\0';
    if (ShowAttributeForm(&record, letter, node, block, shown, modify, rebuild) != 0) break;
    const CHOICE& choice = record.choice;
    const int32_t action = choice.CHOICE_ControlAction;
    if (action == ActionHelp) {
      // When modifying, the name row goes into shown and the caller's name stays as it was; when
      // creating, it goes into name.
      TakeRows(choice, letter, node, modify ? shown : name, block);
      if (ShowHelp(AttributeFormHelp(letter, modify)) != 0) LogError(kModule, __LINE__);
      continue;
    }
    if (action == ActionExit) {
      result = -3;
    } else if (action != ActionSelect) {
      result = -1;
    } else if (CheckRows(choice, letter, node, name, block) == Checked::Again) {
      continue;
    } else {
      result = 0;
    }
    // Windows are removed only when a choice ends the form; a failed ShowAttributeForm leaves with
    // -1 without removing them.
    RemoveActiveWindow();
    RemoveAttributeForm();
    break;
  }
  GiveScreenLevel();
  return result;
}
