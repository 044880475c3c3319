/*
 * Test double for the IPC library's entry table. The constructor installs plain functions that
 * reach the fixture through the static current pointer, so a FakeIpc must exist before any entry
 * runs. Alloc counts its calls, Enqueue records buffers or refuses them as enqueueResult says, and
 * Create stores the receive callback so that a test can deliver buffers itself. MakeBuffer builds
 * wire buffers by hand for parser tests.
 */
#include "fakeipc.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "appfw/ipcmessage.h"

FakeIpc* FakeIpc::current = nullptr;

namespace {
int Init() { return 1; }
int Term() { return 1; }
void* Alloc(uint32_t size) {
  std::lock_guard<std::mutex> l(FakeIpc::current->mu);
  ++FakeIpc::current->allocations;
  // A zero size still gets a one-byte block, so a non-null buffer is returned.
  return std::malloc(size ? size : 1);
}
int Free(void* b) {
  std::free(b);
  return 1;
}
int Enqueue(void* b) {
  std::lock_guard<std::mutex> l(FakeIpc::current->mu);
  // A test sets enqueueResult to 0 to make sending fail; the buffer is then not recorded.
  if (!FakeIpc::current->enqueueResult) return 0;
  FakeIpc::current->queued.push_back(b);
  return 1;
}
// Every node is reported missing.
int Exists(const char*) { return 0; }
uint32_t Create(const char*, void* app, VtlReceiveCallback cb) {
  FakeIpc::current->application = app;
  FakeIpc::current->callback = cb;
  return static_cast<uint32_t>(FakeIpc::current->nodeResult);
}
int Delete(const char* name) {
  std::lock_guard<std::mutex> l(FakeIpc::current->mu);
  FakeIpc::current->deleted.push_back(name);
  return 1;
}
}  // namespace

FakeIpc::FakeIpc() {
  current = this;
  IpcEntryTable t;
  t.InitApplication = Init;
  t.TermApplication = Term;
  t.AllocateMessage = Alloc;
  t.FreeMessage = Free;
  t.EnqueueMessage = Enqueue;
  t.SvcNodeExists = Exists;
  t.CreateSvcNode = Create;
  t.DeleteSvcNode = Delete;
  t.AllocateBuffer = Alloc;
  t.ReleaseBuffer = Free;
  IpcInstallEntries(&t);
}

FakeIpc::~FakeIpc() {
  IpcInstallEntries(nullptr);
  // Buffers the test never took are freed here.
  for (void* b : queued) std::free(b);
  current = nullptr;
}

std::vector<void*> FakeIpc::TakeQueued() {
  std::lock_guard<std::mutex> l(mu);
  std::vector<void*> out;
  out.swap(queued);
  return out;
}

bool FakeIpc::WaitQueued(size_t n, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> l(mu);
      // The lock is held only for the check, so enqueuing threads are not blocked during the
      // sleep.
      if (queued.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<uint8_t> MakeBuffer(uint16_t kind, const std::string& sender, const std::string& destination,
                                uint32_t word, uint32_t id, const std::vector<std::string>& fields) {
  uint32_t s = static_cast<uint32_t>(sender.size() + 1), d = static_cast<uint32_t>(destination.size() + 1);
  uint32_t n = static_cast<uint32_t>(fields.size());
  // Example: sender "A" and destination "B" (2 bytes each with the NUL) and one field "xy" give a
  // size table at 36, data at 40 and a total of 42.
  uint32_t table = 32 + s + d, data = table + 4 * n, total = data;
  for (auto& f : fields) total += static_cast<uint32_t>(f.size());
  // Zero-filled, so the u16 at offset 16 stays 0.
  std::vector<uint8_t> b(total, 0);
  plat::StoreLE32(&b[0], total);
  plat::StoreLE16(&b[4], 32);
  plat::StoreLE16(&b[6], kind);
  plat::StoreLE16(&b[8], static_cast<uint16_t>(s));
  plat::StoreLE16(&b[10], 32);
  plat::StoreLE16(&b[12], static_cast<uint16_t>(d));
  plat::StoreLE16(&b[14], static_cast<uint16_t>(32 + s));
  plat::StoreLE32(&b[18], word);
  plat::StoreLE16(&b[22], static_cast<uint16_t>(n));
  plat::StoreLE16(&b[24], static_cast<uint16_t>(table));
  plat::StoreLE16(&b[26], static_cast<uint16_t>(data));
  plat::StoreLE32(&b[28], id);
  std::memcpy(&b[32], sender.c_str(), s);
  std::memcpy(&b[32 + s], destination.c_str(), d);
  uint32_t at = data;
  for (uint32_t i = 0; i < n; ++i) {
    plat::StoreLE32(&b[table + 4 * i], static_cast<uint32_t>(fields[i].size()));
    std::memcpy(&b[at], fields[i].data(), fields[i].size());
    at += static_cast<uint32_t>(fields[i].size());
  }
  return b;
}

void* HeapCopy(const std::vector<uint8_t>& bytes) {
  void* p = std::malloc(bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}
