// What one operation of the service works with: the workspace, the service's shared state and
// who is calling.
#pragma once

#include <string>

#include "service/operations/service_state.h"
#include "service/store/workspace_store.h"

namespace service {

struct Call {
  WorkspaceStore& store;
  ServiceState& state;
  // The caller's authenticated name ("DOMAIN\user"); empty for a session without security.
  std::u16string user;

  // The name changes are recorded under: the caller, or "anonymous" without security.
  std::u16string_view author() const {
    // Both branches as views: a mixed conditional would build a temporary string to point into.
    return user.empty() ? std::u16string_view(u"anonymous") : std::u16string_view(user);
  }
};

}  // namespace service
