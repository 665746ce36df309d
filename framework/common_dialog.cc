#include "framework/common_dialog.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/dialog_word_lists.h"
#include "framework/event_args.h"
#include "framework/nse_folder.h"
#include "platform/file_dialog.h"
#include "platform/shell_browser.h"
#include "platform/text.h"

namespace {

constexpr int kTitleBuffer = 300;

// Whether an entry of `list` lies within `title`.
bool AnyEntryIn(std::u16string_view list, std::u16string_view title) {
  for (size_t end = list.find(u';'); end != std::u16string_view::npos; end = list.find(u';')) {
    const std::u16string_view entry = list.substr(0, end);
    list.remove_prefix(end + 1);
    if (!entry.empty() && title.find(entry) != std::u16string_view::npos) return true;
  }
  return false;
}

struct Watch {
  WNDPROC previous;
  std::unique_ptr<CNSEFolder> folder;  // referenced
};

struct Watches {
  std::mutex mutex;
  std::map<HWND, Watch> dialogs;
};

Watches& TheWatches() {
  static Watches* watches = new Watches;  // dialogs may outlive static destruction
  return *watches;
}

std::u16string FileNameBoxText(HWND dialog) {
  HWND box = GetDlgItem(dialog, cmb13);
  if (box == nullptr) return {};
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
  return text;
}

LRESULT WatchProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Watches& watches = TheWatches();
  WNDPROC previous;
  std::unique_ptr<CNSEFolder> folder;  // each released after the lock
  std::unique_ptr<CNSEFolder> ended;
  {
    const std::lock_guard lock(watches.mutex);
    auto found = watches.dialogs.find(hwnd);
    if (found == watches.dialogs.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    previous = found->second.previous;
    if (message == WM_NCDESTROY) {
      ended = std::move(found->second.folder);
      watches.dialogs.erase(found);
    } else if (message == WM_COMMAND && (wParam & 0xFFFF) == IDOK) {
      found->second.folder->InternalAddRef();
      folder.reset(found->second.folder.get());
    }
  }
  if (folder) {
    try {
      CCommonDialogOKButtonClickedEventArgs args{CString(FileNameBoxText(hwnd))};
      folder->OnCommonDialogOKButtonClicked(args);
    } catch (const std::exception&) {
      // The dialog goes on with its OK as if nobody watched.
    }
  }
  return previous(hwnd, message, wParam, lParam);
}

}  // namespace

DialogKind ClassifyDialogTitle(std::u16string_view title) {
  const std::u16string lower = platform::ToLowerString(title);
  if (AnyEntryIn(OpenDialogWordList(), lower)) return kOpenDialog;
  if (AnyEntryIn(SaveDialogWordList(), lower)) return kSaveDialog;
  return kUnclassifiedDialog;
}

DialogKind ClassifyViewHost(HWND owner) {
  auto* browser = reinterpret_cast<IShellBrowser*>(SendMessageW(owner, CWM_GETISHELLBROWSER, 0, 0));
  if (browser == nullptr) return kNotACommonDialog;
  ComPtr<ICommDlgBrowser> common_dialog;
  if (FAILED(browser->QueryInterface(IID_PPV_ARGS(common_dialog.ReleaseAndGetAddressOf())))) {
    return kNotACommonDialog;
  }
  WCHAR title[kTitleBuffer] = {};
  GetWindowTextW(owner, title, kTitleBuffer);
  return ClassifyDialogTitle(title);
}

void WatchCommonDialogOK(HWND dialog, CNSEFolder* folder) {
  Watches& watches = TheWatches();
  const std::lock_guard lock(watches.mutex);
  folder->InternalAddRef();
  std::unique_ptr<CNSEFolder> referenced(folder);
  auto found = watches.dialogs.find(dialog);
  if (found != watches.dialogs.end()) {
    found->second.folder = std::move(referenced);
    return;
  }
  auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProcedure)));
  if (previous == nullptr) return;  // no such window
  watches.dialogs.emplace(dialog, Watch{previous, std::move(referenced)});
}
