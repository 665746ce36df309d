#include "columns/value_cache.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "columns/entry_lifetime.h"
#include "columns/read_mostly_mutex.h"
#include "folder/folder.h"
#include "items/fv_item_id.h"
#include "module/host_tests.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/errors.h"
#include "platform/property_keys.h"
#include "server/forwarding.h"
#include "server/request_batches.h"

namespace RuvuvOdorazazavOD::Server::Cache {
namespace {

using ColumnList = std::list<std::pair<PROPERTYKEY, std::u16string>>;
// An item's few values side by side, found by a walk that touches one block of memory.
using ItemValues = std::vector<std::pair<PROPERTYKEY, CachedValue>>;

ItemValues::iterator FindKey(ItemValues& values, const PROPERTYKEY& key) {
  return std::find_if(values.begin(), values.end(),
                      [&](const auto& value) { return value.first == key; });
}

struct FolderKey {
  GUID data_source;
  std::u16string path;

  friend auto operator<=>(const FolderKey&, const FolderKey&) = default;
};

// Names hashed as their views, so that a lookup needs no string of its own.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view name) const {
    return std::hash<std::u16string_view>{}(name);
  }
};

struct FolderProperties {
  // Removes every value of `name`, which keeps an empty map; false when it has none.
  bool Clear(const std::u16string& name) {
    const auto item = items.find(name);
    if (item == items.end()) return false;
    item->second.clear();
    OutputDebugStringW((u"FolderProperties::Clear() " + name + u"\n").c_str());
    return true;
  }

  bool IsAlive(__time64_t now) const { return _difftime64(now, stamp) < EntryLifetime(); }

  ColumnList visible_columns;
  std::unordered_map<std::u16string, ItemValues, NameHash, std::equal_to<>> items;
  __time64_t stamp = 0;
};

// Values that depend on no item or folder.
const std::set<PROPERTYKEY> kSharedKeys{
    PKEY_PropList_ContentViewModeForBrowse,
    PKEY_PropList_PreviewTitle,
    PKEY_PropList_PreviewDetails,
    {platform::property_sets::kPropList, 3141},
    {{0xA0767400, 0x8E44, 0x4EBD, {0x83, 0x7A, 0xCE, 0x22, 0x96, 0x62, 0x83, 0x36}}, 1},
};

bool IsSharedKey(const PROPERTYKEY& key) {
  return kSharedKeys.contains(key);
}

// The cache's tables. Lock order: the folder table's mutex may be held while the shared
// values' is taken, never the reverse.
struct Tables {
  // Lookups that do not touch an entry share the folder table; everything else holds it alone.
  ReadMostlyMutex folders_mutex;
  std::map<FolderKey, FolderProperties> folders;
  std::mutex shared_mutex;
  std::map<PROPERTYKEY, CachedValue> shared_values;
  // Read at every lookup, written once per unsupported key.
  ReadMostlyMutex unsupported_mutex;
  std::map<GUID, std::set<PROPERTYKEY>> unsupported;
};

Tables& tables() {
  static Tables tables;
  return tables;
}

__time64_t Now() {
  return _time64(nullptr);
}

// The Names of the extension's items at the end of `list`, back to the last ID that is none
// of them, "\"-joined, into `path`.
void NamePath(PCUIDLIST_ABSOLUTE list, std::u16string& path) {
  path.clear();
  // Lookups are many: the name of each ID goes through a buffer of the thread.
  thread_local std::u16string name;
  for (PCUIDLIST_RELATIVE id = list; id != nullptr && !ILIsEmpty(id); id = ILNext(id)) {
    if (FAILED(ReadItemName(id, name))) {
      path.clear();  // an ID of the shell above the namespace's items
      continue;
    }
    if (!path.empty()) path += u'\\';
    path += name;
  }
}

FolderKey KeyOf(const GUID& data_source, PCUIDLIST_ABSOLUTE folder) {
  FolderKey key{data_source, {}};
  NamePath(folder, key.path);
  return key;
}

// The folder's entry, created empty when there is none. The folder table is held alone.
FolderProperties& EntryOf(const FolderKey& key) {
  return tables().folders[key];
}

// Stores a copy of `value` for `name` in `entry` and refreshes the entry, the folder table
// being held alone; a shared key's first value goes to the shared table instead. A null value
// is not stored.
void StoreValue(FolderProperties& entry, const std::u16string& name, const PROPERTYKEY& key,
                const VARIANT& value, std::shared_ptr<const std::u16string> display) {
  if (IsSharedKey(key)) {
    const std::scoped_lock lock(tables().shared_mutex);
    auto [shared, inserted] = tables().shared_values.try_emplace(key);
    if (inserted) {
      if (FAILED(shared->second.Assign(value, display))) tables().shared_values.erase(shared);
      return;
    }
  }
  if (value.vt == VT_NULL) return;
  ItemValues& values = entry.items[name];
  auto stored = FindKey(values, key);
  if (stored == values.end()) stored = values.emplace(values.end(), key, CachedValue());
  // A copy that failed must not stay behind as an empty value.
  if (FAILED(stored->second.Assign(value, std::move(display)))) values.erase(stored);
  entry.stamp = Now();
}

HRESULT FindCachedValue(const PROPERTYKEY& key, const FolderKey& folder, std::u16string_view name,
                        CachedValue& value, bool touch) {
  if (IsSharedKey(key)) {
    const std::scoped_lock lock(tables().shared_mutex);
    const auto shared = tables().shared_values.find(key);
    if (shared != tables().shared_values.end() && SUCCEEDED(value.Assign(shared->second))) {
      return S_OK;
    }
  }
  std::shared_lock reading(tables().folders_mutex, std::defer_lock);
  std::unique_lock writing(tables().folders_mutex, std::defer_lock);
  touch ? writing.lock() : reading.lock();
  const auto entry = tables().folders.find(folder);
  const __time64_t now = Now();
  if (entry == tables().folders.end() || !entry->second.IsAlive(now)) {
    OutputDebugStringW(u"FindCachedValue\n");
    return entry == tables().folders.end() ? E_FAIL : RPC_E_TIMEOUT;
  }
  if (touch) entry->second.stamp = now;
  const auto item = entry->second.items.find(name);
  if (item == entry->second.items.end()) return E_FAIL;
  const auto found = FindKey(item->second, key);
  if (found == item->second.end()) return E_FAIL;
  return value.Assign(found->second);
}

bool IsUnsupportedProperty(const GUID& data_source, const PROPERTYKEY& key) {
  const std::shared_lock lock(tables().unsupported_mutex);
  const auto keys = tables().unsupported.find(data_source);
  if (keys == tables().unsupported.end() || !keys->second.contains(key)) return false;
  OutputDebugStringW(u"Server_GetColumnValue::isUnsupportedProperty\n");
  return true;
}

// Asks the service for `key` of the one item `child` and stores every value of the reply, up
// to a null one, which ends it with E_POINTER.
HRESULT FetchColumnValue(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                         const FolderKey& folder, const std::u16string& name,
                         const PROPERTYKEY& key, CachedValue& value) {
  std::vector<IServer::GetPropertiesResult> replies;
  const InvokeResult result =
      Server::GetColumnValues(data_source, parent, {child}, {{key, std::u16string()}}, replies);
  if (result.Failed()) return result.hr;
  if (replies.size() != 1) return E_FAIL;

  const std::scoped_lock lock(tables().folders_mutex);
  FolderProperties& entry = EntryOf(folder);
  HRESULT hr = E_FAIL;
  for (const IServer::GetPropertiesResult::PropertyValue& one : replies.front().Values) {
    if (one.Value.vt == VT_NULL) return E_POINTER;
    if (one.Key == key) hr = value.Assign(one.Value, one.DisplayValue);
    StoreValue(entry, name, one.Key, one.Value, one.DisplayValue);
  }
  return hr;
}

// Collects the expired entries, then removes those that are still expired: a store in
// between has made an entry alive again.
void SweepExpired() {
  std::vector<FolderKey> expired;
  {
    const std::shared_lock lock(tables().folders_mutex);
    const __time64_t now = Now();
    for (const auto& [key, entry] : tables().folders) {
      if (!entry.IsAlive(now)) expired.push_back(key);
    }
  }
  if (expired.empty()) return;
  const std::scoped_lock lock(tables().folders_mutex);
  const __time64_t now = Now();
  for (const FolderKey& key : expired) {
    const auto entry = tables().folders.find(key);
    if (entry != tables().folders.end() && !entry->second.IsAlive(now)) {
      tables().folders.erase(entry);
    }
  }
}

}  // namespace

HRESULT GetColumnValue(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                       const PROPERTYKEY& key, CachedValue& value) {
  if (IsUnsupportedProperty(data_source, key)) return E_NOTIMPL;
  // The view asks for every value of every item, often: the keys of a lookup are built in
  // buffers of the thread, which keep their room from one lookup to the next.
  thread_local std::u16string name;
  thread_local FolderKey folder;
  if (FAILED(ReadItemName(child, name))) return E_INVALIDARG;
  folder.data_source = data_source;
  NamePath(parent, folder.path);
  if (FindCachedValue(key, folder, name, value, /*touch=*/false) == S_OK) return S_OK;

  const HRESULT hr = FetchColumnValue(data_source, parent, child, folder, name, key, value);
  if (hr == E_NOTIMPL) {
    const std::scoped_lock lock(tables().unsupported_mutex);
    tables().unsupported[data_source].insert(key);
    OutputDebugStringW(u"Server_GetColumnValue -> E_NOTIMPL\n");
  } else if (FAILED(hr)) {
    OutputDebugStringW(u"Server_GetColumnValue ->\n");
  }
  return hr;
}

HRESULT RememberVisibleColumns(PCUIDLIST_ABSOLUTE folder, IColumnManager* columns) {
  if (columns == nullptr) return E_POINTER;
  UINT count = 0;
  HRESULT hr = columns->GetColumnCount(CM_ENUM_VISIBLE, &count);
  if (FAILED(hr)) return hr;
  if (count == 0) return S_OK;
  std::vector<PROPERTYKEY> keys(count);
  hr = columns->GetColumns(CM_ENUM_VISIBLE, keys.data(), count);
  if (FAILED(hr)) return hr;
  ColumnList visible;
  for (const PROPERTYKEY& key : keys) {
    CM_COLUMNINFO info{};
    info.cbSize = sizeof(info);
    info.dwMask = CM_MASK_NAME | CM_MASK_STATE;
    hr = columns->GetColumnInfo(key, &info);
    if (FAILED(hr)) return hr;
    if (info.dwState & CM_STATE_VISIBLE) {
      const std::u16string_view title(info.wszName,
                                      std::char_traits<char16_t>::length(info.wszName));
      visible.emplace_back(key, title);
    }
  }
  const FolderKey key = KeyOf(COrvikTarnEZMFCFolder::GetClassID(), folder);
  const std::scoped_lock lock(tables().folders_mutex);
  FolderProperties& entry = EntryOf(key);
  entry.stamp = Now();
  entry.visible_columns = std::move(visible);
  return S_OK;
}

InvokeResult PrefetchColumnValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                  const std::vector<PCUITEMID_CHILD>& children) {
  const FolderKey key = KeyOf(data_source, folder);
  std::vector<std::pair<PROPERTYKEY, std::u16string>> columns;
  {
    const std::shared_lock lock(tables().folders_mutex);
    // An expired entry's columns count: they are still what the view showed.
    const auto entry = tables().folders.find(key);
    if (entry != tables().folders.end()) {
      columns.assign(entry->second.visible_columns.begin(), entry->second.visible_columns.end());
    }
  }
  if (columns.empty()) return S_OK;
  if (IsApplicationHost()) columns.emplace_back(PKEY_ThumbnailCacheId, u"ThumbnailCacheId");

  std::set<std::u16string, std::less<>> asked;
  for (PCUITEMID_CHILD child : children) {
    std::u16string name;
    if (SUCCEEDED(ReadItemName(child, name))) asked.insert(std::move(name));
  }
  InvokeResult result = S_OK;
  for (const std::span<const PCUITEMID_CHILD> batch : SplitIntoBatches(std::span(children))) {
    std::vector<IServer::GetPropertiesResult> replies;
    result = Server::GetColumnValues(data_source, folder, {batch.begin(), batch.end()}, columns,
                                     replies);
    if (result.Failed()) return result;

    const std::scoped_lock lock(tables().folders_mutex);
    FolderProperties& entry = EntryOf(key);
    for (const IServer::GetPropertiesResult& reply : replies) {
      if (!asked.contains(reply.Item.Name)) continue;
      // Room for the reply's new keys at once beside the item's seeded date: grown one by
      // one, each item's table would take nearly twice the room it needs.
      if (const auto item = entry.items.find(reply.Item.Name); item != entry.items.end()) {
        ItemValues& values = item->second;
        const auto is_new = [&values](const IServer::GetPropertiesResult::PropertyValue& one) {
          return FindKey(values, one.Key) == values.end();
        };
        values.reserve(values.size() + static_cast<size_t>(std::count_if(
                                           reply.Values.begin(), reply.Values.end(), is_new)));
      }
      for (const IServer::GetPropertiesResult::PropertyValue& one : reply.Values) {
        if (one.Value.vt != VT_NULL) StoreValue(entry, reply.Item.Name, one.Key, one.Value, one.DisplayValue);
      }
    }
  }
  return result;
}

bool StoreValueIfAbsent(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child,
                        const VARIANT& value, const std::u16string* display_text) {
  std::u16string name;
  if (FAILED(ReadItemName(child, name))) return false;
  const FolderKey folder = KeyOf(data_source, parent);
  CachedValue found;
  if (SUCCEEDED(FindCachedValue(PKEY_DateModified, folder, name, found, /*touch=*/true))) {
    return false;
  }
  std::shared_ptr<const std::u16string> display;
  if (display_text != nullptr) display = std::make_shared<const std::u16string>(*display_text);
  const std::scoped_lock lock(tables().folders_mutex);
  StoreValue(EntryOf(folder), name, PKEY_DateModified, value, std::move(display));
  return true;
}

namespace {
std::atomic<std::uint64_t> clear_count{0};
}  // namespace

bool ClearFolderValues(const GUID& data_source, PCUIDLIST_ABSOLUTE folder) {
  ++clear_count;
  SweepExpired();
  const FolderKey key = KeyOf(data_source, folder);
  const std::scoped_lock lock(tables().folders_mutex);
  const auto entry = tables().folders.find(key);
  if (entry != tables().folders.end()) entry->second.items.clear();
  return true;
}

bool ClearItemValues(const GUID& data_source, PCUIDLIST_ABSOLUTE parent, PCUITEMID_CHILD child) {
  ++clear_count;
  SweepExpired();
  std::u16string name;
  if (FAILED(ReadItemName(child, name))) return false;
  const FolderKey key = KeyOf(data_source, parent);
  const std::scoped_lock lock(tables().folders_mutex);
  const auto entry = tables().folders.find(key);
  if (entry == tables().folders.end() || !entry->second.IsAlive(Now())) return false;
  return entry->second.Clear(name);
}

std::uint64_t ClearCount() { return clear_count; }

namespace testing {

void ResetValueCache() {
  {
    const std::scoped_lock lock(tables().folders_mutex, tables().shared_mutex);
    tables().folders.clear();
    tables().shared_values.clear();
  }
  const std::scoped_lock lock(tables().unsupported_mutex);
  tables().unsupported.clear();
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD::Server::Cache
