// The pages against the real back-end: storbase as a process beside the
// simulator (and the event logger installed beside it), asked over IPC by
// the pages run in this process as the web host runs them.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/tests/storbase_fixture.h"
#include "errlog/testing/loggerservice.h"
#include "pagefixtures.h"
#include "webcfg/framework/loggertimeout.h"

class ContractTest : public StorBaseTest {
 protected:
  void SetUp() override { StartOn(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath())); }
  // The simulator on this hardware description, storbase beside it and the
  // event logger installed (not started).
  void StartOn(const std::string& hardware) {
    ASSERT_TRUE(logger.Install(state.path() + "/app"));
    Start(hardware);
    // The pages keep their files (dumps, the wait budget) in a directory of
    // their own, as the web host's.
    pagesDir = state.path() + "/pages";
    ASSERT_EQ(mkdir(pagesDir.c_str(), 0700), 0);
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(pagesDir.c_str()), 0);
    ReadLoggerTimeout();  // no budget file: 15
  }
  void TearDown() override {
    if (home[0] != '\0') {
      EXPECT_EQ(chdir(home), 0);
    }
    StorBaseTest::TearDown();
    logger.Stop();
  }

  // One page request through the dispatcher, its requests sent to storbase
  // over IPC; what it wrote, and its result in `result`.
  std::string Page(const std::string& query, uint32_t* result = nullptr) {
    std::string out;
    auto stream = std::make_unique<ExtNHttp>(std::make_unique<SinkBuf>(GetRequest("/ssa?" + query), &out), kPageDefault);
    plat::HMODULE module = plat::GetModuleHandleA("STORPAGES.WEB");
    {
      StorPages page(client.get(), &module, stream.get());
      const uint32_t r = page.DispatchPage();
      if (result != nullptr) *result = r;
    }
    stream.reset();
    return out;
  }
  std::string Config() { return sim.Control("config"); }
  std::string DiskSerial(const std::string& name) {
    const std::string config = Config();
    const size_t at = config.find("  disk " + name + " serial=");
    return at == std::string::npos ? "" : config.substr(at + 15 + name.size(), 15);
  }

  errlog::testing::LoggerService logger;
  std::string pagesDir;
  char home[4096] = {};
};
