// The event-logger requests: is it running (420), stop (430), start (440),
// clear (450), the analysis (460) and the view (470) with their texts, fix
// (480) and the link-speed check (670). Except for 440 and 670 the reply's
// first field is the logger's answer, also on failure; the status goes into
// the status word only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/handlers.h"
#include "base/logger_client.h"

namespace {

constexpr uint32_t kAnalysisType = 2;
constexpr uint32_t kAnswerRecords = 5;  // view: records written

RequestStatus Answered(ReplyFields& reply, uint32_t status, uint32_t answer) {
  reply.AddU32(answer);
  return StatusOf(status);
}

RequestStatus Simple(const RequestParams& params, ReplyFields& reply, int32_t subCommand) {
  uint32_t answer = 0;
  const uint32_t status = EventLoggerRequest(subCommand, 0, "", 0, 0, &answer, params.U32(0));
  return Answered(reply, status, answer);
}

// The analysis and the view: a temporary file the logger writes into, kept
// for the reply text only when the logger says it wrote what was asked.
RequestStatus WithTextFile(const RequestParams& params, ReplyFields& reply, int32_t subCommand, size_t dirMax,
                           uint32_t wanted, TextReply form) {
  std::string file;
  uint32_t status = MakeTempFile(file, dirMax);
  if (status != 0) return Answered(reply, status, 0);
  uint32_t answer = 0;
  if (subCommand == kFnAnalyse)
    status = EventLoggerRequest(kFnAnalyse, kAnalysisType, file, kAnalysisHours, 0, &answer, params.U32(0));
  else
    status = EventLoggerRequest(kFnView, 0, file, 0, 0, &answer, params.U32(0));
  if (status == 0 && answer == wanted)
    reply.SetTextFile(file, form);
  else
    std::remove(file.c_str());
  return Answered(reply, status, answer);
}

}  // namespace

// 420
RequestStatus QueryEventLogger(const RequestParams& params, ReplyFields& reply) {
  return Simple(params, reply, kFnRunning);
}

// 430
RequestStatus StopEventLogger(const RequestParams& params, ReplyFields& reply) {
  return Simple(params, reply, kFnStop);
}

// 440: no field, also on failure.
RequestStatus StartEventLogger(const RequestParams&, ReplyFields&) { return StatusOf(StartEventLogger()); }

// 450
RequestStatus ClearEventLog(const RequestParams& params, ReplyFields& reply) {
  return Simple(params, reply, kFnClear);
}

// 460: the report of the last 24 hours.
RequestStatus AnalyseEventLog(const RequestParams& params, ReplyFields& reply) {
  return WithTextFile(params, reply, kFnAnalyse, kAnalysisDirMax, kAnswerReport, TextReply::ReportLinesWithNul);
}

// 470: every record up to now, newest first.
RequestStatus ViewEventLog(const RequestParams& params, ReplyFields& reply) {
  return WithTextFile(params, reply, kFnView, kViewDirMax, kAnswerRecords, TextReply::LinesWithNul);
}

// 480: P0 the keys joined by '.' with a NUL, P1 their number, P2 the budget.
// A list without its NUL or with another number of keys than P1 is refused
// before anything is sent.
RequestStatus FixLoggedErrors(const RequestParams& params, ReplyFields& reply) {
  uint32_t copied = 0;
  char* list = static_cast<char*>(params.Heap(0, &copied));
  if (copied != 0) return Answered(reply, copied, copied);
  const uint32_t size = params.Size(0);
  std::vector<std::string> keys;
  if (list && memchr(list, '\0', size)) keys = SplitFixKeys(list, size);
  const bool wellFormed = (list == nullptr || memchr(list, '\0', size)) && keys.size() == params.U32(1);
  std::free(list);
  if (!wellFormed) return Answered(reply, kReqMalformedRequest, kReqMalformedRequest);
  uint32_t status = 0, answer = 0;
  for (const std::string& key : keys) status = EventLoggerRequest(kFnFix, 0, key, 0, 0, &answer, params.U32(2));
  return Answered(reply, status, answer);
}

// 670: no field on success; on failure the status record with the answer.
RequestStatus StartLinkSpeedCheck(const RequestParams& params, ReplyFields&) {
  uint32_t answer = 0;
  RequestStatus status = StatusOf(EventLoggerRequest(kFnLinkCheck, 0, "", 0, 0, &answer, params.U32(0)));
  status.Detail = answer;
  return status;
}
