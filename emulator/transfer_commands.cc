// cp, mv and the interactive shell's clipboard.
#include "emulator/transfer_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "emulator/local_writer.h"
#include "platform/clipboard.h"
#include "platform/drop_files.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/window.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// How many files a copy out of the namespace writes at once.
constexpr size_t kCopyThreads = 8;
// How often a drag moves over the folder's view before it is dropped.
constexpr int kDragMovements = 3;
// How long the emulator reads its messages after a target's last word on a move: the
// namespace tells its service of the outcome once that word is half a second old.
constexpr auto kOutcomeWait = std::chrono::milliseconds(800);

struct TransferCommand {
  std::string_view name;
  CommandKind kind;
  bool shell_only;
};
constexpr TransferCommand kCommands[] = {
    {"cp", CommandKind::kCopy, false},           {"mv", CommandKind::kMove, false},
    {"copy", CommandKind::kClipboardCopy, true}, {"cut", CommandKind::kClipboardCut, true},
    {"paste", CommandKind::kPaste, true},
};

const TransferCommand* Find(std::string_view name) {
  for (const TransferCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string Context(const Command& command) {
  std::string context;
  for (const TransferCommand& known : kCommands) {
    if (known.kind == command.kind) context = std::string(known.name);
  }
  for (const std::string& operand : command.operands) context += ' ' + operand;
  return context;
}

CLIPFORMAT Registered(LPCWSTR name) {
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatW(name));
}

Failure SetDword(IDataObject* data, LPCWSTR format, DWORD value) {
  HRESULT hr = platform::SetGlobalData(data, Registered(format), &value, sizeof value);
  if (FAILED(hr))
    return Failure(hr, u"the data object takes no \"" + std::u16string(format) + u"\"",
                   "IDataObject::SetData");
  return {};
}

// Reads this thread's messages for `time`, so that what the namespace does on a timer is done.
void ReadMessagesFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  MSG message;
  while (std::chrono::steady_clock::now() < end) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// Tells the source of a completed transfer what was done, as the file manager does after a
// drop or a paste: a move it made itself lets the source delete the items.
Failure ReportOutcome(IDataObject* data, DWORD effect, bool paste) {
  Failure failure = SetDword(data, CFSTR_PERFORMEDDROPEFFECT, effect);
  if (!failure) failure = SetDword(data, CFSTR_LOGICALPERFORMEDDROPEFFECT, effect);
  if (!failure && paste) failure = SetDword(data, CFSTR_PASTESUCCEEDED, effect);
  ReadMessagesFor(kOutcomeWait);
  return failure;
}

FILETIME ToFileTime(const timespec& time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  const auto ticks = static_cast<std::uint64_t>(
      (time.tv_sec + kSecondsFrom1601To1970) * 10'000'000 + time.tv_nsec / 100);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::u16string DescriptorName(const FILEDESCRIPTORW& descriptor) {
  const WCHAR* name = descriptor.cFileName;
  return std::u16string(name, std::find(name, name + MAX_PATH, u'\0'));
}

// The descriptor list of `data`, checked against the block it came in.
Failure ReadDescriptors(IDataObject* data, std::vector<FILEDESCRIPTORW>& list) {
  FORMATETC wanted = platform::ContentFormat(Registered(CFSTR_FILEDESCRIPTORW), TYMED_HGLOBAL);
  STGMEDIUM medium{};
  HRESULT hr = data->GetData(&wanted, &medium);
  if (FAILED(hr)) return Failure(hr, u"the items give no descriptors", "IDataObject::GetData");
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
  const SIZE_T size = GlobalSize(medium.hGlobal);
  UINT count = 0;
  if (bytes != nullptr && size >= sizeof count) std::memcpy(&count, bytes, sizeof count);
  const SIZE_T room = size < sizeof count ? 0 : (size - sizeof count) / sizeof(FILEDESCRIPTORW);
  Failure failure;
  if (bytes == nullptr || size < sizeof count || count > room) {
    failure = Failure(CLIPBRD_E_BAD_DATA, u"the descriptor list claims " +
                                              platform::Utf8ToUtf16(std::to_string(count)) +
                                              u" entries, and its block holds " +
                                              platform::Utf8ToUtf16(std::to_string(room)));
  } else {
    list.resize(count);
    std::memcpy(list.data(), bytes + sizeof count, count * sizeof(FILEDESCRIPTORW));
    for (const FILEDESCRIPTORW& descriptor : list) {
      if (std::find(descriptor.cFileName, descriptor.cFileName + MAX_PATH, u'\0') ==
          descriptor.cFileName + MAX_PATH) {
        failure = Failure(CLIPBRD_E_BAD_DATA, u"a descriptor's name has no end");
        break;
      }
    }
  }
  if (bytes != nullptr) GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return failure;
}

bool IsFolder(const FILEDESCRIPTORW& descriptor) {
  return (descriptor.dwFlags & FD_ATTRIBUTES) != 0 &&
         (descriptor.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The content of descriptor `index`, a file, into `writer`'s folder with its times.
Failure CopyFileOut(IDataObject* data, const FILEDESCRIPTORW& descriptor, size_t index,
                    LocalWriter& writer) {
  static const CLIPFORMAT contents = Registered(CFSTR_FILECONTENTS);
  const std::u16string name = DescriptorName(descriptor);
  FORMATETC wanted = platform::ContentFormat(contents, TYMED_ISTREAM, static_cast<LONG>(index));
  STGMEDIUM medium{};
  HRESULT hr = data->GetData(&wanted, &medium);
  if (FAILED(hr) || medium.tymed != TYMED_ISTREAM) {
    ReleaseStgMedium(&medium);
    return Failure(FAILED(hr) ? hr : DV_E_TYMED, u"the content of " + name + u" is not to be had",
                   "IDataObject::GetData");
  }
  Failure failure = writer.WriteFile(name, medium.pstm);
  ReleaseStgMedium(&medium);
  if (!failure && (descriptor.dwFlags & FD_WRITESTIME) != 0) {
    failure = writer.SetTimes(
        name, &descriptor.ftLastWriteTime,
        (descriptor.dwFlags & FD_ACCESSTIME) != 0 ? &descriptor.ftLastAccessTime : nullptr);
  }
  return failure;
}

// Every descriptor and its contents into `writer`'s folder: the names checked and the folders
// made first, in order; then the files, several at once, so that one file's wait for its
// content overlaps the others' copying; the folders' times last, as writing into them changes
// them. The first failure in the list's order is the one told.
Failure CopyContentsOut(IDataObject* data, const std::vector<FILEDESCRIPTORW>& list,
                        LocalWriter& writer) {
  std::vector<size_t> files;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::u16string name = DescriptorName(list[i]);
    fs::path ignored;
    if (Failure failure = writer.PathOf(name, ignored)) return failure;
    if (name.find(u'\\') == std::u16string::npos) writer.transferred().names.push_back(name);
    if (!IsFolder(list[i])) {
      files.push_back(i);
      continue;
    }
    if (Failure failure = writer.MakeFolder(name)) return failure;
    ++writer.transferred().folders;
  }
  std::vector<Failure> failures(files.size());
  std::atomic<size_t> next = 0;
  std::atomic<bool> failed = false;
  const auto copy_files = [&] {
    for (size_t k; !failed && (k = next++) < files.size();) {
      failures[k] = CopyFileOut(data, list[files[k]], files[k], writer);
      if (failures[k]) failed = true;
    }
  };
  {
    std::vector<std::jthread> threads;
    try {
      for (size_t t = 1; t < std::min(files.size(), kCopyThreads); ++t)
        threads.emplace_back(copy_files);
    } catch (const std::system_error&) {
      // No more threads to be had: those there are copy the rest.
    }
    copy_files();
  }
  for (Failure& failure : failures) {
    if (failure) return failure;
  }
  for (auto descriptor = list.rbegin(); descriptor != list.rend(); ++descriptor) {
    if (IsFolder(*descriptor) && (descriptor->dwFlags & FD_WRITESTIME) != 0) {
      if (Failure failure =
              writer.SetTimes(DescriptorName(*descriptor), &descriptor->ftLastWriteTime, nullptr))
        return failure;
    }
  }
  return {};
}

// A local file or folder tree at `from` as `name` in `writer`'s folder; links are not followed.
Failure CopyLocalTree(const fs::path& from, const std::u16string& name, LocalWriter& writer) {
  struct stat status {};
  if (lstat(from.c_str(), &status) != 0)
    return Failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                   platform::Utf8ToUtf16(from.string()) + u" is gone");
  Failure failure;
  if (S_ISDIR(status.st_mode)) {
    failure = writer.MakeFolder(name);
    ++writer.transferred().folders;
    std::error_code error;
    for (fs::directory_iterator entry(from, error), end; !failure && !error && entry != end;
         entry.increment(error)) {
      failure = CopyLocalTree(
          entry->path(), name + u"\\" + platform::Utf8ToUtf16(entry->path().filename().string()),
          writer);
    }
    if (!failure && error)
      failure = Failure(E_ACCESSDENIED, u"cannot read " + platform::Utf8ToUtf16(from.string()));
  } else if (S_ISREG(status.st_mode)) {
    ComPtr<IStream> stream;
    const std::u16string windows = platform::PosixToWindowsPath(from.string());
    HRESULT hr = SHCreateStreamOnFileEx(windows.c_str(), STGM_READ, FILE_ATTRIBUTE_NORMAL, FALSE,
                                        nullptr, stream.ReleaseAndGetAddressOf());
    failure = FAILED(hr) ? Failure(hr, u"cannot read " + windows, "SHCreateStreamOnFileEx")
                         : writer.WriteFile(name, stream.Get());
  }
  // Links and special files are left where they are.
  if (!failure && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
    const FILETIME written = ToFileTime(status.st_mtim);
    failure = writer.SetTimes(name, &written, nullptr);
  }
  return failure;
}

// The paths the data object gives, each copied as the item it is.
Failure CopyPathsOut(IDataObject* data, LocalWriter& writer) {
  FORMATETC wanted = platform::ContentFormat(CF_HDROP, TYMED_HGLOBAL);
  STGMEDIUM medium{};
  HRESULT hr = data->GetData(&wanted, &medium);
  if (FAILED(hr) || medium.tymed != TYMED_HGLOBAL) {
    ReleaseStgMedium(&medium);
    return Failure(FAILED(hr) ? hr : DV_E_TYMED,
                   u"the items give neither their contents nor their paths",
                   "IDataObject::GetData");
  }
  const std::vector<std::u16string> paths = platform::DropFilePaths(medium.hGlobal);
  ReleaseStgMedium(&medium);
  for (const std::u16string& path : paths) {
    std::optional<std::string> posix = platform::WindowsToPosixPath(path);
    if (!posix) return Failure(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), path + u" is not here");
    const std::u16string name(PathFindFileNameW(path.c_str()));
    writer.transferred().names.push_back(name);
    if (Failure failure = CopyLocalTree(*posix, name, writer)) return failure;
  }
  return {};
}

Report TransferReport(const std::u16string& destination, DWORD effect,
                      const Transferred& transferred) {
  std::vector<Value> names;
  for (const std::u16string& name : transferred.names) names.push_back(Value::Text(name));
  return {ReportKind::kDetails,
          Value::Record({
              {"destination", "to", Value::Text(destination)},
              {"effect", "done", Value::Text(effect == DROPEFFECT_MOVE ? u"moved" : u"copied")},
              {"files", "files", Value::Number(static_cast<std::int64_t>(transferred.files))},
              {"folders", "folders", Value::Number(static_cast<std::int64_t>(transferred.folders))},
              {"bytes", "bytes", Value::Number(static_cast<std::int64_t>(transferred.bytes))},
              {"items", "items", Value::List(std::move(names))},
          })};
}

int Print(const Report& report, const CommandOutput& output) {
  output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  return kExitSuccess;
}

}  // namespace

Failure DropFilesObject(const std::vector<std::u16string>& paths, ComPtr<IDataObject>& data) {
  data.Reset();
  HRESULT hr =
      SHCreateDataObject(nullptr, 0, nullptr, nullptr, IID_PPV_ARGS(data.ReleaseAndGetAddressOf()));
  HDROP drop = SUCCEEDED(hr) ? platform::CreateDropFiles(paths) : nullptr;
  if (drop == nullptr) return Failure(E_OUTOFMEMORY, u"no room for the paths");
  hr = platform::SetGlobalData(data.Get(), CF_HDROP, GlobalLock(drop), GlobalSize(drop));
  GlobalUnlock(drop);
  GlobalFree(drop);
  if (FAILED(hr)) {
    data.Reset();
    return Failure(hr, u"no room for the paths");
  }
  return {};
}

// cp or mv of namespace items into the local folder that the last operand names.
int CopyOut(const Command& command, NamespaceSession& session, const CommandOutput& output) {
  const fs::path folder = fs::absolute(command.operands.back()).lexically_normal();
  std::error_code error;
  if (!fs::is_directory(folder, error))
    return ReportFailure(Context(command),
                         Failure(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                                 platform::Utf8ToUtf16(folder.string()) + u" is no local folder"),
                         output);
  const std::vector<ItemPath> items(command.operand_paths.begin(), command.operand_paths.end() - 1);
  ComPtr<IDataObject> data;
  if (Failure failure = session.DataObjectOf(items, data))
    return ReportFailure(Context(command), failure, output);

  // Descriptors and contents where the items offer them, else their paths. A descriptor list
  // that is there but damaged fails: it is no reason to try another way.
  FORMATETC offered = platform::ContentFormat(Registered(CFSTR_FILEDESCRIPTORW), TYMED_HGLOBAL);
  const bool contents = data->QueryGetData(&offered) == S_OK;
  std::vector<FILEDESCRIPTORW> descriptors;
  if (contents) {
    if (Failure failure = ReadDescriptors(data.Get(), descriptors))
      return ReportFailure(Context(command), failure, output);
  }
  std::uint64_t files = 0, bytes = 0;
  for (const FILEDESCRIPTORW& descriptor : descriptors) {
    if (IsFolder(descriptor)) continue;
    ++files;
    if ((descriptor.dwFlags & FD_FILESIZE) != 0)
      bytes += (std::uint64_t{descriptor.nFileSizeHigh} << 32) | descriptor.nFileSizeLow;
  }
  Progress progress(output.progress ? &output.err : nullptr, files, bytes);
  LocalWriter writer(folder, progress);
  Failure failure = contents ? CopyContentsOut(data.Get(), descriptors, writer)
                             : CopyPathsOut(data.Get(), writer);
  if (failure) return ReportFailure(Context(command), failure, output);
  // A move is complete now: the source may delete what it gave.
  const DWORD effect = command.kind == CommandKind::kMove ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if (effect == DROPEFFECT_MOVE) {
    if (Failure reported = ReportOutcome(data.Get(), effect, false))
      return ReportFailure(Context(command), reported, output);
  }
  return Print(TransferReport(platform::Utf8ToUtf16(folder.string()), effect, writer.transferred()),
               output);
}

// cp or mv of local files and folders into the namespace folder that the last operand names.
int CopyIn(const Command& command, NamespaceSession& session, const CommandOutput& output) {
  const ItemPath& folder = command.operand_paths.back();
  std::vector<std::u16string> paths;
  std::vector<fs::path> sources;
  for (size_t i = 0; i + 1 < command.operands.size(); ++i) {
    sources.push_back(fs::absolute(command.operands[i]).lexically_normal());
    paths.push_back(platform::PosixToWindowsPath(sources.back().string()));
  }
  ComPtr<IDataObject> data;
  if (Failure failure = DropFilesObject(paths, data))
    return ReportFailure(Context(command), failure, output);

  Listing before;
  if (Failure failure = session.List(folder, before))
    return ReportFailure(Context(command), failure, output);
  const bool move = command.kind == CommandKind::kMove;
  DWORD effect = DROPEFFECT_NONE;
  if (Failure failure =
          session.DragInto(folder, data.Get(), move ? MK_SHIFT : 0, kDragMovements, effect))
    return ReportFailure(Context(command), failure, output);
  if (effect == DROPEFFECT_NONE)
    return ReportFailure(Context(command),
                         Failure(E_ABORT, FormatItemPath(folder) + u" took nothing of the drop"),
                         output);
  // The drop's answer says what the folder would do; what it holds now says what it did.
  Listing after;
  if (Failure failure = session.List(folder, after))
    return ReportFailure(Context(command), failure, output);
  Transferred transferred;
  for (const ItemSummary& item : after.items) {
    const bool known = std::any_of(before.items.begin(), before.items.end(),
                                   [&](const ItemSummary& old) { return old.name == item.name; });
    if (!known) transferred.names.push_back(item.name);
  }
  if (transferred.names.size() < sources.size())
    return ReportFailure(
        Context(command),
        Failure(E_FAIL, u"the drop into " + FormatItemPath(folder) + u" did not complete" +
                            (move ? u"; nothing was deleted here" : u"")),
        output);
  for (const fs::path& source : sources) {
    std::error_code error;
    for (fs::recursive_directory_iterator entry(source, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->is_regular_file(error)) {
        ++transferred.files;
        transferred.bytes += entry->file_size(error);
      } else if (entry->is_directory(error)) {
        ++transferred.folders;
      }
    }
    if (fs::is_directory(source, error)) {
      ++transferred.folders;
    } else {
      ++transferred.files;
      transferred.bytes += fs::file_size(source, error);
    }
    if (move && effect == DROPEFFECT_MOVE) fs::remove_all(source, error);
  }
  return Print(TransferReport(FormatItemPath(folder), effect, transferred), output);
}

namespace {

// copy or cut: the items' data object on the clipboard, with the effect it prefers.
int ToClipboard(const Command& command, NamespaceSession& session, const CommandOutput& output) {
  ComPtr<IDataObject> data;
  if (Failure failure = session.DataObjectOf(command.operand_paths, data))
    return ReportFailure(Context(command), failure, output);
  const bool cut = command.kind == CommandKind::kClipboardCut;
  if (Failure failure = SetDword(data.Get(), CFSTR_PREFERREDDROPEFFECT,
                                 cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY | DROPEFFECT_LINK))
    return ReportFailure(Context(command), failure, output);
  OleSetClipboard(data.Get());
  Transferred listed;
  for (const ItemPath& path : command.operand_paths) listed.names.push_back(path.back());
  return Print(TransferReport(u"the clipboard", cut ? DROPEFFECT_MOVE : DROPEFFECT_COPY, listed),
               output);
}

// paste: the clipboard into a folder, as the file manager pastes.
int Paste(const Command& command, NamespaceSession& session, const CommandOutput& output) {
  const ItemPath& folder = command.operand_paths.front();
  ComPtr<IDataObject> data;
  OleGetClipboard(data.ReleaseAndGetAddressOf());
  DWORD preferred = DROPEFFECT_NONE;
  if (!data ||
      FAILED(platform::GetDwordData(data.Get(), Registered(CFSTR_PREFERREDDROPEFFECT), &preferred)))
    return ReportFailure(Context(command),
                         Failure(DV_E_FORMATETC, u"the clipboard holds nothing to paste"), output);
  DWORD effect = preferred;
  if (Failure failure = session.PasteInto(folder, data.Get(), effect))
    return ReportFailure(Context(command), failure, output);
  if (effect == DROPEFFECT_NONE)
    return ReportFailure(Context(command),
                         Failure(E_ABORT, FormatItemPath(folder) + u" took nothing of the paste"),
                         output);
  // A cut is pasted once: the source is told the move completed, and the clipboard empties.
  if (effect == DROPEFFECT_MOVE) {
    if (Failure failure = ReportOutcome(data.Get(), effect, true))
      return ReportFailure(Context(command), failure, output);
    OleSetClipboard(nullptr);
  }
  return Print(TransferReport(FormatItemPath(folder), effect, {}), output);
}

}  // namespace

bool IsTransferCommand(std::string_view name) {
  return Find(name) != nullptr;
}

std::optional<Command> ParseTransferCommand(std::string_view name,
                                            std::span<const std::string> args, const ItemPath& base,
                                            bool in_shell, std::string& error) {
  const TransferCommand* known = Find(name);
  if (known == nullptr) {
    error = "unknown command \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  if (known->shell_only && !in_shell) {
    error = std::string(name) + " works inside shell, where the clipboard lives";
    return std::nullopt;
  }
  const size_t needed = known->kind == CommandKind::kPaste ? 0 : known->shell_only ? 1 : 2;
  if (args.size() < needed) {
    error = std::string(name) + (needed == 1 ? " needs a PATH" : " needs a SOURCE and a DEST");
    return std::nullopt;
  }
  if (known->kind == CommandKind::kPaste && args.size() > 1) {
    error = "paste takes one FOLDER, not also \"" + args[1] + "\"";
    return std::nullopt;
  }
  Command command;
  command.kind = known->kind;
  command.operands.assign(args.begin(), args.end());
  for (const std::string& operand : command.operands)
    command.operand_paths.push_back(ResolveItemPath(platform::Utf8ToUtf16(operand), base));
  if (known->kind == CommandKind::kPaste && args.empty()) command.operand_paths.push_back(base);
  return command;
}

int RunTransferCommand(const Command& command, NamespaceSession& session,
                       const CommandOutput& output) {
  switch (command.kind) {
    case CommandKind::kCopy:
    case CommandKind::kMove: {
      // Sources that exist here go in; otherwise they are the namespace's, going out.
      const bool local = std::all_of(command.operands.begin(), command.operands.end() - 1,
                                     [](const std::string& operand) {
                                       struct stat status {};
                                       return lstat(operand.c_str(), &status) == 0;
                                     });
      return local ? CopyIn(command, session, output) : CopyOut(command, session, output);
    }
    case CommandKind::kClipboardCopy:
    case CommandKind::kClipboardCut:
      return ToClipboard(command, session, output);
    case CommandKind::kPaste:
      return Paste(command, session, output);
    default:
      return ReportFailure(Context(command), Failure(E_INVALIDARG, u"not a transfer command"),
                           output);
  }
}

}  // namespace emulator
