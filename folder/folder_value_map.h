// The folder's memo of its children's column values: what the first request for an item, key
// and form (typed value or display text) produced, handed to every later request of the same
// form until the folder is enumerated again or a cached value is
// cleared (a change notification's doing). Typed values and texts are kept apart, so that
// sorting compares sizes and dates, never the texts shown for them. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "columns/cached_value.h"
#include "platform/propsys.h"

namespace RuvuvOdorazazavOD {

class FolderValueMap {
 public:
  // A request's form: a VT_BSTR value asks for display text, any other for a typed value.
  static bool IsTextRequest(const VARIANT& value) { return value.vt == VT_BSTR; }

  // A copy of the value stored for the item with `id`, `key` and the form of `value` into
  // `value` (VariantCopy); false, `value` untouched, when there is none or the copy fails.
  bool Find(std::u16string_view id, const PROPERTYKEY& key, VARIANT& value) const;
  // Keeps a copy of `value` for the item, key and the value's form, unless one is kept.
  void Store(std::u16string_view id, const PROPERTYKEY& key, const VARIANT& value);
  void Clear();

 private:
  struct StoredValue {
    PROPERTYKEY key;
    bool text;  // a display text, not a typed value
    Server::Cache::CachedValue value;
  };
  // An item's few values side by side, found by a walk over one block of memory.
  using ItemValues = std::vector<StoredValue>;

  // Ids hashed as their views, so that a lookup copies none.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view id) const {
      return std::hash<std::u16string_view>{}(id);
    }
  };

  // The stored value of that key and form among `values`; null for none.
  static const StoredValue* FindIn(const ItemValues& values, const PROPERTYKEY& key, bool text);

  // Forgets every value once the shared cache was cleared since they were kept; under mutex_.
  void ForgetIfCleared() const;

  mutable std::mutex mutex_;
  mutable std::unordered_map<std::u16string, ItemValues, IdHash, std::equal_to<>> values_;
  mutable std::uint64_t clear_count_ = 0;  // the shared cache's count when values_ was valid
};

}  // namespace RuvuvOdorazazavOD
