// How long the column value cache keeps a folder's values: entries older than this many
// seconds have expired. Process-wide, 600 seconds at load; set from outside the module
// through its exports (SetGetDetailsExMapEntryLifetime).
#pragma once

namespace RuvuvOdorazazavOD::Server::Cache {

// Both may be called from any thread at any time.
double EntryLifetime();
void SetEntryLifetime(double seconds);

}  // namespace RuvuvOdorazazavOD::Server::Cache
