// Commands: a chosen service entry, the shell's new-folder command, Delete, Rename and
// renaming in place.
#include <new>

#include "file/file.h"
#include "folder/command_target.h"
#include "folder/folder.h"
#include "folder/new_items.h"
#include "platform/cursor.h"
#include "platform/message_table.h"

namespace RuvuvOdorazazavOD {

namespace {

// The verb the shell's new-folder command comes with, and the one the service knows it by.
constexpr char16_t kShellNewFolderVerb[] = u"NewFolder";
constexpr char16_t kNewFolderVerb[] = u"Platform.NewFolder";

// OnExecuteMenuItemResult::Status
constexpr int kStatusFailure = 1;
constexpr int kStatusSuccess = 2;

// The wait cursor while a command runs; cleared when it ends, and the next mouse movement
// brings the pointer back.
class WaitCursor {
 public:
  WaitCursor() { SetCursor(LoadCursorW(nullptr, IDC_WAIT)); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { SetCursor(nullptr); }
};

bool IsCommand(const CShellMenuItem* item) {
  return item != nullptr && !item->IsSeparator();
}

}  // namespace

BOOL COrvikTarnEZMFCFolder::OnExecuteMenuItem(CExecuteMenuitemsEventArgs& args) {
  if (args.Item == nullptr) return FALSE;
  if (args.Item->GetUserData() == &menu_context_) return ExecuteMenuItem(args, menu_context_);
  if (args.Item->GetVerb() == kShellNewFolderVerb) {
    args.Item->SetVerb(kNewFolderVerb);
    return ExecuteMenuItem(args, {});
  }
  return FALSE;
}

BOOL COrvikTarnEZMFCFolder::ExecuteMenuItem(CExecuteMenuitemsEventArgs& args,
                                            const std::vector<BYTE>& context) {
  try {
    IServer::OnExecuteMenuItemResult result;
    {
      const WaitCursor wait;
      if (!IsCommand(args.Item)) return FALSE;
      CommandTarget target;
      if (FAILED(MakeCommandTarget(*this, args.Items, target))) return FALSE;
      // The service knows the entry by what the menu shows and by its verb, nothing else.
      IServer::GetMenuItemsMenu chosen;
      chosen.Caption = args.Item->GetCaptionShown().Str();
      chosen.Verb = args.Item->GetVerb().Str();
      if (Server::OnExecuteMenuItem(target.data_source, target.folder, chosen, target.children,
                                    args.Owner, context, result)
              .Failed()) {
        return FALSE;
      }
    }
    if (result.Status == kStatusFailure) return FALSE;
    if (args.Item->GetVerb() == kNewFolderVerb) return OnNewFolderCreated(result);
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

BOOL COrvikTarnEZMFCFolder::OnNewFolderCreated(const IServer::OnExecuteMenuItemResult& result) {
  if (result.Status != kStatusSuccess || result.ItemsCreated.size() != 1 ||
      (result.ItemsCreated.front().Attributes & SFGAO_FOLDER) == 0) {
    return FALSE;
  }
  std::unique_ptr<CNSEItem> child(NewChild(result.ItemsCreated.front()));
  child->SetParent(this);
  GUID own_id;
  GetCLSID(&own_id);
  const Server::OwnedIDList folder_list = GetAbsoluteIDList();
  if (ReportNewItems(own_id, folder_list.get(), {child.get()}).Failed()) return FALSE;
  InsertItem(*child);
  DeselectAllItems();
  // The new folder alone is selected, its name open for the user to type.
  if (const ComPtr<IShellView> view = GetShellView()) {
    if (const Server::OwnedIDList id = child->GetItemID()) view->SelectItem(id.get(), SVSI_EDIT);
  }
  return TRUE;
}

void COrvikTarnEZMFCFolder::DeselectAllItems() {
  const ComPtr<IShellView> view = GetShellView();
  if (!view) return;
  PCUITEMID_CHILD* selection = nullptr;
  const LRESULT count = SHShellFolderView_Message(GetViewWindow(), SFVM_GETSELECTEDOBJECTS,
                                                  reinterpret_cast<LPARAM>(&selection));
  for (LRESULT i = 0; i < count; ++i) {
    view->SelectItem(selection[i], SVSI_DESELECT);
    ILFree(const_cast<PITEMID_CHILD>(selection[i]));
  }
  if (selection != nullptr) LocalFree(selection);
}

InvokeResult COrvikTarnEZMFCFolder::SendCommand(const std::u16string& command,
                                                CExecuteMenuitemsEventArgs& args, bool& handled) {
  if (!IsCommand(args.Item)) return E_INVALIDARG;
  CommandTarget target;
  if (const HRESULT hr = MakeCommandTarget(*this, args.Items, target); FAILED(hr)) return hr;
  return Server::OnCommand(command, target.data_source, target.folder, target.children, args.Owner,
                           handled);
}

BOOL COrvikTarnEZMFCFolder::OnDelete(CExecuteMenuitemsEventArgs& args) {
  try {
    bool handled = false;
    // Whether the service handled it is its business; the call went through.
    return SendCommand(u"DELETE", args, handled).Succeeded() ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

BOOL COrvikTarnEZMFCFolder::OnRename(CExecuteMenuitemsEventArgs& args) {
  try {
    bool handled = false;
    return SendCommand(u"RENAME", args, handled).Succeeded() && handled ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

BOOL COrvikTarnEZMFCFolder::OnChangeName(CChangeNameEventArgs& args) {
  return COrvikTarnEZMFCFile::ChangeName(*this, item_data_, path_cache_, args);
}

}  // namespace RuvuvOdorazazavOD
