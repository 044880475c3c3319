/*
 * Answers one IPC request in place. It looks up the handler and reply form registered for the
 * request's code, refuses requests whose fields fail CheckRequestFields, and runs the handler with
 * a read view of the fields and a ReplyFields collector. It then shapes the reply by form and
 * moves the collected malloc'd blocks into the message as reply params. A text file the handler
 * names is read into one last field and deleted. Status records travel as Code and Detail
 * little-endian words followed by four raw Extra bytes. A mutex guards the code table so handlers
 * can be swapped while requests run.
 */
#include "dispatcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "base/handlers.h"
#include "ssalibrary/answercache.h"
#include "platform/bytes.h"
#include "ssalibrary/enclosure.h"

namespace {

// How long the diagnostic commands of one request may wait between their
// attempts in all.
constexpr uint32_t kSesRetryBudgetMs = 30000;

}  // namespace

// Code goes at offset 0 and Detail at 4 as little-endian words, and Extra is copied raw at 8;
// FromWire reads back exactly this layout.
void RequestStatus::ToWire(uint8_t out[kWireSize]) const {
  plat::StoreLE32(out, Code);
  plat::StoreLE32(out + 4, Detail);
  std::memcpy(out + 8, Extra, 4);
}

RequestStatus RequestStatus::FromWire(const void* in, uint32_t size) {
  RequestStatus s;
  uint8_t b[kWireSize] = {};
  // A null or short input leaves the rest of the block zero, so nothing past `size` is read. For
  // example, a 4-byte input yields its Code with Detail and Extra all 0.
  if (in) std::memcpy(b, in, size < kWireSize ? size : kWireSize);
  s.Code = plat::LoadLE32(b);
  s.Detail = plat::LoadLE32(b + 4);
  std::memcpy(s.Extra, b + 8, 4);
  return s;
}

uint32_t RequestParams::U32(uint32_t i) const {
  uint8_t b[4] = {};
  // Block zero-fills before copying, so a 2-byte field {0x34, 0x12} reads as 0x1234 and a missing
  // field reads as 0.
  Block(i, b, 4);
  return plat::LoadLE32(b);
}

void RequestParams::Block(uint32_t i, void* out, uint32_t width) const {
  std::memset(out, 0, width);
  uint32_t n = Size(i);
  const void* data = Data(i);
  // At most `width` bytes are copied: a longer field is cut off, and a shorter one keeps the zero
  // tail set by the memset.
  if (data && n) std::memcpy(out, data, n < width ? n : width);
}

void* RequestParams::Heap(uint32_t i, uint32_t* status) const { return CopyRequestParam(message_, i, status); }

void* CopyRequestParam(const IpcMessage& message, uint32_t index, uint32_t* status) {
  *status = kReqOk;
  uint32_t size = message.ParamSize(index);
  const void* data = message.Param(index);
  // An empty or absent field gives null while status stays kReqOk, so callers tell "empty" from
  // "no memory" by the status, not by the pointer.
  if (size == 0 || !data) return nullptr;
  void* copy = std::malloc(size);
  if (!copy) {
    *status = kReqNoMemory;
    return nullptr;
  }
  std::memcpy(copy, data, size);
  return copy;
}

ReplyFields::~ReplyFields() { Clear(); }

// Frees every block still owned. The dispatcher nulls each pointer it hands to the message, so the
// destructor's call here frees nothing twice.
void ReplyFields::Clear() {
  for (auto& f : fields_) std::free(f.data);
  fields_.clear();
}

bool ReplyFields::Add(const void* data, uint32_t size) {
  // At least one byte is allocated so a zero-size field still gets a non-null block, and a null
  // result always means allocation failed.
  void* copy = std::malloc(size ? size : 1);
  if (!copy) return false;
  if (size) std::memcpy(copy, data, size);
  return Adopt(copy, size);
}

bool ReplyFields::AddU32(uint32_t value) {
  uint8_t b[4];
  plat::StoreLE32(b, value);
  return Add(b, 4);
}

bool ReplyFields::AddStatus(const RequestStatus& status) {
  uint8_t b[RequestStatus::kWireSize];
  status.ToWire(b);
  return Add(b, sizeof b);
}

// Ownership passes without a copy; the block is later freed by Clear or handed to the message by
// the dispatcher.
bool ReplyFields::Adopt(void* block, uint32_t size) {
  fields_.push_back({block, size});
  return true;
}

// Only records the file; StorBaseDispatch reads and deletes it after the handler returns.
void ReplyFields::SetTextFile(const std::string& path, TextReply mode) {
  textFile_ = path;
  textMode_ = mode;
}

// The longest line of the logger's analysis report.
constexpr size_t kReportLineLength = 128;

bool ReadReplyText(const std::string& path, TextReply mode, std::vector<uint8_t>& out) {
  out.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Word mode splits on any white space, so blank lines and CRs vanish, and no NUL is appended.
  if (mode == TextReply::WordsNoNul) {
    std::string word;
    while (in >> word) {
      out.insert(out.end(), word.begin(), word.end());
      out.push_back('\n');
    }
    return true;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of CRLF line endings so every mode sends plain line feeds.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (mode == TextReply::ReportLinesWithNul) {
      // The report's lines hold at most 128 characters (its longest forms
      // hold 72 and must arrive whole); a longer line arrives as several
      // lines rather than losing its end.
      size_t pos = 0;
      // The do-while emits an empty line as a single line feed. A 300-character line becomes
      // pieces of 128, 128 and 44 characters, each followed by a line feed.
      do {
        std::string piece = line.substr(pos, kReportLineLength);
        out.insert(out.end(), piece.begin(), piece.end());
        out.push_back('\n');
        pos += kReportLineLength;
      } while (pos < line.size());
    } else {
      out.insert(out.end(), line.begin(), line.end());
      out.push_back('\n');
    }
  }
  // Both line modes end the text with one NUL after the last line feed.
  out.push_back('\0');
  return true;
}

namespace {

struct Row {
  RequestHandler handler;
  ReplyForm form;
};

std::mutex g_tableMu;

// Built once on first use from RequestRows. When two rows share a code the later one wins, since
// each row assigns over the earlier entry. After that, only ReplaceRequestHandler changes the map,
// under g_tableMu.
std::map<uint32_t, Row>& Table() {
  static std::map<uint32_t, Row> table = [] {
    std::map<uint32_t, Row> t;
    for (const RequestRow& r : RequestRows()) t[r.code] = Row{r.handler, r.form};
    return t;
  }();
  return table;
}

}  // namespace

bool FindRequestHandler(uint32_t code, RequestHandler* handler, ReplyForm* form) {
  std::lock_guard<std::mutex> l(g_tableMu);
  auto it = Table().find(code);
  // A row whose handler is null, which ReplaceRequestHandler can leave behind, counts as an
  // unknown code.
  if (it == Table().end() || !it->second.handler) return false;
  *handler = it->second.handler;
  *form = it->second.form;
  return true;
}

RequestHandler ReplaceRequestHandler(uint32_t code, RequestHandler handler, ReplyForm form) {
  std::lock_guard<std::mutex> l(g_tableMu);
  // operator[] adds a row for a code not yet in the table, so this also registers new codes; `old`
  // is then null.
  Row& row = Table()[code];
  RequestHandler old = row.handler;
  row = Row{handler, form};
  return old;
}

void StorBaseDispatch(IpcMessage* message) {
  // The pages wait 60 s for an answer: an enclosure that keeps answering
  // busy is not asked again past half of that, so the page hears of it.
  SesRetryBudget sesRetries(kSesRetryBudgetMs);
  // Clears any reply already in the message so stale params cannot mix with this reply; every
  // early return below leaves only what it sets.
  message->ClearReply();
  RequestHandler handler = nullptr;
  ReplyForm form = ReplyForm::Normal;
  if (!FindRequestHandler(message->Code(), &handler, &form)) {
    message->SetStatus(kReqUnknownRequest);
    return;
  }
  RequestParams params(*message);
  ReplyFields fields;
  // A request whose fields do not hold together never reaches its handler.
  const uint32_t refused = CheckRequestFields(message->Code(), params);
  // The refusal's status is kept unless the check passed, in which case the handler's own status
  // replaces it.
  RequestStatus status = StatusOf(refused);
  if (!refused) {
    // The request asks each adapter question once: what it asks again is
    // answered as the adapter answered it a moment before.
    AnswerCache answers;
    status = handler(params, fields);
  }

  // The text field follows every field the handler added. The file is removed whether or not it
  // could be read, and a failed Add simply leaves the field out.
  if (!fields.textFile_.empty()) {
    std::vector<uint8_t> text;
    if (ReadReplyText(fields.textFile_, fields.textMode_, text))
      fields.Add(text.data(), static_cast<uint32_t>(text.size()));
    std::remove(fields.textFile_.c_str());
  }

  ReplyFields out;
  // With Normal, failure sends only the status record and success sends only the fields.
  // StatusFirst always leads with the status and keeps the fields only on success. Own sends
  // whatever the handler built, unchanged.
  switch (form) {
    case ReplyForm::Normal:
      if (status.Code != kReqOk) {
        fields.Clear();
        out.AddStatus(status);
      }
      break;
    case ReplyForm::StatusFirst:
      out.AddStatus(status);
      if (status.Code != kReqOk) fields.Clear();
      break;
    case ReplyForm::Own:
      break;
  }
  bool ok = true;
  // `out` goes first so a status record precedes the handler's fields.
  for (auto* list : {&out, &fields}) {
    for (auto& f : list->fields_) {
      // After the first failed adoption, the remaining blocks are freed here instead of offered.
      // Nulling every pointer keeps both destructors from freeing a block the message now owns.
      if (!ok)
        std::free(f.data);
      else if (!message->AdoptReplyParam(f.data, f.size))
        ok = false;  // the message freed the block
      f.data = nullptr;
    }
  }
  if (!ok) {
    // Anything adopted before the failure is dropped and replaced by one no-memory status record,
    // so the caller never gets a partial reply.
    message->ClearReply();
    uint8_t b[RequestStatus::kWireSize];
    StatusOf(kReqNoMemory).ToWire(b);
    message->AddReplyParam(b, sizeof b);
    message->SetStatus(kReqNoMemory);
    return;
  }
  // The message's status word carries only the Code; Detail and Extra reach the caller only
  // through a status record in the fields.
  message->SetStatus(status.Code);
}
