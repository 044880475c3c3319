// The entries of the IPC library as the framework binds them, once per
// process (see BindIpcLibrary). Optional entries are null when the library
// lacks them.
#pragma once

#include "platform/vtlipc/vtlipc.h"

struct IpcEntryTable {
  // Required.
  VtlInitApplicationFn InitApplication = nullptr;
  VtlTermApplicationFn TermApplication = nullptr;
  VtlAllocateMessageFn AllocateMessage = nullptr;
  VtlFreeMessageFn FreeMessage = nullptr;
  VtlEnqueueMessageFn EnqueueMessage = nullptr;
  VtlSvcNodeExistsFn SvcNodeExists = nullptr;
  VtlCreateSvcNodeFn CreateSvcNode = nullptr;
  VtlDeleteSvcNodeFn DeleteSvcNode = nullptr;
  // Optional.
  VtlGetGlobalTimeoutFn GetGlobalTimeout = nullptr;
  VtlSetGlobalTimeoutFn SetGlobalTimeout = nullptr;
  VtlSetLocalSysNameFn SetLocalSysName = nullptr;
  VtlLocalSysNameFn LocalSysName = nullptr;
  VtlEnqueueMessage2Fn EnqueueMessage2 = nullptr;
  VtlQueue32LocalMACAddrFn Queue32LocalMACAddr = nullptr;
  VtlKXLocalUniqueIDFn KXLocalUniqueID = nullptr;
  VtlKXUseInputDesktopFn KXUseInputDesktop = nullptr;
  VtlQueue32SetFeatureFlagsFn Queue32SetFeatureFlags = nullptr;
  VtlQueue32GetFeatureFlagsFn Queue32GetFeatureFlags = nullptr;
  VtlExchangeMessageFn ExchangeMessage = nullptr;
  // The buffer entries (ordinals 5 and 6); required.
  VtlAllocateBufferFn AllocateBuffer = nullptr;
  VtlReleaseBufferFn ReleaseBuffer = nullptr;

  bool Complete() const {
    return InitApplication && TermApplication && AllocateMessage && FreeMessage && EnqueueMessage &&
           SvcNodeExists && CreateSvcNode && DeleteSvcNode && AllocateBuffer && ReleaseBuffer;
  }
};

// The bound entries, or null while the library is not bound.
const IpcEntryTable* IpcEntries();

// Binds the framework to a table of entries instead of the library (for an
// in-process stand-in); null unbinds. 1 when the table has every required
// entry. Like binding the library, it calls InitApplication.
int IpcInstallEntries(const IpcEntryTable* table);
