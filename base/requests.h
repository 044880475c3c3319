// The request protocol between the pages and the back-end: the request codes,
// the status record, and the status codes of the protocol itself.
#pragma once

#include <cstdint>

enum StorBaseRequestCode : uint32_t {
  REQ_ADAPTER_LIST = 100,
  REQ_ADAPTER_VIEW = 110,
  REQ_LOGICAL_VIEW = 120,
  REQ_RESOURCE_LIST = 130,
  REQ_RESOURCE_MEMBERS = 140,
  REQ_ARRAY_CANDIDATES = 150,
  REQ_EXCHANGE_CANDIDATES = 160,
  REQ_RESOURCE_DETAILS = 170,
  REQ_ARRAY_VIEW = 180,
  REQ_CREATE_ATTRIBUTES = 200,
  REQ_RESOURCE_ATTRIBUTES = 201,
  REQ_PHYSICAL_VIEW = 210,
  REQ_DISK_VIEW = 220,
  REQ_ADAPTER_VPD = 230,
  REQ_FLASH = 250,
  REQ_DELETE_RESOURCE = 260,
  REQ_CREATE_RESOURCE = 270,
  REQ_ATTACH_DISK = 280,
  REQ_CREATE_HOTSPARES = 290,
  REQ_SET_ATTRIBUTES = 300,
  REQ_EXCHANGE_COMPONENT = 310,
  REQ_DELETE_SYSTEM_RESOURCES = 320,
  REQ_SET_ACCESS = 330,
  REQ_SWITCH_PRIMARY = 340,
  REQ_CERTIFY_DISK = 350,
  REQ_FORMAT_DISK = 360,
  REQ_SERVICE_MODE = 370,
  REQ_RESET_SERVICE_MODE = 380,
  REQ_NEXT_DISK_NUMBER = 390,
  REQ_DELETE_ALL = 400,
  REQ_MODIFY_ATTRIBUTES = 410,
  REQ_LOGGER_STATUS = 420,
  REQ_LOGGER_STOP = 430,
  REQ_LOGGER_START = 440,
  REQ_LOGGER_CLEAR = 450,
  REQ_LOGGER_ANALYSE = 460,
  REQ_LOGGER_VIEW = 470,
  REQ_LOGGER_FIX = 480,
  REQ_LOGGER_READ_CTRL = 490,
  REQ_LOGGER_WRITE_CTRL = 500,
  REQ_CONCURRENT_DIAG = 510,
  REQ_NONCONCURRENT_DIAG = 520,
  REQ_ADAPTER_CONFIG = 530,
  REQ_AUTO_CREATE = 540,
  REQ_SYSTEM_SNAPSHOT = 550,
  REQ_ENCLOSURE_LIST = 560,
  REQ_ENCLOSURE = 570,
  REQ_ENCLOSURE_SETTINGS = 580,
  REQ_ENCLOSURE_VIEW = 590,
  REQ_FW_ATTRIBUTES = 600,
  REQ_ALL_RESOURCES = 610,
  REQ_DISK_TEST = 620,
  REQ_HEALTH_CHECK = 630,
  REQ_FORMAT_CACHE = 640,
  REQ_RESET_BATTERY = 650,
  REQ_RESOURCES_BY_STATE = 660,
  REQ_LINK_SPEED_CHECK = 670,
  REQ_POOL_LIST = 680,
  REQ_POOL_VIEW = 690,
  REQ_RESOURCE_RECORD = 700,
  REQ_COMPONENT_RECORD = 710,
  REQ_ASSIGN_POOL = 720,
  REQ_CREATE_POOL = 730,
  REQ_DELETE_POOL = 740,
  REQ_FLASH_DISKS = 750,
  REQ_FLASH_ALL_OFF = 760,
  REQ_VERSION_QUERY = 770,
};

// Status codes of the protocol and of the handlers.
constexpr uint32_t kReqOk = 0;
constexpr uint32_t kReqAdapterMissing = 2;
constexpr uint32_t kReqNoIacl = 7;
constexpr uint32_t kReqUnknownRequest = 8;
constexpr uint32_t kReqNoMemory = 111;
constexpr uint32_t kReqNotFound = 114;
constexpr uint32_t kReqUnusable = 202;
constexpr uint32_t kReqNoFilter = 208;
constexpr uint32_t kReqAdapterFailed = 210;
// A request whose fields contradict each other or their sizes; refused before
// any handler runs.
constexpr uint32_t kReqMalformedRequest = 13;

// The 12-byte status record of a failed request (little-endian, packed).
struct RequestStatus {
  uint32_t Code = 0;
  uint32_t Detail = 0;
  uint8_t Extra[4] = {0, 0, 0, 0};

  static constexpr uint32_t kWireSize = 12;
  void ToWire(uint8_t out[kWireSize]) const;
  static RequestStatus FromWire(const void* in, uint32_t size);
};

inline RequestStatus StatusOf(uint32_t code) {
  RequestStatus s;
  s.Code = code;
  return s;
}
