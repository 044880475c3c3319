// The logger client against the simulated queue in this process: a clock
// whose sleeps let a test act as the logger would meanwhile, and the
// fixture that puts the logger's replies into the queue.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/logger_client.h"
#include "platform/clock.h"
#include "platform/testsupport/actingclock.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"

class LoggerClientTest : public ::testing::Test {
 protected:
  // The system the queue belongs to: one adapter without disks unless a
  // test says otherwise.
  virtual const char* Hardware() const {
    return "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n";
  }
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(Hardware(), err)) << err;
    engine.WriteDeviceMap();
    InjectInit();
  }
  void TearDown() override { InjectTerm(); }

  // The newest request of a client in the queue.
  LoggerRequest LastRequest() {
    for (auto it = engine.queue().Items().rbegin(); it != engine.queue().Items().rend(); ++it) {
      if (it->kind != qvxsim::kItemRecord) continue;
      LoggerRequest r;
      std::memcpy(r.bytes, it->data.data(), kLoggerRequestSize);
      if (ExpectedReplyType(r.Function()) != kNoReply || r.Function() == kFnStop) return r;
    }
    return {};
  }
  void PutRecord(const LoggerRequest& r) { engine.queue().Put(qvxsim::kItemRecord, r.bytes, kLoggerRequestSize); }
  void PutAdapterEvents(int n) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(engine.Control("event disk 0004AC00000100D type=4").substr(0, 2), "ok");
  }
  // The reply a logger gives to the newest request.
  LoggerRequest ReplyTo(const LoggerRequest& request, uint32_t code) {
    LoggerRequest reply = request;
    reply.PutU32(kReqFunction, static_cast<uint32_t>(ExpectedReplyType(request.Function())));
    reply.PutU32(kReqData, code);
    return reply;
  }
  // On the first sleep (the client's initial second), runs `act` once.
  void OnFirstSleep(std::function<void()> act) {
    clock.onSleep = [act, done = false]() mutable {
      if (done) return;
      done = true;
      act();
    };
  }

  testsupport::TempStateDir state;
  testsupport::ActingClock clock;
  plat::ScopedClock scoped{&clock};
  qvxsim::Engine engine;
  qvxsim::InProcessDriver driver{engine};
};

