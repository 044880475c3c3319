// The parts of the service database that the client calls share between
// service.cpp (running services) and serviceconfig.cpp (their configuration
// and the record of their status reports). Not for use outside platform/.
#pragma once

#include <cstdint>
#include <string>

#include "service.h"

namespace plat {

struct ScHandleData {
  bool manager = false;
  std::string name;
  uint32_t access = 0;
};

namespace servicedb {

// SYSTEM\CurrentControlSet\Services\<name>
std::string ServiceKey(const std::string& name);
// 0 when the service is registered, 1060 when it is not, or the registry's
// own error; `marked` tells whether it waits for its deletion. A marked
// service whose process has stopped is removed here.
long FindService(const std::string& name, bool* marked = nullptr);
// Appends one status report of the service to its status record.
void RecordStatus(const std::string& name, const ServiceStatus& status);

}  // namespace servicedb
}  // namespace plat
