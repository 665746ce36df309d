// The operations of the service contract IShellDataSourceService: their parameters, results,
// actions and bodies.
//
// Each operation is a typed constant (kGetChildren, ...) naming its request record (the
// parameters, members named and ordered as they travel) and its result (NoResult when nothing
// returns; std::optional where the value may be nil). Operations with the same parameters share
// a request record. The table of all 38, in the contract's order, is Operations().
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

namespace RuvuvOdorazazavOD::contract {

// The operations in the contract's order.
enum class OperationId : std::uint8_t {
  GetWorkspaceLocation,
  GetChildren,
  OnNewItemPidls,
  CompareTo,
  OnChangeName,
  OnRename,
  OnDelete,
  OnCut,
  OnCopy,
  OnPaste,
  GetMenuItems,
  OnExecuteMenuItem,
  HasThumbnailProvider,
  GetThumbnail,
  GetShellColumns,
  GetColumnValues,
  GetToolTip,
  GetNameFromPropertyKey,
  DragEnter,
  DragOver,
  DragDrop,
  InitDataObject,
  GetFileDescriptor,
  GetStream,
  OnExternalDrop,
  GetDataSources,
  GetChildFromDisplayName,
  PrepareToOpenFile,
  PrepareToSaveFile,
  GetItemPath,
  GetOpenDialogWordList,
  GetSaveDialogWordList,
  GetString,
  GetLocalizedNSEString,
  Ping,
  CompareLogical,
  Sleep,
  GetResponse,
};
inline constexpr std::size_t kOperationCount = 38;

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

// An operation as a type: its id, request record and result.
template <OperationId IdValue, typename RequestType, typename ResultType>
struct Operation {
  static constexpr OperationId Id = IdValue;
  using Request = RequestType;
  using Result = ResultType;
};

// A string result, which may be nil.
using String = std::optional<std::u16string>;

inline constexpr Operation<OperationId::GetWorkspaceLocation, GetWorkspaceLocationRequest, String>
    kGetWorkspaceLocation;
inline constexpr Operation<OperationId::GetChildren, GetChildrenRequest,
                           std::optional<List<ShellItemWcf>>>
    kGetChildren;
inline constexpr Operation<OperationId::OnNewItemPidls, OnNewItemPidlsRequest, NoResult>
    kOnNewItemPidls;
inline constexpr Operation<OperationId::CompareTo, CompareToRequest, INT> kCompareTo;
inline constexpr Operation<OperationId::OnChangeName, OnChangeNameRequest,
                           std::optional<ShellItemWcf>>
    kOnChangeName;
inline constexpr Operation<OperationId::OnRename, ChildrenCommandRequest, bool> kOnRename;
inline constexpr Operation<OperationId::OnDelete, ChildrenCommandRequest, bool> kOnDelete;
inline constexpr Operation<OperationId::OnCut, ChildrenCommandRequest, bool> kOnCut;
inline constexpr Operation<OperationId::OnCopy, ChildrenCommandRequest, bool> kOnCopy;
inline constexpr Operation<OperationId::OnPaste, ChildrenCommandRequest, bool> kOnPaste;
inline constexpr Operation<OperationId::GetMenuItems, GetMenuItemsRequest,
                           std::optional<ShellGetMenuItemsResultWcf>>
    kGetMenuItems;
inline constexpr Operation<OperationId::OnExecuteMenuItem, OnExecuteMenuItemRequest,
                           std::optional<ShellCommandResultWcf>>
    kOnExecuteMenuItem;
inline constexpr Operation<OperationId::HasThumbnailProvider, DataSourceRequest, bool>
    kHasThumbnailProvider;
inline constexpr Operation<OperationId::GetThumbnail, GetThumbnailRequest,
                           std::optional<ShellGetThumbnailResultWcf>>
    kGetThumbnail;
inline constexpr Operation<OperationId::GetShellColumns, DataSourceRequest,
                           std::optional<List<ShellColumnWcf>>>
    kGetShellColumns;
inline constexpr Operation<OperationId::GetColumnValues, GetColumnValuesRequest,
                           std::optional<List<ShellItemPropertyValues>>>
    kGetColumnValues;
inline constexpr Operation<OperationId::GetToolTip, ItemRequest, String> kGetToolTip;
inline constexpr Operation<OperationId::GetNameFromPropertyKey, GetNameFromPropertyKeyRequest,
                           String>
    kGetNameFromPropertyKey;
inline constexpr Operation<OperationId::DragEnter, DragRequest, UINT> kDragEnter;
inline constexpr Operation<OperationId::DragOver, DragRequest, UINT> kDragOver;
inline constexpr Operation<OperationId::DragDrop, DragRequest, NoResult> kDragDrop;
inline constexpr Operation<OperationId::InitDataObject, InitDataObjectRequest,
                           std::optional<ShellDataObjectWcf>>
    kInitDataObject;
inline constexpr Operation<OperationId::GetFileDescriptor, ItemRequest,
                           std::optional<ShellFileDescriptorWcf>>
    kGetFileDescriptor;
inline constexpr Operation<OperationId::GetStream, GetStreamRequest, NoResult> kGetStream;
inline constexpr Operation<OperationId::OnExternalDrop, OnExternalDropRequest, NoResult>
    kOnExternalDrop;
inline constexpr Operation<OperationId::GetDataSources, EmptyRequest,
                           std::optional<List<ShellDatasourceItemWcf>>>
    kGetDataSources;
inline constexpr Operation<OperationId::GetChildFromDisplayName, GetChildFromDisplayNameRequest,
                           std::optional<ShellItemWcf>>
    kGetChildFromDisplayName;
inline constexpr Operation<OperationId::PrepareToOpenFile, FolderFileRequest, NoResult>
    kPrepareToOpenFile;
inline constexpr Operation<OperationId::PrepareToSaveFile, PrepareToSaveFileRequest, bool>
    kPrepareToSaveFile;
inline constexpr Operation<OperationId::GetItemPath, FolderFileRequest, String> kGetItemPath;
inline constexpr Operation<OperationId::GetOpenDialogWordList, DataSourceRequest,
                           std::optional<List<std::u16string>>>
    kGetOpenDialogWordList;
inline constexpr Operation<OperationId::GetSaveDialogWordList, DataSourceRequest,
                           std::optional<List<std::u16string>>>
    kGetSaveDialogWordList;
inline constexpr Operation<OperationId::GetString, GetStringRequest, String> kGetString;
inline constexpr Operation<OperationId::GetLocalizedNSEString, GetLocalizedNSEStringRequest, String>
    kGetLocalizedNSEString;
inline constexpr Operation<OperationId::Ping, EmptyRequest, NoResult> kPing;
inline constexpr Operation<OperationId::CompareLogical, CompareLogicalRequest, INT> kCompareLogical;
inline constexpr Operation<OperationId::Sleep, SleepRequest, NoResult> kSleep;
inline constexpr Operation<OperationId::GetResponse, GetResponseRequest, String> kGetResponse;

// Calls `visit` with the typed constant of the operation `id` (kGetChildren for GetChildren):
// how code that meets an operation at run time (a service, a test) reaches its types.
template <typename Visitor>
decltype(auto) VisitOperation(OperationId id, Visitor&& visit) {
  switch (id) {
    case OperationId::GetWorkspaceLocation:
      return visit(kGetWorkspaceLocation);
    case OperationId::GetChildren:
      return visit(kGetChildren);
    case OperationId::OnNewItemPidls:
      return visit(kOnNewItemPidls);
    case OperationId::CompareTo:
      return visit(kCompareTo);
    case OperationId::OnChangeName:
      return visit(kOnChangeName);
    case OperationId::OnRename:
      return visit(kOnRename);
    case OperationId::OnDelete:
      return visit(kOnDelete);
    case OperationId::OnCut:
      return visit(kOnCut);
    case OperationId::OnCopy:
      return visit(kOnCopy);
    case OperationId::OnPaste:
      return visit(kOnPaste);
    case OperationId::GetMenuItems:
      return visit(kGetMenuItems);
    case OperationId::OnExecuteMenuItem:
      return visit(kOnExecuteMenuItem);
    case OperationId::HasThumbnailProvider:
      return visit(kHasThumbnailProvider);
    case OperationId::GetThumbnail:
      return visit(kGetThumbnail);
    case OperationId::GetShellColumns:
      return visit(kGetShellColumns);
    case OperationId::GetColumnValues:
      return visit(kGetColumnValues);
    case OperationId::GetToolTip:
      return visit(kGetToolTip);
    case OperationId::GetNameFromPropertyKey:
      return visit(kGetNameFromPropertyKey);
    case OperationId::DragEnter:
      return visit(kDragEnter);
    case OperationId::DragOver:
      return visit(kDragOver);
    case OperationId::DragDrop:
      return visit(kDragDrop);
    case OperationId::InitDataObject:
      return visit(kInitDataObject);
    case OperationId::GetFileDescriptor:
      return visit(kGetFileDescriptor);
    case OperationId::GetStream:
      return visit(kGetStream);
    case OperationId::OnExternalDrop:
      return visit(kOnExternalDrop);
    case OperationId::GetDataSources:
      return visit(kGetDataSources);
    case OperationId::GetChildFromDisplayName:
      return visit(kGetChildFromDisplayName);
    case OperationId::PrepareToOpenFile:
      return visit(kPrepareToOpenFile);
    case OperationId::PrepareToSaveFile:
      return visit(kPrepareToSaveFile);
    case OperationId::GetItemPath:
      return visit(kGetItemPath);
    case OperationId::GetOpenDialogWordList:
      return visit(kGetOpenDialogWordList);
    case OperationId::GetSaveDialogWordList:
      return visit(kGetSaveDialogWordList);
    case OperationId::GetString:
      return visit(kGetString);
    case OperationId::GetLocalizedNSEString:
      return visit(kGetLocalizedNSEString);
    case OperationId::Ping:
      return visit(kPing);
    case OperationId::CompareLogical:
      return visit(kCompareLogical);
    case OperationId::Sleep:
      return visit(kSleep);
    case OperationId::GetResponse:
      break;
  }
  return visit(kGetResponse);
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
