/*
 * Writes HTML form controls, images, anchors and their onClick and onMouseOver handlers, each by
 * streaming onto the object itself. LineEnd puts a line break between a tag's attributes and
 * flushes each line as it goes. Image, Anchor and the form controls hand their click text to
 * OnClick, which picks the handler's form by its kind. Text arguments go into the markup as they
 * are; only RequestUrl and MakeWindowOpenScript encode what they write. WriteImageScript supplies
 * the ImageChange functions that Anchor's rollOver handlers call.
 */
#include "webcfg/framework/exthttp.h"

#include <cstring>
#include <sstream>

#include "webcfg/framework/encoding.h"

// Every line goes out at once through the flush.
void ExtNHttp::LineEnd() {
  *this << '\n';
  flush();
}

ExtNHttp& ExtNHttp::Form(const char* name, bool post) {
  *this << "<form";
  if (name) *this << " name=\"" << name << "\"";
  *this << " method=" << (post ? "post" : "get") << ">";
  LineEnd();
  return *this;
}

int ExtNHttp::SubmitButton(const char* name, const char* value) {
  // A null click makes OnClick write nothing, so this button has no onClick.
  return SubmitButtonOnClick(name, value, 0, nullptr);
}

int ExtNHttp::SubmitButtonOnClick(const char* name, const char* value, int32_t kind, const char* click) {
  *this << "<input type=submit";
  if (name) *this << " name=\"" << name << "\"";
  if (value) *this << " value=\"" << value << "\"";
  OnClick(kind, click);
  *this << ">";
  return 0;
}

// Attributes go on continuation lines indented with spaces, which HTML reads as plain whitespace
// between attributes.
int ExtNHttp::RadioButton(const char* name, const char* value) {
  *this << "<input type=radio";
  LineEnd();
  *this << "       name=\"" << name << "\"";
  LineEnd();
  *this << "       value=\"" << value << "\">";
  return 0;
}

int ExtNHttp::CheckBox(const char* name, const char* value, uint8_t checked, const char* onClick) {
  *this << "<input type=checkbox";
  LineEnd();
  *this << "       name=\"" << name << "\"";
  LineEnd();
  *this << "       value=\"" << value << "\"";
  if (checked) *this << " CHECKED";
  if (onClick) {
    // The onClick attribute goes on a line of its own, without the indent the other attributes
    // get.
    LineEnd();
    *this << "onClick=\"" << onClick << "\"";
  }
  *this << ">";
  return 0;
}

int ExtNHttp::CheckBoxInt(const char* name, int32_t value, uint8_t checked, const char* onClick) {
  // The std::to_string temporary lives until the end of the whole call, so its c_str stays valid
  // inside CheckBox.
  return CheckBox(name, std::to_string(value).c_str(), checked, onClick);
}

// The end that TextInput's variants share: size, maxlength, the optional onChange handler and the
// tag's closing '>'.
void ExtNHttp::TextInputTail(uint32_t size, uint32_t maxLength, const char* onChange) {
  LineEnd();
  *this << "       size=" << size;
  LineEnd();
  *this << "       maxlength=" << maxLength;
  if (onChange) {
    LineEnd();
    *this << "onChange=\"" << onChange << "\"";
  }
  *this << ">";
}

int ExtNHttp::TextInput(const char* name, const char* value, uint32_t size, uint32_t maxLength,
                        const char* onChange) {
  *this << "<input type=text";
  LineEnd();
  *this << "       name=\"" << name << "\"";
  LineEnd();
  *this << "       value=\"" << value << "\"";
  TextInputTail(size, maxLength, onChange);
  return 0;
}

int ExtNHttp::TextInputULong(const char* name, uint32_t value, uint32_t size, uint32_t maxLength,
                             const char* onChange) {
  return TextInput(name, std::to_string(value).c_str(), size, maxLength, onChange);
}

int ExtNHttp::TextInputIntName(int32_t name, const char* value, uint32_t size, uint32_t maxLength,
                               const char* onChange) {
  return TextInput(std::to_string(name).c_str(), value, size, maxLength, onChange);
}

int ExtNHttp::TextInputULongName(uint32_t name, uint32_t value, uint32_t size, uint32_t maxLength,
                                 const char* onChange) {
  return TextInput(std::to_string(name).c_str(), std::to_string(value).c_str(), size, maxLength, onChange);
}

int ExtNHttp::ResetButton(const char* value) {
  *this << "<input type=reset";
  LineEnd();
  *this << "       value=\"" << value << "\">";
  return 0;
}

int ExtNHttp::Hidden(const char* name, const char* value) {
  *this << "<input type=hidden";
  LineEnd();
  *this << "       name=\"" << name << "\"";
  LineEnd();
  *this << "       value=\"" << value << "\">";
  return 0;
}

int ExtNHttp::HiddenLong(const char* name, int32_t value) { return Hidden(name, std::to_string(value).c_str()); }

int ExtNHttp::HiddenULong(const char* name, uint32_t value) { return Hidden(name, std::to_string(value).c_str()); }

int ExtNHttp::Select(const char* name, uint32_t size, uint8_t multiple, const char* const* options, uint32_t count,
                     const char* selected) {
  *this << "<select name=\"" << name << "\"";
  LineEnd();
  *this << "        size=" << size;
  if (multiple) {
    LineEnd();
    *this << "        multiple";
  }
  *this << ">";
  LineEnd();
  // An empty selected text counts as none.
  bool hasSelected = selected != nullptr && *selected;
  // The selected text is written first, as the selected option, and its entry is skipped in the
  // list below, so it appears once: options a, b, c with b selected give b, a, c. A selected text
  // not among the options still appears, as the first one. Every one of the count options must be
  // non-null for strcmp.
  if (hasSelected) {
    *this << "  <option selected>" << selected;
    LineEnd();
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (hasSelected && std::strcmp(options[i], selected) == 0) continue;
    *this << " <option>" << options[i];
    LineEnd();
  }
  *this << "</select>";
  return 0;
}

const char* ExtNHttp::RequestUrl(ResString& out) {
  // Arguments are held decoded; they go back into a link encoded, so that a
  // value can never close the attribute or the element it lands in.
  std::ostringstream text;
  WriteEncodedPath(text, URL::Path() ? URL::Path() : "");
  text << '?';
  // Every argument is followed by '&', so the URL ends in '?' or '&': "/ssa?pageid=0&". The
  // pointer returned is out's text and is valid until out changes.
  for (int32_t i = 0; i < ArgCount(); ++i) {
    WriteEncodedArgument(text, Arg(i));
    text << '&';
  }
  out.Assign(text.str().c_str());
  return out.Text();
}

ExtNHttp& ExtNHttp::Image(const char* source, const char* alt, int32_t align, int32_t border, int32_t height,
                          int32_t width, const char* alert, const char* mouseOver, const char* mouseOut,
                          int32_t hspace, int32_t vspace, const char* link, const char* target, uint8_t nameFlag) {
  // With a link, the image sits inside an anchor that gets the alert and the mouse handlers. With
  // nameFlag 1, the source is handed over as rollOver, so hovering calls ImageChange on it.
  if (link) Anchor(link, alt, target, mouseOver, mouseOut, kClickAlertFalse, alert, nameFlag == 1 ? source : nullptr);
  *this << "<img src=\"" << source << "\"";
  // Written straight after src's closing quote, with no blank in between.
  if (nameFlag == 1) *this << "name=\"" << source << "\"";
  if (alt) *this << " alt=\"" << alt << "\"";
  if (align != 0) {
    static const char* const kAligns[] = {"top", "bottom", "center", "left", "right"};
    *this << " align=\"";
    // A kind outside 1 to 5 writes align="".
    if (align >= 1 && align <= 5) *this << kAligns[align - 1];
    *this << "\"";
  }
  // A negative number leaves its attribute out; 0 is written.
  if (border >= 0) *this << " border=" << border;
  if (height >= 0) *this << " height=" << height;
  if (width >= 0) *this << " width=" << width;
  if (hspace >= 0) *this << " hspace=" << hspace;
  if (vspace >= 0) *this << " vspace=" << vspace;
  // "></a" closes the img tag and begins the anchor's end tag, which the final '>' closes: <img
  // ...></a>.
  if (link) {
    *this << "></a";
  } else {
    OnClick(kClickAlertFalse, alert);
    if (mouseOver) *this << " onMouseOver=\"window.status='" << mouseOver << "'; return true;\"";
    if (mouseOut) *this << " onMouseOut=\"window.status='" << mouseOut << "'; return true;\"";
  }
  *this << ">";
  return *this;
}

ExtNHttp& ExtNHttp::Anchor(const char* link, const char* name, const char* target, const char* mouseOver,
                           const char* mouseOut, int32_t kind, const char* click, const char* rollOver) {
  *this << "<a";
  if (name) *this << " name=\"" << name << "\"";
  if (target) *this << " target=\"" << target << "\"";
  if (link) *this << " href=\"" << link << "\"";
  // rollOver and mouseOver share one onMouseOver attribute: rollOver "b.gif" with mouseOver "Go"
  // gives onMouseOver="ImageChange( 'b.gif' ); window.status='Go'; return true;".
  if (rollOver) *this << " onMouseOver=\"ImageChange( '" << rollOver << "' );";
  if (mouseOver) *this << (rollOver ? " " : " onMouseOver=\"") << "window.status='" << mouseOver << "';";
  if (rollOver || mouseOver) *this << " return true;\"";
  if (rollOver) *this << " onMouseOut=\"ImageChangeBack( '" << rollOver << "' );";
  if (mouseOut) *this << (rollOver ? " " : " onMouseOut=\"") << "window.status='" << mouseOut << "';";
  if (rollOver || mouseOut) *this << " return true;\"";
  OnClick(kind, click);
  *this << ">";
  return *this;
}

void ExtNHttp::OnClickAlert(int32_t kind, const char* text) {
  if (text == nullptr) return;
  *this << " onClick=\"window.alert('" << text << "'); return " << (kind == kClickAlertTrue ? "true\"" : "false\"");
}

void ExtNHttp::OnClickConfirm(int32_t kind, const char* text) {
  if (text == nullptr) return;
  *this << " onClick=\"if( window.confirm('" << text << "') ) return "
        << (kind == kClickConfirmTrue ? "true;" : "false;") << " else return "
        << (kind == kClickConfirmTrue ? "false;\"" : "true;\"");
}

void ExtNHttp::OnClick(int32_t kind, const char* text) {
  // A null text writes no onClick for any kind; a kind not listed, 0 among them, gives plain
  // onClick="text;".
  if (text == nullptr) return;
  switch (kind) {
    case kClickAlertTrue:
    case kClickAlertFalse: OnClickAlert(kind, text); break;
    case kClickConfirmTrue:
    case kClickConfirmFalse: OnClickConfirm(kind, text); break;
    case kClickReturn:
    case kClickReturnScript: *this << " onClick=\"return " << text << ";\""; break;
    case kClickScriptFalse: *this << " onClick=\"" << text << "; return false;\""; break;
    case kClickScriptTrue: *this << " onClick=\"" << text << "; return true;\""; break;
    default: *this << " onClick=\"" << text << ";\""; break;
  }
}

// The functions Anchor's rollOver handlers call: FindImg looks an image up by its name attribute,
// which Image sets to the source when nameFlag is 1. ImageChange then shows 'S' + the name
// ("b.gif" becomes "Sb.gif"), and ImageChangeBack restores it.
void ExtNHttp::WriteImageScript() {
  static const char* const kLines[] = {
      "function FindImg( imgName )",
      "{",
      "  img = null;",
      "  for( index = 0;",
      "       index < document.images.length;",
      "       index++ )",
      "    {",
      "    if( imgName == document.images[index].name )",
      "      img = document.images[index];",
      "    } // endfor, IMAGEs",
      "  return img;",
      "} // FindImg()",
      "function ImageChange( imageName )",
      "{",
      "  img = FindImg( imageName );",
      "  if( img != null )",
      "    img.src = 'S' + imageName;",
      "} // ImageChange()",
      "function ImageChangeBack( imageName )",
      "{",
      "  img = FindImg( imageName );",
      "  if( img != null )",
      "    img.src = imageName;",
      "} // ImageChange()",
  };
  // One line end after each script line and a single flush at the end.
  for (const char* line : kLines) *this << line << '\n';
  flush();
}

const char* ExtNHttp::MakeWindowOpenScript(ResString& out, const char* url, const char* window, const char* width,
                                           const char* height) {
  std::ostringstream s;
  s << "window.open( '";
  // Each of the four values is script-escaped, so a quote in a URL cannot end the string it sits
  // in.
  WriteScriptEscaped(s, url);
  s << "', '";
  WriteScriptEscaped(s, window);
  // The window's features are fixed here; only width and height come from the caller, as text.
  s << "', 'toolbar=0,location=0,directories=0,menubar=1,resizable=1,scrollbars=1,width=";
  WriteScriptEscaped(s, width);
  s << ",height=";
  WriteScriptEscaped(s, height);
  s << "')";
  out.Assign(s.str().c_str());
  return out.Text();
}
