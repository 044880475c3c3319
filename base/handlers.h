// The request handlers of the back-end and the table that names them.
#pragma once

#include <vector>

#include "base/dispatcher.h"

struct RequestRow {
  uint32_t code;
  RequestHandler handler;
  ReplyForm form;
};

// Every request code that has a handler; the others are answered as unknown.
const std::vector<RequestRow>& RequestRows();
