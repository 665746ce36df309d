// The operations of the service contract IShellDataSourceService: their parameters, results,
// actions and bodies.
//
// TARN_CONTRACT_OPERATIONS below is the one list of the operations, in the contract's order.
// Everything that names every operation derives from it: the ids (OperationId), the typed
// constants (kGetChildren, ...), VisitOperation, the table of descriptions (Operations()), the
// service's dispatch and the tests that walk the contract. Each typed constant names its request
// record (the parameters, members named and ordered as they travel) and its result (NoResult
// when nothing returns; std::optional where the value may be nil). Operations with the same
// parameters share a request record.
//
//   contract::GetChildrenRequest request{.dataSourceId = id, .hWnd = hwnd, ...};
//   HRESULT hr = contract::WriteRequestBody(writer, contract::kGetChildren, request);
//   ...
//   std::optional<soap::List<contract::ShellItemWcf>> children;  // kGetChildren's Result
//   hr = contract::ReadReplyBody(reader, contract::kGetChildren, &children);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/guid.h"
#include "platform/types.h"
#include "server/contract/records.h"
#include "soap/data_contract_operation.h"

// X(name, request record, result, client call): the client call is the IServer call that sends
// the operation, or ServiceOnly for one that only other clients of the service send (the
// data-source list, and the two that exist for tests of a transport).
#define TARN_CONTRACT_OPERATIONS(X)                                                             \
  X(GetWorkspaceLocation, GetWorkspaceLocationRequest, String, GetWorkspaceLocation)            \
  X(GetChildren, GetChildrenRequest, std::optional<List<ShellItemWcf>>, GetChildren)            \
  X(OnNewItemPidls, OnNewItemPidlsRequest, NoResult, OnNewItemPidls)                            \
  X(CompareTo, CompareToRequest, INT, CompareTo)                                                \
  X(OnChangeName, OnChangeNameRequest, std::optional<ShellItemWcf>, OnChangeName)               \
  X(OnRename, ChildrenCommandRequest, bool, OnCommand)                                          \
  X(OnDelete, ChildrenCommandRequest, bool, OnCommand)                                          \
  X(OnCut, ChildrenCommandRequest, bool, OnCommand)                                             \
  X(OnCopy, ChildrenCommandRequest, bool, OnCommand)                                            \
  X(OnPaste, ChildrenCommandRequest, bool, OnCommand)                                           \
  X(GetMenuItems, GetMenuItemsRequest, std::optional<ShellGetMenuItemsResultWcf>, GetMenuItems) \
  X(OnExecuteMenuItem, OnExecuteMenuItemRequest, std::optional<ShellCommandResultWcf>,          \
    OnExecuteMenuItem)                                                                          \
  X(HasThumbnailProvider, DataSourceRequest, bool, HasThumbnailProvider)                        \
  X(GetThumbnail, GetThumbnailRequest, std::optional<ShellGetThumbnailResultWcf>, GetThumbnail) \
  X(GetShellColumns, DataSourceRequest, std::optional<List<ShellColumnWcf>>, GetShellColumns)   \
  X(GetColumnValues, GetColumnValuesRequest, std::optional<List<ShellItemPropertyValues>>,      \
    GetColumnValues)                                                                            \
  X(GetToolTip, ItemRequest, String, GetToolTip)                                                \
  X(GetNameFromPropertyKey, GetNameFromPropertyKeyRequest, String, GetNameFromPropertyKey)      \
  X(DragEnter, DragRequest, UINT, DragEnter)                                                    \
  X(DragOver, DragRequest, UINT, DragOver)                                                      \
  X(DragDrop, DragRequest, NoResult, DragDrop)                                                  \
  X(InitDataObject, InitDataObjectRequest, std::optional<ShellDataObjectWcf>, InitDataObject)   \
  X(GetFileDescriptor, ItemRequest, std::optional<ShellFileDescriptorWcf>, GetFileDescriptor)   \
  X(GetStream, GetStreamRequest, NoResult, GetStream)                                           \
  X(OnExternalDrop, OnExternalDropRequest, NoResult, OnExternalDrop)                            \
  X(GetDataSources, EmptyRequest, std::optional<List<ShellDatasourceItemWcf>>, ServiceOnly)     \
  X(GetChildFromDisplayName, GetChildFromDisplayNameRequest, std::optional<ShellItemWcf>,       \
    GetChildFromDisplayName)                                                                    \
  X(PrepareToOpenFile, FolderFileRequest, NoResult, PrepareToOpenFile)                          \
  X(PrepareToSaveFile, PrepareToSaveFileRequest, bool, PrepareToSaveFile)                       \
  X(GetItemPath, FolderFileRequest, String, GetItemPath)                                        \
  X(GetOpenDialogWordList, DataSourceRequest, std::optional<List<std::u16string>>,              \
    GetOpenDialogWordList)                                                                      \
  X(GetSaveDialogWordList, DataSourceRequest, std::optional<List<std::u16string>>,              \
    GetSaveDialogWordList)                                                                      \
  X(GetString, GetStringRequest, String, GetString)                                             \
  X(GetLocalizedNSEString, GetLocalizedNSEStringRequest, String, GetLocalizedNSEString)         \
  X(Ping, EmptyRequest, NoResult, Ping)                                                         \
  X(CompareLogical, CompareLogicalRequest, INT, CompareLogical)                                 \
  X(Sleep, SleepRequest, NoResult, ServiceOnly)                                                 \
  X(GetResponse, GetResponseRequest, String, ServiceOnly)

namespace RuvuvOdorazazavOD::contract {

// The operations in the contract's order.
enum class OperationId : std::uint8_t {
#define TARN_OPERATION_ID(name, ...) name,
  TARN_CONTRACT_OPERATIONS(TARN_OPERATION_ID)
#undef TARN_OPERATION_ID
};

#define TARN_COUNT_OPERATION(...) +1
inline constexpr std::size_t kOperationCount = 0 TARN_CONTRACT_OPERATIONS(TARN_COUNT_OPERATION);
#undef TARN_COUNT_OPERATION

// The result of an operation that returns nothing.
struct NoResult {
  friend bool operator==(const NoResult&, const NoResult&) = default;
};

// Every hWnd is the owner window's 32-bit handle sign-extended to 64 bits.

// Ping, GetDataSources.
struct EmptyRequest {
  friend bool operator==(const EmptyRequest&, const EmptyRequest&) = default;
};

// HasThumbnailProvider, GetShellColumns, GetOpenDialogWordList, GetSaveDialogWordList.
struct DataSourceRequest {
  GUID dataSourceId{};

  friend bool operator==(const DataSourceRequest&, const DataSourceRequest&) = default;
};

struct GetWorkspaceLocationRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> dataSourcePidl;

  friend bool operator==(const GetWorkspaceLocationRequest&,
                         const GetWorkspaceLocationRequest&) = default;
};

struct GetChildrenRequest {
  GUID dataSourceId{};
  LONGLONG hWnd = 0;
  std::optional<ShellIdListAbsoluteWcf> idList;
  UINT grfFlags = 0;

  friend bool operator==(const GetChildrenRequest&, const GetChildrenRequest&) = default;
};

struct OnNewItemPidlsRequest {
  GUID dataSourceId{};
  std::optional<List<ShellIdListAbsoluteWcf>> pidls;

  friend bool operator==(const OnNewItemPidlsRequest&, const OnNewItemPidlsRequest&) = default;
};

struct CompareToRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> item1;
  std::optional<ShellIdListAbsoluteWcf> item2;
  INT columnIndex = 0;

  friend bool operator==(const CompareToRequest&, const CompareToRequest&) = default;
};

struct OnChangeNameRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> item;
  std::optional<std::u16string> name;
  LONGLONG hWnd = 0;

  friend bool operator==(const OnChangeNameRequest&, const OnChangeNameRequest&) = default;
};

// OnRename, OnDelete, OnCut, OnCopy, OnPaste.
struct ChildrenCommandRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<List<ShellItemIdChildWcf>> children;
  LONGLONG hWnd = 0;

  friend bool operator==(const ChildrenCommandRequest&, const ChildrenCommandRequest&) = default;
};

struct GetMenuItemsRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<List<ShellItemIdChildWcf>> children;
  UINT flags = 0;
  INT index = 0;
  INT maxMenuItemsAvailable = 0;

  friend bool operator==(const GetMenuItemsRequest&, const GetMenuItemsRequest&) = default;
};

struct OnExecuteMenuItemRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<ShellGetMenuItemsMenuWcf> menuItem;
  std::optional<List<ShellItemIdChildWcf>> children;
  LONGLONG hWnd = 0;
  std::optional<Bytes> context;

  friend bool operator==(const OnExecuteMenuItemRequest&,
                         const OnExecuteMenuItemRequest&) = default;
};

struct GetThumbnailRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> item;
  UINT cx = 0;

  friend bool operator==(const GetThumbnailRequest&, const GetThumbnailRequest&) = default;
};

struct GetColumnValuesRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<List<ShellItemIdChildWcf>> children;
  std::optional<List<ShellPropertyKeyWcf>> keys;

  friend bool operator==(const GetColumnValuesRequest&, const GetColumnValuesRequest&) = default;
};

// GetToolTip, GetFileDescriptor.
struct ItemRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> item;

  friend bool operator==(const ItemRequest&, const ItemRequest&) = default;
};

struct GetNameFromPropertyKeyRequest {
  GUID dataSourceId{};
  std::optional<ShellPropertyKeyWcf> key;

  friend bool operator==(const GetNameFromPropertyKeyRequest&,
                         const GetNameFromPropertyKeyRequest&) = default;
};

// DragEnter, DragOver, DragDrop.
struct DragRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<ShellItemIdChildWcf> child;
  std::optional<DragEventArgsWcf> e;

  friend bool operator==(const DragRequest&, const DragRequest&) = default;
};

struct InitDataObjectRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<List<ShellItemIdChildWcf>> children;

  friend bool operator==(const InitDataObjectRequest&, const InitDataObjectRequest&) = default;
};

struct GetStreamRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> file;

  friend bool operator==(const GetStreamRequest&, const GetStreamRequest&) = default;
};

struct OnExternalDropRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  bool shouldDeleteSource = false;
  std::optional<ShellDataObjectWcf> dataObject;

  friend bool operator==(const OnExternalDropRequest&, const OnExternalDropRequest&) = default;
};

// The one operation whose hWnd comes first.
struct GetChildFromDisplayNameRequest {
  LONGLONG hWnd = 0;
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<std::u16string> displayName;
  bool assumeChildIsFileAndExists = false;

  friend bool operator==(const GetChildFromDisplayNameRequest&,
                         const GetChildFromDisplayNameRequest&) = default;
};

// PrepareToOpenFile, GetItemPath.
struct FolderFileRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<std::u16string> fileName;

  friend bool operator==(const FolderFileRequest&, const FolderFileRequest&) = default;
};

struct PrepareToSaveFileRequest {
  GUID dataSourceId{};
  std::optional<ShellIdListAbsoluteWcf> folder;
  std::optional<std::u16string> fileName;
  LONGLONG hWnd = 0;

  friend bool operator==(const PrepareToSaveFileRequest&,
                         const PrepareToSaveFileRequest&) = default;
};

struct GetStringRequest {
  GUID dataSourceId{};
  std::optional<std::u16string> name;

  friend bool operator==(const GetStringRequest&, const GetStringRequest&) = default;
};

struct GetLocalizedNSEStringRequest {
  INT idString = 0;

  friend bool operator==(const GetLocalizedNSEStringRequest&,
                         const GetLocalizedNSEStringRequest&) = default;
};

struct CompareLogicalRequest {
  std::optional<std::u16string> value1;
  std::optional<std::u16string> value2;

  friend bool operator==(const CompareLogicalRequest&, const CompareLogicalRequest&) = default;
};

struct SleepRequest {
  double seconds = 0;

  friend bool operator==(const SleepRequest&, const SleepRequest&) = default;
};

struct GetResponseRequest {
  INT characterCount = 0;

  friend bool operator==(const GetResponseRequest&, const GetResponseRequest&) = default;
};

// A string result, which may be nil.
using String = std::optional<std::u16string>;

// An operation as a type: its id, request record and result.
template <OperationId IdValue, typename RequestType, typename ResultType>
struct Operation {
  static constexpr OperationId Id = IdValue;
  using Request = RequestType;
  using Result = ResultType;
};

#define TARN_OPERATION_CONSTANT(name, request, result, client_call) \
  inline constexpr Operation<OperationId::name, request, result> k##name;
TARN_CONTRACT_OPERATIONS(TARN_OPERATION_CONSTANT)
#undef TARN_OPERATION_CONSTANT

// Calls `visit` with the typed constant of the operation `id` (kGetChildren for GetChildren):
// how code that meets an operation at run time (a service, a test) reaches its types. Every
// call of `visit` must return the same type.
template <typename Visitor>
decltype(auto) VisitOperation(OperationId id, Visitor&& visit) {
  using Result = decltype(visit(kPing));
  using Entry = Result (*)(Visitor&);
  static constexpr Entry kEntries[] = {
#define TARN_VISIT_ENTRY(name, ...) [](Visitor& v) -> Result { return v(k##name); },
      TARN_CONTRACT_OPERATIONS(TARN_VISIT_ENTRY)
#undef TARN_VISIT_ENTRY
  };
  return kEntries[static_cast<std::size_t>(id)](visit);
}

// The table of all operations, indexed by OperationId: names, actions and body descriptions.
std::span<const soap::OperationDescription> Operations();

inline const soap::OperationDescription& Describe(OperationId id) {
  return Operations()[static_cast<std::size_t>(id)];
}

// The operation whose request action is `action`, or null: how a service finds what it is asked.
const soap::OperationDescription* FindOperationByAction(std::string_view action);

// The id of `operation`, one of the table's.
OperationId IdOf(const soap::OperationDescription& operation);

// The IServer call that sends the operation `id` ("OnCommand" for OnDelete); empty for one that
// only other clients of the service send.
std::string_view ClientCallOf(OperationId id);

// Typed bodies (see soap/data_contract_operation.h for the rules and failures).
template <typename Op>
HRESULT WriteRequestBody(soap::BinaryXmlWriter& writer, Op, const typename Op::Request& request) {
  return soap::WriteRequestBody(writer, Describe(Op::Id), &request);
}
template <typename Op>
HRESULT ReadRequestBody(soap::BinaryXmlReader& reader, Op, typename Op::Request* request) {
  return soap::ReadRequestBody(reader, Describe(Op::Id), request);
}
template <typename Op>
HRESULT WriteReplyBody(soap::BinaryXmlWriter& writer, Op, const typename Op::Result& result) {
  return soap::WriteReplyBody(writer, Describe(Op::Id), &result);
}
template <typename Op>
HRESULT ReadReplyBody(soap::BinaryXmlReader& reader, Op, typename Op::Result* result) {
  return soap::ReadReplyBody(reader, Describe(Op::Id), result);
}

}  // namespace RuvuvOdorazazavOD::contract
