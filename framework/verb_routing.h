// Where a chosen context-menu entry goes: by its verb, compared exactly (case-sensitive), to
// the framework's own handling or to the folder's operations. Entries the folder put in the
// menu itself are routed the same way, so an entry with the verb "delete" is a Delete.
#pragma once

#include "framework/event_args.h"
#include "framework/nse_folder.h"

// Carries out args.Item for `folder`, whose items args.Items are. What the routed operation
// answers is not used. May raise what the folder's operations raise.
void RouteMenuCommand(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args);
