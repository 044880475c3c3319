#include "base/handlers.h"

RequestStatus GetAdapterList(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterView(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterVpd(const RequestParams&, ReplyFields&);
RequestStatus VersionQuery(const RequestParams&, ReplyFields&);
RequestStatus QueryEventLogger(const RequestParams&, ReplyFields&);
RequestStatus StopEventLogger(const RequestParams&, ReplyFields&);
RequestStatus StartEventLogger(const RequestParams&, ReplyFields&);
RequestStatus ClearEventLog(const RequestParams&, ReplyFields&);
RequestStatus AnalyseEventLog(const RequestParams&, ReplyFields&);
RequestStatus ViewEventLog(const RequestParams&, ReplyFields&);
RequestStatus FixLoggedErrors(const RequestParams&, ReplyFields&);
RequestStatus ReadLoggerControlFile(const RequestParams&, ReplyFields&);
RequestStatus WriteLoggerControlFile(const RequestParams&, ReplyFields&);
RequestStatus StartLinkSpeedCheck(const RequestParams&, ReplyFields&);
RequestStatus GetSystemSnapshot(const RequestParams&, ReplyFields&);

const std::vector<RequestRow>& RequestRows() {
  static const std::vector<RequestRow> rows = {
      {REQ_ADAPTER_LIST, GetAdapterList, ReplyForm::Own},
      {REQ_ADAPTER_VIEW, GetAdapterView, ReplyForm::Normal},
      {REQ_ADAPTER_VPD, GetAdapterVpd, ReplyForm::Normal},
      {REQ_VERSION_QUERY, VersionQuery, ReplyForm::Own},
      {REQ_LOGGER_STATUS, QueryEventLogger, ReplyForm::Own},
      {REQ_LOGGER_STOP, StopEventLogger, ReplyForm::Own},
      {REQ_LOGGER_START, StartEventLogger, ReplyForm::Own},
      {REQ_LOGGER_CLEAR, ClearEventLog, ReplyForm::Own},
      {REQ_LOGGER_ANALYSE, AnalyseEventLog, ReplyForm::Own},
      {REQ_LOGGER_VIEW, ViewEventLog, ReplyForm::Own},
      {REQ_LOGGER_FIX, FixLoggedErrors, ReplyForm::Own},
      {REQ_LOGGER_READ_CTRL, ReadLoggerControlFile, ReplyForm::Normal},
      {REQ_LOGGER_WRITE_CTRL, WriteLoggerControlFile, ReplyForm::Own},
      {REQ_LINK_SPEED_CHECK, StartLinkSpeedCheck, ReplyForm::Normal},
      {REQ_SYSTEM_SNAPSHOT, GetSystemSnapshot, ReplyForm::Normal},
  };
  return rows;
}
