/*
 * Maps this platform's error numbers to short texts and messages, maps errno values onto them, and
 * turns them into exit statuses. It also holds the last error of each thread, which failing
 * platform calls set and callers read back.
 */
#include "errors.h"

#include <cerrno>
#include <string>

namespace plat {

namespace {
// Each thread sees only the errors it set itself; it starts as 0 (kOk).
thread_local long t_lastError = 0;
}

// Every answer is a string literal, so the pointer stays valid for the life of the program; a
// number not listed gives "unknown error".
const char* ErrorText(long error) {
  switch (error) {
    case kOk: return "the operation completed";
    case kErrFileNotFound: return "the file or key does not exist";
    case kErrTooManyOpenFiles: return "too many files are open";
    case kErrAccessDenied: return "access is denied";
    case kErrInvalidHandle: return "the handle is not valid";
    case kErrNotEnoughMemory: return "not enough memory";
    case kErrInvalidData: return "the data is not valid";
    case kErrWriteProtect: return "the media is write protected";
    case kErrGenFailure: return "a device attached to the system does not work";
    case kErrInvalidParameter: return "a parameter is not valid";
    case kErrDiskFull: return "there is not enough space on the disk";
    case kErrAlreadyExists: return "it exists already";
    case kErrMoreData: return "more data is available";
    case kErrNoMoreItems: return "no more items";
    case kErrServiceAlreadyRunning: return "the service runs already";
    case kErrServiceDoesNotExist: return "the service does not exist";
    case kErrServiceCannotAcceptCtrl: return "the service cannot take a control now";
    case kErrServiceNotActive: return "the service is not running";
    case kErrFailedServiceControllerConnect: return "the process is not a service started by the service control";
    case kErrServiceSpecificError: return "the service reported an error of its own";
    case 1009: return "the registry file is damaged";  // the registry refuses a file it cannot read whole
    case 1067: return "the process ended unexpectedly";
    case kErrServiceMarkedForDelete: return "the service is marked for deletion";
    case kErrServiceExists: return "the service exists already";
    case kErrIoDevice: return "an I/O device error";
    default: return "unknown error";
  }
}

// For 1060 this gives "error 1060 (the service does not exist)".
std::string ErrorMessage(long error) { return "error " + std::to_string(error) + " (" + ErrorText(error) + ")"; }

// ENOTDIR counts as not found because a part of the path that is no directory leaves the name
// pointing at nothing.
long ErrorFromErrno(int errnum, long otherwise) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR: return kErrFileNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    case EACCES:
    case EPERM: return kErrAccessDenied;
    case ENOMEM: return kErrNotEnoughMemory;
    case EROFS: return kErrWriteProtect;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    case EIO: return kErrIoDevice;
    default: return otherwise;
  }
}

int ExitStatus(long error) {
  if (error == kOk) return 0;
  // 1060 is 0x424, so the status is 0x24 (36); for 1280 (0x500) the low byte is 0, and 1 is
  // returned instead so that a failure never reads as success.
  const int low = static_cast<int>(error & 0xFF);
  return low ? low : 1;
}

long LastError() { return t_lastError; }
void SetLastError(long error) { t_lastError = error; }

}  // namespace plat
