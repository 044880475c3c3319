// The end of every page: the action buttons of the page, each only where it
// makes sense for the object shown (the generators recorded the facts in the
// page context), the state fields, the closing of the page form, and the
// script that keeps the explorer frame in step after a change.
#include <cstring>
#include <string>

#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"

namespace {

// Writes the closing part of every configuration page into the page stream. WritePageTail walks
// the button list of the current page's table entry and, for each button text id, decides from the
// page context whether to show it: filter letter, resource state and flags, usage, fast-write
// state and action id. A shown button is written as a plain submit button, a confirm-dialog button
// or a button that runs an inline script. The confirm buttons and the Format button share one
// hidden "answer" field, written once per page through a counter; a confirmed dialog stores the
// kYes text in that field. After the buttons, a pending return page is rotated into the page ids,
// the state fields and the form close are written, and an "rExp" argument of 1 or 2 adds the
// explorer-refresh script from WriteGetArgScript.
constexpr uint32_t kYes = 3040;
constexpr uint32_t kLoggerDown = 3052;
constexpr uint32_t kNotAuthorised = 5104;

// True only for a nonzero code below 256 found in set. The zero test matters because strchr also
// matches the terminating null. The range test matters because strchr converts its argument to
// char, so 0x147 would otherwise match 'G' in "GKO".
bool InSet(uint32_t c, const char* set) { return c != 0 && c < 256 && std::strchr(set, static_cast<int>(c)); }

// The script behind the Format button: the block size is asked for until the
// user enters one of those offered or cancels.
std::string FormatScript(const StorPages& page) {
  std::string s = "<script language=JavaScript>\n<!-- Begin to hide script contents from old browsers\n";
  // The array lists the accepted block sizes. The prompt offers the first, 512, as its default,
  // and any other answer loops back to the prompt.
  s += "blockSize = new Array(512, 524);\n";
  s += "function Format(){ if( window.confirm( '";
  s += page.Load(6000).Text();
  s += "\\n\\n";
  s += page.Load(6001).Text();
  // bSize starts as '' so the loop runs at least once. A cancel makes prompt return null, which
  // ends the loop and makes Format return false, blocking the submit.
  s += "' ) ){bSize = ''; while( bSize != null ){ bSize = window.prompt( '";
  s += page.Load(3712).Text();
  s += "', blockSize[0] ); if( bSize != null ){ for( index = 0; index < blockSize.length; index++ ) if( bSize == "
       "blockSize[index] ){document.CfgForm.fbsize.value = bSize;  document.CfgForm.answer.value = '";
  // On a match the chosen size goes into the hidden fbsize field and the kYes text into the answer
  // field, so the submit carries both. Both fields must exist in CfgForm, which case 3012 writes.
  s += page.Load(kYes).Text();
  s += "'; return true; } }}} return false; }\n// End the hiding here -->\n</script>";
  return s;
}

// Builds the script for the hotspare-pool button. AssignHotsparePool prompts with the current hpId
// value and returns true only when a number was entered and stored back into that field. A missing
// field (1) or a non-number (3) alerts text 3693; a cancel (2) only returns false.
std::string PoolScript(const StorPages& page) {
  std::string s = "<script language=JavaScript>\n<!-- Begin to hide script contents from old browsers\n";
  s += "function FindInputField( inputFName ){for(var index=0; index<document.CfgForm.elements.length;index++){if( "
       "document.CfgForm.elements[index].name && inputFName == document.CfgForm.elements[index].name) return "
       "document.CfgForm.elements[index];} return null;}\n";
  s += "function InputNumber( inputFName, msg ){inputField = FindInputField( inputFName ); if(inputField == null) "
       "return 1; else {hPoolId = window.prompt(msg, inputField.value); if(hPoolId == null) return 2; else "
       "{if(isNaN( hPoolId )) return 3; else {inputField.value = hPoolId; return 0;}}}}\n";
  s += "function AssignHotsparePool(){result = InputNumber( \"hpId\", \"";
  s += page.Load(3692).Text();
  s += "\" ); if(result > 0){if(result != 2) window.alert( \"";
  s += page.Load(3693).Text();
  s += "\" ); return false;} else return true;}\n// End the hiding here -->\n</script>\n";
  return s;
}

// Returns only an onclick body, without script tags, for the 3037 button on page 21. It passes
// when sname and both spword fields are filled and the two spword values match. Mismatching values
// alert text 5114, and any empty field alerts text 5103.
std::string PasswordScript(const StorPages& page) {
  std::string s =
      "if( document.CfgForm.sname.value != '' && document.CfgForm.spword[0].value != '' && "
      "document.CfgForm.spword[1].value != '' ) { if( document.CfgForm.spword[0].value == "
      "document.CfgForm.spword[1].value ) return true; else { window.alert( '";
  s += page.Load(5114).Text();
  s += "' ); return false; } } else { window.alert( '";
  s += page.Load(5103).Text();
  s += "' ); return false; }";
  return s;
}

}  // namespace

// Writes a submit button whose onclick shows the question and explanation texts in one confirm
// dialog, separated by a blank line. OK stores the kYes text in the answer field and submits;
// Cancel blocks the submit. The hidden field is written only while counter is zero, so all confirm
// buttons of a page share one field. index must be valid for the current pageId's button list,
// since the label comes from it.
int StorPages::WriteConfirmButton(uint32_t index, uint32_t question, uint32_t explanation, uint32_t& counter,
                                  const char* buttonName) {
  ExtNHttp& s = Stream();
  const uint32_t textId = PageTable[pageId].buttons[index].textId;
  if (counter == 0) {
    s.Hidden("answer", "");
    ++counter;
  }
  std::string click = "if( window.confirm( '";
  click += Load(question).Text();
  click += "\\n\\n";
  click += Load(explanation).Text();
  click += "' ) ) { document.CfgForm.answer.value = '";
  click += Load(kYes).Text();
  click += "'; return true; } else return false";
  actionText = click.c_str();
  return s.SubmitButtonOnClick(buttonName, Load(textId).Text(), kClickScript, actionText.Text());
}

// Like WriteConfirmButton, but the onclick only shows the alert text and always lets the submit go
// on. No answer field is written.
int StorPages::WriteAlertButton(uint32_t index, uint32_t alert) {
  const uint32_t textId = PageTable[pageId].buttons[index].textId;
  std::string click = "window.alert( '";
  click += Load(alert).Text();
  click += "' ); return true;";
  actionText = click.c_str();
  return Stream().SubmitButtonOnClick("action", Load(textId).Text(), kClickScript, actionText.Text());
}

// Finds the button named by action, drops the request argument variable and queues an info message
// kNotAuthorised carrying the button's text. An unknown action uses text id 0. It returns
// kNotAuthorised in every case.
uint32_t StorPages::ConfirmAction(const char* action, const char* variable) {
  const PageButton* button = FindButton(action);
  const uint32_t id = button ? button->textId : 0;
  stream_->RemoveArg(variable);
  actionText = Load(id).Text();
  AddMessage(static_cast<int32_t>(kNotAuthorised), kMessageInfo, kClassString, actionText.Text());
  return kNotAuthorised;
}

// Emits a script that reloads explorer frame 1 when that frame shows the adapter named by this
// page's 'adpsn' argument and carries a 'filter' argument equal to the page's letter. Nothing is
// written when no filter letter is set.
void StorPages::WriteGetArgScript(int32_t flag) {
  if (filterLetter == 0) return;
  char letter = filterLetter;
  // Disk filter types other than 'Y' are matched as 'D', so any such disk page refreshes an
  // explorer listing filtered by 'D'.
  if (letter != 'Y' && IsDiskFilterType(letter)) letter = 'D';
  std::string l(1, letter);
  ExtNHttp& s = Stream();
  // GetArg returns the argNum-th value of argName that is followed by '=', up to '&', '#' or the
  // end. For 'p?adpsn=4&adp=7' and 'adp', the first hit is inside 'adpsn' and is skipped because
  // 's' follows, so the result is '7'.
  s << "<script language=\"JavaScript\">\n"
    << "<!-- Begin to hide script contents from old browsers\n"
    << "function GetArg( url, argName, argNum )\n"
    << "{\n"
    << "  var result = '';\n"
    << "  var pos = 0;\n"
    << "  while( argNum > 0 )\n"
    << "    {\n"
    << "    var found = url.indexOf( argName, pos );\n"
    << "    if( found < 0 ) break;\n"
    << "    pos = found + argName.length;\n"
    << "    if( pos >= url.length - 1 ) break;\n"
    << "    if( url.charAt( pos ) != '=' ) continue;\n"
    << "    argNum--;\n"
    << "    if( argNum == 0 )\n"
    << "      {\n"
    << "      var end = url.indexOf( '&', pos );\n"
    << "      if( end < 0 ) end = url.indexOf( '#', pos );\n"
    << "      if( end < 0 ) end = url.length;\n"
    << "      result = unescape( url.substring( pos + 1, end ) );\n"
    << "      }\n"
    << "    }\n"
    << "  return result;\n"
    << "}\n"
    << "\n"
    << "function SearchArgValue( url, argName, value )\n"
    << "{\n"
    << "  for( var n = 1; ; n++ )\n"
    << "    {\n"
    << "    var arg = GetArg( url, argName, n );\n"
    << "    if( arg.length == 0 ) return false;\n"
    << "    if( arg == value ) return true;\n"
    << "    }\n"
    << "}\n"
    << "\n"
    << "  if( top.frames.length >= 2 )\n"
    << "    {\n"
    << "    var strAdpSN = GetArg( window.document.URL, 'adpsn', 1 );\n"
    << "\n"
    << "    if( strAdpSN.length != 0 )\n"
    << "      {\n"
    << "      var strExpAdpSN = GetArg( top.frames[1].document.URL, 'adp', 1 );\n"
    << "\n"
    << "      if( (strExpAdpSN.length != 0) && (strAdpSN == strExpAdpSN) && ((SearchArgValue( "
       "top.frames[1].document.URL, 'filter', '"
    << l << "' ) == true)";
  // With a nonzero flag the explorer also reloads under filter 'D'. The clause is left out when
  // the letter already is 'D'.
  if (flag != 0 && letter != 'D') s << " || (SearchArgValue( top.frames[1].document.URL, 'filter', 'D' ) == true)";
  s << ") )\n"
    << "        {\n"
    << "        top.frames[1].location.reload( true );\n"
    << "        }\n"
    << "      }\n"
    << "    }\n"
    << "// End the hiding here -->\n"
    << "</script>\n";
  s.flush();
}

// Writes each button of the current page that ButtonAllowed passes. The return value is the result
// of the last button written, or 0 when none is written. answerFlag matters only to button 3002,
// which needs the value 2.
uint32_t StorPages::WritePageTail(int32_t answerFlag) {
  ExtNHttp& s = Stream();
  s << "<p>\n<hr>\n";
  uint32_t counter = 0;
  uint32_t result = 0;
  // The letter is taken as an unsigned byte, so codes above 127 compare as positive values.
  const uint32_t letter = static_cast<uint8_t>(filterLetter);
  const char state = resourceState;
  const uint32_t flags = resourceFlags;
  const bool local = address.local == 1;
  // Letter 'E' with state '(' suppresses buttons 3005, 3006, 3011, 3046 and 3054.
  const bool offlineCache = letter == 'E' && state == '(';
  // A pageId at or past kPageCount falls back to table entry 0's buttons.
  const std::vector<PageButton>& buttons = PageTable[pageId < kPageCount ? pageId : 0].buttons;

  for (uint32_t i = 0; i < buttons.size(); ++i) {
    const uint32_t id = buttons[i].textId;
    if (!ButtonAllowed(buttons[i])) continue;
    // A button whose access the level holds only in part stands out.
    const bool partly = Secure() && (buttons[i].access & ~loggedLevel_) != 0;
    if (partly) s << "<font color=red>";
    // actionText starts as the label. plain uses it as it is; script copies it aside before
    // replacing actionText with the onclick text.
    actionText = Load(id).Text();
    auto plain = [&](const char* name) { result = s.SubmitButton(name, actionText.Text()); };
    auto confirm = [&](uint32_t q, uint32_t e, const char* name = "action") {
      result = static_cast<uint32_t>(WriteConfirmButton(i, q, e, counter, name));
    };
    auto script = [&](const char* name, int32_t kind, const char* text) {
      std::string value = actionText.Text();
      actionText = text;
      result = s.SubmitButtonOnClick(name, value.c_str(), kind, actionText.Text());
    };
    // Page 26 submits the shared buttons under "answer" instead of "action".
    const char* pageName = pageId == 26 ? "answer" : "action";
    switch (id) {
      case 3001:
        // On page 19 after action 3068, the label becomes text 3027.
        if (pageId == 19 && actionId == 3068) actionText = Load(3027).Text();
        plain("action");
        break;
      case 3002:
        if (answerFlag == 2 && adapterType == 0x3130) confirm(6010, 6011);
        break;
      case 3003:
        if (local && pageId == 4 && InSet(letter, "FGHIJKOP")) plain("action");
        break;
      case 3004:
        if (local && pageId == 4 && letter == 'Y') plain("action");
        break;
      case 3005:
      case 3006:
        // Hidden for filter 'X', for the states '<', '=', '>' and 'D', and for the letter 'E' with
        // state '('.
        if (letter != 'X' && !InSet(static_cast<uint8_t>(state), "<=>D") && !offlineCache) plain(pageName);
        break;
      case 3007:
        if (usage == 'A' || (usage == 'E' && parentUsage == 'A')) plain("action");
        break;
      case 3009:
        if (usage == 'C' || (usage == 'E' && parentUsage == 'C')) confirm(6006, 6007);
        break;
      case 3010:
        if (pageId == 5) {
          // An array this host has not attached may still hold another
          // host's data: its deletion asks first as well.
          if (usage == 'C' || (fastWriteState != 2 && usage != 'E')) confirm(6008, 6009);
        } else if (pageId == 32) {
          if (flags & 16) confirm(6049, 6050);
          else plain("action");
        } else if (usage == 'U') {
          confirm(6008, 6037);
        } else if (usage == 'B') {
          confirm(6008, 6038);
        } else if ((pageId == 25 && name[1] != '0') || (usage == 'Y' && pageId == 6) || pageId == 20 ||
                   usage == 'W') {
          plain("action");
        }
        break;
      case 3011:
        if (previousPageId == 2 && !InSet(static_cast<uint8_t>(state), "24<=>") && !offlineCache) plain("action");
        break;
      case 3012:
        // Needs usage 1, or usage 'B', 'U', 'A' or 'W' outside state '4'. State '2' never shows
        // the button.
        if (previousPageId == 2 && state != '2' && (usage == 1 || (InSet(usage, "BUAW") && state != '4'))) {
          // fbsize is written before the script so Format() has a field to set. The answer field
          // follows if no button has written it yet.
          s.Hidden("fbsize", "512");
          s << FormatScript(*this);
          actionText = "Format()";
          result = s.SubmitButtonOnClick("action", Load(id).Text(), kClickReturnScript, actionText.Text());
          if (counter == 0) {
            s.Hidden("answer", "");
            ++counter;
          }
        }
        break;
      case 3013:
        if ((IsArrayLetter(usage) || usage == 2) && name[0] != 0 && InSet(letter, "GKO")) plain("action");
        break;
      case 3014:
        if (pageId == 4 && itemCount > 0) {
          if (letter == 'B' || letter == 'U') confirm(6012, 6013);
          else if (letter == 'W') confirm(6012, 6014);
        }
        break;
      case 3015:
        if (((flags & 8) && IsArrayLetter(letter)) || (letter == 'Y' && itemCount > 0)) plain("action");
        break;
      case 3016:
        if (pageId == 32 || pageId == 28) plain("action");
        else if ((pageId == 5 && (flags & 8)) || pageId != 5) plain("answer");
        break;
      case 3018:
        if (actionId != kLoggerDown) {
          std::string value = actionText.Text();
          // The label is moved to value, and text 3652 becomes the onclick text passed with
          // kClickConfirmTrue.
          actionText = Load(3652).Text();
          result = s.SubmitButtonOnClick("action", value.c_str(), kClickConfirmTrue, actionText.Text());
        }
        break;
      case 3021:
      case 3022:
      case 3023:
        // Buttons 3018 and 3020 to 3023 show only while the action is not kLoggerDown; 3019 shows
        // only when it is.
        if (actionId != kLoggerDown) plain("action");
        break;
      case 3019:
        if (actionId == kLoggerDown) plain("action");
        break;
      case 3020:
        if (actionId != kLoggerDown) confirm(6029, 6030);
        break;
      case 3024: confirm(6017, 6018); break;
      case 3025: confirm(6019, 6020); break;
      case 3026: confirm(6021, 6022); break;
      case 3028:
        // Needs the "wrap" argument, which the physical view adds to links of wrappable disks.
        if (usage != 'C' && usage != 'Y' && s.GetArg("wrap") != nullptr) plain("action");
        break;
      case 3031:
        if (serviceMode > 0) {
          // serviceMode is counted by the physical view for every network that is not a closed
          // loop. It is cleared once the button is written.
          serviceMode = 0;
          std::string value = actionText.Text();
          actionText = Load(3564).Text();
          result = s.SubmitButtonOnClick("action", value.c_str(), kClickAlertTrue, actionText.Text());
        }
        break;
      case 3032: break;
      case 3033:
        // Buttons 3033 to 3035 share one question. Each needs usage 'C' and an access mode below
        // 4; 3034 is skipped in mode 2 and 3035 in mode 3.
        if (usage == 'C' && adapterType != 0x3033 && adapterType != 0x3131 &&
            (pageId != 5 || (IsArrayLetter(letter) && adapterType != 0x3130)) && accessMode != 0 && accessMode < 4)
          confirm(6047, 6048);
        break;
      case 3034:
        if (usage == 'C' && adapterType != 0 && accessMode != 2 && accessMode < 4) confirm(6047, 6048);
        break;
      case 3035:
        if (usage == 'C' && adapterType != 0 && accessMode != 3 && accessMode < 4) confirm(6047, 6048);
        break;
      case 3036:
        if (letter == 'Y' && previousPageId == 25) {
          actionText = Load(3063).Text();
          plain("answer");
        } else if (pageId != 26 && letter == 'O') {
          script("answer", kClickScript, "return CheckOrder( false )");
        } else if (pageId == 7 || pageId == 13) {
          script("answer", kClickScript, "return CheckCompSelection( true )");
        } else {
          plain("answer");
        }
        break;
      case 3037:
        if (pageId == 21) script("answer", kClickScript, PasswordScript(*this).c_str());
        else if (pageId == 29) script("answer", kClickScript, "return ConfirmBypassChanges()");
        else if (pageId == 10 || pageId == 14) script("answer", kClickScript, "return CheckRDVs()");
        else plain("answer");
        break;
      case 3038:
      case 3039:
      case 3040:
      case 3041:
      case 3042: plain("answer"); break;
      case 3043:
        if (flags & 1) {
          // Raising counter first keeps WriteConfirmButton from writing a hidden answer field,
          // since this button itself is named "answer".
          ++counter;
          confirm(6031, 6032, "answer");
        }
        break;
      case 3045:
        if (actionId != 3048 && ((fastWriteState != 1 && InSet(letter, "FGHIJK")) || InSet(letter, "EOP")))
          plain("answer");
        break;
      case 3046:
        if (local && pageId == 5 && !offlineCache && InSet(letter, "FGHIJKEOP")) plain("action");
        break;
      case 3047: result = s.ResetButton(actionText.Text()); break;
      case 3048:
        if (fastWriteState == 1 && letter != 'T') plain("action");
        break;
      case 3049:
        if (fastWriteState == 2) {
          if (flags & 2) plain("action");
          else confirm(6035, 6036);
        }
        break;
      case 3051:
        if (fastWriteState == 2 && state != '(') plain("action");
        break;
      case 3054:
        if (!offlineCache && diskSerial[14] != 'Z') confirm(6027, 6028);
        break;
      case 3056:
        if (fastWriteState != 0) plain("action");
        break;
      case 3057:
        if (fastWriteState == 1) confirm(6033, 6034);
        break;
      case 3058:
        if (itemCount > 0) result = static_cast<uint32_t>(WriteAlertButton(i, 6100));
        break;
      case 3059:
        if (local) plain("action");
        break;
      case 3062:
        if ((flags & 4) && !InSet(letter, "FTX") &&
            ((previousPageId == 5 && IsArrayLetter(usage)) || (pageId == 5 && state != '('))) {
          std::string value = actionText.Text();
          actionText = "return AssignHotsparePool();";
          result = s.SubmitButtonOnClick("action", value.c_str(), kClickScript, actionText.Text());
          // hpId carries the current pool number, which the PoolScript prompt offers as its
          // default. The button is written first because its onclick runs only later.
          s.HiddenLong("hpId", poolNumber == 255 ? 255 : static_cast<int32_t>(poolNumber));
          s << PoolScript(*this);
        }
        break;
      case 3064:
        if (letter == 'O') script("answer", kClickScript, "return CheckOrder( true )");
        break;
      case 3065:
      case 3066:
      case 3067: plain(pageName); break;
      case 3068:
        if (DumpFileExists(adapterSerial)) plain("action");
        break;
      case 3076: script("action", kClickReturnScript, "InputIPAddress()"); break;
      case 3077:
        if (itemCount > 0) plain("action");
        break;
      case 3078:
        if (flags & 32) plain("action");
        break;
      case 3079:
        if (letter == 'X') confirm(6051, 6052);
        break;
      // Any text id not listed becomes a plain "action" button.
      default: plain("action"); break;
    }
    if (partly) s << "</font>";
  }

  // A pending return page is rotated into pageId and previousPageId before the state fields are
  // written, then cleared.
  if (returnPage != kNoPage) {
    pageId = previousPageId;
    previousPageId = returnPage;
    returnPage = kNoPage;
  }
  WriteStateFields();
  s << "\n</form>\n";
  // "1" refreshes for the page's letter only, and "2" also refreshes for 'D'. Other values add
  // nothing. The argument is removed in every case.
  if (const char* refresh = s.GetArg("rExp")) {
    if (std::strcmp(refresh, "1") == 0) WriteGetArgScript(0);
    else if (std::strcmp(refresh, "2") == 0) WriteGetArgScript(1);
    s.RemoveArg("rExp");
  }
  s.flush();
  return result;
}
