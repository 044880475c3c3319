/*
 * Maps each request code to its handler and to the reply form StorBaseDispatch uses when building
 * that handler's reply. The handlers are declared here with the shared RequestHandler signature so
 * the table can take their addresses. The dispatcher copies these rows into its own lookup map on
 * first use, so changes made here after the first request have no effect. Later replacements go
 * through ReplaceRequestHandler. Row order carries no meaning except that a repeated code keeps
 * its last row.
 */
#include "base/handlers.h"

// Registered with ReplyForm::Own, so on failure the dispatcher adds no status record and sends
// whatever fields this handler built.
RequestStatus GetAdapterList(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterView(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterVpd(const RequestParams&, ReplyFields&);
// Also an Own row: its reply is exactly the fields it adds, on success and on failure alike.
RequestStatus VersionQuery(const RequestParams&, ReplyFields&);
// This and the other event-logger handlers except ReadLoggerControlFile are Own rows, so each must
// put its own status into its fields when the page needs one.
RequestStatus QueryEventLogger(const RequestParams&, ReplyFields&);
RequestStatus StopEventLogger(const RequestParams&, ReplyFields&);
RequestStatus StartEventLogger(const RequestParams&, ReplyFields&);
RequestStatus ClearEventLog(const RequestParams&, ReplyFields&);
RequestStatus AnalyseEventLog(const RequestParams&, ReplyFields&);
RequestStatus ViewEventLog(const RequestParams&, ReplyFields&);
RequestStatus FixLoggedErrors(const RequestParams&, ReplyFields&);
// The one logger handler with a Normal row: on failure its fields are discarded and only the
// status record is sent.
RequestStatus ReadLoggerControlFile(const RequestParams&, ReplyFields&);
// An Own row, unlike its reading counterpart, so its reply holds only what it adds itself.
RequestStatus WriteLoggerControlFile(const RequestParams&, ReplyFields&);
RequestStatus StartLinkSpeedCheck(const RequestParams&, ReplyFields&);
RequestStatus GetAdapterConfig(const RequestParams&, ReplyFields&);
RequestStatus GetLogicalView(const RequestParams&, ReplyFields&);
RequestStatus GetAllResources(const RequestParams&, ReplyFields&);
RequestStatus GetResourceList(const RequestParams&, ReplyFields&);
RequestStatus GetResourcesByState(const RequestParams&, ReplyFields&);
RequestStatus GetResourceDetails(const RequestParams&, ReplyFields&);
RequestStatus GetResourceMembers(const RequestParams&, ReplyFields&);
RequestStatus GetResourceRecord(const RequestParams&, ReplyFields&);
RequestStatus GetComponentRecord(const RequestParams&, ReplyFields&);
RequestStatus GetExchangeCandidates(const RequestParams&, ReplyFields&);
RequestStatus GetArrayView(const RequestParams&, ReplyFields&);
RequestStatus GetCreateAttributes(const RequestParams&, ReplyFields&);
RequestStatus GetResourceAttributesRequest(const RequestParams&, ReplyFields&);
RequestStatus GetFastWriteAttributes(const RequestParams&, ReplyFields&);
RequestStatus FlashResourceRequest(const RequestParams&, ReplyFields&);
RequestStatus FlashAllOffRequest(const RequestParams&, ReplyFields&);
RequestStatus FlashDisks(const RequestParams&, ReplyFields&);
RequestStatus AttachDisk(const RequestParams&, ReplyFields&);
RequestStatus GetFreeDiskNumber(const RequestParams&, ReplyFields&);
RequestStatus SetResourceAccess(const RequestParams&, ReplyFields&);
RequestStatus CertifyDisk(const RequestParams&, ReplyFields&);
RequestStatus FormatDisk(const RequestParams&, ReplyFields&);
RequestStatus TestDisk(const RequestParams&, ReplyFields&);
RequestStatus ResetServiceMode(const RequestParams&, ReplyFields&);
RequestStatus SwitchPrimaryAdapter(const RequestParams&, ReplyFields&);
RequestStatus StartHealthCheck(const RequestParams&, ReplyFields&);
RequestStatus FormatCache(const RequestParams&, ReplyFields&);
RequestStatus ResetBatteryCount(const RequestParams&, ReplyFields&);
// The only StatusFirst row: every reply starts with the status record, and its fields follow only
// when that status is kReqOk.
RequestStatus RunNonConcurrentDiagnostics(const RequestParams&, ReplyFields&);
RequestStatus GetSystemSnapshot(const RequestParams&, ReplyFields&);
RequestStatus GetArrayCandidates(const RequestParams&, ReplyFields&);
RequestStatus CreateResource(const RequestParams&, ReplyFields&);
// Serves two codes, REQ_CREATE_HOTSPARES and REQ_CREATE_POOL; both get the Normal form.
RequestStatus CreateHotspares(const RequestParams&, ReplyFields&);
RequestStatus AutoCreateResource(const RequestParams&, ReplyFields&);
RequestStatus ExchangeComponent(const RequestParams&, ReplyFields&);
// Serves both REQ_MODIFY_ATTRIBUTES and REQ_SET_ATTRIBUTES with the Normal form.
RequestStatus ModifyResourceAttributes(const RequestParams&, ReplyFields&);
RequestStatus DeleteResource(const RequestParams&, ReplyFields&);
RequestStatus DeleteSystemResources(const RequestParams&, ReplyFields&);
RequestStatus DeleteAllResources(const RequestParams&, ReplyFields&);
RequestStatus GetPoolList(const RequestParams&, ReplyFields&);
RequestStatus GetPoolView(const RequestParams&, ReplyFields&);
RequestStatus AssignPoolToResource(const RequestParams&, ReplyFields&);
RequestStatus DeleteHotsparePool(const RequestParams&, ReplyFields&);
// The four enclosure handlers all use Normal rows. SetEnclosureSettings adds no fields, so its
// successful reply is empty and a failure sends the status record alone.
RequestStatus GetEnclosureList(const RequestParams&, ReplyFields&);
RequestStatus GetEnclosure(const RequestParams&, ReplyFields&);
RequestStatus SetEnclosureSettings(const RequestParams&, ReplyFields&);
RequestStatus GetEnclosureView(const RequestParams&, ReplyFields&);

// The vector is a function-local static, built on the first call and returned by reference on
// every call after.
const std::vector<RequestRow>& RequestRows() {
  // Each row gives a code, its handler and its reply form. A code without a row is answered with
  // kReqUnknownRequest by the dispatcher.
  static const std::vector<RequestRow> rows = {
      {REQ_ADAPTER_LIST, GetAdapterList, ReplyForm::Own},
      {REQ_ADAPTER_VIEW, GetAdapterView, ReplyForm::Normal},
      {REQ_ADAPTER_VPD, GetAdapterVpd, ReplyForm::Normal},
      {REQ_LOGICAL_VIEW, GetLogicalView, ReplyForm::Normal},
      {REQ_RESOURCE_LIST, GetResourceList, ReplyForm::Normal},
      {REQ_RESOURCE_MEMBERS, GetResourceMembers, ReplyForm::Normal},
      {REQ_EXCHANGE_CANDIDATES, GetExchangeCandidates, ReplyForm::Normal},
      {REQ_RESOURCE_DETAILS, GetResourceDetails, ReplyForm::Normal},
      {REQ_ARRAY_VIEW, GetArrayView, ReplyForm::Normal},
      {REQ_CREATE_ATTRIBUTES, GetCreateAttributes, ReplyForm::Normal},
      {REQ_RESOURCE_ATTRIBUTES, GetResourceAttributesRequest, ReplyForm::Normal},
      {REQ_FLASH, FlashResourceRequest, ReplyForm::Normal},
      {REQ_ATTACH_DISK, AttachDisk, ReplyForm::Normal},
      {REQ_SET_ACCESS, SetResourceAccess, ReplyForm::Normal},
      {REQ_SWITCH_PRIMARY, SwitchPrimaryAdapter, ReplyForm::Normal},
      {REQ_CERTIFY_DISK, CertifyDisk, ReplyForm::Normal},
      {REQ_FORMAT_DISK, FormatDisk, ReplyForm::Normal},
      {REQ_RESET_SERVICE_MODE, ResetServiceMode, ReplyForm::Normal},
      {REQ_NEXT_DISK_NUMBER, GetFreeDiskNumber, ReplyForm::Normal},
      {REQ_NONCONCURRENT_DIAG, RunNonConcurrentDiagnostics, ReplyForm::StatusFirst},
      {REQ_ADAPTER_CONFIG, GetAdapterConfig, ReplyForm::Normal},
      {REQ_ENCLOSURE_LIST, GetEnclosureList, ReplyForm::Normal},
      {REQ_ENCLOSURE, GetEnclosure, ReplyForm::Normal},
      {REQ_ENCLOSURE_SETTINGS, SetEnclosureSettings, ReplyForm::Normal},
      {REQ_ENCLOSURE_VIEW, GetEnclosureView, ReplyForm::Normal},
      {REQ_FW_ATTRIBUTES, GetFastWriteAttributes, ReplyForm::Normal},
      {REQ_ALL_RESOURCES, GetAllResources, ReplyForm::Normal},
      {REQ_DISK_TEST, TestDisk, ReplyForm::Normal},
      {REQ_HEALTH_CHECK, StartHealthCheck, ReplyForm::Normal},
      {REQ_FORMAT_CACHE, FormatCache, ReplyForm::Normal},
      {REQ_RESET_BATTERY, ResetBatteryCount, ReplyForm::Normal},
      {REQ_RESOURCES_BY_STATE, GetResourcesByState, ReplyForm::Normal},
      {REQ_RESOURCE_RECORD, GetResourceRecord, ReplyForm::Normal},
      {REQ_COMPONENT_RECORD, GetComponentRecord, ReplyForm::Normal},
      {REQ_FLASH_DISKS, FlashDisks, ReplyForm::Normal},
      {REQ_FLASH_ALL_OFF, FlashAllOffRequest, ReplyForm::Normal},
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
      {REQ_ARRAY_CANDIDATES, GetArrayCandidates, ReplyForm::Normal},
      {REQ_CREATE_RESOURCE, CreateResource, ReplyForm::Normal},
      {REQ_CREATE_HOTSPARES, CreateHotspares, ReplyForm::Normal},
      {REQ_CREATE_POOL, CreateHotspares, ReplyForm::Normal},
      {REQ_AUTO_CREATE, AutoCreateResource, ReplyForm::Normal},
      {REQ_EXCHANGE_COMPONENT, ExchangeComponent, ReplyForm::Normal},
      {REQ_MODIFY_ATTRIBUTES, ModifyResourceAttributes, ReplyForm::Normal},
      {REQ_SET_ATTRIBUTES, ModifyResourceAttributes, ReplyForm::Normal},
      {REQ_DELETE_RESOURCE, DeleteResource, ReplyForm::Normal},
      {REQ_DELETE_SYSTEM_RESOURCES, DeleteSystemResources, ReplyForm::Normal},
      {REQ_DELETE_ALL, DeleteAllResources, ReplyForm::Normal},
      {REQ_POOL_LIST, GetPoolList, ReplyForm::Normal},
      {REQ_POOL_VIEW, GetPoolView, ReplyForm::Normal},
      {REQ_ASSIGN_POOL, AssignPoolToResource, ReplyForm::Normal},
      {REQ_DELETE_POOL, DeleteHotsparePool, ReplyForm::Normal},
  };
  // The returned reference stays valid for the program's lifetime; the dispatcher reads these rows
  // only when it first builds its map.
  return rows;
}
