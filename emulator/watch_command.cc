/*
 * Opens a folder and a view of it, then prints change notifications as they arrive, together with
 * the column texts that differ from those last read. Watched holds the remembered texts. It is
 * filled from the view's items before the listener is registered, so that the first notification
 * about an item has something to compare with. The message loop runs on the calling thread, serves
 * the view's windows as well, and hands each notification to Tell, which reads the item again
 * through Watched and prints.
 */
#include "emulator/watch_command.h"

#include <map>
#include <string>
#include <vector>

#include "platform/change_notify.h"
#include "platform/com_memory.h"
#include "platform/shell_view.h"
#include "platform/text.h"

namespace emulator {

namespace {

// The message the registration posts to the listener. It lies in the range left to applications,
// and the loop recognizes notifications by this number and the window together.
constexpr UINT kNotification = WM_USER + 0x100;
// The longest the loop sleeps in GetMessageW before a timer message makes it look at the interrupt
// flag again.
constexpr UINT kInterruptCheckMilliseconds = 100;

constexpr struct {
  LONG event;
  const char* name;
} kEventNames[] = {
    {SHCNE_RENAMEITEM, "SHCNE_RENAMEITEM"},   {SHCNE_CREATE, "SHCNE_CREATE"},
    {SHCNE_DELETE, "SHCNE_DELETE"},           {SHCNE_MKDIR, "SHCNE_MKDIR"},
    {SHCNE_RMDIR, "SHCNE_RMDIR"},             {SHCNE_ATTRIBUTES, "SHCNE_ATTRIBUTES"},
    {SHCNE_UPDATEDIR, "SHCNE_UPDATEDIR"},     {SHCNE_UPDATEITEM, "SHCNE_UPDATEITEM"},
    {SHCNE_RENAMEFOLDER, "SHCNE_RENAMEFOLDER"},
};

std::u16string EventName(LONG event) {
  for (const auto& known : kEventNames) {
    // SHCNE_INTERRUPT is a flag set on top of an event, so it is masked off before comparing:
    // 0x80000002 is still SHCNE_CREATE. An event not in the table is printed as it came, flag
    // included, for example 0x00000100.
    if ((event & ~SHCNE_INTERRUPT) == known.event) return platform::Utf8ToUtf16(known.name);
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(event));
  return platform::Utf8ToUtf16(text);
}

std::u16string Text(STRRET& text, PCUITEMID_CHILD id) {
  LPWSTR string = nullptr;
  if (FAILED(StrRetToStrW(&text, id, &string))) return {};
  std::u16string copy(string);
  CoTaskMemFree(string);
  return copy;
}

// What the watch knows of the folder: its columns' titles and each item's texts under them.
class Watched {
 public:
  explicit Watched(ComPtr<IShellFolder2> folder) : folder_(std::move(folder)) {
    SHELLDETAILS details{};
    // The columns are counted once, up to the first one refused. Read relies on this number
    // staying fixed for the life of the object.
    for (UINT column = 0; SUCCEEDED(folder_->GetDetailsOf(nullptr, column, &details)); ++column) {
      titles_.push_back(Text(details.str, nullptr));
    }
  }

  // The item's name and the columns whose text changed since it was last read, as pairs of
  // (title, new text).
  std::vector<std::pair<std::u16string, std::u16string>> Read(PCUITEMID_CHILD id,
                                                              std::u16string& name) {
    STRRET text{};
    name = SUCCEEDED(folder_->GetDisplayNameOf(id, SHGDN_INFOLDER, &text)) ? Text(text, id) : u"";
    std::vector<std::u16string> texts;
    for (UINT column = 0; column < titles_.size(); ++column) {
      SHELLDETAILS details{};
      // A refused cell is stored as an empty text instead of being skipped, so that texts[column]
      // stays under titles_[column].
      texts.push_back(SUCCEEDED(folder_->GetDetailsOf(id, column, &details))
                          ? Text(details.str, id)
                          : std::u16string());
    }
    std::vector<std::pair<std::u16string, std::u16string>> changed;
    auto known = texts_.find(name);
    // An item not read before reports no changes; its texts are just remembered. If "a.txt" was
    // stored with {"a.txt", "1 KB"} and now reads {"a.txt", "2 KB"}, the second title comes back
    // with "2 KB".
    for (size_t column = 0; known != texts_.end() && column < texts.size(); ++column) {
      if (texts[column] != known->second[column]) changed.emplace_back(titles_[column], texts[column]);
    }
    // Comes after the comparison, because `known` points at the very entry this replaces.
    texts_[name] = std::move(texts);
    return changed;
  }

 private:
  ComPtr<IShellFolder2> folder_;
  std::vector<std::u16string> titles_;
  std::map<std::u16string, std::vector<std::u16string>> texts_;
};

void Print(const CommandOutput& output, const Report& report) {
  // The one-line form is tested first, so it wins when both JSON flags are set.
  output.out << (output.json_lines ? JsonLineOf(report.value)
                 : output.json     ? JsonOf(report)
                                   : TextOf(report, output.style));
  // Flushed after each report, since the command may wait a long time for the next one and a
  // program reading its output through a pipe should not have to.
  output.out.flush();
}

// Prints one notification and what it refreshed.
void Tell(const CommandOutput& output, Watched& watched, LONG event, PCIDLIST_ABSOLUTE item) {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> refreshed;
  // The notification carries an absolute id list, while the folder's methods take an id relative
  // to it, hence the last one. Without an item the event is printed with an empty name and nothing
  // is refreshed.
  if (item != nullptr && !ILIsEmpty(item)) refreshed = watched.Read(ILFindLastID(item), name);
  // The item has been read by now, because its name is needed here; its new values are printed
  // after the event that caused them.
  Print(output, {ReportKind::kDetails, Value::Record({{"event", "event", Value::Text(EventName(event))},
                                                      {"item", "item", Value::Text(name)}})});
  for (const auto& [title, text] : refreshed) {
    Print(output, {ReportKind::kDetails,
                   Value::Record({{"refreshed", "  refreshed",
                                   Value::Record({{"item", "item", Value::Text(name)},
                                                  {"column", "column", Value::Text(title)},
                                                  {"value", "value", Value::Text(text)}})}})});
  }
}

}  // namespace

int RunWatchCommand(const Command& command, ShellSession& session, const CommandOutput& output) {
  const std::string context = "watch " + platform::Utf16ToUtf8(FormatItemPath(command.path));
  ComPtr<IShellFolder> folder;
  Failure failure = session.OpenFolder(command.path, folder);
  if (failure) return ReportFailure(context, failure, output);
  ComPtr<IShellFolder2> details;
  ComPtr<IPersistFolder2> persist;
  PIDLIST_ABSOLUTE absolute = nullptr;
  HRESULT hr = folder.As(&details);
  if (SUCCEEDED(hr)) hr = folder.As(&persist);
  // The registration below needs the folder's absolute id list, which the folder itself knows.
  if (SUCCEEDED(hr)) hr = persist->GetCurFolder(&absolute);
  if (FAILED(hr)) return ReportFailure(context, Failure(hr, u"the folder has no place", "GetCurFolder"), output);
  // Owns the list until the function returns; `entry` below points into it.
  const std::unique_ptr<ITEMIDLIST> list(absolute);

  // The view stays open, and with it the namespace's own watcher of the folder, which was
  // registered first and so hears each notification before this one does.
  HWND frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ComPtr<IShellView> view;
  hr = folder->CreateViewObject(frame, IID_PPV_ARGS(view.ReleaseAndGetAddressOf()));
  const FOLDERSETTINGS settings{FVM_DETAILS, 0};
  HWND view_window = nullptr;
  if (SUCCEEDED(hr)) hr = view->CreateViewWindow(nullptr, &settings, nullptr, nullptr, &view_window);
  if (FAILED(hr)) {
    DestroyWindow(frame);
    return ReportFailure(context, Failure(hr, u"the folder gave no view", "CreateViewWindow"), output);
  }
  Watched watched(details);
  ComPtr<platform::IShellViewContents> contents;
  UINT count = 0;
  // A view without this interface leaves the count at 0. Nothing is remembered then, and the first
  // notification about an item shows no refreshed values.
  if (SUCCEEDED(view.As(&contents))) contents->GetItemCount(&count);
  for (UINT i = 0; i < count; ++i) {
    PITEMID_CHILD id = nullptr;
    // An item the view cannot give is passed over and is remembered when a notification first
    // names it.
    if (FAILED(contents->GetItem(i, &id, nullptr, nullptr))) continue;
    const std::unique_ptr<ITEMIDLIST> owned(id);
    std::u16string name;
    // Read for its side effect of storing the texts; the changes it returns are empty for a new
    // name.
    watched.Read(id, name);
  }

  // A message-only window: it is never shown and exists to receive the notifications and the
  // timer.
  HWND listener = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // FALSE leaves out the levels below, so changes deeper in the tree are not asked for.
  const SHChangeNotifyEntry entry{list.get(), FALSE};
  const ULONG registration =
      SHChangeNotifyRegister(listener, SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery,
                             SHCNE_ALLEVENTS, kNotification, 1, &entry);
  SetTimer(listener, 1, kInterruptCheckMilliseconds, nullptr);
  unsigned told = 0;
  MSG message;
  // The conditions are tested before waiting, so a count of 0 prints nothing and ends at once.
  // GetMessageW returns 0 for WM_QUIT, which ends the watch too.
  while ((!command.count || told < *command.count) &&
         !(output.interrupted != nullptr && *output.interrupted) &&
         GetMessageW(&message, nullptr, 0, 0)) {
    if (message.hwnd != listener || message.message != kNotification) {
      // The view and the namespace's own watcher get their messages through this loop. The timer's
      // message also passes here; its purpose is the new test of the loop condition that follows.
      DispatchMessageW(&message);
      continue;
    }
    PIDLIST_ABSOLUTE* items = nullptr;
    LONG event = 0;
    // With SHCNRF_NewDelivery the message carries a handle and a process id rather than the items,
    // and the lock turns them into the event and its id lists.
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                            static_cast<DWORD>(message.lParam), &items, &event);
    if (lock == nullptr) continue;
    Tell(output, watched, event, items[0]);
    // The id lists belong to the lock, so Tell has to finish with them before this.
    SHChangeNotification_Unlock(lock);
    ++told;
  }
  // Everything is closed in the reverse order of opening: the registration before the window it
  // posts to, and the view before its frame.
  SHChangeNotifyDeregister(registration);
  DestroyWindow(listener);
  view->DestroyViewWindow();
  DestroyWindow(frame);
  return kExitSuccess;
}

}  // namespace emulator
