// How an item looks, read as the shell reads it: where its icon is (the folder's IExtractIconW),
// its icon drawn as the shell draws it (the item's own, its icon file's, the system image
// list's, else the shell's default), and the size of its thumbnail (the folder's IExtractImage).
// For ls --icons and the thumbnail command's icon sheet. The calling thread must be in COM.
#pragma once

#include <string>

#include "emulator/namespace_session.h"
#include "emulator/report.h"
#include "emulator/thumbnail_command.h"
#include "platform/shell_folder.h"

namespace emulator {

// The thumbnail size ls --icons asks for: the shell's large-icon view.
inline constexpr UINT kListingThumbnailSize = 96;

// The icon location and thumbnail of the child `child` of `folder`, with `owner` as the
// extractors' window. Never fails: an item whose folder gives no icon extractor has the
// default icon, one without a thumbnail says why.
ItemLook ReadItemLook(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner);

// ls --icons: how `child` looks into item.look, and its icon's cell added to item.values under
// IconColumn.
void AddItemLook(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner, ItemSummary& item);

// The icon of `child` at `size` pixels as the shell draws it, folder or not (`folder_item`:
// the default icon differs).
Failure DrawItemIcon(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner, bool folder_item,
                     UINT size, ThumbnailShown& icon);

// The column ls --icons adds to a listing, and its cell for `icon`: "shell32.dll,4",
// "system image 12", "own", "default".
ListingColumn IconColumn();
std::u16string IconText(const ItemIcon& icon);

// {"icon": {"kind", "file", "index"}} and {"thumbnail": {"width", "height"} or {"none"}} in
// JSON, the icon's cell in the text.
std::vector<Fact> LookFacts(const ItemLook& look);

}  // namespace emulator
