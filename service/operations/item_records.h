// How the service describes its items and values in the records of the contract.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/contract/records.h"
#include "service/store/item.h"

namespace service {

// The shell attributes (SFGAO bits) of `item`: what a user may do with it, and what it is.
std::uint32_t ShellAttributes(const Item& item);

// The record of `item`: its ids, name, attributes and modification date.
RuvuvOdorazazavOD::contract::ShellItemWcf ToShellItem(const Item& item);

// A moment as a UTC dateTime; moments before 1601, which a client cannot hold, come out as
// 1601-01-01.
soap::DateTime ToDateTime(std::chrono::system_clock::time_point time);

// Display texts: a date in this machine's local time ("2024-03-04 14:05"), and a size the way
// the details view shows one ("12,345 KB": kilobytes rounded up).
std::u16string DateText(std::chrono::system_clock::time_point time);
std::u16string SizeText(std::uint64_t bytes);

// Typed values (ShellVariantWcf), each with its display text.
RuvuvOdorazazavOD::contract::ShellVariantWcf DateValue(std::chrono::system_clock::time_point time);
RuvuvOdorazazavOD::contract::ShellVariantWcf StringValue(std::u16string_view text);
RuvuvOdorazazavOD::contract::ShellVariantWcf UInt64Value(std::uint64_t value,
                                                         std::u16string display);
RuvuvOdorazazavOD::contract::ShellVariantWcf EmptyValue();

}  // namespace service
