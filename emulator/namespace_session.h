// What the emulator's commands ask of a hosted namespace, in the terms a user sees: folders and
// items addressed by display-name paths, listings as the folder's view holds them, and the
// details of one item. The real session answers through the platform's shell interfaces on a
// loaded module (shell_session.h); tests answer from a fake.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/item_path.h"
#include "emulator/listing_options.h"
#include "platform/propsys.h"
#include "platform/com.h"
#include "platform/data_object.h"
#include "platform/types.h"

namespace emulator {

// What failed in a call, or nothing: the HRESULT a shell interface answered, with one line that
// says what failed, naming the item ("no item \"x\" in /docs"), and the call that answered it
// ("IShellFolder::BindToObject"). A Failure is true when there is one; Failure() is none.
class [[nodiscard]] Failure {
 public:
  Failure() = default;
  Failure(HRESULT hr, std::u16string what, std::string call = {})
      : hr_(hr), what_(std::move(what)), call_(std::move(call)) {}

  // A folder that could not be read: its view listed nothing because its data source failed.
  // `text` says why where the platform's text for `hr` does not (a failure that only the view's
  // text names); empty for the platform's text.
  static Failure UnreadableFolder(HRESULT hr, std::u16string what, std::string call,
                                  std::u16string text = {}) {
    Failure failure(hr, std::move(what), std::move(call));
    failure.text_ = std::move(text);
    failure.unreadable_folder_ = true;
    return failure;
  }

  explicit operator bool() const { return hr_ < 0; }
  HRESULT hr() const { return hr_; }
  const std::u16string& what() const { return what_; }
  const std::string& call() const { return call_; }
  // Why it failed, when not the platform's text for hr(); empty otherwise.
  const std::u16string& text() const { return text_; }
  bool unreadable_folder() const { return unreadable_folder_; }

 private:
  HRESULT hr_ = 0;
  std::u16string what_;
  std::string call_;
  std::u16string text_;
  bool unreadable_folder_ = false;
};

// Where the shell finds an item's icon, as IExtractIconW::GetIconLocation says.
struct ItemIcon {
  enum class Kind {
    kDefault,      // no location: the shell's default icon
    kFile,         // an icon file and the index of the icon in it
    kSystemImage,  // an index into the system image list
    kOwn,          // the item makes its icons itself (IExtractIconW::Extract)
  };
  Kind kind = Kind::kDefault;
  std::u16string file;  // kFile's icon file; kOwn's text, which names no file
  int index = 0;
};

// How an item looks in the larger views: its icon and its thumbnail's size, or why it has none.
struct ItemLook {
  ItemIcon icon;
  UINT thumbnail_width = 0;
  UINT thumbnail_height = 0;
  std::u16string no_thumbnail;  // why it has none; empty when it has one
};

// One child of a folder as its view shows it.
struct ItemSummary {
  std::u16string name;     // in-folder display name
  bool folder = false;     // SFGAO_FOLDER
  DWORD attributes = 0;    // SFGAO bits
  // SHGDN_FORPARSING: the full parsing name; none where it was not asked for (a listing asks
  // only with ListingOptions::parsing_names).
  std::optional<std::u16string> parsing_name;
  std::vector<std::u16string> values = {};  // the text shown in each of the listing's columns
  // How it looks, where it was asked for (ListingOptions::icons); null otherwise.
  std::shared_ptr<const ItemLook> look = nullptr;
  bool cut = false;  // the clipboard holds it as cut, so the view shows it ghosted (cut_items.h)
};

// A column of a folder's details view, as the view draws it. A host may add columns of its
// own (an icon), which then have their values in each item's `values` too.
struct ListingColumn {
  std::u16string title;
  PROPERTYKEY key{};
  int align = 0;         // LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER
  bool visible = true;   // shown by the view; else listed for --all-columns
  DWORD type = 0;        // SHCOLSTATE_TYPE_STR, _INT or _DATE
};

// A folder's view after it enumerated: its items in the view's order, the text it shows when
// it holds none, the view mode the folder asked for (a FOLDERVIEWMODE value) and its columns,
// the shown ones first in the view's order.
struct Listing {
  std::u16string empty_text;
  int view_mode = 0;
  std::vector<ItemSummary> items;
  std::vector<ListingColumn> columns = {};
};

// One column's value of an item, as stat shows it.
struct ColumnValue {
  ListingColumn column;
  std::optional<std::u16string> typed;  // GetDetailsEx's value, "VT_UI8 1234"; none without one
  std::u16string text;                  // GetDetailsOf's text
};

// Every display-name form a shell asks for.
struct DisplayNames {
  std::u16string normal;                 // SHGDN_NORMAL
  std::u16string in_folder;              // SHGDN_INFOLDER
  std::u16string for_editing;            // SHGDN_INFOLDER | SHGDN_FOREDITING
  std::u16string for_address_bar;        // SHGDN_FORADDRESSBAR
  std::u16string for_parsing;            // SHGDN_FORPARSING
  std::u16string in_folder_for_parsing;  // SHGDN_INFOLDER | SHGDN_FORPARSING
};

// The record an item ID of the namespace decodes to, as the module's decoder reads it.
struct ItemRecord {
  bool deleted = false;
  DWORD attributes = 0;
  std::u16string id;
  std::u16string name;
  std::u16string icon_path;
  int icon_index = 0;
  bool icon_dont_cache = false;
  std::u16string tarn_id;
};

// Everything the emulator shows of one item.
struct ItemDetails {
  ItemSummary summary;
  DisplayNames display_names;
  bool valid = false;                      // the folder confirmed the item (SFGAO_VALIDATE)
  std::optional<std::u16string> info_tip;  // none when the item offers no tip
  std::vector<BYTE> item_id;               // the item's own ID as the folder gave it, cb included
  std::optional<ItemRecord> record;        // none when the ID does not decode as the namespace's
  std::vector<ColumnValue> columns = {};   // every column of its folder, in index order
};

// A folder's listing with the listings of the subfolders below it that were opened.
struct FolderTree {
  Listing listing;
  // One per item of the listing, in its order; `opened` only for folders that were listed.
  std::vector<FolderTree> subtrees;
  bool opened = false;
};

// What a walk through a tree of folders meets, in the order a drawn tree shows it: a folder's
// listing once it was listed, then each of its items, and below an item that is a folder the
// walk goes on before the next item.
class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // The folder at `path` was listed; a failure ends the walk with it.
  virtual Failure Listed(const ItemPath& path, const Listing& listing) = 0;
  // Item `index` of the folder at `path`, whose listing is `listing`; `opened` when the walk
  // lists it next.
  virtual void Item(const ItemPath& path, const Listing& listing, size_t index, bool opened) = 0;
};

class NamespaceSession {
 public:
  virtual ~NamespaceSession() = default;

  // How List sorts and which columns it reads; ls sets them before it lists.
  ListingOptions listing_options;

  // Opens the view of the folder at `path` and reads what it holds into `listing` (cleared on
  // entry). A folder whose data source failed is no failure here: its view lists nothing and
  // its empty text says what the folder reported. A path that names nothing, or an item that
  // is not a folder, fails. Each name of a path is matched as the shell matches a typed name:
  // exactly, else the single item whose name differs only in case.
  virtual Failure List(const ItemPath& path, Listing& listing) = 0;

  // Reads the details of the item at `path` into `details` (cleared on entry). `path` names an
  // item below the root: the root is no item of a folder the session could ask.
  virtual Failure Describe(const ItemPath& path, ItemDetails& details) = 0;

  // Lists the folder at `path` and every folder below it, `levels` levels in all (1: the folder
  // alone), telling `visitor` as it goes. Stops at the first failure, or with
  // HRESULT_FROM_WIN32(ERROR_CANCELLED) before the next folder once `interrupted` is set. This
  // form lists each folder through List; a session that can descend more directly may do so.
  virtual Failure WalkTree(const ItemPath& path, unsigned levels,
                           const std::atomic<bool>* interrupted, TreeVisitor& visitor);

  // Data transfer as the file manager does it (transfer_commands.h); a session without it
  // answers E_NOTIMPL. The data object of the items at `items`, children of one folder, as
  // the shell asks their folder for it.
  virtual Failure DataObjectOf(const std::vector<ItemPath>& items, ComPtr<IDataObject>& data);
  // Drags `data` with the left button into the view of the folder at `path`, moves it there
  // `movements` times and releases it with `keys` (MK_SHIFT for a move) held; `effect` is the
  // effect the drop reported (DROPEFFECT_NONE when the folder refused it).
  virtual Failure DragInto(const ItemPath& path, IDataObject* data, DWORD keys, int movements,
                           DWORD& effect);
  // Pastes `data` into the folder at `path` as the file manager pastes: the view's drop target
  // is entered with `effect` allowed and no keys, then dropped on; `effect` becomes its answer.
  virtual Failure PasteInto(const ItemPath& path, IDataObject* data, DWORD& effect);
};

// WalkTree into `tree` (cleared on entry): what the walk listed, as far as it got.
Failure ListTree(NamespaceSession& session, const ItemPath& path, unsigned levels,
                 const std::atomic<bool>* interrupted, FolderTree& tree);

// The failure of a tree listing that was interrupted.
Failure Interrupted();

}  // namespace emulator
