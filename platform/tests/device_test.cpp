#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/errors.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "platform/unixsock.h"

using namespace plat;

TEST(DeviceNameTest, PortDeviceNames) {
  struct Case {
    const char* name;
    int port;
  } cases[] = {
      {"\\\\.\\Scsi0:", 0}, {"\\\\.\\Scsi1:", 1}, {"\\\\.\\Scsi10:", 10}, {"\\\\.\\Scsi15:", 15},
      {"\\\\.\\Scsi:", -1}, {"\\\\.\\Scsi1", -1}, {"\\\\.\\ScsiX:", -1}, {"Scsi1:", -1},
  };
  for (auto& c : cases) EXPECT_EQ(ParsePortDeviceName(c.name), c.port) << c.name;
}

// A one-connection-at-a-time echo server standing in for the simulator: it
// answers every request with the buffer's bytes incremented by one.
class EchoPort {
 public:
  explicit EchoPort(int port) : path_(PortSocketPath(port)) { Start(); }
  ~EchoPort() { Stop(); }

  void Start() {
    plat::EnsureStateDir("dev");
    listener_ = ListenUnix(path_);
    ASSERT_GE(listener_, 0);
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
  }
  void Stop() {
    stop_ = true;
    if (listener_ >= 0) {
      ::shutdown(listener_, SHUT_RDWR);
      ::close(listener_);
      listener_ = -1;
    }
    int c = conn_.exchange(-1);
    if (c >= 0) ::shutdown(c, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::unlink(path_.c_str());
  }

 private:
  void Serve() {
    while (!stop_) {
      int fd = AcceptAllowed(listener_);
      if (fd < 0) return;
      conn_ = fd;
      uint32_t head[3];
      while (ReadAll(fd, head, sizeof head)) {
        std::string buf(head[2], '\0');
        if (!ReadAll(fd, buf.data(), buf.size())) break;
        for (auto& ch : buf) ++ch;
        uint32_t reply[3] = {1, head[2], head[2]};
        if (!WriteAll(fd, reply, sizeof reply) || !WriteAll(fd, buf.data(), buf.size())) break;
      }
      int c = conn_.exchange(-1);
      if (c >= 0) ::close(c);
    }
  }

  std::string path_;
  int listener_ = -1;
  std::atomic<int> conn_{-1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(DeviceTest, AMissingPortCannotBeOpened) {
  testsupport::TempStateDir state;
  SetLastError(0);
  EXPECT_EQ(OpenDevice("\\\\.\\Scsi3:"), kInvalidHandle);
  EXPECT_EQ(LastError(), kErrFileNotFound);
}

TEST(DeviceTest, AHandleSurvivesARestartOfItsDriver) {
  testsupport::TempStateDir state;
  auto port = std::make_unique<EchoPort>(2);
  Handle h = OpenDevice("\\\\.\\Scsi2:");
  ASSERT_NE(h, kInvalidHandle);

  uint8_t buf[4] = {1, 2, 3, 4};
  uint32_t returned = 0;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf, 4, &returned));
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(buf[3], 5);

  port.reset();  // the driver goes away
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf, 4, &returned));
  port = std::make_unique<EchoPort>(2);  // and comes back
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf, 4, &returned));
  EXPECT_EQ(buf[3], 6);

  EXPECT_TRUE(CloseDevice(h));
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_SCSI_MINIPORT, buf, 4, &returned));
  EXPECT_FALSE(CloseDevice(h));
}

// The inotify watches this process holds.
static int InotifyWatches() {
  int watches = 0;
  DIR* fds = opendir("/proc/self/fdinfo");
  if (!fds) return 0;
  while (dirent* e = readdir(fds)) {
    std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
    for (std::string line; std::getline(info, line);) watches += line.rfind("inotify wd:", 0) == 0;
  }
  closedir(fds);
  return watches;
}

// A reader of the proxy queue that found nothing waits for the driver's next
// item instead of sleeping through its wait; on a test's clock it sleeps.
TEST(DeviceTest, AQueueReaderWakesWhenTheDriverQueuesAnItem) {
  testsupport::TempStateDir state;
  EnsureStateDir("qvxsim");
  const std::string number = ProxyQueueNumberPath();
  ASSERT_TRUE(testsupport::WriteFile(number, "00000000005\n"));

  // The item is already there: no wait at all.
  auto quick = std::async(std::launch::async, [] { WaitForProxyQueue(4, 600000); });
  ASSERT_EQ(quick.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  // Item 6 comes while the reader waits for it; a wait of ten minutes ends
  // with it. It comes once the reader watches the driver's number file (an
  // inotify watch in this process), so the reader has taken the number 5.
  const int watchesBefore = InotifyWatches();
  auto waiter = std::async(std::launch::async, [] { WaitForProxyQueue(5, 600000); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return InotifyWatches() > watchesBefore; }));
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_TRUE(testsupport::WriteFile(number, "00000000006\n"));
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  // A test's clock is slept on, whatever the driver does.
  ManualClock clock;
  ScopedClock use(&clock);
  WaitForProxyQueue(6, 3000);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{3000});
}

TEST(LineReaderTest, LinesAcrossBlocksUpToTheStreamsEnd) {
  const std::string longLine(10000, 'x');  // spans three of the reader's blocks
  struct Case {
    std::string sent;
    size_t limit;
    std::vector<std::string> lines;  // read before Next gives false
  } cases[] = {
      {"ok\nqueued 3\n\n", 65536, {"ok", "queued 3", ""}},
      {"a\nlast without newline", 65536, {"a", "last without newline"}},
      {longLine + "\nafter\n", 65536, {longLine, "after"}},
      {longLine + "\nafter\n", 9999, {}},                     // one byte over the limit
      {std::string(4096, 'y') + "\n", 4096, {std::string(4096, 'y')}},  // exactly the limit
      {"", 65536, {}},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread writer([&] {
      WriteAll(fds[1], c.sent.data(), c.sent.size());
      ::close(fds[1]);
    });
    LineReader reader(fds[0]);
    std::vector<std::string> got;
    std::string line;
    while (reader.Next(line, c.limit)) got.push_back(line);
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(got, c.lines) << c.sent.substr(0, 40);
  }
}
