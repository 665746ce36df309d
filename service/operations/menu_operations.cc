/*
 * Builds the context menu for a folder or for items chosen in it, and carries out the command a
 * client picks from it. The two requests share no stored menu: what links them is the verb string,
 * which Execute matches or takes apart by prefix, and a context naming the folder, which
 * CheckContext compares. Both look the folder and items up afresh, so a command works on their
 * present state. Commands answer with lists of created, deleted or updated items, or ask for a
 * full reload. A verb added to a menu needs its branch in Execute.
 */
#include "service/operations/menu_operations.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/text.h"
#include "service/images/image.h"
#include "service/images/png_codec.h"
#include "service/operations/id_lists.h"
#include "service/operations/item_records.h"

namespace service {
namespace {

using Menu = contract::ShellGetMenuItemsMenuWcf;
using MenuList = soap::List<Menu>;
using CommandStatus = contract::CommandStatus;

constexpr UINT kDefaultOnly = 0x1;  // CMF_DEFAULTONLY
// Leads the contexts ContextFor makes; changing it makes CheckContext refuse contexts handed out
// before.
constexpr std::string_view kContextMark = "TMC1";
constexpr std::u16string_view kStateVerb = u"Tarn.State.";
constexpr std::u16string_view kFavoriteTag = u"Favorite";
// Each name serves as caption, as verb suffix and as the value stored in the item's state, so
// renaming one also affects items that already carry it.
constexpr std::array<std::u16string_view, 4> kStates = {u"Draft", u"In review", u"Approved",
                                                        u"Released"};
constexpr std::u16string_view kSendToArchiveVerb = u"Tarn.SendTo.Archive";
// The rest of the verb is the folder's id. The colon keeps the submenu's own verb,
// Tarn.SendTo.Folder, from matching this prefix in Execute.
constexpr std::u16string_view kSendToFolderVerb = u"Tarn.SendTo.Folder:";
// The workspace folder that "Send to > Archive" moves items into, made when first needed.
constexpr std::u16string_view kArchiveFolder = u"Archive";
// Followed by a name that ListingOrderNamed must know. The final dot keeps the submenu's own verb,
// Tarn.Sort, from matching.
constexpr std::u16string_view kSortVerb = u"Tarn.Sort.";

// 16 x 16 menu pictures, drawn once: a folder, a red cross and a grey box.
enum class PictureKind { kFolder, kDelete, kArchive };

soap::Bytes Picture(PictureKind kind) {
  // Four bytes a pixel, starting at zero, so whatever is not drawn stays fully transparent.
  Image image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0)};
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      bool on = false;
      std::array<std::uint8_t, 3> colour{};
      switch (kind) {
        case PictureKind::kFolder:
          // The body fills rows 4 to 13; the second part is the tab on row 3, over columns 1 to 6.
          on = (y >= 4 && y <= 13 && x >= 1 && x <= 14) || (y == 3 && x >= 1 && x <= 6);
          colour = {0xE8, 0xB8, 0x30};
          break;
        case PictureKind::kDelete:
          // Two diagonals, each two pixels wide, cut to columns 3 to 12: row 5 sets columns 4 and
          // 5 of one and 9 and 10 of the other.
          on = (x >= 3 && x <= 12) && (x == y || x + 1 == y || x == 15 - y || x + 1 == 15 - y);
          colour = {0xD0, 0x20, 0x20};
          break;
        case PictureKind::kArchive:
          // Row 6 stays open from column 4 to 11, which draws the slit under the box's lid.
          on = (y >= 3 && y <= 13 && x >= 2 && x <= 13) && (y != 6 || x < 4 || x > 11);
          colour = {0x80, 0x80, 0x88};
          break;
      }
      if (!on) continue;
      // Rows follow each other without padding: x = 3, y = 2 starts at byte (2 * 16 + 3) * 4 =
      // 140.
      std::uint8_t* pixel = &image.rgba[(y * 16 + x) * 4];
      std::copy(colour.begin(), colour.end(), pixel);
      pixel[3] = 0xFF;
    }
  }
  Result<std::vector<std::uint8_t>> png = EncodePng(image);
  // A failed encoding gives empty bytes, so the menu loses a picture instead of failing.
  return png.ok() ? std::move(png).value() : soap::Bytes();
}

const soap::Bytes& PictureOf(PictureKind kind) {
  // Made on the first call and shared by later ones; the language makes this initialization
  // thread-safe. The order must be that of PictureKind, whose value is the index.
  static const std::array<soap::Bytes, 3> pictures = {
      Picture(PictureKind::kFolder), Picture(PictureKind::kDelete), Picture(PictureKind::kArchive)};
  return pictures[static_cast<std::size_t>(kind)];
}

Menu Entry(std::u16string caption, std::u16string verb, std::u16string help) {
  Menu entry;
  entry.Caption = std::move(caption);
  entry.Verb = std::move(verb);
  entry.HelpString = std::move(help);
  // Entries start enabled; callers switch off those that do not apply.
  entry.Enabled = true;
  return entry;
}

// Has neither caption nor verb, yet IdsOf counts it like any other entry.
Menu Separator() {
  Menu entry;
  entry.Separator = true;
  entry.Enabled = true;
  return entry;
}

Menu Submenu(std::u16string caption, std::u16string verb, std::u16string help, MenuList items) {
  Menu entry = Entry(std::move(caption), std::move(verb), std::move(help));
  entry.SubMenu = std::move(items);
  return entry;
}

// The value every item shares, or nullopt.
template <typename Get>
auto Shared(const std::vector<Item>& items, Get get) -> std::optional<decltype(get(items[0]))> {
  // No items share no value. Callers must tell this nullopt, also given when items differ, from a
  // shared value such as false.
  if (items.empty()) return std::nullopt;
  auto first = get(items.front());
  for (const Item& item : items) {
    if (get(item) != first) return std::nullopt;
  }
  return first;
}

bool HasTag(const Item& item, std::u16string_view tag) {
  const auto& tags = item.properties.tags;
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

MenuList DocumentMenu(const std::vector<Item>& items) {
  const std::optional<std::u16string> state =
      Shared(items, [](const Item& item) { return item.properties.state; });
  MenuList states;
  for (std::u16string_view name : kStates) {
    Menu entry = Entry(std::u16string(name), std::u16string(kStateVerb) + std::u16string(name),
                       u"Sets the document's state to " + std::u16string(name) + u".");
    // When the items' states differ, state is nullopt, which equals no name: nothing is marked and
    // all four entries are enabled. When all are "Draft", Draft is marked and disabled and the
    // other three can be chosen.
    entry.RadioChecked = state == name;
    entry.Enabled = state != name;  // choosing the state it has changes nothing
    states.emplace_back(std::move(entry));
  }
  Menu favorite = Entry(u"&Favorite", u"Tarn.Favorite", u"Marks the document as a favorite.");
  // Checked only when every item has the tag; a mixed selection shows as unchecked. Execute uses
  // the same test to decide whether the command adds the tag or removes it.
  favorite.Checked =
      Shared(items, [](const Item& item) { return HasTag(item, kFavoriteTag); }).value_or(false);
  return {Submenu(u"&State", u"Tarn.State", u"The document's state.", std::move(states)),
          Submenu(u"&Version", u"Tarn.Version", u"The document's version.",
                  {Entry(u"Next &minor version", u"Tarn.Version.Minor",
                         u"Raises the minor version: 1.2 becomes 1.3."),
                   Entry(u"Next m&ajor version", u"Tarn.Version.Major",
                         u"Raises the major version: 1.2 becomes 2.0.")}),
          Separator(), std::move(favorite)};
}

// Send to: Archive, and a copy into each folder at the top of the workspace that is not
// chosen itself.
MenuList SendToMenu(WorkspaceStore& store, const std::vector<Item>& items) {
  Menu archive = Entry(u"&Archive", std::u16string(kSendToArchiveVerb),
                       u"Moves the items into the workspace's Archive folder.");
  archive.Bitmap = PictureOf(PictureKind::kArchive);
  MenuList folders;
  // If the root or its children cannot be read, the folders are left out and the menu still offers
  // Archive.
  if (Result<Item> root = store.Root(); root.ok()) {
    if (Result<std::vector<Item>> children = store.ListChildren(root->id); children.ok()) {
      for (const Item& child : *children) {
        const bool chosen = std::any_of(items.begin(), items.end(),
                                        [&](const Item& item) { return item.id == child.id; });
        // Leaving out chosen folders avoids offering to copy a folder into itself.
        if (!child.is_folder() || chosen) continue;
        // The verb carries the id and not the name, so that Execute can look the folder up by its
        // id when the command arrives.
        Menu folder = Entry(child.name, std::u16string(kSendToFolderVerb) + child.id,
                            u"Copies the items into " + child.name + u".");
        folder.Bitmap = PictureOf(PictureKind::kFolder);
        folders.emplace_back(std::move(folder));
      }
    }
  }
  MenuList entries{std::move(archive)};
  // Without this test, a workspace with no eligible folder would show an empty submenu.
  if (!folders.empty())
    entries.emplace_back(Submenu(u"&Folder", u"Tarn.SendTo.Folder",
                                 u"Copies the items into a folder.", std::move(folders)));
  return entries;
}

MenuList SelectionMenu(WorkspaceStore& store, const std::vector<Item>& items) {
  Menu open = Entry(u"&Open", u"open", u"Opens the item.");
  // The one entry that survives a request for default entries only; see GetMenuItems.
  open.DefaultItem = true;
  Menu rename = Entry(u"Re&name", u"rename", u"Renames the item.");
  // A rename needs exactly one item; with more chosen, the entry is shown but disabled.
  rename.Enabled = items.size() == 1;
  Menu remove = Entry(u"&Delete", u"delete", u"Deletes the items.");
  remove.Bitmap = PictureOf(PictureKind::kDelete);
  return {
      std::move(open),
      Separator(),
      Submenu(u"Doc&ument", u"Tarn.Document", u"The document's properties.", DocumentMenu(items)),
      Submenu(u"Sen&d to", u"Tarn.SendTo", u"Sends the items elsewhere.", SendToMenu(store, items)),
      Separator(),
      std::move(rename),
      std::move(remove),
      Separator(),
      Entry(u"Re&fresh", u"Tarn.Refresh", u"Reads the folder again.")};
}

// Sort by: the order the user's listings come in, the current one marked.
MenuList SortMenu(ListingOrder current) {
  struct Order {
    const char16_t* caption;
    const char16_t* name;
    ListingOrder order;
  };
  static constexpr Order kOrders[] = {{u"&Name", u"Name", ListingOrder::kName},
                                      {u"&Date modified", u"Modified", ListingOrder::kModified},
                                      {u"&Type", u"Type", ListingOrder::kType}};
  MenuList entries;
  for (const Order& order : kOrders) {
    Menu entry = Entry(order.caption, std::u16string(kSortVerb) + order.name,
                       u"Lists the folder's items in this order.");
    // At most one entry matches, since the three orders are distinct.
    entry.RadioChecked = order.order == current;
    entries.emplace_back(std::move(entry));
  }
  return entries;
}

MenuList BackgroundMenu(ListingOrder order) {
  Menu new_folder = Entry(u"New &folder", u"Platform.NewFolder", u"Creates a new folder.");
  new_folder.Bitmap = PictureOf(PictureKind::kFolder);
  return {std::move(new_folder),
          Separator(),
          Submenu(u"&Sort by", u"Tarn.Sort", u"The order of the folder's items.", SortMenu(order)),
          Entry(u"&Paste", u"paste", u"Puts what was cut or copied here."),
          Separator(),
          Entry(u"Re&fresh", u"Tarn.Refresh", u"Reads the folder again.")};
}

// The command ids a menu takes: one per entry at any depth.
std::size_t IdsOf(const MenuList& menu) {
  std::size_t ids = 0;
  for (const auto& entry : menu) {
    // A submenu counts itself and all it holds. BackgroundMenu has six entries at the top and
    // three under Sort by, so it takes 9 ids.
    ids += 1 + (entry && entry->SubMenu ? IdsOf(*entry->SubMenu) : 0);
  }
  return ids;
}

// Cuts the menu to the ids available, giving up whole submenus before single entries.
// BackgroundMenu needs 9: with 5 available it loses Sort by and then fits; with 3 it keeps New
// folder, a separator and Paste.
void FitInto(MenuList& menu, std::size_t available) {
  if (IdsOf(menu) <= available) return;
  std::erase_if(menu, [](const std::optional<Menu>& entry) { return entry->SubMenu.has_value(); });
  // No submenus are left here, so the number of entries is the number of ids. With none available
  // the menu ends up empty.
  if (menu.size() > available) menu.resize(available);
}

soap::Bytes ContextFor(const Item& folder) {
  // The mark and then the folder's id in UTF-8: folder f-1 gives the bytes of "TMC1f-1".
  soap::Bytes context(kContextMark.begin(), kContextMark.end());
  const std::string id = platform::Utf16ToUtf8(folder.id);
  context.insert(context.end(), id.begin(), id.end());
  return context;
}

Status CheckContext(const std::optional<soap::Bytes>& context, const Item& folder) {
  // An absent or empty context is accepted; one that is present must match byte for byte what
  // ContextFor makes of the folder now.
  if (!context || context->empty() || *context == ContextFor(folder)) return Status();
  return Status(StatusCode::kInvalidArgument,
                "The menu was made for another folder; open the menu again.");
}

// "1.2" raised by its minor or major part; nullopt for a version that is not two numbers (an
// empty one counts as 0.0).
std::optional<std::u16string> NextVersion(std::u16string_view version, bool major) {
  const std::string text = platform::Utf16ToUtf8(version.empty() ? u"0.0" : version);
  unsigned high = 0, low = 0;
  const char* end = text.data() + text.size();
  auto [dot, error] = std::from_chars(text.data(), end, high);
  // Tests dot against end before reading it, as "1" leaves nothing after the number. from_chars
  // takes no sign or leading space and reports a number too large for unsigned, so those versions
  // end here as well.
  if (error != std::errc() || dot == end || *dot != '.') return std::nullopt;
  auto [last, low_error] = std::from_chars(dot + 1, end, low);
  // The second number must reach the end: "1.2.3" stops at its second dot and is refused, and so
  // is "1.", which has no digits there.
  if (low_error != std::errc() || last != end) return std::nullopt;
  // The parts are whole numbers, not decimals: the minor step takes 1.9 to 1.10, the major step to
  // 2.0. An empty version becomes 0.1 or 1.0.
  return platform::Utf8ToUtf16(major ? std::to_string(high + 1) + ".0"
                                     : std::to_string(high) + "." + std::to_string(low + 1));
}

contract::ShellCommandResultWcf Succeeded() {
  contract::ShellCommandResultWcf result;
  result.Status = CommandStatus::Success;
  return result;
}

// The items copied into `target`, or moved into it.
Result<contract::ShellCommandResultWcf> SendTo(Call& call, const std::vector<Item>& items,
                                               const Item& target, bool move) {
  // An empty selection is possible, as commands also arrive for the folder's background.
  if (items.empty()) return Status(StatusCode::kInvalidArgument, "No items were chosen.");
  std::vector<Item> arrived;
  if (move) {
    std::vector<std::u16string> ids;
    for (const Item& item : items) ids.push_back(item.id);
    TARN_ASSIGN_OR_RETURN(arrived, call.store.Move(ids, target.id, call.author()));
  } else {
    std::vector<std::filesystem::path> sources;
    for (const Item& item : items) {
      // All paths are resolved before CopyIn is called, so an item that cannot be resolved stops
      // the command before anything is copied.
      TARN_ASSIGN_OR_RETURN(std::filesystem::path path, call.store.AbsolutePath(item.id));
      sources.push_back(std::move(path));
    }
    TARN_ASSIGN_OR_RETURN(arrived, call.store.CopyIn(target.id, sources, call.author()));
  }
  contract::ShellCommandResultWcf result = Succeeded();
  result.ItemsCreated.emplace();
  for (const Item& item : arrived) result.ItemsCreated->emplace_back(ToShellItem(item));
  if (move) {
    // A move is reported as both a creation and a deletion: items still holds the records read
    // before the move, arrived what the store returned after it. A copy leaves ItemsDeleted unset.
    result.ItemsDeleted.emplace();
    for (const Item& item : items) result.ItemsDeleted->emplace_back(ToShellItem(item));
  }
  return result;
}

// The Archive folder at the top of the workspace, made when it is not there yet.
Result<Item> ArchiveFolder(Call& call) {
  TARN_ASSIGN_OR_RETURN(Item root, call.store.Root());
  if (Result<Item> found = call.store.FindChild(root.id, kArchiveFolder); found.ok()) return found;
  return call.store.CreateFolder(root.id, kArchiveFolder, call.author());
}

// Applies `change` (the changes for one item, or a failure) to every item; all are checked
// before any is changed.
template <typename Change>
Result<contract::ShellCommandResultWcf> ChangeProperties(Call& call, const std::vector<Item>& items,
                                                         Change change) {
  if (items.empty()) return Status(StatusCode::kInvalidArgument, "No items were chosen.");
  std::vector<PropertyChanges> changes;
  for (const Item& item : items) {
    // The first failure returns before anything is stored: if the second of three items has the
    // version "final", the first keeps its version too. The results stay in the order of items, so
    // that changes[i] belongs to items[i] below.
    TARN_ASSIGN_OR_RETURN(PropertyChanges one, change(item));
    changes.push_back(std::move(one));
  }
  contract::ShellCommandResultWcf result = Succeeded();
  result.ItemsUpdated.emplace();
  for (std::size_t i = 0; i < items.size(); ++i) {
    TARN_ASSIGN_OR_RETURN(Item changed,
                          call.store.SetProperties(items[i].id, changes[i], call.author()));
    // Comes after the store has taken the change, so that a view which reads the item again on
    // this notice finds the new properties.
    call.state.announcements().Changed(changed.id);
    result.ItemsUpdated->emplace_back(ToShellItem(changed));
  }
  return result;
}

// Runs one command. Fixed verbs are compared whole, the others by prefix with an argument after
// it; an unknown sort order or state falls through its branch to the error at the end. folder
// matters only to the new-folder command, while the commands on items refuse an empty selection.
Result<contract::ShellCommandResultWcf> Execute(Call& call, std::u16string_view verb,
                                                const Item& folder,
                                                const std::vector<Item>& items) {
  // Nothing is changed in the store for these; the client only gets a success.
  if (verb == u"open" || verb == u"Explore") return Succeeded();
  if (verb == u"Tarn.Refresh") {
    contract::ShellCommandResultWcf result = Succeeded();
    result.IsFullReloadRequired = true;
    return result;
  }
  if (verb == u"Platform.NewFolder") {
    TARN_ASSIGN_OR_RETURN(Item created, call.store.CreateNewFolder(folder.id, call.author()));
    contract::ShellCommandResultWcf result = Succeeded();
    result.ItemsCreated = soap::List<contract::ShellItemWcf>{ToShellItem(created)};
    // The folder is reported as well, since its contents have changed.
    result.ItemsRequiringRefresh = soap::List<contract::ShellItemWcf>{ToShellItem(folder)};
    return result;
  }
  if (verb == u"delete") {
    if (items.empty()) return Status(StatusCode::kInvalidArgument, "No items were chosen.");
    std::vector<std::u16string> ids;
    for (const Item& item : items) ids.push_back(item.id);
    // Deletes first and reports only on success; the records below come from the copies in items,
    // which outlast the deletion.
    TARN_RETURN_IF_FAILED(call.store.Delete(ids));
    contract::ShellCommandResultWcf result = Succeeded();
    result.ItemsDeleted.emplace();
    for (const Item& item : items) result.ItemsDeleted->emplace_back(ToShellItem(item));
    return result;
  }
  if (verb == kSendToArchiveVerb) {
    TARN_ASSIGN_OR_RETURN(Item archive, ArchiveFolder(call));
    return SendTo(call, items, archive, true);
  }
  if (verb.starts_with(kSendToFolderVerb)) {
    // Looks the target up now, as it may have gone since the menu was made.
    TARN_ASSIGN_OR_RETURN(Item target, call.store.FindById(verb.substr(kSendToFolderVerb.size())));
    if (!target.is_folder())
      return Status(StatusCode::kInvalidArgument, "Items can be sent to a folder only.");
    return SendTo(call, items, target, false);
  }
  if (verb.starts_with(kSortVerb)) {
    if (std::optional<ListingOrder> order = ListingOrderNamed(verb.substr(kSortVerb.size()))) {
      // Kept for the user, so the next background menu marks this order; the reload makes the
      // client list the items again in it.
      call.state.SetListingOrder(call.user, *order);
      contract::ShellCommandResultWcf result = Succeeded();
      result.IsFullReloadRequired = true;
      return result;
    }
  }
  if (verb.starts_with(kStateVerb)) {
    const std::u16string_view state = verb.substr(kStateVerb.size());
    // Only the states the menu offers are accepted; without this test a client could store any
    // text as a state.
    if (std::find(kStates.begin(), kStates.end(), state) != kStates.end()) {
      // Capturing by reference is sound because ChangeProperties calls the function before it
      // returns.
      return ChangeProperties(call, items, [&](const Item&) -> Result<PropertyChanges> {
        PropertyChanges changes;
        changes.state = std::u16string(state);
        return changes;
      });
    }
  }
  if (verb == u"Tarn.Version.Minor" || verb == u"Tarn.Version.Major") {
    const bool major = verb == u"Tarn.Version.Major";
    return ChangeProperties(call, items, [&](const Item& item) -> Result<PropertyChanges> {
      std::optional<std::u16string> next = NextVersion(item.properties.version, major);
      // One version that cannot be raised stops the command for the whole selection, and the
      // message names that item.
      if (!next) {
        return Status(StatusCode::kInvalidArgument,
                      "The version '" + platform::Utf16ToUtf8(item.properties.version) + "' of '" +
                          platform::Utf16ToUtf8(item.name) + "' is not a number like 1.2.");
      }
      PropertyChanges changes;
      changes.version = std::move(next);
      return changes;
    });
  }
  if (verb == u"Tarn.Favorite") {
    // Decided once for the whole selection, before any change. With one item tagged and one not,
    // all is false and both end up tagged; choosing the command again then removes the tag from
    // both.
    const bool all =
        Shared(items, [](const Item& item) { return HasTag(item, kFavoriteTag); }).value_or(false);
    return ChangeProperties(call, items, [&](const Item& item) -> Result<PropertyChanges> {
      std::vector<std::u16string> tags = item.properties.tags;
      // Erasing first keeps the tag from appearing twice on an item that already has it; if it is
      // added again, it moves to the end.
      std::erase(tags, kFavoriteTag);
      if (!all) tags.emplace_back(kFavoriteTag);
      PropertyChanges changes;
      changes.tags = std::move(tags);
      return changes;
    });
  }
  return Status(StatusCode::kInvalidArgument,
                "The menu has no command '" + platform::Utf16ToUtf8(verb) + "'.");
}

}  // namespace

Result<std::optional<contract::ShellGetMenuItemsResultWcf>> GetMenuItems(
    Call& call, const contract::GetMenuItemsRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, FindChildren(call.store, request.children));

  // With no children named, the menu is for the folder's background.
  MenuList menu = children.empty() ? BackgroundMenu(call.state.ListingOrderOf(call.user))
                                   : SelectionMenu(call.store, children);
  if (request.flags & kDefaultOnly) {
    // Of the selection menu this leaves Open alone; the background menu has no default entry and
    // comes out empty.
    std::erase_if(menu, [](const std::optional<Menu>& entry) { return !entry->DefaultItem; });
  }
  // A negative limit is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // number and lift the limit.
  FitInto(menu, static_cast<std::size_t>(std::max(request.maxMenuItemsAvailable, 0)));
  contract::ShellGetMenuItemsResultWcf result;
  result.Context = ContextFor(folder);
  result.Menu = std::move(menu);
  return std::optional(std::move(result));
}

Result<std::optional<contract::ShellCommandResultWcf>> OnExecuteMenuItem(
    Call& call, const contract::OnExecuteMenuItemRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  // Must come before Execute, so that a context made for another folder is refused before anything
  // changes.
  TARN_RETURN_IF_FAILED(CheckContext(request.context, folder));
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, FindChildren(call.store, request.children));
  // A missing menu item or verb becomes an empty string, which matches no command and ends in
  // Execute's error. The string is a local copy, so the views Execute takes of it stay valid
  // throughout the command.
  const std::u16string verb =
      request.menuItem ? request.menuItem->Verb.value_or(u"") : std::u16string();
  TARN_ASSIGN_OR_RETURN(contract::ShellCommandResultWcf result,
                        Execute(call, verb, folder, children));
  return std::optional(std::move(result));
}

}  // namespace service
