// What the browsing commands show of a session's answers, as reports (report.h): a listing, a
// tree of listings, the details of one item, a failure. Both the text and the JSON output of a
// command come from the one report made here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "emulator/namespace_session.h"
#include "emulator/report.h"

namespace emulator {

// ls: {"path", "viewMode", "emptyText", "items": [{"name", "folder", "attributes",
// "parsingName"}]}; the text is a table of the items and a summary line, or the empty text.
// The report makes each item's facts from `listing` as it is read: `listing` must outlive it.
Report ListingReport(const ItemPath& path, const Listing& listing);

// The same listing in pieces, for a reader that shows the first items before the last
// arrive: {"path", "viewMode", "emptyText", "columns", "count"}, then each item as ls shows it.
Value ListingHeadValue(const ItemPath& path, const Listing& listing);
Value ListingItemValue(const Listing& listing, size_t index);

// tree: a listing whose opened folders hold their own "viewMode", "emptyText" and "items"; the
// text draws the names as a tree, "/" after a folder's.
Report TreeReport(const ItemPath& path, const FolderTree& tree);

// One item as a drawn tree's line shows it ({"name", "folder", ...}), for TreeText.
Value TreeLineValue(const ItemSummary& item);

// One item of the folder at `folder` as a line of JSON lines: {"path", "name", "folder",
// "attributes", "parsingName"}, its path the folder's and its name.
Value ItemLineValue(const ItemPath& folder, const ItemSummary& item);

// stat: the item's summary, display names, info tip, ID and record, one labelled line each.
Report DetailsReport(const ItemPath& path, const ItemDetails& details);

// {"error": {"context", "what", "hresult", "name", "call", "text", "unreadableFolder"}}: what
// was asked ("ls /docs", may be empty), what failed, the HRESULT with its symbolic name (null
// when the platform has none), the call that answered it (null when not known), why in words
// (the platform's text for the HRESULT, or the text the failure brings) and whether a folder
// could not be read. The text is "CONTEXT: WHAT: TEXT", and in verbose text also "(HRESULT
// NAME, in CALL)".
Report FailureReport(std::string_view context, const Failure& failure);

// The SFGAO names of the bits, highest first: "FOLDER CANRENAME"; bits without a name in hex.
std::string AttributeNames(DWORD attributes);

}  // namespace emulator
