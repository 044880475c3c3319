#include "base/handlers.h"

RequestStatus GetAdapterList(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterView(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterVpd(const RequestParams&, ReplyFields&);
RequestStatus VersionQuery(const RequestParams&, ReplyFields&);

const std::vector<RequestRow>& RequestRows() {
  static const std::vector<RequestRow> rows = {
      {REQ_ADAPTER_LIST, GetAdapterList, ReplyForm::Own},
      {REQ_ADAPTER_VIEW, GetAdapterView, ReplyForm::Normal},
      {REQ_ADAPTER_VPD, GetAdapterVpd, ReplyForm::Normal},
      {REQ_VERSION_QUERY, VersionQuery, ReplyForm::Own},
  };
  return rows;
}
