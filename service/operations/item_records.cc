/*
 * Fills the contract's records from store items and plain values. ToShellItem builds an item's
 * record with ShellAttributes and DateValue; DateValue, StringValue and UInt64Value each set a
 * type number, the matching typed field and a display text together. Dates go out twice: as UTC
 * ticks from ToDateTime and as local text from DateText.
 */
#include "service/operations/item_records.h"

#include <time.h>

#include <cstdio>

#include "platform/shell_types.h"
#include "platform/text.h"

namespace service {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;

// Variant type numbers of ShellVariantWcf::Type.
constexpr std::uint32_t kTypeEmpty = 0;
constexpr std::uint32_t kTypeDate = 7;
constexpr std::uint32_t kTypeUInt64 = 21;
constexpr std::uint32_t kTypeString = 31;

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
// 100-nanosecond ticks from 0001-01-01 to 1970-01-01, and to 1601-01-01.
constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
constexpr std::int64_t kFileTimeEpochTicks = 504'911'232'000'000'000;

}  // namespace

std::uint32_t ShellAttributes(const Item& item) {
  std::uint32_t attributes =
      SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_FILESYSTEM;
  if (item.is_folder()) {
    attributes |= SFGAO_FOLDER | SFGAO_DROPTARGET | SFGAO_STORAGE | SFGAO_FILESYSANCESTOR |
                  SFGAO_STORAGEANCESTOR;
  } else {
    attributes |= SFGAO_STREAM;
  }
  if (item.hidden) attributes |= SFGAO_HIDDEN;
  return attributes;
}

contract::ShellItemWcf ToShellItem(const Item& item) {
  contract::ShellItemWcf record;
  record.Attributes = ShellAttributes(item);
  record.TarnId = item.tarn_id;
  record.Id = item.id;
  record.LastModifiedDate = DateValue(item.modified);
  record.Name = item.name;
  return record;
}

soap::DateTime ToDateTime(std::chrono::system_clock::time_point time) {
  const std::int64_t ticks =
      kUnixEpochTicks + std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count();
  // The floor applies to the typed value only; DateText formats the time as it is. The Unix epoch
  // itself gives 621,355,968,000,000,000, well above it.
  return {std::max(ticks, kFileTimeEpochTicks), soap::DateTimeKind::kUtc};
}

std::u16string DateText(std::chrono::system_clock::time_point time) {
  const time_t seconds = std::chrono::system_clock::to_time_t(time);
  tm local{};
  char text[32] = "";
  // If the time has no local form, text stays empty and so does the display.
  if (localtime_r(&seconds, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return platform::Utf8ToUtf16(text);
}

std::u16string SizeText(std::uint64_t bytes) {
  // Adding the remainder test rounds up without the overflow that bytes + 1023 could have: 0 gives
  // 0, 1 and 1024 give 1, 1025 gives 2.
  const std::string digits = std::to_string(bytes / 1024 + (bytes % 1024 != 0));
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: in "12345" at i = 2, with three to
    // go. The i != 0 test keeps "123" from starting with one.
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return platform::Utf8ToUtf16(text + " KB");
}

contract::ShellVariantWcf DateValue(std::chrono::system_clock::time_point time) {
  contract::ShellVariantWcf value;
  value.Type = kTypeDate;
  value.DateTimeValue = ToDateTime(time);
  value.DisplayValue = DateText(time);
  return value;
}

contract::ShellVariantWcf StringValue(std::u16string_view text) {
  contract::ShellVariantWcf value;
  value.Type = kTypeString;
  value.StringValue = std::u16string(text);
  value.DisplayValue = std::u16string(text);
  return value;
}

// The caller supplies the display text, since the number alone does not tell its unit.
contract::ShellVariantWcf UInt64Value(std::uint64_t number, std::u16string display) {
  contract::ShellVariantWcf value;
  value.Type = kTypeUInt64;
  value.UInt64Value = number;
  value.DisplayValue = std::move(display);
  return value;
}

contract::ShellVariantWcf EmptyValue() {
  contract::ShellVariantWcf value;
  value.Type = kTypeEmpty;
  return value;
}

}  // namespace service
