// The operation table: each request record's parameters in wire order, and one row per
// operation of the list.
#include "server/contract/operations.h"

#include <algorithm>
#include <array>

#include "server/contract/service_namespace.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

using soap::Field;
using soap::FieldDescription;

// The parameters of each request record.
template <typename Request>
struct RequestParameters;

template <>
struct RequestParameters<EmptyRequest> {
  static constexpr std::array<FieldDescription, 0> kFields{};
};

template <>
struct RequestParameters<DataSourceRequest> {
  static constexpr std::array kFields{
      Field<&DataSourceRequest::dataSourceId>("dataSourceId"),
  };
};

template <>
struct RequestParameters<GetWorkspaceLocationRequest> {
  static constexpr std::array kFields{
      Field<&GetWorkspaceLocationRequest::dataSourceId>("dataSourceId"),
      Field<&GetWorkspaceLocationRequest::dataSourcePidl>("dataSourcePidl"),
  };
};

template <>
struct RequestParameters<GetChildrenRequest> {
  static constexpr std::array kFields{
      Field<&GetChildrenRequest::dataSourceId>("dataSourceId"),
      Field<&GetChildrenRequest::hWnd>("hWnd"),
      Field<&GetChildrenRequest::idList>("idList"),
      Field<&GetChildrenRequest::grfFlags>("grfFlags"),
  };
};

template <>
struct RequestParameters<OnNewItemPidlsRequest> {
  static constexpr std::array kFields{
      Field<&OnNewItemPidlsRequest::dataSourceId>("dataSourceId"),
      Field<&OnNewItemPidlsRequest::pidls>("pidls"),
  };
};

template <>
struct RequestParameters<CompareToRequest> {
  static constexpr std::array kFields{
      Field<&CompareToRequest::dataSourceId>("dataSourceId"),
      Field<&CompareToRequest::item1>("item1"),
      Field<&CompareToRequest::item2>("item2"),
      Field<&CompareToRequest::columnIndex>("columnIndex"),
  };
};

template <>
struct RequestParameters<OnChangeNameRequest> {
  static constexpr std::array kFields{
      Field<&OnChangeNameRequest::dataSourceId>("dataSourceId"),
      Field<&OnChangeNameRequest::item>("item"),
      Field<&OnChangeNameRequest::name>("name"),
      Field<&OnChangeNameRequest::hWnd>("hWnd"),
  };
};

template <>
struct RequestParameters<ChildrenCommandRequest> {
  static constexpr std::array kFields{
      Field<&ChildrenCommandRequest::dataSourceId>("dataSourceId"),
      Field<&ChildrenCommandRequest::folder>("folder"),
      Field<&ChildrenCommandRequest::children>("children"),
      Field<&ChildrenCommandRequest::hWnd>("hWnd"),
  };
};

template <>
struct RequestParameters<GetMenuItemsRequest> {
  static constexpr std::array kFields{
      Field<&GetMenuItemsRequest::dataSourceId>("dataSourceId"),
      Field<&GetMenuItemsRequest::folder>("folder"),
      Field<&GetMenuItemsRequest::children>("children"),
      Field<&GetMenuItemsRequest::flags>("flags"),
      Field<&GetMenuItemsRequest::index>("index"),
      Field<&GetMenuItemsRequest::maxMenuItemsAvailable>("maxMenuItemsAvailable"),
  };
};

template <>
struct RequestParameters<OnExecuteMenuItemRequest> {
  static constexpr std::array kFields{
      Field<&OnExecuteMenuItemRequest::dataSourceId>("dataSourceId"),
      Field<&OnExecuteMenuItemRequest::folder>("folder"),
      Field<&OnExecuteMenuItemRequest::menuItem>("menuItem"),
      Field<&OnExecuteMenuItemRequest::children>("children"),
      Field<&OnExecuteMenuItemRequest::hWnd>("hWnd"),
      Field<&OnExecuteMenuItemRequest::context>("context"),
  };
};

template <>
struct RequestParameters<GetThumbnailRequest> {
  static constexpr std::array kFields{
      Field<&GetThumbnailRequest::dataSourceId>("dataSourceId"),
      Field<&GetThumbnailRequest::item>("item"),
      Field<&GetThumbnailRequest::cx>("cx"),
  };
};

template <>
struct RequestParameters<GetColumnValuesRequest> {
  static constexpr std::array kFields{
      Field<&GetColumnValuesRequest::dataSourceId>("dataSourceId"),
      Field<&GetColumnValuesRequest::folder>("folder"),
      Field<&GetColumnValuesRequest::children>("children"),
      Field<&GetColumnValuesRequest::keys>("keys"),
  };
};

template <>
struct RequestParameters<ItemRequest> {
  static constexpr std::array kFields{
      Field<&ItemRequest::dataSourceId>("dataSourceId"),
      Field<&ItemRequest::item>("item"),
  };
};

template <>
struct RequestParameters<GetNameFromPropertyKeyRequest> {
  static constexpr std::array kFields{
      Field<&GetNameFromPropertyKeyRequest::dataSourceId>("dataSourceId"),
      Field<&GetNameFromPropertyKeyRequest::key>("key"),
  };
};

template <>
struct RequestParameters<DragRequest> {
  static constexpr std::array kFields{
      Field<&DragRequest::dataSourceId>("dataSourceId"),
      Field<&DragRequest::folder>("folder"),
      Field<&DragRequest::child>("child"),
      Field<&DragRequest::e>("e"),
  };
};

template <>
struct RequestParameters<InitDataObjectRequest> {
  static constexpr std::array kFields{
      Field<&InitDataObjectRequest::dataSourceId>("dataSourceId"),
      Field<&InitDataObjectRequest::folder>("folder"),
      Field<&InitDataObjectRequest::children>("children"),
  };
};

template <>
struct RequestParameters<GetStreamRequest> {
  static constexpr std::array kFields{
      Field<&GetStreamRequest::dataSourceId>("dataSourceId"),
      Field<&GetStreamRequest::file>("file"),
  };
};

template <>
struct RequestParameters<OnExternalDropRequest> {
  static constexpr std::array kFields{
      Field<&OnExternalDropRequest::dataSourceId>("dataSourceId"),
      Field<&OnExternalDropRequest::folder>("folder"),
      Field<&OnExternalDropRequest::shouldDeleteSource>("shouldDeleteSource"),
      Field<&OnExternalDropRequest::dataObject>("dataObject"),
  };
};

template <>
struct RequestParameters<GetChildFromDisplayNameRequest> {
  static constexpr std::array kFields{
      Field<&GetChildFromDisplayNameRequest::hWnd>("hWnd"),
      Field<&GetChildFromDisplayNameRequest::dataSourceId>("dataSourceId"),
      Field<&GetChildFromDisplayNameRequest::folder>("folder"),
      Field<&GetChildFromDisplayNameRequest::displayName>("displayName"),
      Field<&GetChildFromDisplayNameRequest::assumeChildIsFileAndExists>(
          "assumeChildIsFileAndExists"),
  };
};

template <>
struct RequestParameters<FolderFileRequest> {
  static constexpr std::array kFields{
      Field<&FolderFileRequest::dataSourceId>("dataSourceId"),
      Field<&FolderFileRequest::folder>("folder"),
      Field<&FolderFileRequest::fileName>("fileName"),
  };
};

template <>
struct RequestParameters<PrepareToSaveFileRequest> {
  static constexpr std::array kFields{
      Field<&PrepareToSaveFileRequest::dataSourceId>("dataSourceId"),
      Field<&PrepareToSaveFileRequest::folder>("folder"),
      Field<&PrepareToSaveFileRequest::fileName>("fileName"),
      Field<&PrepareToSaveFileRequest::hWnd>("hWnd"),
  };
};

template <>
struct RequestParameters<GetStringRequest> {
  static constexpr std::array kFields{
      Field<&GetStringRequest::dataSourceId>("dataSourceId"),
      Field<&GetStringRequest::name>("name"),
  };
};

template <>
struct RequestParameters<GetLocalizedNSEStringRequest> {
  static constexpr std::array kFields{
      Field<&GetLocalizedNSEStringRequest::idString>("idString"),
  };
};

template <>
struct RequestParameters<CompareLogicalRequest> {
  static constexpr std::array kFields{
      Field<&CompareLogicalRequest::value1>("value1"),
      Field<&CompareLogicalRequest::value2>("value2"),
  };
};

template <>
struct RequestParameters<SleepRequest> {
  static constexpr std::array kFields{
      Field<&SleepRequest::seconds>("seconds"),
  };
};

template <>
struct RequestParameters<GetResponseRequest> {
  static constexpr std::array kFields{
      Field<&GetResponseRequest::characterCount>("characterCount"),
  };
};

template <typename Op>
soap::OperationDescription Row(Op, std::string_view name) {
  std::optional<soap::ResultDescription> result;
  if constexpr (!std::is_same_v<typename Op::Result, NoResult>) {
    result = soap::ResultOf<typename Op::Result>();
  }
  return soap::OperationDescription(kServiceNamespace, kContractName, name,
                                    RequestParameters<typename Op::Request>::kFields, result);
}

}  // namespace

std::span<const soap::OperationDescription> Operations() {
  static const std::array<soap::OperationDescription, kOperationCount> table{
#define TARN_OPERATION_ROW(name, ...) Row(k##name, #name),
      TARN_CONTRACT_OPERATIONS(TARN_OPERATION_ROW)
#undef TARN_OPERATION_ROW
  };
  return table;
}

const soap::OperationDescription* FindOperationByAction(std::string_view action) {
  std::span<const soap::OperationDescription> table = Operations();
  auto found = std::find_if(table.begin(), table.end(),
                            [&](const auto& operation) { return operation.action() == action; });
  return found == table.end() ? nullptr : &*found;
}

OperationId IdOf(const soap::OperationDescription& operation) {
  return static_cast<OperationId>(&operation - Operations().data());
}

std::string_view ClientCallOf(OperationId id) {
  static constexpr std::string_view kClientCalls[] = {
#define TARN_CLIENT_CALL(name, request, result, client_call) #client_call,
      TARN_CONTRACT_OPERATIONS(TARN_CLIENT_CALL)
#undef TARN_CLIENT_CALL
  };
  const std::string_view call = kClientCalls[static_cast<std::size_t>(id)];
  return call == "ServiceOnly" ? std::string_view() : call;
}

}  // namespace RuvuvOdorazazavOD::contract
