// The request dispatcher and the service calls. Every unit of work of the
// transport is a device parameter block handed to Inject, which executes
// device requests through the driver and serves memory, console output and
// the fatal stop itself. The service calls build a block and hand it to
// whatever routine is installed as the service entry (always Inject).
#pragma once

#include <cstdint>

#include "dpb.h"

using ServiceRoutine = int32_t (*)(DPB*);

// Exit codes of the process.
constexpr int kExitBadFlag = 10;
constexpr int kExitBadService = 11;
constexpr int kExitFatalMessage = 30;

// Error codes raised by the service calls.
constexpr uint8_t kErrorLargeAllocation = 21;
constexpr uint8_t kErrorAllocationFailed = 28;
constexpr uint8_t kErrorReleaseFailed = 29;

// Executes one block; always 0. Ends the process with 10 for a flag other
// than 0, 2 and 5, with 11 for a service it does not serve, and with 30 for a
// fatal message.
int32_t Inject(DPB* dpb);
// Opens the adapters and installs Inject; InjectTerm closes them.
void InjectInit();
void InjectTerm();

void SetServiceEntry(ServiceRoutine routine);

// The program's local service number, through the query service.
uint32_t GetLocalServiceNumber();

int32_t RaiseError(uint8_t code);
int32_t RaiseFatalError(uint8_t code);
// Formats in the caller and prints the finished text on standard output.
int32_t PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints on standard error, closes the adapters and ends the process (30).
[[noreturn]] void PrintFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Assert <file>(<line>): <text>" through PrintFatal.
[[noreturn]] void AssertFailed(const char* file, int line, const char* text);
// A block from the host's heap; NULL when none could be had.
void* AllocateMemory(uint32_t size, uint8_t option = 0);
void FreeMemory(void* address);

void* HostMalloc(uint32_t size);
void HostFree(void* address);
