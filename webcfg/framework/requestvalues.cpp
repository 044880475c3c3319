/*
 * Keeps a per-thread pointer to the request values in force. Scopes nest by saving and restoring
 * the previous pointer, and readers get empty values when none is set.
 */
#include "webcfg/framework/requestvalues.h"

namespace {

const RequestValues kNone{};
thread_local const RequestValues* t_current = nullptr;

}  // namespace

const RequestValues& CurrentRequestValues() { return t_current ? *t_current : kNone; }

CurrentRequestScope::CurrentRequestScope(const RequestValues* values) : previous_(t_current) {
  t_current = values;
}

CurrentRequestScope::~CurrentRequestScope() { t_current = previous_; }
