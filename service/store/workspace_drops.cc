// What a drop or a paste brings into a folder: items moved from elsewhere in the workspace, and
// files and folder trees copied in from outside paths.
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/text.h"
#include "service/store/name_rules.h"
#include "service/store/workspace_store.h"
#include "service/store/workspace_store_internal.h"

namespace service {
namespace fs = std::filesystem;

namespace {

// Brings items into a folder, either by moving them within the workspace or by copying paths on
// the disk. Both ways go through the whole list first, settling free names and checking path
// lengths, so a refused item stops the change before any file is touched. Each rename into the
// folder then runs with its undo and is followed by its row change, in one transaction committed
// at the end. Copies are completed in a scratch folder before they are renamed into place, and the
// rows for what lies inside them come from walking the finished copy.
NameKind NameKindOf(ItemKind kind) {
  return kind == ItemKind::kFolder ? NameKind::kFolder : NameKind::kFile;
}

// A copy's document properties: the source's, created and modified by the copier.
DocumentProperties CopiedProperties(DocumentProperties properties, std::u16string_view user) {
  // `properties` is the function's own copy, so the source's row stays as it is.
  properties.created_by = user;
  properties.modified_by = user;
  return properties;
}

// Gives everything inside the copied folder `folder` (row `folder_number`) its row; entries
// that have a row below `source_number` (0 for a copy from outside) take its properties.
Status RecordCopiedTree(MetadataDb::Session& session, std::int64_t folder_number,
                        const fs::path& folder, std::int64_t source_number,
                        std::u16string_view user) {
  // Walks the copy on the disk and not the rows of the source, so an entry that the database had
  // not yet seen in the source gets its row too.
  TARN_ASSIGN_OR_RETURN(std::vector<disk::Entry> entries, disk::ReadFolder(folder));
  for (const disk::Entry& entry : entries) {
    // The row comes first: its number is needed for the properties and as the parent of whatever
    // lies inside.
    TARN_ASSIGN_OR_RETURN(ItemRow row, session.Insert(folder_number, entry.name, entry.kind, user));
    std::optional<ItemRow> source;
    if (source_number != 0) {
      TARN_ASSIGN_OR_RETURN(std::optional<ItemRow> found,
                            session.FindChild(source_number, entry.name));
      // A row of the other kind is out of date, say a file's row where a folder now has the name,
      // and its properties belong to something that is gone.
      if (found && found->kind == entry.kind) source = std::move(found);
    }
    if (source) {
      TARN_RETURN_IF_FAILED(
          session.SetProperties(row.number, CopiedProperties(source->properties, user)));
    }
    if (entry.kind == ItemKind::kFolder) {
      // Without a matching source row the walk goes on with 0, so everything further down is
      // recorded like a copy from outside.
      TARN_RETURN_IF_FAILED(RecordCopiedTree(session, row.number, folder / entry.name,
                                             source ? source->number : 0, user));
    }
  }
  return Status();
}

}  // namespace

// The answer holds the items that were really moved, so it can be shorter than `ids`.
Result<std::vector<Item>> WorkspaceStore::Move(std::span<const std::u16string> ids,
                                               std::u16string_view folder_id,
                                               std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  std::vector<Located> items;
  for (const std::u16string& id : ids) {
    TARN_ASSIGN_OR_RETURN(Located item, Locate(transaction, id));
    // Moving "docs" into "docs/old" would put the folder inside itself. Any target lies within the
    // workspace folder, so that one is caught here too and only gets its own message.
    if (IsWithin(folder.relative, item.relative)) {
      return Status(StatusCode::kInvalidArgument,
                    item.row.parent == 0
                        ? std::string("The workspace folder itself cannot be moved.")
                        : "'" + Display(item.relative) + "' cannot be moved into itself.");
    }
    items.push_back(std::move(item));
  }
  // An item inside another moved folder goes with it; one already in the folder stays.
  std::vector<const Located*> moves = Topmost(items);
  // This has to follow Topmost. With "docs" already in the folder and "docs/a.txt" chosen as well,
  // Topmost keeps only "docs" and nothing moves; the other way round the file would be pulled out
  // of its folder.
  std::erase_if(moves, [&](const Located* item) { return item->row.parent == folder.row.number; });
  TARN_ASSIGN_OR_RETURN(std::unordered_set<std::u16string> taken, TakenNames(folder.absolute));
  std::vector<std::string> names;
  for (const Located* item : moves) {
    const std::u16string name =
        UniqueName(platform::Utf8ToUtf16(item->row.name), NameKindOf(item->row.kind), taken);
    std::size_t longest_below = 0;
    // A move to a deeper folder lengthens the paths below even if the name stays, so each moved
    // folder is measured.
    if (item->row.kind == ItemKind::kFolder) {
      TARN_ASSIGN_OR_RETURN(longest_below,
                            LongestPathBelow(item->absolute, TreeCheck::kLengthOnly));
    }
    TARN_RETURN_IF_FAILED(CheckNewChild(folder.relative, name, longest_below));
    // Two items called "a.txt" can come from different folders; the second must find the name
    // taken by the first, though nothing is on the disk yet.
    taken.insert(platform::ToUpperString(name));
    names.push_back(platform::Utf16ToUtf8(name));
  }

  // names[i] belongs to moves[i], so neither list may change between the two loops.
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Located& item = *moves[i];
    const fs::path target = folder.absolute / names[i];
    TARN_RETURN_IF_FAILED(transaction.Step(UndoStep::Rename(target, item.absolute),
                                           [&] { return disk::Rename(item.absolute, target); }));
    TARN_RETURN_IF_FAILED(
        transaction.session().Move(item.row.number, folder.row.number, names[i], user));
  }
  TARN_RETURN_IF_FAILED(transaction.Commit());

  // The change stands by now, so the answer is made from memory, without a read that could fail.
  std::vector<Item> moved;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    ItemRow row = moves[i]->row;
    row.parent = folder.row.number;
    row.name = names[i];
    row.properties.modified_by = user;
    moved.push_back(MakeItem(row, moves[i]->entry));
  }
  return moved;
}

Result<std::vector<Item>> WorkspaceStore::CopyIn(std::u16string_view folder_id,
                                                 std::span<const fs::path> sources,
                                                 std::u16string_view user) {
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located folder, LocateFolder(transaction, folder_id));
  TARN_ASSIGN_OR_RETURN(std::unordered_set<std::u16string> taken, TakenNames(folder.absolute));

  // What the first loop has settled about one source, so that the second has only disk and
  // database work left.
  struct Copy {
    fs::path source;
    std::string name;  // in the target folder
    ItemKind kind;
    std::optional<ItemRow> source_row;  // for a copy of an item of this workspace
  };
  std::vector<Copy> copies;
  const fs::path store = root_path_ / kStoreFolder;
  for (const fs::path& source : sources) {
    TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::Stat(source));
    if (!entry) {
      return Status(StatusCode::kNotFound, "'" + source.string() +
                                               "' does not exist or is neither a file nor a "
                                               "folder.");
    }
    std::error_code error;
    // Resolved before it is compared, so a source reached through a link or ".." is judged by
    // where it leads.
    const fs::path canonical = fs::canonical(source, error);
    if (error) return Status(StatusCode::kIoError, "Could not read '" + source.string() + "'.");
    if (IsPathWithin(canonical, store)) {
      return Status(StatusCode::kInvalidArgument,
                    "'" + source.string() + "' belongs to the workspace's own records.");
    }
    std::size_t longest_below = 0;
    if (entry->kind == ItemKind::kFolder) {
      if (IsPathWithin(folder.absolute, canonical)) {
        return Status(StatusCode::kInvalidArgument,
                      "The folder '" + source.string() + "' cannot be copied into itself.");
      }
      TARN_ASSIGN_OR_RETURN(longest_below, LongestPathBelow(source, TreeCheck::kCopyable));
    }
    // The resolved path ends in a real name: "/data/in/.." becomes "/data" and is copied as
    // "data".
    std::optional<std::u16string> name = platform::DecodeUtf8(canonical.filename().string());
    if (!name) {
      return Status(StatusCode::kInvalidName,
                    "The name of '" + source.string() + "' is not valid text.");
    }
    // A name from outside that breaks the rules is refused and not altered; only a clash is solved
    // with another name.
    TARN_RETURN_IF_FAILED(ValidateName(*name));
    const std::u16string chosen = UniqueName(*name, NameKindOf(entry->kind), taken);
    // The chosen name can differ from the one just validated, so it is checked itself, now with
    // the path lengths.
    TARN_RETURN_IF_FAILED(CheckNewChild(folder.relative, chosen, longest_below));
    taken.insert(platform::ToUpperString(chosen));
    copies.push_back({canonical, platform::Utf16ToUtf8(chosen), entry->kind, std::nullopt});

    // A copy of one of the workspace's own documents keeps its properties.
    const fs::path inside = canonical.lexically_relative(root_path_);
    // A path outside begins with "..": seen from "/ws", "/home/x.txt" is "../home/x.txt". One
    // inside, such as "docs/a.txt", is split into its names for the lookup.
    if (!inside.empty() && *inside.begin() != "..") {
      std::vector<std::u16string> names;
      for (const fs::path& part : inside) names.push_back(platform::Utf8ToUtf16(part.string()));
      Result<Located> item = LocateByPath(transaction, names);
      // A failed lookup is no error: the copy then goes ahead without a source's properties.
      if (item.ok()) copies.back().source_row = std::move(item->row);
    }
  }
  // Only an empty `sources` ends here, since a refused source has already returned.
  if (copies.empty()) return std::vector<Item>();

  // Copies are made in staging first, so that the tree only ever sees whole copies.
  const fs::path staging = NewScratchPath(kStaging);
  TARN_RETURN_IF_FAILED(disk::MakeFolder(staging));  // in `.tarn`: no journal needed
  // Undoing the renames below puts copies back into staging, so a rollback has to do that before
  // this removes the folder.
  transaction.OnRollback([staging] { (void)disk::RemoveTree(staging); });
  // All sources are copied before the first rename, so a full disk shows while the tree is still
  // untouched.
  for (const Copy& copy : copies) {
    TARN_RETURN_IF_FAILED(disk::CopyTree(copy.source, staging / copy.name));
  }
  MetadataDb::Session& session = transaction.session();
  std::vector<Item> copied;
  for (const Copy& copy : copies) {
    const fs::path staged = staging / copy.name;
    const fs::path target = folder.absolute / copy.name;
    // Going back is a single rename as well; no half-removed tree can be left in the folder.
    TARN_RETURN_IF_FAILED(transaction.Step(UndoStep::Rename(target, staged),
                                           [&] { return disk::Rename(staged, target); }));
    TARN_ASSIGN_OR_RETURN(ItemRow row,
                          session.Insert(folder.row.number, copy.name, copy.kind, user));
    if (copy.source_row) {
      // Set in `row` as well as in the database, because the answer is built from `row`.
      row.properties = CopiedProperties(copy.source_row->properties, user);
      TARN_RETURN_IF_FAILED(session.SetProperties(row.number, row.properties));
    }
    if (copy.kind == ItemKind::kFolder) {
      TARN_RETURN_IF_FAILED(RecordCopiedTree(session, row.number, target,
                                             copy.source_row ? copy.source_row->number : 0, user));
    }
    TARN_ASSIGN_OR_RETURN(std::optional<disk::Entry> entry, disk::Stat(target));
    if (!entry) return NoLongerExists(copy.kind, Join(folder.relative, copy.name));
    copied.push_back(MakeItem(row, *entry));
  }
  // One commit for all copies: if the third fails, the first two do not stand either.
  TARN_RETURN_IF_FAILED(transaction.Commit());
  (void)disk::RemoveTree(staging);  // empty now
  return copied;
}

}  // namespace service
