// Error numbers of the host system that callers test and show. They keep the
// values that the programs were written against, so that a page or a log line
// shows the same number on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

constexpr long kOk = 0;
constexpr long kErrFileNotFound = 2;
constexpr long kErrTooManyOpenFiles = 4;
constexpr long kErrAccessDenied = 5;
constexpr long kErrInvalidHandle = 6;
constexpr long kErrNotEnoughMemory = 8;
constexpr long kErrInvalidData = 13;
constexpr long kErrWriteProtect = 19;
constexpr long kErrGenFailure = 31;
constexpr long kErrInvalidParameter = 87;
constexpr long kErrDiskFull = 112;
constexpr long kErrInsufficientBuffer = 122;
constexpr long kErrAlreadyExists = 183;
constexpr long kErrMoreData = 234;
constexpr long kErrNoMoreItems = 259;
constexpr long kErrBadDb = 1009;  // the registry file is damaged
constexpr long kErrServiceAlreadyRunning = 1056;
constexpr long kErrServiceDoesNotExist = 1060;
constexpr long kErrServiceCannotAcceptCtrl = 1061;
constexpr long kErrServiceNotActive = 1062;
constexpr long kErrFailedServiceControllerConnect = 1063;
constexpr long kErrServiceSpecificError = 1066;
constexpr long kErrServiceMarkedForDelete = 1072;
constexpr long kErrServiceExists = 1073;
constexpr long kErrIoDevice = 1117;

// What an error number means, in a few words ("the service does not exist").
const char* ErrorText(long error);
// "error 1060 (the service does not exist)", as the tools print it.
std::string ErrorMessage(long error);
// The exit status of a tool that failed with `error`: its low byte, which is
// what a shell sees, or 1 when that is 0; 0 only for success.
int ExitStatus(long error);

// The error number of a failed system call's errno: 112 for a full disk,
// 5 for a refusal, and so on; `otherwise` for an errno that has none of its
// own.
long ErrorFromErrno(int errnum, long otherwise = kErrAccessDenied);

// The error of the last failing platform call on this thread.
long LastError();
void SetLastError(long error);

}  // namespace plat
