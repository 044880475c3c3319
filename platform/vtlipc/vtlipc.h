// The IPC library of the product family, as the programs bind it at run time
// (libvtlipc.so, loaded by the name "VTLIPC.DLL"): application start and end,
// service nodes with a receive callback, and message buffers queued to nodes.
//
// Each node is a Unix socket at $SSA_STATE_DIR/ipc/<node>, served by a thread
// of the library's own that calls the node's callback for every buffer that
// arrives and, about once a second, with a null buffer and the milliseconds
// since the previous such call. Only processes of the same user or group may
// send to a node. A destination is "<node>" or "<system>::<node>"; only the
// local system is reachable.
//
// Every entry is found by name with dlsym; the two buffer entries stand for
// the library's ordinals 5 (allocate) and 6 (release).
#pragma once

#include <cstdint>

extern "C" {

// Called with (application, buffer or null, ticks); the receiver owns the
// buffer and releases it with the release entry.
typedef int (*VtlReceiveCallback)(void* application, void* buffer, uint32_t ticks);

// Entries that the library exports.
typedef int (*VtlInitApplicationFn)(void);
typedef int (*VtlTermApplicationFn)(void);
typedef void* (*VtlAllocateMessageFn)(uint32_t size);
typedef int (*VtlFreeMessageFn)(void* buffer);
// Not 0: the buffer was queued and belongs to the library. 0: not queued (no
// such node, malformed header, node unreachable); the caller keeps it.
typedef int (*VtlEnqueueMessageFn)(void* buffer);
typedef int (*VtlSvcNodeExistsFn)(const char* name);
// Not 0: a handle of the new node. 0: the name is taken, invalid, or its
// socket cannot be made (a message on standard error says why).
typedef uint32_t (*VtlCreateSvcNodeFn)(const char* name, void* application, VtlReceiveCallback callback);
// Removes a node of this process and waits until its thread has ended, so no
// callback runs afterwards. 1, or 0 for an unknown name.
typedef int (*VtlDeleteSvcNodeFn)(const char* name);
typedef void* (*VtlAllocateBufferFn)(uint32_t size);  // ordinal 5
typedef int (*VtlReleaseBufferFn)(void* buffer);      // ordinal 6
// Sends a request (kind 0) and waits up to `timeoutMs` for its reply on the
// same connection, so that the sender reads it itself instead of the thread
// of its node. 1 when sent (the buffer then belongs to the library), with
// *answer the reply (release it with the release entry) or null when none
// came whole in time or the receiving process went away; 0 when not sent (as
// EnqueueMessage; the caller keeps the buffer). A reply that does not come
// this way (its sender's node got it) goes to the sender's node as before.
typedef int (*VtlExchangeMessageFn)(void* buffer, uint32_t timeoutMs, void** answer);

// Optional entries the programs use when a library offers them; this one
// does not.
typedef uint32_t (*VtlGetGlobalTimeoutFn)(const char* destination, uint32_t timeout);
typedef int (*VtlSetGlobalTimeoutFn)(uint32_t value);
typedef int (*VtlSetLocalSysNameFn)(const char* name);
typedef const char* (*VtlLocalSysNameFn)(void);
typedef int (*VtlEnqueueMessage2Fn)(void* buffer, int queue);
typedef void* (*VtlQueue32LocalMACAddrFn)(void);
typedef uint32_t (*VtlKXLocalUniqueIDFn)(void);
typedef int (*VtlKXUseInputDesktopFn)(int flag);
typedef int (*VtlQueue32SetFeatureFlagsFn)(uint32_t flags);
typedef uint32_t (*VtlQueue32GetFeatureFlagsFn)(void);

}  // extern "C"

// Limits of the stand-in.
constexpr uint32_t kVtlTickMs = 1000;
constexpr uint32_t kVtlMaxBuffer = 64u << 20;
