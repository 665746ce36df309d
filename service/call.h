// What one operation of the service works with: the workspace, the service's shared state and
// who is calling.
#pragma once

#include <string>

#include "service/service_state.h"
#include "service/workspace_store.h"

namespace service {

struct Call {
  WorkspaceStore& store;
  ServiceState& state;
  // The caller's authenticated name ("DOMAIN\user"); empty for a session without security.
  std::u16string user;

  // The name changes are recorded under: the caller, or "anonymous" without security.
  std::u16string_view author() const { return user.empty() ? u"anonymous" : user; }
};

}  // namespace service
