/*
 * Keeps the proxy event queue: a bounded list of numbered items whose newest sequence number is
 * saved to a file, so numbering goes on past a restart and a reader holding an older number learns
 * that its items are lost. Put numbers and stores each item, evicting the oldest past capacity and
 * remembering the last number evicted in dropped_. Get finds the first item at or after a wanted
 * number that matches a kind mask. DispatchQueue routes the queue commands, and GetEvent lets the
 * armed faults add or drop items before it reads. QueueControl serves the control words that post
 * events and list the queue.
 */
#include "queue.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "engine.h"
#include "events.h"
#include "results.h"

namespace qvxsim {

ProxyQueue::~ProxyQueue() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProxyQueue::Persist(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  // Reopening closes any earlier file first, so only one descriptor is held; the file starts empty
  // when it is created.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (fd_ < 0) return false;
  char text[16] = {};
  ssize_t n = pread(fd_, text, sizeof text - 1, 0);
  if (n > 0) {
    long saved = std::strtol(text, nullptr, 10);
    // A saved number is taken only when it is ahead of the current one, so numbers never go
    // backwards; the INT32_MAX bound keeps the next ++newest_ from overflowing.
    if (saved > newest_ && saved < INT32_MAX) {
      // What was numbered before the restart is gone.
      newest_ = static_cast<int32_t>(saved);
      // dropped_ = newest_ makes any wanted number up to the saved one answer kQueueItemsLost
      // instead of waiting for an item that will never come.
      dropped_ = newest_;
      items_.clear();
    }
  }
  Save();
  return true;
}

void ProxyQueue::Save() {
  if (fd_ < 0) return;
  char text[16];
  // The fixed width of 11 digits plus a newline overwrites the whole earlier text at offset 0, so
  // no digits of a longer old number remain after the new one.
  int n = std::snprintf(text, sizeof text, "%011d\n", newest_);
  if (pwrite(fd_, text, static_cast<size_t>(n), 0) < 0) {
  }
}

int32_t ProxyQueue::Put(uint8_t kind, const uint8_t* data, uint32_t length) {
  QueueItem item;
  item.seq = ++newest_;
  item.kind = kind;
  // Longer data is cut to kItemBytes without an error; the rest of item.data keeps whatever
  // QueueItem starts with.
  if (length > kItemBytes) length = kItemBytes;
  if (length) std::memcpy(item.data.data(), data, length);
  items_.push_back(item);
  // Eviction sets dropped_ to each evicted number, so a reader behind the oldest kept item is told
  // of the loss by Get.
  while (items_.size() > capacity_) {
    dropped_ = items_.front().seq;
    items_.pop_front();
  }
  Save();
  return item.seq;
}

int16_t ProxyQueue::Get(int32_t wanted, uint8_t mask, QueueItem& out) const {
  // dropped_ of 0 means nothing was ever dropped. Example: dropped_ 5, items 6 to 10; wanted 3 is
  // lost and gets item 6 (the first that matches the mask) with kQueueItemsLost, while wanted 8
  // skips 6 and 7.
  const bool lost = dropped_ > 0 && wanted <= dropped_;
  for (const QueueItem& item : items_) {
    if (item.seq < wanted && !lost) continue;
    if (!(item.kind & mask)) continue;
    out = item;
    return lost ? kQueueItemsLost : 0;
  }
  return kQueueNoItemYet;
}

// Pops every item numbered up to seq; dropped_ then moves up to seq itself as long as seq is a
// number already handed out, even when that item had gone earlier.
void ProxyQueue::DropThrough(int32_t seq) {
  while (!items_.empty() && items_.front().seq <= seq) {
    dropped_ = items_.front().seq;
    items_.pop_front();
  }
  if (seq > dropped_ && seq <= newest_) dropped_ = seq;
}

namespace {

// Items that arrive "meanwhile" when a storm or foreign-record fault fires.
// A large storm is posted in steps, so that the other clients of the
// simulator are not held up until all of it has arrived.
constexpr long kPostStep = 256;

void PostStorm(Engine& engine, Command& cmd, long n) {
  for (long i = 0; i < n; ++i) {
    // Every kPostStep items the engine lets other clients run, e.g. at items 256, 512 and so on,
    // never before the first.
    if (i > 0 && i % kPostStep == 0) engine.LetOthersIn(cmd);
    char serial[16];
    // The modulo keeps the count at ten digits, so "STORM" plus the number is 15 characters and
    // fits the buffer with its terminator.
    std::snprintf(serial, sizeof serial, "STORM%010ld", i % 10000000000L);
    // A sense-data event, counted by the analysis.
    auto ev = NewEvent(kDeviceDisk, kEventDiskErr1Short, serial);
    ev[kEventDataAt + 20] = 0x31;
    ev[kEventDataAt + 21] = 0x10;
    engine.queue().Put(kItemAdapterEvent, ev.data(), ev.size());
  }
}

void PostForeign(Engine& engine, Command& cmd, long n) {
  for (long i = 0; i < n; ++i) {
    if (i > 0 && i % kPostStep == 0) engine.LetOthersIn(cmd);
    uint8_t rec[kItemBytes] = {};
    plat::StoreLE32(rec, 6);  // an analysis reply nobody asked for
    plat::StoreLE32(rec + 4, 0xF0000000u + static_cast<uint32_t>(i));
    engine.queue().Put(kItemRecord, rec, sizeof rec);
  }
}

// strtol with base 0 takes decimal, 0x hex or leading-zero octal; a value that is not a number
// gives 0.
long Arg(const Fault& f, const char* key, long def) {
  auto it = f.args.find(key);
  return it == f.args.end() ? def : std::strtol(it->second.c_str(), nullptr, 0);
}

void GetEvent(Engine& engine, Command& cmd) {
  ProxyQueue& q = engine.queue();
  // The request needs a 4-byte wanted number and a mask byte, and the status block room for the
  // 8-byte head.
  if (cmd.parm.size < 5 || cmd.stat.size < 8) {
    cmd.application = kQueueBadParameter;
    return;
  }
  Fault f;
  // The fault sets only the completion code and leaves the queue untouched.
  if (engine.FaultFires("get-event-fails", &cmd, &f)) {
    cmd.completion = static_cast<int8_t>(Arg(f, "cc", result::kNoSuchNode));
    return;
  }
  if (engine.FaultFires("event-storm", &cmd, &f)) PostStorm(engine, cmd, Arg(f, "n", 100));
  if (engine.FaultFires("foreign-records", &cmd, &f)) PostForeign(engine, cmd, Arg(f, "n", 31));
  const int32_t wanted = static_cast<int32_t>(cmd.parm.Get32(0));
  const uint8_t mask = cmd.parm.Get8(4);
  QueueItem item;
  // Overflow is injected only when the wanted item itself exists and matches the mask, so the
  // second Get below then reports the loss and hands back the next matching item.
  if (q.Get(wanted, mask, item) == 0 && item.seq == wanted && engine.FaultFires("queue-overflow", &cmd)) {
    // The ring ran over: the wanted item and everything before it is gone.
    q.DropThrough(wanted);
  }
  int16_t rc = q.Get(wanted, mask, item);
  cmd.application = rc;
  // kQueueItemsLost still fills the status block with the item found; only kQueueNoItemYet leaves
  // it unwritten.
  if (rc == kQueueNoItemYet) return;
  cmd.stat.Clear();
  cmd.stat.Put32(0, static_cast<uint32_t>(item.seq));
  cmd.stat.Put8(4, item.kind);
  // Layout of the answer: the number at byte 0, the kind at byte 4, and 128 bytes of item data
  // from byte 8.
  cmd.stat.Write(8, item.data.data(), 128);
}

}  // namespace

void DispatchQueue(Engine& engine, Command& cmd) {
  ProxyQueue& q = engine.queue();
  // Commands are chosen by class, command and service; any other triple is answered kNotSupported.
  if (cmd.cls == 2 && cmd.command == 110 && cmd.service == 8) {
    GetEvent(engine, cmd);
  } else if (cmd.cls == 2 && cmd.command == 111 && cmd.service == 8) {
    // A record must carry 1 to kItemBytes bytes; an empty or oversized one is refused instead of
    // being cut.
    if (cmd.parm.size == 0 || cmd.parm.size > kItemBytes) {
      cmd.application = kQueueBadParameter;
      return;
    }
    q.Put(kItemRecord, cmd.parm.data, cmd.parm.size);
  } else if (cmd.cls == 2 && cmd.command == 112 && cmd.service == 8) {
    cmd.stat.Put32(0, static_cast<uint32_t>(q.Newest()));
  } else if (cmd.cls == 2 && cmd.command == 20 && cmd.service == 1) {
    // An adapter event copies exactly kAdapterEventBytes, and any bytes after those are ignored.
    if (cmd.parm.size < kAdapterEventBytes) {
      cmd.application = kQueueBadParameter;
      return;
    }
    q.Put(kItemAdapterEvent, cmd.parm.data, kAdapterEventBytes);
  } else {
    cmd.application = result::kNotSupported;
  }
}

namespace {

// 3/8/1: the adapter's 8-character serial number.
void AdapterSerial(Engine&, World&, SimAdapter& a, Command& cmd) {
  char serial[8];
  // Space padding and a cut at 8 give a fixed 8-byte field with no terminator, whatever the
  // serial's length.
  std::memset(serial, ' ', sizeof serial);
  std::memcpy(serial, a.serial.data(), a.serial.size() < 8 ? a.serial.size() : 8);
  cmd.stat.Write(0, serial, 8);
}

// 3/9/1: the logger tells the adapter that one of its events matched a
// filter; the simulator only counts it.
void Notify(Engine& engine, World&, SimAdapter& a, Command&) { ++engine.notified()[a.name]; }

// 2/30/1: the asynchronous health check; the result is all there is.
void AsyncHealthCheck(Engine&, World&, SimAdapter&, Command&) {}


// event <disk|adapter|enclosure> <serial> type=N [qual=N] [len=N] [d<at>=<hex>...]
std::string PostEvent(Engine& engine, const std::vector<std::string>& w) {
  // w[0] is the word "event", so at least one key=value must follow the device and the serial.
  if (w.size() < 4) return "error: event <disk|adapter|enclosure> <serial> type=N [qual=N] [len=N] [d<at>=<hex>]\n";
  uint8_t device = 0;
  if (w[1] == "disk")
    device = kDeviceDisk;
  else if (w[1] == "adapter")
    device = kDeviceAdapter;
  else if (w[1] == "enclosure")
    device = kDeviceEnclosure;
  else
    return "error: the device is disk, adapter or enclosure\n";
  const std::string& serial = w[2];
  if (serial.size() > 15) return "error: a serial has at most 15 characters\n";
  auto ev = NewEvent(device, 0, serial);
  bool typed = false;
  // The data length defaults to the full 36 bytes; len= may set any value from 0 to 255, which is
  // stored at byte 24 of the event.
  uint32_t length = 36;
  for (size_t i = 3; i < w.size(); ++i) {
    auto eq = w[i].find('=');
    if (eq == std::string::npos) return "error: expected key=value, got '" + w[i] + "'\n";
    std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    char* end = nullptr;
    if (key == "type" || key == "qual" || key == "len") {
      long v = std::strtol(value.c_str(), &end, 0);
      if (value.empty() || *end != '\0' || v < 0 || v > 255) return "error: " + key + " must be 0 to 255\n";
      if (key == "type") {
        ev[1] = static_cast<uint8_t>(v);
        typed = true;
      } else if (key == "qual") {
        ev[2] = static_cast<uint8_t>(v);
      } else {
        length = static_cast<uint32_t>(v);
      }
    } else if (key.size() > 1 && key[0] == 'd') {
      long at = std::strtol(key.c_str() + 1, &end, 10);
      std::vector<uint8_t> bytes;
      if (value.empty()) return "error: " + key + " needs at least one hexadecimal byte, as in " + key + "=00\n";
      // Example: d20=3110 writes data bytes 20 and 21; the start plus the byte count must not pass
      // 36, so d36 and d35=0000 are refused.
      if (*end != '\0' || at < 0 || at > 36 || !ParseHexBytes(value, bytes) ||
          at + static_cast<long>(bytes.size()) > 36)
        return "error: " + key + " must give hexadecimal bytes inside the 36 data bytes\n";
      std::memcpy(ev.data() + kEventDataAt + at, bytes.data(), bytes.size());
    } else {
      return "error: event takes no key '" + key + "'\n";
    }
  }
  // type= may come after the other keys, so it is checked only once they have all been read.
  if (!typed) return "error: event needs type=N\n";
  plat::StoreLE32(ev.data() + 24, length);
  int32_t seq = engine.queue().Put(kItemAdapterEvent, ev.data(), ev.size());
  return "ok\nqueued " + std::to_string(seq) + "\n";
}


}  // namespace

void RegisterLoggerCommands(HandlerTable& table) {
  table[{3, 8, 1}] = AdapterSerial;
  table[{3, 9, 1}] = Notify;
  table[{2, 30, 1}] = AsyncHealthCheck;
}

const char kQueueHelp[] =
    "queue [N]                   the proxy event queue and its last N items (default 10)\n"
    "event <disk|adapter|enclosure> <serial> type=N [qual=N] [len=N] [d<at>=<hex>..]\n"
    "                            post an adapter event (d20=3110: data bytes 20, 21)\n"
    "notified                    3/9/1 notifications received per adapter\n"
    "fault queue-overflow        the next wanted item is dropped (the reader gets -400)\n"
    "fault event-storm n=N       N adapter events (up to 100000) arrive before the next Get Event\n"
    "fault foreign-records n=N   N records of other programs (up to 100000) arrive before the next Get Event\n"
    "fault get-event-fails [cc=N] Get Event fails with completion code N (-128 to -1, default -8)\n";

// Words that none of these handle give an empty answer.
std::string QueueControl(Engine& engine, const std::vector<std::string>& w) {
  if (w.empty()) return {};
  if (w[0] == "event") return PostEvent(engine, w);
  if (w[0] == "notified") {
    std::ostringstream out;
    out << "ok\n";
    for (auto& [name, count] : engine.notified()) out << name << " " << count << "\n";
    return out.str();
  }
  if (w[0] == "queue") {
    static const char kQueueUsage[] = "error: queue takes a number of items (0 or more)\n";
    if (w.size() > 2) return kQueueUsage;
    size_t last = 10;
    // A count of 0 prints only the summary line.
    if (w.size() > 1 && !CountWord(w[1], &last)) return kQueueUsage;
    const ProxyQueue& q = engine.queue();
    std::ostringstream out;
    out << "ok\nnewest=" << q.Newest() << " oldest=" << q.Oldest() << " items=" << q.Size()
        << " capacity=" << q.Capacity() << "\n";
    const auto& items = q.Items();
    // Example: 25 items and last 10 give start 15, the newest ten in order; adapter events show
    // their kAdapterEventBytes and other items their first 24 bytes.
    size_t start = items.size() > last ? items.size() - last : 0;
    for (size_t i = start; i < items.size(); ++i) {
      const QueueItem& it = items[i];
      out << it.seq << " kind=" << unsigned(it.kind) << " "
          << HexBytes(it.data.data(), it.kind == kItemAdapterEvent ? kAdapterEventBytes : 24) << "\n";
    }
    return out.str();
  }
  return {};
}

}  // namespace qvxsim
