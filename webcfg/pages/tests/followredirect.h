// Following an action's redirect in the page tests, as the browser does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pagefixtures.h"

// What the browser shows after the redirect `answer`: its address asked for
// in turn (with `headers`), as a reload asks for it again. An answer that is
// no redirect to the pages, or whose address still carries an action or an
// answer (a reload would send them again), fails the test at the caller's
// line and gives no page: a page drawn on the action's own address never
// passes for the one the redirect leads to.
inline std::string FollowRedirect(const std::string& answer, const std::string& headers = "",
                                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  const std::string query = RedirectQuery(answer);
  const bool action =
      ("&" + query).find("&action=") != std::string::npos || ("&" + query).find("&answer=") != std::string::npos;
  if (query.empty() || action) {
    ADD_FAILURE_AT(file, line)
        << (query.empty() ? "no redirect to the pages" : "a redirect that still carries the action") << ":\n"
        << answer.substr(0, 600);
    return "";
  }
  return DispatchQuery(query, nullptr, headers);
}
