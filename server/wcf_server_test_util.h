// Test helpers for WcfServer: ID lists that carry a text, and a scratch registry that sends
// the process's calls to a given service.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/idlist.h"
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
