// The adapter and disk diagnostics of the adapter menu and the disk service
// aids, and the adapter VPD screen. Problems found are told with a service
// request number (SRN).
#pragma once

#include <cstdint>
#include <string>

struct ResourceItem;

// The SRN of a health-check answer (bytes 0-2); "" when they are all 0.
std::string HealthCheckSrn(const uint8_t answer[3]);
// The readable VPD: one "label : value" line per keyword record.
std::string AdapterVpdText(const uint8_t vpd[256]);

// 0, or -1 after an error screen.
int ConcurrentDiagnostic(uint32_t node, const char* adapterSerial);
int NonConcurrentDiagnostic(uint32_t node, const char* adapterSerial);
int DiskTest(const ResourceItem* disk);
int AdapterVpdAction(uint32_t node);
