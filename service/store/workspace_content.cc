// The content of files: opened and read for the streams the service hands out, and written
// whole, as a new file or as new content of one that exists.
#include <utility>

#include "platform/text.h"
#include "service/store/workspace_store.h"
#include "service/store/workspace_store_internal.h"

namespace service {
namespace fs = std::filesystem;

Result<disk::FileReader> WorkspaceStore::OpenFile(std::u16string_view id) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForLookup());
  TARN_ASSIGN_OR_RETURN(Located item, Locate(transaction, id));
  if (item.row.kind != ItemKind::kFile) {
    return Status(StatusCode::kInvalidArgument,
                  "'" + Display(item.relative) + "' is a folder, not a file.");
  }
  TARN_ASSIGN_OR_RETURN(disk::FileReader reader, disk::FileReader::Open(item.absolute));
  // A link changed after Locate looked must not lead the read out of the tree.
  TARN_ASSIGN_OR_RETURN(const fs::path real, reader.RealPath());
  if (!InTree(real)) return NoLongerExists(ItemKind::kFile, item.relative);
  return reader;
}

Result<std::vector<std::uint8_t>> WorkspaceStore::ReadFile(std::u16string_view id) {
  TARN_ASSIGN_OR_RETURN(disk::FileReader reader, OpenFile(id));
  std::vector<std::uint8_t> content;
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t size = content.size();
    content.resize(size + kChunk);
    TARN_ASSIGN_OR_RETURN(const std::size_t count, reader.Read(std::span(content).subspan(size)));
    content.resize(size + count);
    if (count == 0) return content;
  }
}

Result<Item> WorkspaceStore::WriteFile(std::u16string_view folder_id, std::u16string_view name,
                                       std::span<const std::uint8_t> content,
                                       std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  TARN_RETURN_IF_FAILED(CheckNewChild(folder.relative, name, 0));

  // The file that has the name in any case gets the new content.
  TARN_ASSIGN_OR_RETURN(std::optional<std::string> found, NameOnDisk(folder.absolute, name));
  const std::string disk_name = found.value_or(platform::Utf16ToUtf8(name));
  fs::path target = folder.absolute / disk_name;
  std::optional<ItemRow> existing;
  if (found) {
    TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::StatFollowingLinks(target));
    Result<fs::path> followed = entry && entry->link ? LinkTarget(folder, *entry) : target;
    if (!entry || entry->kind != ItemKind::kFile || !ItemName(disk_name) || !followed.ok()) {
      return Status(StatusCode::kAlreadyExists, "'" + disk_name + "' in " +
                                                    FolderDisplay(folder.relative) +
                                                    " is not a file, so it cannot be written.");
    }
    target = *followed;  // a link's file gets the content; the link stays
    TARN_ASSIGN_OR_RETURN(existing, AdoptEntry(transaction, folder.row.number, *entry));
  }

  const fs::path written = NewScratchPath(kStaging);
  // Steps inside `.tarn` need no journal: what a cut-off change leaves there goes at the next open.
  TARN_RETURN_IF_FAILED(disk::WriteNewFile(written, content));
  transaction.OnRollback([written] { (void)disk::RemoveTree(written); });
  ItemRow row;
  std::optional<fs::path> backup;
  if (existing) {
    // The old content stays reachable under a second name until the change has committed.
    backup = NewScratchPath(kStaging);
    TARN_RETURN_IF_FAILED(disk::HardLink(target, *backup));
    transaction.OnRollback([backup = *backup] { (void)disk::RemoveTree(backup); });
    TARN_RETURN_IF_FAILED(
        transaction.Step(UndoStep::Replace(*backup, target), [&]() -> Status {
          std::error_code error;
          fs::rename(written, target, error);
          if (!error) return Status();
          return Status(StatusCode::kIoError,
                        "Could not replace '" + target.string() + "': " + error.message() + ".");
        }));
    TARN_RETURN_IF_FAILED(transaction.session().MarkModified(existing->number, user));
    row = std::move(*existing);
    row.properties.modified_by = user;
  } else {
    TARN_RETURN_IF_FAILED(transaction.Step(UndoStep::Remove(target),
                                           [&] { return disk::Rename(written, target); }));
    TARN_ASSIGN_OR_RETURN(
        row, transaction.session().Insert(folder.row.number, disk_name, ItemKind::kFile, user));
  }
  // Read before the commit: once committed, the change must not be reported as failed.
  TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::Stat(target));
  if (!entry) return NoLongerExists(ItemKind::kFile, Join(folder.relative, disk_name));
  TARN_RETURN_IF_FAILED(transaction.Commit());
  if (backup) (void)disk::RemoveTree(*backup);
  return MakeItem(row, *entry);
}

}  // namespace service
