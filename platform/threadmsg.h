// Thread message queues: the little of the host's window-message machinery
// that the programs use to wake a thread and to end a message loop.
//
// A thread gets its queue with its first GetMessageA or PeekMessageA (or
// PostQuitMessage), as on the host. A post to a thread that has no queue fails and is dropped:
// threads that wait on events never read a queue, and completions post to
// them all the same. A queue ends with its thread.
#pragma once

#include <cstdint>

namespace plat {

constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_USER = 0x0400;

struct MSG {
  void* hwnd = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  uint32_t time = 0;
};

// The id of the calling thread (the kernel's thread id).
uint32_t GetCurrentThreadId();

// Waits for the next message of the calling thread's queue. 0 for WM_QUIT,
// else 1. The window and range filters are accepted and ignored: nothing here
// has windows.
int GetMessageA(MSG* msg, void* hwnd = nullptr, uint32_t filterMin = 0, uint32_t filterMax = 0);

constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;

// Looks at the calling thread's queue without waiting (and creates the queue,
// as the host does, which is how a thread makes sure posts to it are kept
// from now on). 1 when a message was there, copied into `msg` and removed with
// PM_REMOVE.
int PeekMessageA(MSG* msg, void* hwnd, uint32_t filterMin, uint32_t filterMax, uint32_t removeFlag);

// Appends a message to another thread's queue. 1 on success; 0 when the
// thread has no queue (last error 1444).
int PostThreadMessageA(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Puts WM_QUIT with the exit code into the calling thread's queue.
void PostQuitMessage(int exitCode);

// Message translation and dispatch have nothing to do without windows.
inline int TranslateMessage(const MSG*) { return 0; }
inline intptr_t DispatchMessageA(const MSG*) { return 0; }

}  // namespace plat
