// This program cannot find the IPC library: it must run on without IPC.
#include <gtest/gtest.h>

#include "appfw/ipcapplication.h"
#include "platform/testsupport/testsupport.h"

TEST(NoIpcTest, ApplicationStaysUnregisteredAndSendsNothing) {
  testsupport::TempStateDir state;
  IpcApplication app("StorBase");
  EXPECT_FALSE(app.IsRegistered());
  EXPECT_EQ(app.Name(), nullptr);
  IpcMessage m(100);
  m.SetDestination("StorBase");
  EXPECT_EQ(app.SendAndWait(&m), 1);
  EXPECT_EQ(m.Status(), kIpcNotSent);
  EXPECT_EQ(IpcEntries(), nullptr);
  EXPECT_EQ(BindIpcLibrary(), 0);  // tried again, still missing
  EXPECT_EQ(ServiceNodeExists("StorBase"), 0);
  EXPECT_EQ(IpcSetGlobalTimeout(5), 0);
  EXPECT_NE(IpcLocalMACAddr(), nullptr);
}
