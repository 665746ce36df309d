// The operations that need no item: liveness, texts of the namespace, and the two that exist
// for tests of a client's transport (Sleep, GetResponse).
#pragma once

#include "server/contract/operations.h"
#include "service/call.h"
#include "service/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

Result<contract::NoResult> Ping(Call& call, const contract::EmptyRequest& request);

}  // namespace service
