// The level-check query (request 770): the operating system, the driver,
// this product, the event logger, and the highest microcode level of each
// kind of adapter and disk.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/enclosures.h"
#include "base/handlers.h"
#include "base/levels.h"
#include "base/logger_client.h"
#include "base/records.h"
#include "base/version.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/ssa.h"

namespace {

// The adapters at index 0 of every node, and the disks of their 'D' filters.
void CollectLevels(SSA& root, LevelList& adapters, LevelList& disks) {
  for (uint32_t i = 0; i < root.GetNodeCount(); ++i) {
    Node* node = root.GetNode(i);
    Adapter* adapter = node ? node->GetAdapter(0) : nullptr;
    if (!adapter) continue;
    AddAdapterLevel(adapters, *adapter);
    if (adapter->GetFilter('D') == nullptr && adapter->CreateFilter('D') != 0) continue;
    Filter* d = adapter->GetFilter('D');
    const int32_t n = d->RefreshResources(0);
    for (int32_t k = 0; k < n; ++k) {
      Resource* disk = nullptr;
      if (d->GetResource(k, disk) == 0 && disk) AddDiskLevel(disks, *disk);
    }
  }
}

// The event logger's version: the four characters of its answer to the
// running question, four blanks when they do not look like a version.
bool LoggerVersion(std::string& version) {
  constexpr uint32_t kRunningQuestion = 1, kBudgetSeconds = 15;
  uint32_t answer = 0;
  if (EventLoggerRequest(kRunningQuestion, 0, "", 0, 0, &answer, kBudgetSeconds) != 0) return false;
  char text[4];
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((answer >> (8 * i)) & 0xFF);
  version = text[1] == '.' ? std::string(text, 4) : std::string(4, ' ');
  return true;
}

// The lowest controller code level of the enclosures that every adapter of
// the root reaches, each read through the first adapter that saw it. The
// level is the controller descriptor's 7 characters at offset 720, compared
// whole; false when none was read.
bool LowestEnclosureLevel(SSA& root, std::string& level) {
  constexpr uint32_t kLevelText = 720, kLevelTextSize = 7;
  CDrawers enclosures;
  for (uint32_t i = 0; i < root.GetNodeCount(); ++i)
    if (Node* node = root.GetNode(i))
      for (uint32_t k = 0; k < node->GetAdapterCount(); ++k)
        if (Adapter* adapter = node->GetAdapter(k)) enclosures.Discover(*adapter);
  bool found = false;
  for (uint32_t e = 0; e < enclosures.GetCount(); ++e) {
    const CDrawerEnclosure& enclosure = *enclosures.GetEnclosure(e);
    const char* serial = enclosure.GetAdapterSerialNumber(0);
    Adapter* adapter = serial ? root.FindAdapterBySerial(serial) : nullptr;
    uint8_t* page = nullptr;
    if (!adapter || ReadSlotDescriptors(enclosure, *adapter, page) != 0) continue;
    const char* at = reinterpret_cast<const char*>(page + kLevelText);
    const std::string text(at, strnlen(at, kLevelTextSize));
    delete[] page;
    if (!found || text < level) level = text;
    found = true;
  }
  return found;
}

void AppendPairs(std::string& query, const LevelList& list) {
  for (size_t i = 0; i < list.Count(); ++i) query += "&" + list.At(i)->Name() + "=" + list.At(i)->Level();
}

}  // namespace

uint32_t BuildVersionQuery(char** text) {
  *text = nullptr;
  std::string query = "check=ALL&";
  query += "OS";
  query += "=";
  query += "NT4";
  char* driver = nullptr;
  if (GetDriverVersion(&driver) == 0 && driver) query += std::string("&ddv=") + driver;
  std::free(driver);
  query += std::string("&dvnv=") + kProductVersion;

  std::string logger;
  if (LoggerVersion(logger)) query += "&elv=" + logger;

  LevelList adapters, disks;
  std::string enclosureLevel;
  bool enclosures = false;
  if (std::unique_ptr<SSA> root(NewSsaRoot(0)); root) {
    CollectLevels(*root, adapters, disks);
    enclosures = LowestEnclosureLevel(*root, enclosureLevel);
  }
  AppendPairs(query, adapters);
  AppendPairs(query, disks);
  if (enclosures) query += "&enc=" + (enclosureLevel.size() > 3 ? enclosureLevel.substr(3, 4) : std::string());

  char* copy = static_cast<char*>(std::malloc(query.size() + 1));
  if (!copy) return 111;
  std::memcpy(copy, query.c_str(), query.size() + 1);
  *text = copy;
  return 0;
}

// 770: the query text with its NUL; no field at all when it cannot be built.
RequestStatus VersionQuery(const RequestParams&, ReplyFields& reply) {
  char* text = nullptr;
  const uint32_t status = BuildVersionQuery(&text);
  if (status == 0 && text) reply.Adopt(text, static_cast<uint32_t>(std::strlen(text) + 1));
  else std::free(text);
  return StatusOf(status);
}
