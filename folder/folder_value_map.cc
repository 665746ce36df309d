/*
 * Answers from a hash map of item ids, each with a short vector searched by key and form. Find and
 * Store lock first, then compare the shared cache's clear count with the one last seen and empty
 * the map if they differ. The first value stored wins until then.
 */
#include "folder/folder_value_map.h"

#include "columns/value_cache.h"

namespace RuvuvOdorazazavOD {

const FolderValueMap::StoredValue* FolderValueMap::FindIn(const ItemValues& values,
                                                          const PROPERTYKEY& key, bool text) {
  for (const StoredValue& stored : values) {
    if (stored.text == text && stored.key == key) return &stored;
  }
  return nullptr;
}

bool FolderValueMap::Find(std::u16string_view id, const PROPERTYKEY& key, VARIANT& value) const {
  const std::scoped_lock lock(mutex_);
  ForgetIfCleared();
  const auto item = values_.find(id);
  if (item == values_.end()) return false;
  const StoredValue* found = FindIn(item->second, key, IsTextRequest(value));
  if (found == nullptr) return false;
  // Copied aside first, so a failed VariantCopy leaves the caller's value as it was; VariantClear
  // then frees what it held.
  VARIANT copy;
  VariantInit(&copy);
  if (FAILED(VariantCopy(&copy, &found->value.Value))) return false;
  VariantClear(&value);
  value = copy;
  return true;
}

void FolderValueMap::Store(std::u16string_view id, const PROPERTYKEY& key, const VARIANT& value) {
  const std::scoped_lock lock(mutex_);
  ForgetIfCleared();
  auto item = values_.find(id);
  if (item == values_.end()) item = values_.try_emplace(std::u16string(id)).first;
  const bool text = IsTextRequest(value);
  if (FindIn(item->second, key, text) != nullptr) return;
  // Assigned in place; on failure the entry is removed, or Find would later return an empty value.
  StoredValue& stored = item->second.emplace_back(StoredValue{key, text, {}});
  if (FAILED(stored.value.Assign(value, nullptr))) item->second.pop_back();
}

void FolderValueMap::ForgetIfCleared() const {
  const std::uint64_t count = Server::Cache::ClearCount();
  if (count == clear_count_) return;
  values_.clear();
  clear_count_ = count;
}

void FolderValueMap::Clear() {
  const std::scoped_lock lock(mutex_);
  values_.clear();
}

}  // namespace RuvuvOdorazazavOD
