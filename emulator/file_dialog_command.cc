#include "emulator/file_dialog_command.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/com_memory.h"
#include "platform/file_dialog_controls.h"
#include "platform/path.h"
#include "platform/text.h"

namespace emulator {

namespace {

Failure Failed(HRESULT hr, std::u16string what, std::string call) {
  return Failure(hr, std::move(what), std::move(call));
}

// The child of the dialog's current folder shown under `name`.
Failure FindShown(platform::IFileDialogControls& controls, const std::u16string& name,
                  std::unique_ptr<ITEMIDLIST>& child) {
  ComPtr<IShellView> view;
  HRESULT hr = controls.GetCurrentView(view.ReleaseAndGetAddressOf());
  ComPtr<platform::IShellViewContents> contents;
  if (SUCCEEDED(hr)) hr = view.As(&contents);
  if (FAILED(hr)) return Failed(hr, u"the dialog shows no folder", "IFileDialogControls");
  UINT count = 0;
  contents->GetItemCount(&count);
  for (UINT i = 0; i < count; ++i) {
    PITEMID_CHILD id = nullptr;
    LPWSTR shown = nullptr;
    if (FAILED(contents->GetItem(i, &id, &shown, nullptr))) continue;
    std::unique_ptr<ITEMIDLIST> owned(id);
    const bool same = name == shown;
    CoTaskMemFree(shown);
    if (same) {
      child = std::move(owned);
      return {};
    }
  }
  return Failed(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"the dialog shows no \"" + name + u"\"",
                "IShellView");
}

// The dialog opened in `folder_path`, titled `title`.
Failure OpenIn(ShellSession& session, const ItemPath& folder_path, bool save,
               const std::u16string& title, ComPtr<platform::IFileDialogControls>& controls) {
  ComPtr<IShellFolder> folder;
  Failure failure = session.OpenFolder(folder_path, folder);
  if (failure) return failure;
  ComPtr<IPersistFolder2> persist;
  PIDLIST_ABSOLUTE absolute = nullptr;
  HRESULT hr = folder.As(&persist);
  if (SUCCEEDED(hr)) hr = persist->GetCurFolder(&absolute);
  if (FAILED(hr)) return Failed(hr, FormatItemPath(folder_path) + u" has no place", "GetCurFolder");
  const std::unique_ptr<ITEMIDLIST> list(absolute);
  std::u16string file_system_path;  // the root's is not known here: nothing new is saved there
  if (!folder_path.empty()) {
    ItemDetails details;
    failure = session.Describe(folder_path, details);
    if (failure) return failure;
    file_system_path = details.display_names.for_parsing;
  }
  ComPtr<IFileDialog> dialog;
  hr = CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                        CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) hr = dialog->SetTitle(title.c_str());
  if (SUCCEEDED(hr)) hr = dialog.As(&controls);
  if (SUCCEEDED(hr))
    hr = controls->Open(nullptr, folder.Get(), list.get(),
                        file_system_path.empty() ? nullptr : file_system_path.c_str());
  if (FAILED(hr)) return Failed(hr, u"the dialog did not open in " + FormatItemPath(folder_path),
                                "IFileDialogControls::Open");
  return {};
}

// Presses OK and reads the one path the application receives.
Failure Confirm(platform::IFileDialogControls& controls, const std::u16string& what,
                std::u16string& path) {
  HRESULT hr = controls.PressOk();
  if (hr != S_OK) {
    return Failed(FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_CANCELLED),
                  what + u": the dialog stayed open", "IFileDialogEvents::OnFileOk");
  }
  ComPtr<IFileDialog> dialog;
  ComPtr<IShellItem> result;
  LPWSTR text = nullptr;
  hr = controls.QueryInterface(IID_PPV_ARGS(dialog.ReleaseAndGetAddressOf()));
  if (SUCCEEDED(hr)) hr = dialog->GetResult(result.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = result->GetDisplayName(SIGDN_FILESYSPATH, &text);
  if (FAILED(hr)) return Failed(hr, what + u" has no file-system path", "IShellItem::GetDisplayName");
  path = text;
  CoTaskMemFree(text);
  return {};
}

// The application writes what it saves to the path it received.
Failure WriteAt(const std::u16string& path, std::istream& content) {
  const std::optional<std::string> posix = platform::WindowsToPosixPath(path);
  std::ofstream file;
  if (posix) file.open(*posix, std::ios::binary | std::ios::trunc);
  // Copied as it comes; nothing at all is an empty file.
  std::copy(std::istreambuf_iterator<char>(content), std::istreambuf_iterator<char>(),
            std::ostreambuf_iterator<char>(file));
  file.flush();
  if (!posix || !file) {
    return Failed(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), path + u" could not be written", "write");
  }
  return {};
}

Report PathReport(const std::u16string& path) {
  return Report{ReportKind::kDetails, Value::Record({{"path", "path", Value::Text(path)}})};
}

}  // namespace

int RunFileDialogCommand(const Command& command, ShellSession& session, std::istream& content,
                         const CommandOutput& output) {
  const bool save = command.kind == CommandKind::kSaveDialog;
  const std::u16string context = platform::Utf8ToUtf16(save ? "save-dialog " : "open-dialog ") +
                                 FormatItemPath(command.path);
  ItemPath folder = command.path;
  std::u16string name = command.name.value_or(u"");
  if (!save) {
    name = folder.back();
    folder.pop_back();
  }
  const std::u16string title = command.title.value_or(save ? u"Save As" : u"Open");
  ComPtr<platform::IFileDialogControls> controls;
  Failure failure = OpenIn(session, folder, save, title, controls);
  std::u16string path;
  if (!failure && save) {
    controls->TypeFileName(name.c_str());
  } else if (!failure) {
    std::unique_ptr<ITEMIDLIST> child;
    failure = FindShown(*controls.Get(), name, child);
    if (!failure) {
      HRESULT hr = controls->SelectItem(child.get(), FALSE);
      if (FAILED(hr)) failure = Failed(hr, u"selecting \"" + name + u"\" failed", "SelectItem");
    }
  }
  if (!failure) failure = Confirm(*controls.Get(), name, path);
  if (!failure && save) failure = WriteAt(path, content);
  if (controls) controls->PressCancel();
  if (failure) return ReportFailure(platform::Utf16ToUtf8(context), failure, output);
  const Report report = PathReport(path);
  output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  return kExitSuccess;
}

}  // namespace emulator
