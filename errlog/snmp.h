// The SNMP pipe: alert texts queued by the worker and written, one message
// each, to an SNMP sub-agent that connects to the pipe. The pipe is a Unix
// seqpacket socket $SSA_STATE_DIR/pipe/SsaSnmpPipe (message boundaries are
// kept, as a message-mode pipe keeps them).
#pragma once

#include <cstddef>
#include <string>

constexpr int kSnmpQueueSlots = 100;
constexpr size_t kSnmpSlotBytes = 512;

std::string SnmpPipePath();

int SsaSnmpStart(int traceLevel, const char* traceFile);
int SsaSnmpStore(const char* text);
int SsaSnmpFinish();

int QueueStore(const char* text);
int QueueRetrieve(char out[kSnmpSlotBytes]);
int PipeClose();

void SnmpLogInit(int level, const char* file);
void SnmpLogError(int code, const char* text);
void SnmpLogInfo(int code, const char* text);

// Tests: ends the pipe thread and forgets that the library was started.
void SnmpResetForTest();
