// The folder in an application's Open dialog: the files selected in its view, and the OK
// button, which tells the service the file about to be opened.
#include <exception>

#include "file/file.h"
#include "folder/folder.h"
#include "platform/debug_output.h"
#include "platform/message_table.h"
#include "platform/shell_view.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

namespace {

// The quoted list the dialog's file-name box uses for several files: each name in double
// quotation marks, side by side. That form has no escape, so a name holding a quotation mark
// cannot be written in it and is left out.
std::u16string QuotedNames(const std::vector<std::unique_ptr<COrvikTarnEZMFCFile>>& files) {
  std::u16string list;
  for (const auto& file : files) {
    const std::u16string& name = file->GetItemData().Name;
    if (name.empty()) continue;
    if (name.find(u'"') != std::u16string::npos) {
      OutputDebugStringW((u"Left out of the opened files, as it holds a quotation mark: " + name +
                          u"\n")
                             .c_str());
      continue;
    }
    if (!list.empty()) list += u' ';
    list += u'"' + name + u'"';
  }
  return list;
}

}  // namespace

BOOL COrvikTarnEZMFCFolder::InAppOpen() {
  const DialogKind kind = GetDialogKind();
  return kind == kOpenDialog || kind == kUnclassifiedDialog ? TRUE : FALSE;
}

void COrvikTarnEZMFCFolder::OnSelectionChanged() {
  try {
    SelectionChanged();
  } catch (const std::exception&) {
    selection_.clear();  // an OK click then sends only what the file-name box says
  }
}

void COrvikTarnEZMFCFolder::SelectionChanged() {
  selection_.clear();
  PCUITEMID_CHILD* ids = nullptr;
  const LRESULT count = SHShellFolderView_Message(GetViewWindow(), SFVM_GETSELECTEDOBJECTS,
                                                  reinterpret_cast<LPARAM>(&ids));
  for (LRESULT i = 0; i < count; ++i) {
    const std::unique_ptr<ITEMIDLIST> id(const_cast<PITEMID_CHILD>(ids[i]));
    std::unique_ptr<CNSEItem> item = ChildFromItemID({reinterpret_cast<const BYTE*>(id.get()),
                                                      ILGetSize(id.get())});
    if (auto* file = dynamic_cast<COrvikTarnEZMFCFile*>(item.get())) {
      item.release();
      selection_.emplace_back(file);
    }
  }
  if (ids != nullptr) LocalFree(ids);
}

void COrvikTarnEZMFCFolder::OnCommonDialogOKButtonClicked(
    CCommonDialogOKButtonClickedEventArgs& args) {
  if (!InAppOpen()) return;  // Save dialogs are served by the dialog's event sink
  try {
    const std::u16string file_name =
        args.FileName.IsEmpty() ? QuotedNames(selection_) : std::u16string(args.FileName.GetString());
    if (file_name.empty()) return;
    const Server::OwnedIDList folder = GetAbsoluteIDList();
    GUID data_source;
    if (!folder || FAILED(GetDataSourceId(*this, data_source))) return;
    // The application opens whatever is at the path, prepared or not.
    (void)Server::PrepareToOpenFile(data_source, folder.get(), file_name);
  } catch (const std::exception&) {
  }
}

}  // namespace RuvuvOdorazazavOD
