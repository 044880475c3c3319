#include "base/handlers.h"

const std::vector<RequestRow>& RequestRows() {
  static const std::vector<RequestRow> rows = {};
  return rows;
}
