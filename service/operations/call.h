// What one operation of the service works with: the workspace, the service's shared state and
// who is calling.
#pragma once

#include <string>

#include "service/operations/service_state.h"
#include "service/store/workspace_store.h"
#include "soap/cancellation.h"

namespace service {

struct Call {
  WorkspaceStore& store;
  ServiceState& state;
  // The caller's authenticated name ("DOMAIN\user"); empty for a session without security.
  std::u16string user;
  // Cancelled once the caller has gone or the service stops, so that a long call can end
  // early; null when nobody tells.
  const soap::Cancellation* gone = nullptr;

  // The name changes are recorded under: the caller, or "anonymous" without security.
  std::u16string_view author() const {
    // Both branches as views: a mixed conditional would build a temporary string to point into.
    return user.empty() ? std::u16string_view(u"anonymous") : std::u16string_view(user);
  }
};

}  // namespace service
