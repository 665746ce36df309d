/*
 * Creates a namespace's root folder from a loaded module, resolves typed paths to folders and
 * items, and turns what those folders answer into listings, trees and item descriptions. Listing
 * and tree walks first resolve their path from root_, one name at a time, and then read folders
 * through short-lived views; a description resolves only the parent and questions that folder
 * directly about the item. A tree walk goes down by the item IDs its listing returned instead of
 * looking names up again. Views and enumerations share the hidden window frame_, and
 * listing_options decides which extras a reading collects. A Failure that tests true means the
 * step failed, and an empty one means success.
 */
#include "emulator/shell_session.h"

#include <optional>
#include <string>
#include <vector>

#include "emulator/cut_items.h"
#include "emulator/item_icons.h"
#include "emulator/view_details.h"
#include "platform/com_memory.h"
#include "platform/errors.h"
#include "platform/query_info.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr BYTE kRegItemType = 0x1F;
// Where the junction sorts among the desktop's own items; any value is valid.
constexpr BYTE kRegItemSortOrder = 0x48;

// Hidden items are included, so a typed path can name one of them as well.
constexpr SHCONTF kEnumerationFlags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
// Every attribute but SFGAO_VALIDATE, which asks for a check rather than an answer.
constexpr SFGAOF kAllAttributes = ~SFGAO_VALIDATE;

std::u16string Quoted(std::u16string_view name) {
  return u"\"" + std::u16string(name) + u"\"";
}

// The string of a STRRET the folder answered, or its failure.
HRESULT DisplayNameOf(IShellFolder* folder, PCUITEMID_CHILD id, SHGDNF flags,
                      std::u16string& name) {
  // Cleared first, so a failing folder leaves an empty name behind. ReadView depends on that when
  // it ignores the result for a parsing name.
  name.clear();
  STRRET answer{};
  HRESULT hr = folder->GetDisplayNameOf(id, flags, &answer);
  if (FAILED(hr)) return hr;
  LPWSTR text = nullptr;
  // The conversion needs the item ID too, because a STRRET may hold an offset into that ID instead
  // of a string. The text it returns is task memory, which is copied and then freed here.
  hr = StrRetToStrW(&answer, id, &text);
  if (FAILED(hr)) return hr;
  name = text;
  CoTaskMemFree(text);
  return S_OK;
}

// Takes over a string allocated as task memory: the caller must not use or free the pointer
// afterwards. Null gives an empty string, and CoTaskMemFree accepts null as well.
std::u16string TakeString(LPWSTR text) {
  std::u16string copy = text != nullptr ? text : u"";
  CoTaskMemFree(text);
  return copy;
}

// The tip the shell would show for the child `id`, as it asks for one: the folder's IQueryInfo
// for the item, with the default flags. None when the folder offers no tip, fails to give one
// or gives an empty one: the shell shows no tooltip then either.
std::optional<std::u16string> InfoTipOf(IShellFolder* folder, PCUITEMID_CHILD id) {
  PCUITEMID_CHILD ids[] = {id};
  ComPtr<IQueryInfo> info;
  // The object is checked as well as the result, so a folder that reports success but hands out
  // nothing counts as one without a tip.
  if (FAILED(folder->GetUIObjectOf(nullptr, 1, ids, IID_IQueryInfo, nullptr,
                                   reinterpret_cast<void**>(info.ReleaseAndGetAddressOf()))) ||
      !info) {
    return std::nullopt;
  }
  LPWSTR tip = nullptr;
  if (FAILED(info->GetInfoTip(QITIPF_DEFAULT, &tip))) {
    CoTaskMemFree(tip);
    return std::nullopt;
  }
  std::u16string text = TakeString(tip);
  if (text.empty()) return std::nullopt;
  return text;
}

// The path must not be empty, since the end is stepped back by one element. Describe turns the
// root away before it calls this. For example, {docs, sub, deep.txt} gives {docs, sub}, and {docs}
// gives the empty path, which is the root.
ItemPath Parent(const ItemPath& path) {
  return ItemPath(path.begin(), path.end() - 1);
}

}  // namespace

std::unique_ptr<ITEMIDLIST> JunctionIdList(const GUID& clsid) {
  // Two bytes of size, one of type, one of sort order and sixteen of class id make 20. The two
  // bytes allocated on top hold the terminator.
  constexpr size_t kRegItemSize = 20;
  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(kRegItemSize + 2));
  if (bytes == nullptr) return nullptr;
  // The size is a little-endian 16-bit number that counts itself, so 20 is stored as 0x14, 0x00.
  bytes[0] = kRegItemSize;
  bytes[1] = 0;
  bytes[2] = kRegItemType;
  bytes[3] = kRegItemSortOrder;
  platform::GuidToBytes(clsid, bytes + 4);
  // An item size of zero ends the list. Without it, code that steps from item to item would read
  // past the allocation.
  bytes[kRegItemSize] = 0;
  bytes[kRegItemSize + 1] = 0;
  return std::unique_ptr<ITEMIDLIST>(reinterpret_cast<ITEMIDLIST*>(bytes));
}

// Works in a fixed order: class factory, folder object, IPersistFolder, ID list, session. The
// session is made last, so a failure at an earlier step leaves `session` empty. The folder's code
// lives in `module`, which therefore has to stay loaded while the session exists.
Failure ShellSession::Open(const LoadedModule& module, const GUID& clsid,
                           std::unique_ptr<ShellSession>& session) {
  session.reset();
  std::u16string name = u"namespace " + platform::GuidToString(clsid);
  ComPtr<IClassFactory> factory;
  HRESULT hr = module.get_class_object()(
      clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return Failure(hr, u"the module has no class factory for " + name);
  ComPtr<IShellFolder2> root;
  // Asks for IShellFolder2, so a root that implements only IShellFolder is turned down here,
  // although the session keeps no more than the base interface.
  hr = factory->CreateInstance(nullptr, IID_IShellFolder2,
                               reinterpret_cast<void**>(root.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return Failure(hr, u"the class factory of " + name + u" made no shell folder");
  ComPtr<IPersistFolder> persist;
  hr = root.As(&persist);
  if (FAILED(hr)) return Failure(hr, u"the root folder of " + name + u" offers no IPersistFolder");
  std::unique_ptr<ITEMIDLIST> junction = JunctionIdList(clsid);
  if (!junction) return Failure(E_OUTOFMEMORY, u"no memory for the root's ID list");
  hr = persist->Initialize(junction.get());
  if (FAILED(hr)) return Failure(hr, u"the root folder of " + name + u" refused its ID list");
  session = std::make_unique<ShellSession>(
      root,
      ItemDecoder::FromExports([&module](const char* symbol) { return module.Export(symbol); }));
  return {};
}

// The frame is a zero-sized popup of the predefined STATIC class, so no window class has to be
// registered. It lacks WS_VISIBLE and stays off the screen, serving only as an owner. If it cannot
// be created, frame_ is null and the session is still constructed.
ShellSession::ShellSession(ComPtr<IShellFolder> root, ItemDecoder decoder)
    : root_(std::move(root)),
      decoder_(decoder),
      frame_(CreateWindowExW(0, u"STATIC", u"Tarn shell emulator", WS_POPUP, 0, 0, 0, 0, nullptr,
                             nullptr, nullptr, nullptr)) {}

ShellSession::~ShellSession() {
  // Windows lets only the thread that created a window destroy it, so a session has to be
  // destroyed on the thread that constructed it.
  if (frame_ != nullptr) DestroyWindow(frame_);
}

// Enumerates the folder until a name matches exactly. `folder_path` serves only the failure
// messages, and `child` stays null unless an item is found.
Failure ShellSession::FindChild(IShellFolder* folder, const ItemPath& folder_path,
                                const std::u16string& name, std::unique_ptr<ITEMIDLIST>& child) {
  child.reset();
  ComPtr<IEnumIDList> enumerator;
  HRESULT hr = folder->EnumObjects(frame_, kEnumerationFlags, enumerator.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Failure(hr, u"listing " + FormatItemPath(folder_path) + u" failed");
  // The shell's rule for a typed name: the item of exactly that name, else the one item whose
  // name differs only in case; two or more such items and none exact name nothing.
  const std::u16string upper_name = platform::ToUpperString(name);
  // Holds the latest item that differs only in case. It is used only if the list of such names
  // ends with one entry, so overwriting it on a second match loses nothing.
  std::unique_ptr<ITEMIDLIST> other_case;
  std::vector<std::u16string> other_case_names;
  // S_FALSE with no enumerator: the folder is empty.
  for (PITEMID_CHILD id = nullptr; enumerator && enumerator->Next(1, &id, nullptr) == S_OK;) {
    // Owned at once, so the ID is released on each way out of this round, including the skip
    // below. The raw `id` remains usable while the candidate lives.
    std::unique_ptr<ITEMIDLIST> candidate(id);
    std::u16string candidate_name;
    // An item whose name cannot be read is passed over, so it does not keep the other items from
    // being found.
    if (FAILED(DisplayNameOf(folder, id, SHGDN_INFOLDER, candidate_name))) continue;
    // An exact name wins at once, even if names in another case were met earlier in the
    // enumeration.
    if (candidate_name == name) {
      child = std::move(candidate);
      return {};
    }
    if (platform::ToUpperString(candidate_name) == upper_name) {
      other_case = std::move(candidate);
      other_case_names.push_back(std::move(candidate_name));
    }
  }
  if (other_case_names.size() == 1) {
    child = std::move(other_case);
    return {};
  }
  std::u16string what = u"no item " + Quoted(name) + u" in " + FormatItemPath(folder_path);
  if (!other_case_names.empty()) {
    what += u": the names";
    for (const std::u16string& other : other_case_names) what += u" " + Quoted(other);
    what += u" differ from it only in case";
  }
  return Failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), what);
}

// An empty path gives the root itself. On failure `folder` is left at the last folder that was
// reached, so a caller must check the result before using it.
Failure ShellSession::OpenFolder(const ItemPath& path, ComPtr<IShellFolder>& folder) {
  folder = root_;
  ItemPath walked;
  for (const std::u16string& name : path) {
    std::unique_ptr<ITEMIDLIST> child;
    Failure failure = FindChild(folder.Get(), walked, name, child);
    if (failure) return failure;
    // Added only after the name was found: a missing name is reported against the folder it was
    // sought in, while the failures below name the item itself. The path keeps the typed spelling,
    // not the folder's.
    walked.push_back(name);
    // The value goes in as the question and comes back as the answer: the bit is still set
    // afterwards only if the item is a folder.
    SFGAOF attributes = SFGAO_FOLDER;
    PCUITEMID_CHILD ids[] = {child.get()};
    if (FAILED(folder->GetAttributesOf(1, ids, &attributes)) || !(attributes & SFGAO_FOLDER))
      return Failure(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                     FormatItemPath(walked) + u" is not a folder");
    ComPtr<IShellFolder> next;
    HRESULT hr = folder->BindToObject(child.get(), nullptr, IID_IShellFolder,
                                      reinterpret_cast<void**>(next.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return Failure(hr, u"opening " + FormatItemPath(walked) + u" failed");
    folder = std::move(next);
  }
  return {};
}

// Once the view window exists, each way out must destroy it, which is why the early returns below
// repeat that call. `listing` and `ids` are emptied first, so a second reading replaces the first
// instead of adding to it.
Failure ShellSession::ReadView(IShellFolder* folder, const ItemPath& path, Listing& listing,
                               ChildIds* ids) {
  listing = {};
  if (ids != nullptr) ids->clear();
  std::u16string where = FormatItemPath(path);
  ComPtr<IShellView> view;
  HRESULT hr = folder->CreateViewObject(frame_, IID_IShellView,
                                        reinterpret_cast<void**>(view.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return Failure(hr, where + u" gave no view");
  ComPtr<platform::IShellViewContents> contents;
  hr = view.As(&contents);
  if (FAILED(hr)) return Failure(hr, u"the view of " + where + u" is not the platform's view");
  FOLDERSETTINGS settings{FVM_ICON, 0};  // a shell's first wish; the folder may answer another
  HWND window = nullptr;
  hr = view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &window);
  if (FAILED(hr)) return Failure(hr, u"the view of " + where + u" could not list it");

  // The columns come before the items because ReadItemValues reads an item's values by
  // listing.columns.
  if (Failure failure = ReadViewColumns(*view.Get(), where, listing_options, listing)) {
    view->DestroyViewWindow();
    return failure;
  }
  int view_mode = 0;
  LPWSTR empty_text = nullptr;
  UINT count = 0;
  // The calls stop at the first failure, and `hr` then holds that call's code for the message.
  if (FAILED(hr = contents->GetViewMode(&view_mode)) ||
      FAILED(hr = contents->GetEmptyText(&empty_text)) ||
      FAILED(hr = contents->GetItemCount(&count))) {
    view->DestroyViewWindow();
    return Failure(hr, u"the view of " + where + u" could not be read");
  }
  listing.view_mode = view_mode;
  listing.empty_text = TakeString(empty_text);
  listing.items.reserve(count);
  const CutItems cut = CutItems::OfFolder(folder);
  for (UINT i = 0; i < count; ++i) {
    PITEMID_CHILD id = nullptr;
    LPWSTR name = nullptr;
    ItemSummary item;
    hr = contents->GetItem(i, &id, &name, &item.attributes);
    // Leaves the loop with `hr` still failed, so the code after it closes the view and reports the
    // failure. Items read so far remain in `listing`.
    if (FAILED(hr)) break;
    std::unique_ptr<ITEMIDLIST> owned_id(id);
    item.name = TakeString(name);
    item.folder = (item.attributes & SFGAO_FOLDER) != 0;
    item.cut = cut.Holds(id);
    // A view shows no parsing names: asked only when wanted, empty when the folder cannot say.
    if (listing_options.parsing_names)
      DisplayNameOf(folder, id, SHGDN_FORPARSING, item.parsing_name.emplace());
    if (Failure failure = ReadItemValues(*view.Get(), i, listing.columns, item.values)) {
      view->DestroyViewWindow();
      return failure;
    }
    if (listing_options.icons) AddItemLook(folder, id, frame_, item);
    // The item and its ID are added in the same round, which keeps ids[i] the ID of
    // listing.items[i]. TreeBelow indexes both with one counter.
    listing.items.push_back(std::move(item));
    if (ids != nullptr) ids->push_back(std::move(owned_id));
  }
  view->DestroyViewWindow();
  if (FAILED(hr)) return Failure(hr, u"the view of " + where + u" could not be read");
  // Added after the loop, since the loop reads values by listing.columns and would otherwise treat
  // this as one of the view's own columns.
  if (listing_options.icons) listing.columns.push_back(IconColumn());
  return {};
}

// A folder that really is empty is also read twice, because an empty first listing does not tell
// it apart from a failed enumeration.
Failure ShellSession::ListFolder(IShellFolder* folder, const ItemPath& path, Listing& listing,
                                 ChildIds* ids) {
  Failure failure = ReadView(folder, path, listing, ids);
  if (failure || !listing.items.empty()) return failure;
  // A folder sets its empty text when its view is created, before the view enumerates: the
  // failure of that very enumeration shows in the next view, as after a refresh. Within the
  // folder's two-second memory of the failure, that view asks the data source nothing.
  return ReadView(folder, path, listing, ids);
}

Failure ShellSession::List(const ItemPath& path, Listing& listing) {
  // Emptied here as well, because OpenFolder can fail before ReadView gets to clear it.
  listing = {};
  ComPtr<IShellFolder> folder;
  Failure failure = OpenFolder(path, folder);
  if (failure) return failure;
  return ListFolder(folder.Get(), path, listing, nullptr);
}

// Visits depth first: a folder's listing, then an item, then what lies below that item, then the
// next item. `levels` counts this folder, so 1 lists it alone and 2 also lists its subfolders; 0
// acts like 1. The interruption flag is looked at once per folder, before its view is opened.
Failure ShellSession::TreeBelow(IShellFolder* folder, const ItemPath& path, unsigned levels,
                                const std::atomic<bool>* interrupted, TreeVisitor& visitor) {
  if (interrupted != nullptr && interrupted->load()) return Interrupted();
  ChildIds ids;
  Listing listing;
  Failure failure = ListFolder(folder, path, listing, &ids);
  if (!failure) failure = visitor.Listed(path, listing);
  // A failure from the visitor or from a subtree ends the loop, so the remaining siblings are not
  // visited.
  for (size_t i = 0; !failure && i < ids.size(); ++i) {
    const bool opened = levels > 1 && listing.items[i].folder;
    visitor.Item(path, listing, i, opened);
    if (!opened) continue;
    ItemPath child_path = path;
    child_path.push_back(listing.items[i].name);
    ComPtr<IShellFolder> child;
    HRESULT hr = folder->BindToObject(ids[i].get(), nullptr, IID_IShellFolder,
                                      reinterpret_cast<void**>(child.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return Failure(hr, u"opening " + FormatItemPath(child_path) + u" failed");
    failure = TreeBelow(child.Get(), child_path, levels - 1, interrupted, visitor);
  }
  return failure;
}

Failure ShellSession::WalkTree(const ItemPath& path, unsigned levels,
                               const std::atomic<bool>* interrupted, TreeVisitor& visitor) {
  ComPtr<IShellFolder> folder;
  Failure failure = OpenFolder(path, folder);
  if (failure) return failure;
  return TreeBelow(folder.Get(), path, levels, interrupted, visitor);
}

Failure ShellSession::Describe(const ItemPath& path, ItemDetails& details) {
  details = {};
  // The root has no parent folder to ask about it, and Parent needs at least one name.
  if (path.empty()) return Failure(E_INVALIDARG, u"the namespace root is no item of a folder");
  ComPtr<IShellFolder> parent;
  Failure failure = OpenFolder(Parent(path), parent);
  if (failure) return failure;
  std::unique_ptr<ITEMIDLIST> id;
  failure = FindChild(parent.Get(), Parent(path), path.back(), id);
  if (failure) return failure;

  std::u16string where = FormatItemPath(path);
  PCUITEMID_CHILD ids[] = {id.get()};
  SFGAOF attributes = kAllAttributes;
  HRESULT hr = parent->GetAttributesOf(1, ids, &attributes);
  if (FAILED(hr)) return Failure(hr, u"the attributes of " + where + u" failed");
  // Asked separately because a failure here is an answer, not an error: the item no longer checks
  // out, and the description goes on with `valid` false.
  SFGAOF validated = SFGAO_VALIDATE;
  details.valid = SUCCEEDED(parent->GetAttributesOf(1, ids, &validated));

  // Pairs the flags of a name form with the field that receives it, so one loop can fill them all.
  struct Form {
    SHGDNF flags;
    std::u16string DisplayNames::*name;
  };
  const Form forms[] = {
      {SHGDN_NORMAL, &DisplayNames::normal},
      {SHGDN_INFOLDER, &DisplayNames::in_folder},
      {SHGDN_INFOLDER | SHGDN_FOREDITING, &DisplayNames::for_editing},
      {SHGDN_FORADDRESSBAR, &DisplayNames::for_address_bar},
      {SHGDN_FORPARSING, &DisplayNames::for_parsing},
      {SHGDN_INFOLDER | SHGDN_FORPARSING, &DisplayNames::in_folder_for_parsing},
  };
  for (const Form& form : forms) {
    hr = DisplayNameOf(parent.Get(), id.get(), form.flags, details.display_names.*form.name);
    if (FAILED(hr)) return Failure(hr, u"a display name of " + where + u" failed");
  }

  // Filled by position, so these values must follow the order of ItemSummary's members.
  details.summary = {details.display_names.in_folder, (attributes & SFGAO_FOLDER) != 0, attributes,
                     details.display_names.for_parsing};
  const BYTE* bytes = reinterpret_cast<const BYTE*>(id.get());
  // The item's size includes its own two bytes but not the list's terminator, so the copy holds
  // the bare item.
  details.item_id.assign(bytes, bytes + id->mkid.cb);
  details.record = decoder_.Decode(id.get());
  details.info_tip = InfoTipOf(parent.Get(), id.get());
  details.columns = DescribeColumns(parent.Get(), id.get());
  return {};
}

}  // namespace emulator
