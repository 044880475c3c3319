#include "errors.h"

namespace plat {

namespace {
thread_local long t_lastError = 0;
}

long LastError() { return t_lastError; }
void SetLastError(long error) { t_lastError = error; }

}  // namespace plat
