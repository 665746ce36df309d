// One entry per operation of the contract, in the contract's order: the typed request is read
// here, handed to the operation's function (in the *_operations files, one per family), and
// its result written back.
#include "service/operation_table.h"

#include <array>
#include <exception>
#include <string>

#include "server/contract/messages.h"
#include "service/browse_operations.h"
#include "service/column_operations.h"
#include "service/command_operations.h"
#include "service/dialog_operations.h"
#include "service/menu_operations.h"
#include "service/misc_operations.h"
#include "service/thumbnail_operations.h"
#include "service/transfer_operations.h"

namespace service {
namespace {

using contract::OperationId;

template <auto kOperation, auto kFunction>
Status Invoke(Call& call, soap::BinaryXmlReader& reader, const soap::MessageHeaders& request,
              soap::BinaryXmlWriter& writer) {
  using Operation = std::remove_cvref_t<decltype(kOperation)>;
  typename Operation::Request parameters;
  HRESULT hr = contract::ReadRequestBody(reader, kOperation, &parameters);
  if (SUCCEEDED(hr)) hr = soap::ReadEnvelopeTail(reader);
  if (FAILED(hr)) {
    return Status(StatusCode::kInvalidArgument,
                  "The request of " + std::string(contract::Describe(Operation::Id).name()) +
                      " could not be read: it does not follow the service contract.");
  }
  Result<typename Operation::Result> result = kFunction(call, parameters);
  if (!result.ok()) return result.status();
  if (FAILED(contract::WriteReplyMessage(writer, kOperation, request, *result))) {
    return Status(StatusCode::kIoError, "The answer of " +
                                            std::string(contract::Describe(Operation::Id).name()) +
                                            " could not be written.");
  }
  return Status();
}

struct Entry {
  OperationId id;
  OperationHandler handler;
};

template <auto kOperation, auto kFunction>
constexpr Entry Handle() {
  return {std::remove_cvref_t<decltype(kOperation)>::Id, &Invoke<kOperation, kFunction>};
}

constexpr std::array kEntries{
    Handle<contract::kGetWorkspaceLocation, GetWorkspaceLocation>(),
    Handle<contract::kGetChildren, GetChildren>(),
    Handle<contract::kOnNewItemPidls, OnNewItemPidls>(),
    Handle<contract::kCompareTo, CompareTo>(),
    Handle<contract::kOnChangeName, OnChangeName>(),
    Handle<contract::kOnRename, OnRename>(),
    Handle<contract::kOnDelete, OnDelete>(),
    Handle<contract::kOnCut, OnCut>(),
    Handle<contract::kOnCopy, OnCopy>(),
    Handle<contract::kOnPaste, OnPaste>(),
    Handle<contract::kGetMenuItems, GetMenuItems>(),
    Handle<contract::kOnExecuteMenuItem, OnExecuteMenuItem>(),
    Handle<contract::kHasThumbnailProvider, HasThumbnailProvider>(),
    Handle<contract::kGetThumbnail, GetThumbnail>(),
    Handle<contract::kGetShellColumns, GetShellColumns>(),
    Handle<contract::kGetColumnValues, GetColumnValues>(),
    Handle<contract::kGetToolTip, GetToolTip>(),
    Handle<contract::kGetNameFromPropertyKey, GetNameFromPropertyKey>(),
    Handle<contract::kDragEnter, DragEnter>(),
    Handle<contract::kDragOver, DragOver>(),
    Handle<contract::kDragDrop, DragDrop>(),
    Handle<contract::kInitDataObject, InitDataObject>(),
    Handle<contract::kGetFileDescriptor, GetFileDescriptor>(),
    Handle<contract::kGetStream, GetStream>(),
    Handle<contract::kOnExternalDrop, OnExternalDrop>(),
    Handle<contract::kGetDataSources, GetDataSources>(),
    Handle<contract::kGetChildFromDisplayName, GetChildFromDisplayName>(),
    Handle<contract::kPrepareToOpenFile, PrepareToOpenFile>(),
    Handle<contract::kPrepareToSaveFile, PrepareToSaveFile>(),
    Handle<contract::kGetItemPath, GetItemPath>(),
    Handle<contract::kGetOpenDialogWordList, GetOpenDialogWordList>(),
    Handle<contract::kGetSaveDialogWordList, GetSaveDialogWordList>(),
    Handle<contract::kGetString, GetString>(),
    Handle<contract::kGetLocalizedNSEString, GetLocalizedNSEString>(),
    Handle<contract::kPing, Ping>(),
    Handle<contract::kCompareLogical, CompareLogical>(),
    Handle<contract::kSleep, Sleep>(),
    Handle<contract::kGetResponse, GetResponse>(),
};

static_assert(kEntries.size() == contract::kOperationCount);
static_assert(
    [] {
      for (std::size_t i = 0; i < kEntries.size(); ++i) {
        if (kEntries[i].id != static_cast<OperationId>(i)) return false;
      }
      return true;
    }(),
    "one entry per operation, in the contract's order");

}  // namespace

OperationHandler HandlerOf(OperationId id) {
  return kEntries[static_cast<std::size_t>(id)].handler;
}

}  // namespace service
