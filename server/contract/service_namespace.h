// The namespaces of the service contract.
//
// The host part of the contract's own URIs is a build setting, the CMake cache variable
// TARN_SERVICE_NAMESPACE_HOST, and must equal the service's. Its default, "www.venmark.com",
// gives:
//   service namespace (records, fields, operations, actions, the ProcId header)
//       http://www.venmark.com/ws/2014/02/11/Tarn
//   type name of CommandStatus
//       http://www.venmark.com/ws/FelsparService/v1
// The type names of the column enumerations are in the data-contract namespace of the service's
// own code, which has no host setting:
//       http://schemas.datacontract.org/2004/07/Tarn.Server.Core.Service
#pragma once

#include <string_view>

#ifndef TARN_SERVICE_NAMESPACE_HOST
#error "TARN_SERVICE_NAMESPACE_HOST comes from the build (server/contract/CMakeLists.txt)"
#endif

namespace RuvuvOdorazazavOD::contract {

inline constexpr std::string_view kServiceNamespace =
    "http://" TARN_SERVICE_NAMESPACE_HOST "/ws/2014/02/11/Tarn";

inline constexpr std::string_view kCommandStatusNamespace =
    "http://" TARN_SERVICE_NAMESPACE_HOST "/ws/FelsparService/v1";

inline constexpr std::string_view kColumnEnumerationNamespace =
    "http://schemas.datacontract.org/2004/07/Tarn.Server.Core.Service";

// The service's contract name, between the namespace and the operation in every action.
inline constexpr std::string_view kContractName = "IShellDataSourceService";

}  // namespace RuvuvOdorazazavOD::contract
