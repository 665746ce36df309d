// What one operation of the service works with: the workspace and who is calling.
#pragma once

#include <string>

#include "service/workspace_store.h"

namespace service {

struct Call {
  WorkspaceStore& store;
  // The caller's authenticated name ("DOMAIN\user"); empty for a session without security. It
  // is what the store records as creator and modifier.
  std::u16string user;

  // The name changes are recorded under: the caller, or "anonymous" without security.
  std::u16string_view author() const { return user.empty() ? u"anonymous" : user; }
};

}  // namespace service
