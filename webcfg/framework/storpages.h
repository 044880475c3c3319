// The page context: everything one page request of the plug-in knows. The
// state that travels from page to page in the query (page ids, adapter
// address and serial, filter letter, names of the selected array, pool,
// enclosure or disk), the facts about the shown object that the generators
// record for the page tail, the pending action and the page's messages.
// DispatchPage checks the query, runs the page's generator and finishes the
// page.
#pragma once

#include <cstdint>
#include <string>

#include "appfw/resstring.h"
#include "platform/modules.h"
#include "ssalibrary/address.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/message.h"
#include "webcfg/framework/pagetable.h"

class IpcApplication;
struct RequestStatus;
class IpcMessage;
namespace web {
class Security;
}

// Results of the query checks and of the dispatcher.
constexpr uint32_t kNoNodeNumber = 5005;       // "No node number."
constexpr uint32_t kNoAdapterSerial = 5006;    // "Required an adapter serial number."
constexpr uint32_t kNoSsaUid = 5007;           // "The request does not have a SSA UID."
constexpr uint32_t kBadSsaUid = 5008;          // "Error decoding SSA UID."
constexpr uint32_t kNoSuchPage = 5009;         // "The specified page does not exist."
constexpr uint32_t kHeadOnly = 8000;           // a generator wrote only a response head
constexpr uint32_t kReturnToParent = 12000;    // a generator asks for the parent page
constexpr uint32_t kLoggerNotAnswering = 4065;
constexpr uint32_t kNotAuthorisedAction = 3029;  // an action above the logged-in level
constexpr uint32_t kSecurityRedirect = 2;        // a security change answered with a redirect
constexpr uint32_t kUnanswered = 3;              // a request refused without an answer
constexpr uint32_t kRedirected = 1;              // a generator answered with a redirect

// The product's version as the titles show it.
constexpr const char* kPagesVersion = "1.53";

class StorPages {
 public:
  StorPages(IpcApplication* application, plat::HMODULE* module, ExtNHttp* stream);
  // The standalone server's page context: the request is logged in against
  // the user store, whose level then decides the buttons and actions.
  StorPages(web::Security& security, plat::HMODULE* module, ExtNHttp* stream);
  ~StorPages();
  StorPages(const StorPages&) = delete;
  StorPages& operator=(const StorPages&) = delete;

  // Runs one request: 0 when a page was written completely, else the status
  // the page ended with.
  uint32_t DispatchPage();
  // The standalone server's dispatcher: 401 for a request that is not logged
  // in (or asks to log in again), else DispatchPage with the security pages.
  uint32_t DispatchSecurePage();
  // 0 for 0..34, else kNoSuchPage.
  static uint32_t IsValidPageId(int32_t id);
  // The id of the first button of the current page whose text equals `text`
  // exactly; 0 when none does. Behind a log-in, a button above the user's
  // level gives kNotAuthorisedAction instead.
  uint32_t ActionId(const char* text) const;
  // Behind a log-in: the logged-in level, which hides and refuses buttons.
  bool Secure() const { return security_ != nullptr; }
  uint8_t LoggedLevel() const { return loggedLevel_; }
  void SetLoggedLevel(uint8_t level) { loggedLevel_ = level; }
  // Whether the page tail writes button `index` of the current page.
  bool ButtonAllowed(const PageButton& button) const;
  // The button of the current page with this text, whatever the level.
  const PageButton* FindButton(const char* text) const;
  web::Security* UserStore() const { return security_; }
  // The form token of this request's pages: the logged-in user's behind a
  // log-in, else the process's.
  std::string FormTokenOfRequest() const;

  // Text `id` of the plug-in's string table ("" when absent).
  ResString Load(uint32_t id) const;
  ExtNHttp& Stream() const { return *stream_; }
  IpcApplication* Application() const { return application_; }

  // Messages.
  int AddMessage(int32_t code, uint32_t kind, uint8_t errorClass, const void* data);
  void AddSrnMessage(const RequestStatus* status, uint32_t kind, uint8_t errorClass);
  void AddSrnStatusMessage(const RequestStatus* status, uint32_t fallbackId, uint32_t kind, uint8_t errorClass);
  void AddErrorMessage(const uint8_t* key, uint32_t kind, const char* text);
  void MessageText(const Message& message, ResString& out) const;
  void WriteMessagePage(int32_t mode);
  const char* MessageIcon(uint32_t kind, ResString& label) const;
  const MessageList& Messages() const { return messages_; }
  ResString& ApplicationResultText(const Message& message, ResString& out) const;
  ResString& NetworkResultText(const Message& message, ResString& out) const;
  ResString& NumberedStatusText(const Message& message, ResString& out) const;

  // Page frame: the header with the toolbar, messages and the open form; the
  // tail with the page's action buttons, the state fields and the closed
  // form; and the pieces of the tail that other pages use too.
  uint32_t WritePageHeader(const char* script);
  uint32_t WritePageTail(int32_t answerFlag);
  // Refuses an action the user may not perform: message 5104, returns 5104.
  uint32_t ConfirmAction(const char* action, const char* variable);
  void WriteGetArgScript(int32_t flag);
  int WriteConfirmButton(uint32_t index, uint32_t question, uint32_t explanation, uint32_t& counter,
                         const char* name);
  int WriteAlertButton(uint32_t index, uint32_t alert);

  // Texts and pictures of adapters, resources and pools.
  ResString& ResourceUseText(uint32_t letter, ResString& out) const;
  ResString& ResourceTypeText(uint32_t code, ResString& out) const;
  void WriteAdapterHint(const char* mouseOut, const uint8_t* adapterRecord);
  void WriteResourceHint(const char* mouseOut, const uint8_t* resourceRecord, const char* alt, bool hint);
  void WritePoolResourceHint(const char* mouseOut, const char* serialField, uint32_t usage, uint32_t* typeCode,
                             uint32_t state, uint32_t progress, uint32_t fastWriteState);
  const char* ResourceImageName(const uint8_t* resourceRecord);

  // State carried to the next page.
  uint32_t WriteStateLink(ResString& out, uint32_t page, uint32_t previous, const int32_t* node, uint32_t local,
                          const uint8_t* uid, const char* adapterSerial, const char* filter, const char* name,
                          const char* diskSerial);
  uint32_t WriteStateFields();
  uint32_t RedirectToPage(int32_t flag);
  // After an action, done or refused: a redirect to the page the context is
  // on, with its own state and the messages, so that the page the browser
  // then shows, and reloads, is not the request that carried the action.
  // Gives kRedirected.
  uint32_t RedirectToThisPage();
  uint32_t ReadAdapterAddress();
  uint32_t ReadArrayName();
  const char* FormatSize(float value, float divisor);
  void RemoveVariable(const char* name);
  const char* LastVariable(const char* name) const;

  // Scratch text that the text helpers hand out (valid until the next use).
  ResString& Scratch() { return scratch_; }

  // Fields the generators and the page tail read and write.
  uint32_t returnPage = kNoPage;
  uint32_t previousPageId = 0;
  uint32_t pageId = 0;
  AdapterAddress address;
  char adapterSerial[9] = {};
  char filterLetter = 0;
  char name[16] = {};
  char diskSerial[16] = {};
  uint32_t adapterType = 0;
  uint8_t savedLetter = 0;
  char resourceState = 0;
  uint8_t accessMode = 0;
  uint8_t poolNumber = 255;
  uint32_t actionId = 0;
  uint32_t itemCount = 0;
  uint32_t usage = 0;
  uint32_t parentUsage = 0;
  uint32_t fastWriteState = 0;
  ResString actionText;
  uint8_t serviceMode = 0;
  uint32_t resourceFlags = 0;

 private:
  // The query checks; 0 or the message id that was reported.
  uint32_t CheckAdapter();
  // A state-changing request that did not come from one of this server's
  // pages: without the form token, or sent from a page of another site.
  bool CrossSiteAction() const;
  // Message lines (and their SRNs) that a query carries without the form
  // token (not of this server's redirects) are taken out before any page is
  // written, and of those with it no more than a redirect of the pages ever
  // carries.
  void DropForeignMessages();
  uint32_t Fail(uint32_t messageId);
  // The messages as Info, Warning and Error arguments of a redirect, each
  // error's SRN as an Srn argument beside it, with the form token that lets
  // the next page show them.
  void AddMessageArguments(URL& url) const;
  // The SRN that the query carries beside its error line `line` (counted
  // from 0); none when it carries none, or none as AddMessageArguments
  // writes one.
  SrnReference QuerySrn(int32_t line) const;
  // The page writer's text of a message line that the query carries: an
  // error line's SRN made its help link.
  void WriteQueryMessageLine(std::ostream& out, const char* kind, int32_t line, const char* text) const;
  // A message's words as HTML, the last place that names the SRN made the
  // link to its help (the link that each page makes, in place and after a
  // redirect).
  std::string LinkedSrnText(const char* words, const SrnReference& srn) const;
  // The 401 answer whose challenge makes the browser ask for a log-in.
  void WriteNotAuthorised();
  uint32_t RunGenerator(int32_t& answerFlag, bool& toParent);
  void AddStatusMessage(const RequestStatus* status, uint32_t kind, uint8_t errorClass, uint32_t fallbackId,
                        bool withFallback);
  void ComposeMessageText(const Message& message, const char* text, ResString& out) const;

  // The query arguments of a redirect's error lines and of their SRNs.
  static constexpr const char* kErrorArgument = "Error";
  static constexpr const char* kSrnArgument = "Srn";

  IpcApplication* application_ = nullptr;
  web::Security* security_ = nullptr;
  uint8_t loggedLevel_ = 0xFF;  // the plug-in has no log-in of its own
  plat::HMODULE* module_;
  ExtNHttp* stream_;
  MessageList messages_;
  ResString scratch_;
};

// Copies a field of a back-end reply: a new block the caller frees with
// delete[], or null with *status 6822 (empty field) or 111 (no memory).
uint8_t* CopyReplyField(const IpcMessage& message, uint32_t index, uint32_t* status);
// The failure record of a reply whose status is not 0: reply field 0's
// `RequestStatus` with the status as its Code (only the Code when the field
// is missing, as after an IPC failure).
RequestStatus ReplyStatus(const IpcMessage& message, uint32_t status);
// Characters 0 to 13 of a 15-character name field without trailing '_'.
const char* TrimmedName(const char* field, ResString& out);
// The SRN bytes as five hexadecimal digits.
char* SrnToText(const uint8_t* srn, char* buffer);
// The key of a hot-spare pool: its letter and number ("C7").
char* PoolReference(uint8_t letterIndex, uint8_t number, char* buffer);

// String id of a resource type code.
uint32_t ResourceTypeTextId(uint32_t code);
// Type code of a component known only by its serial field: 'U' pool, 'D'
// disk, an array kind, 'V' other.
uint32_t SerialTypeCode(const char* serial, char filterLetter);
// The adapter's dump file (serial + ".dat") exists in the working directory
// and can be read.
bool DumpFileExists(const char* adapterSerial);

// Text written into HTML element content or a quoted attribute.
std::string HtmlEscaped(const char* text);
