// The operations that need no item: liveness, the namespace's texts, the data sources, and the
// two that exist for tests of a client's transport (Sleep, GetResponse).
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// The longest Sleep and GetResponse, so that no client can tie up a session or memory for long.
inline constexpr double kMaxSleepSeconds = 120;
inline constexpr INT kMaxResponseCharacters = 16 * 1024 * 1024;

Result<contract::NoResult> Ping(Call& call, const contract::EmptyRequest& request);

// Named texts: "EmptyFolderText", "WorkspaceName" (the workspace folder's name) and
// "ServiceName"; a fault for another name.
Result<contract::String> GetString(Call& call, const contract::GetStringRequest& request);

// 0: the title of the name column; 1: the text of an empty folder; a fault for another id.
Result<contract::String> GetLocalizedNSEString(
    Call& call, const contract::GetLocalizedNSEStringRequest& request);

// The file manager's order of the two texts (CompareLogically): -1, 0 or 1.
Result<INT> CompareLogical(Call& call, const contract::CompareLogicalRequest& request);

// The one data source: the workspace.
Result<std::optional<contract::List<contract::ShellDatasourceItemWcf>>> GetDataSources(
    Call& call, const contract::EmptyRequest& request);

// Sleeps `seconds` (at most kMaxSleepSeconds; less when the service stops).
Result<contract::NoResult> Sleep(Call& call, const contract::SleepRequest& request);

// A text of `characterCount` characters (at most kMaxResponseCharacters): "0123456789"
// repeated.
Result<contract::String> GetResponse(Call& call, const contract::GetResponseRequest& request);

}  // namespace service
