// Data contracts: how typed values, records, lists and enumerations travel as XML elements, laid
// out as a data-contract serializer lays them out.
//
// A record travels as an element whose children are its fields, one element each, in the order
// of its description. A reader takes a missing field as the member's default, a field carrying
// xsi:nil="true" as nil, and rejects an element the description does not list where a field or
// the end of the record is expected. A list travels as one element whose children are the items,
// each named after the item type (a record's type name, or "string" in the arrays namespace); an
// empty list is the element with no children; every item may be nil. An enumeration travels as
// the name of its value.
//
// In memory, each wire type has one C++ shape:
//   boolean bool                int int32_t             unsigned int uint32_t
//   long int64_t                unsigned long uint64_t  double double
//   decimal Decimal             dateTime DateTime       guid GUID
//   string std::u16string       base64 Bytes            list List<T>
//   enumeration  an enum whose DataContract specialisation gives its EnumerationDescription
//   record       a struct whose DataContract specialisation gives its RecordDescription
// A field that may be nil is std::optional of its shape. Descriptions are constant data built
// from these shapes by the helpers at the end of this file, so a record's table names each field
// once and cannot disagree with the struct.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/guid.h"
#include "soap/binary_xml_value.h"
#include "soap/same_text.h"

namespace soap {

using Bytes = std::vector<std::uint8_t>;

// A list whose items may be nil.
template <typename T>
using List = std::vector<std::optional<T>>;

// The namespace of the items of string lists (and of other primitive arrays).
inline constexpr std::string_view kArraysNamespace =
    "http://schemas.microsoft.com/2003/10/Serialization/Arrays";

enum class ValueKind : std::uint8_t {
  kBoolean,
  kInt,
  kUnsignedInt,
  kLong,
  kUnsignedLong,
  kDouble,
  kDecimal,
  kDateTime,
  kGuid,
  kString,
  kBytes,
  kEnumeration,
  kRecord,
  kList,
};

struct TypeDescription;

struct EnumerationDescription {
  std::string_view type_name;               // e.g. "ShellColumnWcf.DataTypeWcf"
  std::string_view ns;                      // of the type name
  std::span<const std::string_view> names;  // value i is the enumerator numbered i
  int (*get)(const void* value);
  void (*set)(void* value, int index);
};

struct FieldDescription {
  std::string_view name;  // the element's local name, in the record's namespace
  const TypeDescription* type;
  bool nillable;                  // the member is std::optional of the type's shape
  void* (*member)(void* record);  // the member of `record`
};

struct RecordDescription {
  constexpr RecordDescription(std::string_view type_name, std::string_view ns,
                              std::span<const FieldDescription> fields,
                              std::span<const std::string_view> derived_type_names = {});

  std::string_view type_name;
  std::string_view ns;  // of the type name and of every field element
  std::span<const FieldDescription> fields;
  // Types derived from this one with the same fields, which an xsi:type attribute may name.
  std::span<const std::string_view> derived_type_names;

  // The index of the field named `name` among the fields from `first` on, or fields.size() when
  // there is none: the field at `first` when it is the one (fields mostly come in order), else
  // one look into a table built with the description, not a search.
  constexpr std::size_t FindField(std::string_view name, std::size_t first) const;

 private:
  // Field indexes by a hash of the name, with linear probing; kNoField ends a probe. Records
  // with more fields than kMaxTableFields are searched instead.
  static constexpr std::size_t kFieldSlots = 64;
  static constexpr std::size_t kMaxTableFields = kFieldSlots * 3 / 4;
  static constexpr std::uint8_t kNoField = 0xFF;
  static constexpr std::size_t Slot(std::string_view name) {
    if (name.empty()) return 0;
    std::size_t hash = name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 +
                       static_cast<unsigned char>(name[name.size() / 2]) * 3 +
                       static_cast<unsigned char>(name.back());
    return hash % kFieldSlots;
  }
  std::array<std::uint8_t, kFieldSlots> field_slots_{};
};

constexpr RecordDescription::RecordDescription(std::string_view name, std::string_view name_ns,
                                               std::span<const FieldDescription> members,
                                               std::span<const std::string_view> derived)
    : type_name(name), ns(name_ns), fields(members), derived_type_names(derived) {
  field_slots_.fill(kNoField);
  if (fields.size() > kMaxTableFields) return;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::size_t slot = Slot(fields[i].name);
    while (field_slots_[slot] != kNoField) slot = (slot + 1) % kFieldSlots;
    field_slots_[slot] = static_cast<std::uint8_t>(i);
  }
}

constexpr std::size_t RecordDescription::FindField(std::string_view name, std::size_t first) const {
  if (first < fields.size() && SameText(fields[first].name, name)) return first;
  if (fields.size() > kMaxTableFields) {
    for (std::size_t i = first; i < fields.size(); ++i) {
      if (fields[i].name == name) return i;
    }
    return fields.size();
  }
  for (std::size_t slot = Slot(name);; slot = (slot + 1) % kFieldSlots) {
    std::uint8_t index = field_slots_[slot];
    if (index == kNoField) return fields.size();
    if (index >= first && SameText(fields[index].name, name)) {
      return index;
    }
  }
}

// The operations the generic reader and writer need on a list's shape, List<Item>.
struct ListOperations {
  std::size_t (*size)(const void* list);
  const void* (*at)(const void* list, std::size_t index);  // the item's std::optional
  void* (*append)(void* list);                             // a new nil item's std::optional
};

struct TypeDescription {
  ValueKind kind;
  const RecordDescription* record = nullptr;            // kRecord
  const EnumerationDescription* enumeration = nullptr;  // kEnumeration
  const TypeDescription* item = nullptr;                // kList
  const ListOperations* list = nullptr;                 // kList
  // On std::optional of this type's shape: make it nil; make it a default value and answer
  // that value; answer the value, or null when nil.
  void (*reset)(void* optional);
  void* (*emplace)(void* optional);
  const void* (*value)(const void* optional);
};

// The element name and namespace of a list's items of type `item`: a record's or enumeration's
// type name, or the schema name of a primitive ("string", "int", ...) in the arrays namespace.
std::string_view ItemElementName(const TypeDescription& item);
std::string_view ItemElementNamespace(const TypeDescription& item);

// True when `local_name` in `ns` names `type` (or, for a record, a type derived from it), as an
// xsi:type attribute may: a record's or enumeration's type name, "ArrayOf" + the item element
// name for a list, the XML Schema name of a primitive, "guid" in the serialization namespace.
bool TypeHasName(const TypeDescription& type, std::string_view local_name, std::string_view ns);

// The description of each record and enumeration that travels: a contract declares the member
// for its type T in a header,
//   template <> const RecordDescription DataContract<T>::kRecord;
// and defines it in one source file.
template <typename T>
struct DataContract {
  static const RecordDescription kRecord;            // of a record
  static const EnumerationDescription kEnumeration;  // of an enumeration
};

namespace data_contract_internal {

template <typename T>
struct ListTraits : std::false_type {};
template <typename T>
struct ListTraits<List<T>> : std::true_type {
  using Item = T;
};

template <typename T>
struct OptionalTraits : std::false_type {
  using Value = T;
};
template <typename T>
struct OptionalTraits<std::optional<T>> : std::true_type {
  using Value = T;
};

template <typename T>
consteval ValueKind KindOf() {
  if constexpr (std::is_same_v<T, bool>)
    return ValueKind::kBoolean;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return ValueKind::kInt;
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return ValueKind::kUnsignedInt;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return ValueKind::kLong;
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return ValueKind::kUnsignedLong;
  else if constexpr (std::is_same_v<T, double>)
    return ValueKind::kDouble;
  else if constexpr (std::is_same_v<T, Decimal>)
    return ValueKind::kDecimal;
  else if constexpr (std::is_same_v<T, DateTime>)
    return ValueKind::kDateTime;
  else if constexpr (std::is_same_v<T, GUID>)
    return ValueKind::kGuid;
  else if constexpr (std::is_same_v<T, std::u16string>)
    return ValueKind::kString;
  else if constexpr (std::is_same_v<T, Bytes>)
    return ValueKind::kBytes;
  else if constexpr (std::is_enum_v<T>)
    return ValueKind::kEnumeration;
  else if constexpr (ListTraits<T>::value)
    return ValueKind::kList;
  else
    return ValueKind::kRecord;
}

template <typename T>
void Reset(void* optional) {
  static_cast<std::optional<T>*>(optional)->reset();
}
template <typename T>
void* Emplace(void* optional) {
  return &static_cast<std::optional<T>*>(optional)->emplace();
}
template <typename T>
const void* ValueOf(const void* optional) {
  const auto& value = *static_cast<const std::optional<T>*>(optional);
  return value ? &*value : nullptr;
}

template <typename Item>
std::size_t ListSize(const void* list) {
  return static_cast<const List<Item>*>(list)->size();
}
template <typename Item>
const void* ListAt(const void* list, std::size_t index) {
  return &(*static_cast<const List<Item>*>(list))[index];
}
template <typename Item>
void* ListAppend(void* list) {
  return &static_cast<List<Item>*>(list)->emplace_back();
}
template <typename Item>
inline constexpr ListOperations kListOperations{&ListSize<Item>, &ListAt<Item>, &ListAppend<Item>};

template <typename E>
int EnumGet(const void* value) {
  return static_cast<int>(*static_cast<const E*>(value));
}
template <typename E>
void EnumSet(void* value, int index) {
  *static_cast<E*>(value) = static_cast<E>(index);
}

template <typename Record, auto Member>
void* MemberOf(void* record) {
  return &(static_cast<Record*>(record)->*Member);
}

template <typename>
struct MemberPointerTraits;
template <typename Class, typename Member>
struct MemberPointerTraits<Member Class::*> {
  using Record = Class;
  using Type = Member;
};

}  // namespace data_contract_internal

// The description of the shape T (see the table at the top of this file).
template <typename T>
inline constexpr TypeDescription kTypeOf = [] {
  namespace internal = data_contract_internal;
  TypeDescription type{.kind = internal::KindOf<T>(),
                       .reset = &internal::Reset<T>,
                       .emplace = &internal::Emplace<T>,
                       .value = &internal::ValueOf<T>};
  if constexpr (internal::KindOf<T>() == ValueKind::kEnumeration) {
    type.enumeration = &DataContract<T>::kEnumeration;
  } else if constexpr (internal::KindOf<T>() == ValueKind::kRecord) {
    type.record = &DataContract<T>::kRecord;
  } else if constexpr (internal::KindOf<T>() == ValueKind::kList) {
    using Item = typename internal::ListTraits<T>::Item;
    type.item = &kTypeOf<Item>;
    type.list = &internal::kListOperations<Item>;
  }
  return type;
}();

// The field `name` held by `Member` of `Record` (by default the class that declares `Member`;
// give a derived class to describe it with its base's members). A member of std::optional shape
// may be nil.
template <auto Member, typename Record = typename data_contract_internal::MemberPointerTraits<
                           decltype(Member)>::Record>
constexpr FieldDescription Field(std::string_view name) {
  namespace internal = data_contract_internal;
  using Type = typename internal::MemberPointerTraits<decltype(Member)>::Type;
  using Optional = internal::OptionalTraits<Type>;
  return {name, &kTypeOf<typename Optional::Value>, Optional::value,
          &internal::MemberOf<Record, Member>};
}

// An enumeration's description from its value names (in enumerator order).
template <typename E>
constexpr EnumerationDescription Enumeration(std::string_view type_name, std::string_view ns,
                                             std::span<const std::string_view> names) {
  namespace internal = data_contract_internal;
  return {type_name, ns, names, &internal::EnumGet<E>, &internal::EnumSet<E>};
}

}  // namespace soap
