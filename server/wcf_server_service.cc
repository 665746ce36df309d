// WcfServer: the instance, and the service's own texts and checks.
#include "server/server_instance.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {

void WcfServer::Initialize() {
  Server::Initialize(std::make_unique<WcfServer>());
}

InvokeResult WcfServer::GetString(const GUID& data_source, const std::u16string& name,
                                  std::u16string& value) const {
  return CallForString(
      contract::kGetString,
      [&] { return contract::GetStringRequest{.dataSourceId = data_source, .name = name}; }, value);
}

InvokeResult WcfServer::Ping() const {
  return CallService(contract::kPing, [] { return contract::EmptyRequest{}; });
}

InvokeResult WcfServer::CompareLogical(const std::u16string& value1, const std::u16string& value2,
                                       int& order) const {
  return CallForValue(
      contract::kCompareLogical,
      [&] { return contract::CompareLogicalRequest{.value1 = value1, .value2 = value2}; }, order);
}

InvokeResult WcfServer::GetLocalizedNSEString(int string_id, std::u16string& text) const {
  return CallForString(
      contract::kGetLocalizedNSEString,
      [&] { return contract::GetLocalizedNSEStringRequest{.idString = string_id}; }, text);
}

}  // namespace RuvuvOdorazazavOD
