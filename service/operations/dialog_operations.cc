/*
 * Supports the common Open and Save dialogs. Two operations return fixed words for recognising a
 * dialog by its title. The other two run before a file is opened or saved: they resolve the
 * folder, look the typed name up in it and report whether the dialog may go on. Neither creates or
 * opens a file.
 */
#include "service/operations/dialog_operations.h"

#include "platform/text.h"
#include "service/operations/id_lists.h"

namespace service {
namespace {

contract::List<std::u16string> Words(std::initializer_list<const char16_t*> words) {
  contract::List<std::u16string> list;
  for (const char16_t* word : words) list.emplace_back(word);
  return list;
}

// The names of a file-name box: `"a.txt" "b.txt"`, or one name as it stands.
std::vector<std::u16string> NamesOf(std::u16string_view text) {
  if (text.empty() || text.front() != u'"') return {std::u16string(text)};
  std::vector<std::u16string> names;
  // For `"a.txt" "b.txt"` the first round finds quotes at 0 and 6, takes the 5 characters between
  // them and goes on at 7; the next quotes are at 8 and 14. What lies between two quoted names is
  // skipped, and an empty pair of quotes adds no name.
  for (std::size_t at = 0; (at = text.find(u'"', at)) != std::u16string_view::npos;) {
    const std::size_t end = text.find(u'"', at + 1);
    if (end == std::u16string_view::npos) break;
    if (end > at + 1) names.emplace_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return names;
}

}  // namespace

Result<std::optional<contract::List<std::u16string>>> GetOpenDialogWordList(
    Call&, const contract::DataSourceRequest&) {
  return std::optional(Words({u"choose", u"select", u"import", u"upload", u"attach"}));
}

Result<std::optional<contract::List<std::u16string>>> GetSaveDialogWordList(
    Call&, const contract::DataSourceRequest&) {
  return std::optional(Words({u"export", u"download"}));
}

Result<contract::NoResult> PrepareToOpenFile(Call& call,
                                             const contract::FolderFileRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  const std::u16string text = request.fileName.value_or(u"");
  if (text.empty()) return contract::NoResult{};
  for (const std::u16string& name : NamesOf(text)) {
    Result<Item> file = call.store.FindChild(folder.id, name);
    // A folder of that name is refused like a missing file, since it cannot be opened as one. The
    // first name that fails decides the answer.
    if (!file.ok() || file->is_folder()) {
      // A folder with an empty name has nothing to quote in the message, so it is called the
      // workspace.
      const std::string where =
          folder.name.empty() ? "the workspace" : "'" + platform::Utf16ToUtf8(folder.name) + "'";
      return Status(StatusCode::kNotFound,
                    "There is no file '" + platform::Utf16ToUtf8(name) + "' in " + where + ".");
    }
  }
  return contract::NoResult{};
}

Result<bool> PrepareToSaveFile(Call& call, const contract::PrepareToSaveFileRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  const std::u16string name = request.fileName.value_or(u"");
  // A bad name is answered with false, not a fault, so the dialog stays open and the user can type
  // another.
  if (!call.store.CheckChildName(folder.id, name).ok()) return false;
  Result<Item> existing = call.store.FindChild(folder.id, name);
  if (!existing.ok() && existing.status().code() != StatusCode::kNotFound) {
    return existing.status();
  }
  // Not found means the name is free, and an existing file may be overwritten; only a folder in
  // its place gives false.
  return !existing.ok() || !existing->is_folder();
}

}  // namespace service
