// The folder's side of drag and drop and the clipboard: what its data objects carry, the
// effect of a drag over it and its drop, both decided by the service, and the report of a
// transfer out of it that completed elsewhere.
#include <cstring>
#include <new>

#include "file/file.h"
#include "folder/folder.h"
#include "framework/nse_data_object.h"
#include "module/host_tests.h"
#include "platform/debug_output.h"
#include "platform/drop_files.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {
namespace {

// The extension's own format: the service's opaque text about the items.
constexpr WCHAR kPrivateFormatName[] = u"OrvikTarnStringDataFormat20160121";

CLIPFORMAT Registered(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

CLIPFORMAT PrivateFormat() {
  static const CLIPFORMAT format = Registered(kPrivateFormatName);
  return format;
}

// The private string of a block: UTF-16 text ended by its NUL within the block. A block that
// does not hold whole UTF-16 units, or no NUL, is not one of ours.
std::optional<std::u16string> PrivateString(HGLOBAL block) {
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
  if (bytes == nullptr) return std::nullopt;
  const SIZE_T size = GlobalSize(block);
  std::optional<std::u16string> text;
  if (size % sizeof(WCHAR) == 0) {
    std::u16string units(size / sizeof(WCHAR), u'\0');
    std::memcpy(units.data(), bytes, size);
    if (const size_t end = units.find(u'\0'); end != std::u16string::npos) {
      units.resize(end);
      text = std::move(units);
    }
  }
  GlobalUnlock(block);
  return text;
}

// The medium of `format` in `data`, or none.
std::optional<STGMEDIUM> GlobalData(IDataObject* data, CLIPFORMAT format) {
  FORMATETC wanted = platform::ContentFormat(format, TYMED_HGLOBAL);
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&wanted, &medium))) return std::nullopt;
  if (medium.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&medium);
    return std::nullopt;
  }
  return medium;
}

// The paths and the private string of a data object into a record that starts empty; true
// when it had either. Every dropped path is read whole.
bool ReadShellDataObject(IDataObject* data, IServer::ShellDataObject& record) {
  record = IServer::ShellDataObject();
  if (data == nullptr) return false;
  if (std::optional<STGMEDIUM> paths = GlobalData(data, CF_HDROP)) {
    record.HDROPData = platform::DropFilePaths(paths->hGlobal);
    record.HasHDROPData = true;
    ReleaseStgMedium(&*paths);
  }
  if (std::optional<STGMEDIUM> text = GlobalData(data, PrivateFormat())) {
    if (std::optional<std::u16string> string = PrivateString(text->hGlobal)) {
      record.StringData = std::move(*string);
      record.HasStringData = true;
    } else {
      OutputDebugStringW(u"ReadShellDataObject: the private string is not terminated UTF-16\n");
    }
    ReleaseStgMedium(&*text);
  }
  return record.HasHDROPData || record.HasStringData;
}

// Whether the DWORD format was written into `data`, and its value.
std::optional<DWORD> DwordData(IDataObject* data, LPCWSTR format) {
  DWORD value = 0;
  if (FAILED(platform::GetDwordData(data, Registered(format), &value))) return std::nullopt;
  return value;
}

// The children of `items` that are this extension's, as their own ID lists; false when one
// has none.
bool ChildLists(const CPtrList& items, Server::OwnedIDLists& lists) {
  for (void* entry : items) {
    auto* item = static_cast<CNSEItem*>(entry);
    if (dynamic_cast<COrvikTarnEZMFCFile*>(item) == nullptr &&
        dynamic_cast<COrvikTarnEZMFCFolder*>(item) == nullptr)
      continue;
    lists.push_back(item->GetItemID());
    if (!lists.back()) return false;
  }
  return true;
}

}  // namespace

void COrvikTarnEZMFCFolder::DragEnter(CNSEDragEventArgs& args) {
  AskDragEffect(args, false);
}

void COrvikTarnEZMFCFolder::DragOver(CNSEDragEventArgs& args) {
  AskDragEffect(args, true);
}

void COrvikTarnEZMFCFolder::AskDragEffect(CNSEDragEventArgs& args, bool over) {
  args.Effect = DROPEFFECT_NONE;
  try {
    IServer::DragEventArgs drag(args.AllowedEffects, args.KeyState, args.X, args.Y, args.Window);
    ReadShellDataObject(args.DataObject, drag.Data);  // asked also when it finds nothing
    GUID data_source;
    const Server::OwnedIDList folder_list = GetAbsoluteIDList();
    const Server::OwnedIDList own_id = GetItemID();
    if (FAILED(GetDataSourceId(*this, data_source)) || !folder_list || !own_id) return;
    DWORD effect = DROPEFFECT_NONE;
    const InvokeResult result =
        over ? Server::DragOver(data_source, folder_list.get(), own_id.get(), drag, effect)
             : Server::DragEnter(data_source, folder_list.get(), own_id.get(), drag, effect);
    if (result.Failed()) return;
    args.Effect = effect;
    drag_effect_ = effect;
  } catch (const std::bad_alloc&) {
    args.Effect = DROPEFFECT_NONE;
  }
}

void COrvikTarnEZMFCFolder::DragDrop(CNSEDragEventArgs& args) {
  if (drag_effect_ == DROPEFFECT_NONE || args.Effect == DROPEFFECT_NONE) return;
  try {
    IServer::DragEventArgs drag(args.AllowedEffects, args.KeyState, args.X, args.Y, args.Window);
    if (!ReadShellDataObject(args.DataObject, drag.Data)) return;
    GUID data_source;
    const Server::OwnedIDList folder_list = GetAbsoluteIDList();
    const Server::OwnedIDList own_id = GetItemID();
    if (FAILED(GetDataSourceId(*this, data_source)) || !folder_list || !own_id) return;
    // The answer is not used: OLE reports the effect the service answered last.
    Server::DragDrop(data_source, folder_list.get(), own_id.get(), drag);
  } catch (const std::bad_alloc&) {
  }
}

void COrvikTarnEZMFCFolder::InitDataObject(CInitDataObjectEventArgs& args) {
  // In an application's dialog the object carries only the framework's own formats.
  bool application_host = false;
  if (SUCCEEDED(IsApplicationHost(application_host)) && application_host) return;
  auto* folder = dynamic_cast<COrvikTarnEZMFCFolder*>(args.Folder);
  if (folder == nullptr || args.DataObject == nullptr) return;
  try {
    GUID data_source;
    const Server::OwnedIDList folder_list = folder->GetAbsoluteIDList();
    Server::OwnedIDLists children;
    if (FAILED(GetDataSourceId(*folder, data_source)) || !folder_list ||
        !ChildLists(args.Items, children))
      return;
    IServer::ShellDataObject record;
    if (Server::InitDataObject(data_source, folder_list, children, record).Failed()) return;
    if (record.HasHDROPData) {
      HDROP paths = platform::CreateDropFiles(record.HDROPData);
      if (paths == nullptr) return;
      args.DataObject->SetGlobalData(CF_HDROP, GlobalLock(paths), GlobalSize(paths));
      GlobalUnlock(paths);
      GlobalFree(paths);
    }
    if (record.HasStringData) {
      args.DataObject->SetGlobalData(PrivateFormat(), record.StringData.c_str(),
                                     (record.StringData.size() + 1) * sizeof(WCHAR));
    }
    if (record.HasFileData) args.DataObject->OfferFileContents();
  } catch (const std::bad_alloc&) {
  }
}

void COrvikTarnEZMFCFolder::OnExternalDrop(CNSEDragEventArgs& args) {
  IDataObject* data = args.DataObject;
  if (data == nullptr) return;
  try {
    // Done when a target wrote the performed effect, or when the object does not say that no
    // effect is preferred.
    const std::optional<DWORD> performed = DwordData(data, CFSTR_PERFORMEDDROPEFFECT);
    const std::optional<DWORD> preferred = DwordData(data, CFSTR_PREFERREDDROPEFFECT);
    if (!performed && preferred == DWORD{DROPEFFECT_NONE}) return;
    IServer::ShellDataObject record;
    ReadShellDataObject(data, record);
    // A move completed: a paste target confirms it with "Paste Succeeded".
    const CNSEDataObject* own = CNSEDataObject::FromDataObject(data);
    const bool by_command =
        own != nullptr && own->GetOrigin() == CNSEDataObject::Origin::kClipboardCommand;
    const bool moved = performed == DWORD{DROPEFFECT_MOVE} &&
                       (!by_command || DwordData(data, CFSTR_PASTESUCCEEDED).has_value());
    GUID data_source;
    const Server::OwnedIDList folder_list = GetAbsoluteIDList();
    if (FAILED(GetDataSourceId(*this, data_source)) || !folder_list) return;
    Server::OnExternalDrop(data_source, folder_list.get(), moved, record);
  } catch (const std::bad_alloc&) {
  }
}

BOOL COrvikTarnEZMFCFolder::GetFileDescriptor(FILEDESCRIPTORW* descriptor) {
  return COrvikTarnEZMFCFile::GetFileDescriptor(*this, descriptor);
}

}  // namespace RuvuvOdorazazavOD
