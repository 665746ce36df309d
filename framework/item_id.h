// The framework's item ID: the shell's SHITEMID around the payload an item's Serialize writes.
//
//   offset 0      cb:2         4 + payload + padding, a multiple of 4 (the next ID follows)
//   offset 2      signature:2  0x3A7C (bytes 7C 3A)
//   offset 4      payload
//   offset 4 + n  0 to 3 zero bytes of padding; readers ignore them
//
// IDs come back from the shell's stores and may be damaged or foreign: the reader checks cb
// and the signature against the bytes it is given before it hands out a byte.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "platform/idlist.h"
#include "platform/types.h"

inline constexpr WORD kItemIdSignature = 0x3A7C;
inline constexpr std::size_t kItemIdHeaderSize = 4;
// cb is 16 bits and a multiple of 4.
inline constexpr std::size_t kMaxItemPayloadSize = 0xFFFC - kItemIdHeaderSize;

// A one-ID list (the ID and the terminator) around `payload`, allocated with CoTaskMemAlloc.
// Null when the payload is larger than kMaxItemPayloadSize or memory runs out.
std::unique_ptr<ITEMIDLIST> WrapItemPayload(std::span<const BYTE> payload);

// The cb - 4 bytes after the header of the ID at the start of `id`, which holds `id.size()`
// readable bytes. nullopt when those bytes cannot hold the header, cb is below 4 or beyond
// them, or the signature differs.
std::optional<std::span<const BYTE>> UnwrapItemPayload(std::span<const BYTE> id);
