// The folder's memo of its children's column values: what the first request for an item, key
// and form (typed value or display text) produced, handed to every later request of the same
// form until the folder is enumerated again. Typed values and texts are kept apart, so that
// sorting compares sizes and dates, never the texts shown for them. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "columns/cached_value.h"
#include "platform/propsys.h"

namespace RuvuvOdorazazavOD {

class FolderValueMap {
 public:
  // A request's form: a VT_BSTR value asks for display text, any other for a typed value.
  static bool IsTextRequest(const VARIANT& value) { return value.vt == VT_BSTR; }

  // A copy of the value stored for the item with `id`, `key` and the form of `value` into
  // `value` (VariantCopy); false, `value` untouched, when there is none or the copy fails.
  bool Find(const std::u16string& id, const PROPERTYKEY& key, VARIANT& value) const;
  // Keeps a copy of `value` for the item, key and the value's form, unless one is kept.
  void Store(const std::u16string& id, const PROPERTYKEY& key, const VARIANT& value);
  void Clear();

 private:
  using Key = std::tuple<std::u16string, PROPERTYKEY, bool>;  // id, key, text request

  mutable std::mutex mutex_;
  std::map<Key, Server::Cache::CachedValue> values_;
};

}  // namespace RuvuvOdorazazavOD
