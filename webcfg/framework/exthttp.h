// The response stream every page writes to: the page writer with the writers
// of the HTML elements the pages use (forms, buttons, inputs, selection
// lists, images with status-line hints and roll-overs, anchors, click
// handlers). The writers put their texts in as they are: callers pass texts
// already valid where they land (HtmlEscape, UrlEscape, ScriptEscape).
#pragma once

#include <cstdint>

#include "appfw/resstring.h"
#include "webcfg/framework/nhttp.h"

// Click handlers of OnClick.
enum ClickKind : int32_t {
  kClickAlertTrue = 1,
  kClickAlertFalse = 2,
  kClickConfirmTrue = 3,
  kClickConfirmFalse = 4,
  kClickReturn = 5,
  kClickScript = 6,
  kClickScriptFalse = 7,
  kClickScriptTrue = 8,
  kClickReturnScript = 9,
};

class ExtNHttp : public nhttp {
 public:
  using nhttp::nhttp;

  ExtNHttp& Form(const char* name, bool post);
  int SubmitButton(const char* name, const char* value);
  int SubmitButtonOnClick(const char* name, const char* value, int32_t kind, const char* click);
  int RadioButton(const char* name, const char* value);
  int CheckBox(const char* name, const char* value, uint8_t checked, const char* onClick);
  int CheckBoxInt(const char* name, int32_t value, uint8_t checked, const char* onClick);
  int TextInput(const char* name, const char* value, uint32_t size, uint32_t maxLength, const char* onChange);
  int TextInputULong(const char* name, uint32_t value, uint32_t size, uint32_t maxLength, const char* onChange);
  int TextInputIntName(int32_t name, const char* value, uint32_t size, uint32_t maxLength, const char* onChange);
  int TextInputULongName(uint32_t name, uint32_t value, uint32_t size, uint32_t maxLength, const char* onChange);
  int ResetButton(const char* value);
  int Hidden(const char* name, const char* value);
  int HiddenLong(const char* name, int32_t value);
  int HiddenULong(const char* name, uint32_t value);
  int Select(const char* name, uint32_t size, uint8_t multiple, const char* const* options, uint32_t count,
             const char* selected);
  // The request's path, "?", then every argument followed by "&"; each part
  // %-encoded, so the text can go into a link as it is.
  const char* RequestUrl(ResString& out);
  // Pass -1 for a border, height, width or space that is not wanted and 0 for
  // no alignment; with a link the image is wrapped in an anchor.
  ExtNHttp& Image(const char* source, const char* alt, int32_t align, int32_t border, int32_t height,
                  int32_t width, const char* alert, const char* mouseOver, const char* mouseOut, int32_t hspace,
                  int32_t vspace, const char* link, const char* target, uint8_t nameFlag);
  // The opening tag only.
  ExtNHttp& Anchor(const char* link, const char* name, const char* target, const char* mouseOver,
                   const char* mouseOut, int32_t kind, const char* click, const char* rollOver);
  void OnClick(int32_t kind, const char* text);
  void OnClickAlert(int32_t kind, const char* text);
  void OnClickConfirm(int32_t kind, const char* text);
  // The roll-over functions the anchors call; the caller writes the script
  // element around them.
  void WriteImageScript();
  // The onClick script that opens `url` in the browser window `window` of
  // that width and height (decimal texts); each text is escaped for a script
  // string. Composes into `out` (replaced, not appended) and gives its text;
  // nothing is written to the stream.
  static const char* MakeWindowOpenScript(ResString& out, const char* url, const char* window, const char* width,
                                          const char* height);

 private:
  void LineEnd();
  void TextInputTail(uint32_t size, uint32_t maxLength, const char* onChange);
};
