#include "framework/item_id.h"

#include <cstring>

namespace {

WORD LoadWord(const BYTE* bytes) {
  return static_cast<WORD>(bytes[0] | bytes[1] << 8);
}

void StoreWord(BYTE* bytes, WORD value) {
  bytes[0] = static_cast<BYTE>(value);
  bytes[1] = static_cast<BYTE>(value >> 8);
}

}  // namespace

std::unique_ptr<ITEMIDLIST> WrapItemPayload(std::span<const BYTE> payload) {
  if (payload.size() > kMaxItemPayloadSize) return nullptr;
  const std::size_t cb = (kItemIdHeaderSize + payload.size() + 3) & ~std::size_t{3};
  auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
  if (!bytes) return nullptr;
  std::memset(bytes, 0, cb + sizeof(USHORT));  // zero padding and the terminator
  StoreWord(bytes, static_cast<WORD>(cb));
  StoreWord(bytes + 2, kItemIdSignature);
  if (!payload.empty()) std::memcpy(bytes + kItemIdHeaderSize, payload.data(), payload.size());
  return std::unique_ptr<ITEMIDLIST>(reinterpret_cast<ITEMIDLIST*>(bytes));
}

std::optional<std::span<const BYTE>> UnwrapItemPayload(std::span<const BYTE> id) {
  if (id.size() < kItemIdHeaderSize) return std::nullopt;
  const std::size_t cb = LoadWord(id.data());
  if (cb < kItemIdHeaderSize || cb > id.size()) return std::nullopt;
  if (LoadWord(id.data() + 2) != kItemIdSignature) return std::nullopt;
  return id.subspan(kItemIdHeaderSize, cb - kItemIdHeaderSize);
}
