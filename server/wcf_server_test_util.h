// Test helpers for WcfServer: ID lists that carry a text, and a scratch registry that sends
// the process's calls to a given service.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framework/archive.h"
#include "framework/item_id.h"
#include "items/item_payload.h"
#include "platform/com_memory.h"
#include "platform/idlist.h"
#include "platform/shell_types.h"
#include "platform/text.h"
#include "server/iserver.h"
#include "server/service_endpoint.h"
#include "server/transport_test_util.h"

namespace RuvuvOdorazazavOD::testing {

// A list of one ID per text, each ID's data the text's UTF-16LE code units; no text gives the
// desktop's empty list.
template <typename... Texts>
IServer::OwnedIDList IdList(const Texts&... texts) {
  const std::u16string_view items[] = {std::u16string_view(texts)..., u""};
  std::size_t size = sizeof(USHORT);
  for (std::size_t i = 0; i < sizeof...(texts); ++i) size += sizeof(USHORT) + 2 * items[i].size();
  auto* bytes = static_cast<std::uint8_t*>(CoTaskMemAlloc(size));
  std::uint8_t* at = bytes;
  for (std::size_t i = 0; i < sizeof...(texts); ++i) {
    const auto cb = static_cast<USHORT>(sizeof(USHORT) + 2 * items[i].size());
    std::memcpy(at, &cb, sizeof cb);
    std::memcpy(at + sizeof cb, items[i].data(), 2 * items[i].size());
    at += cb;
  }
  std::memset(at, 0, sizeof(USHORT));
  return IServer::OwnedIDList(reinterpret_cast<ITEMIDLIST*>(bytes));
}

// The junction's regitem, then the ID the namespace writes for each item of `path`: the
// absolute list the system sends for the last of them.
inline IServer::OwnedIDList ListOf(const std::vector<ITEMDATA>& path) {
  static constexpr BYTE kJunction[] = {0x14, 0x00, 0x1F, 0x50, 0xB2, 0xD8, 0x9E, 0x0F,
                                       0x5D, 0xEC, 0x8E, 0x48, 0x82, 0x93, 0x63, 0x7B,
                                       0x2C, 0x6D, 0x66, 0xBE, 0,    0};
  auto* junction = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(sizeof kJunction));
  std::memcpy(junction, kJunction, sizeof kJunction);
  IServer::OwnedIDList list(junction);
  for (const ITEMDATA& item : path) {
    std::vector<BYTE> payload;
    CArchive archive(&payload);
    WriteItemPayload(archive, (item.Attributes & SFGAO_FOLDER) ? kItemKindFolder : kItemKindFile,
                     item);
    const std::unique_ptr<ITEMIDLIST> id = WrapItemPayload(payload);
    list.reset(ILCombine(list.get(), id.get()));
  }
  return list;
}

// Sends this process's calls to the service at `address`, with no transport security when
// `secured` is false, for the object's life.
class ServiceAt {
 public:
  ServiceAt(const std::string& address, bool secured) {
    ResetServiceEndpointCache();
    registry_.SetString(u"ShellServiceEndpoint", platform::Utf8ToUtf16(address));
    if (!secured) registry_.SetString(u"ShellServiceSecurity", u"None");
  }
  ~ServiceAt() { ResetServiceEndpointCache(); }

 private:
  ScratchRegistry registry_;
};

}  // namespace RuvuvOdorazazavOD::testing
