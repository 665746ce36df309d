/*
 * Turns selections into data objects and carries drops out. A selection is written as paths plus a
 * text of ids, and a drop that brings the text back is read from the ids. Hovering and dropping
 * share one planning step, which changes nothing: hovering reports the effect alone, while the
 * drop plans afresh, turns a refusal into an error and then moves or copies through the store.
 * After a move to a target elsewhere, a separate call deletes the source items that are still in
 * their folder.
 */
#include "service/operations/transfer_operations.h"

#include <sys/stat.h>

#include "platform/shell_types.h"
#include "platform/text.h"
#include "service/operations/drop_sources.h"
#include "service/operations/id_lists.h"
#include "service/operations/item_records.h"

namespace service {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kItemsMarker = u"TarnItems 1";

// FILEDESCRIPTOR flags and file attributes.
constexpr UINT kFdAttributes = 0x4;
constexpr UINT kFdWriteTime = 0x20;
constexpr UINT kFdFileSize = 0x40;
constexpr UINT kFdUnicode = 0x80000000;
constexpr UINT kFileAttributeHidden = 0x2;
constexpr UINT kFileAttributeDirectory = 0x10;
constexpr UINT kFileAttributeNormal = 0x80;

struct DraggedItems {
  std::u16string folder_id;
  std::vector<std::u16string> ids;
};

std::u16string FormatItems(const Item& folder, const std::vector<Item>& items) {
  std::u16string text = std::u16string(kItemsMarker) + u"\n" + folder.id + u"\n";
  for (const Item& item : items) text += item.id + u"\n";
  return text;
}

// Splits at newlines and takes what follows the two heading lines as ids: "TarnItems 1\nF\nA\nB\n"
// gives folder F with items A and B. Text without the marker gives nullopt, and PlanDrop then
// looks at the paths instead.
std::optional<DraggedItems> ParseItems(std::u16string_view text) {
  std::vector<std::u16string> lines;
  for (std::size_t end; (end = text.find(u'\n')) != std::u16string_view::npos;) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // Leftover text means the last line had no newline. Three lines are the marker, the folder and
  // one id, so a parsed list is never empty.
  if (!text.empty() || lines.size() < 3 || lines[0] != kItemsMarker) return std::nullopt;
  return DraggedItems{lines[1], std::vector<std::u16string>(lines.begin() + 2, lines.end())};
}

// Whether `item` is `folder` or inside it, by their paths below the workspace.
bool Contains(WorkspaceStore& store, const Item& folder, const Item& item) {
  Result<std::u16string> outer = store.RelativePath(folder.id);
  Result<std::u16string> inner = store.RelativePath(item.id);
  if (!outer.ok() || !inner.ok()) return false;
  // The root's path is empty and contains everything. Elsewhere the backslash keeps siblings
  // apart: "Docs" contains "Docs\a" but not "Docs2\a".
  return outer->empty() || *inner == *outer || inner->starts_with(*outer + u"\\");
}

// What a drop would do.
constexpr char kNothingToDrop[] = "Nothing that was dragged can be dropped here.";

// At most one of `ids` and `sources` is filled. A refused plan may still carry them, so `effect`
// is what tells whether to act.
struct DropPlan {
  Item target;
  UINT effect = 0;  // DROPEFFECT_NONE when refused, with the reason:
  std::string refusal;
  // Items of this workspace to move or copy, or else outside paths to copy in.
  std::vector<std::u16string> ids;
  std::vector<fs::path> sources;
};

// With both effects allowed, no key gives a copy and Shift a move. A move into the folder the
// items are already in is ruled out first: there Shift falls back to a copy, and a cut, which
// allows only a move, gives DROPEFFECT_NONE.
UINT ChooseEffect(UINT allowed, UINT keys, bool same_folder) {
  const bool may_move = (allowed & DROPEFFECT_MOVE) != 0 && !same_folder;
  const bool may_copy = (allowed & DROPEFFECT_COPY) != 0;
  // A drop copies unless Shift asks for a move (from outside, the source then removes its
  // own files), or the source allows nothing but a move, as a cut does.
  const bool prefer_move = (keys & MK_SHIFT) != 0;
  if (may_move && (prefer_move || !may_copy)) return DROPEFFECT_MOVE;
  return may_copy ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// A folder whose owner may not write to it takes nothing, as a read-only folder does.
bool IsReadOnly(WorkspaceStore& store, const Item& folder) {
  Result<fs::path> path = store.AbsolutePath(folder.id);
  struct stat status {};
  // A path that cannot be resolved or examined counts as read-only, so the drop is refused.
  return !path.ok() || stat(path->c_str(), &status) != 0 || (status.st_mode & S_IWUSR) == 0;
}

// Failures leave here in two ways: a folder or item that cannot be found is an error, while a drop
// that is merely not allowed is a plan with no effect and a reason. Hovering over a file is thus
// answered with 0, not with a fault.
Result<DropPlan> PlanDrop(Call& call, const contract::DragRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  DropPlan plan;
  plan.target = folder;
  if (request.child) {
    TARN_ASSIGN_OR_RETURN(Item child, FindChild(call.store, request.child));
    if (!child.is_folder()) {
      plan.refusal =
          "Nothing can be dropped on the file '" + platform::Utf16ToUtf8(child.name) + "'.";
      return plan;
    }
    plan.target = std::move(child);
  }
  // Tested on the final target, so a writable subfolder of a read-only folder still takes a drop.
  if (IsReadOnly(call.store, plan.target)) {
    plan.refusal = "The folder '" + platform::Utf16ToUtf8(plan.target.name) + "' is read-only.";
    return plan;
  }
  const contract::DragEventArgsWcf args = request.e.value_or(contract::DragEventArgsWcf{});
  const contract::ShellDataObjectWcf data = args.Data.value_or(contract::ShellDataObjectWcf{});
  const auto keys = static_cast<UINT>(args.KeyState);

  // The ids are tried before the paths because InitDataObject fills in both; taken by its path, an
  // item of this workspace would be handled as an outside file.
  if (std::optional<DraggedItems> dragged = ParseItems(data.StringData.value_or(u""))) {
    for (const std::u16string& id : dragged->ids) {
      Result<Item> item = call.store.FindById(id);
      if (!item.ok()) {
        return Status(StatusCode::kNotFound, "An item being dropped no longer exists.");
      }
      // The effect is not chosen yet, so this refuses copies as well as moves.
      if (item->is_folder() && Contains(call.store, *item, plan.target)) {
        plan.refusal =
            "The folder '" + platform::Utf16ToUtf8(item->name) + "' cannot be put inside itself.";
        return plan;
      }
    }
    plan.ids = std::move(dragged->ids);
    plan.effect = ChooseEffect(args.AllowedEffect, keys, dragged->folder_id == plan.target.id);
  } else if (data.HDROPData) {
    // A list without paths is a drag of files whose paths come only with the drop (a browser's
    // drag from the desktop): the folder answers what it would do with files.
    std::vector<std::u16string> paths;
    for (const auto& path : *data.HDROPData) {
      if (path) paths.push_back(*path);
    }
    Result<std::vector<fs::path>> sources = ReadableDropSources(call, paths);
    if (!sources.ok()) {
      plan.refusal = sources.status().message();
      return plan;
    }
    plan.sources = std::move(sources).value();
    plan.effect = ChooseEffect(args.AllowedEffect, keys, false);
  } else {
    plan.refusal = kNothingToDrop;
    return plan;
  }
  if (plan.effect == DROPEFFECT_NONE) {
    plan.refusal = "The drop allows neither moving nor copying into '" +
                   platform::Utf16ToUtf8(plan.target.name) + "'.";
  }
  return plan;
}

Result<UINT> DragEffect(Call& call, const contract::DragRequest& request) {
  TARN_ASSIGN_OR_RETURN(DropPlan plan, PlanDrop(call, request));
  return plan.effect;
}

}  // namespace

Result<std::optional<contract::ShellDataObjectWcf>> InitDataObject(
    Call& call, const contract::InitDataObjectRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  TARN_ASSIGN_OR_RETURN(std::vector<Item> children, FindChildren(call.store, request.children));
  contract::ShellDataObjectWcf data;
  // Returning before the list is created matters: PlanDrop takes a list without paths for files
  // still to come, while an object with no list is refused.
  if (children.empty()) return std::optional(std::move(data));
  data.HDROPData.emplace();
  for (const Item& child : children) {
    TARN_ASSIGN_OR_RETURN(std::u16string path, call.store.WindowsPath(child.id));
    data.HDROPData->emplace_back(std::move(path));
  }
  data.HasFileData = true;
  data.StringData = FormatItems(folder, children);
  return std::optional(std::move(data));
}

Result<std::optional<contract::ShellFileDescriptorWcf>> GetFileDescriptor(
    Call& call, const contract::ItemRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item item, FindItem(call.store, request.item));
  contract::ShellFileDescriptorWcf descriptor;
  descriptor.Flags = kFdAttributes | kFdWriteTime | kFdUnicode;
  descriptor.FileAttributes = item.is_folder() ? kFileAttributeDirectory : kFileAttributeNormal;
  // Windows defines the "normal" attribute as valid only on its own, so it goes when "hidden" is
  // added: a hidden file changes from 0x80 to 0x2, a hidden folder from 0x10 to 0x12.
  if (item.hidden)
    descriptor.FileAttributes =
        (descriptor.FileAttributes & ~kFileAttributeNormal) | kFileAttributeHidden;
  descriptor.LastWriteTime = ToDateTime(item.modified);
  descriptor.Name = item.name;
  if (!item.is_folder()) {
    descriptor.Flags |= kFdFileSize;
    descriptor.Size = static_cast<LONGLONG>(item.size);
  }
  return std::optional(std::move(descriptor));
}

Result<contract::NoResult> GetStream(Call& call, const contract::GetStreamRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item item, FindItem(call.store, request.file));
  TARN_RETURN_IF_FAILED(call.store.OpenFile(item.id));
  return contract::NoResult{};
}

Result<UINT> DragEnter(Call& call, const contract::DragRequest& request) {
  return DragEffect(call, request);
}

Result<UINT> DragOver(Call& call, const contract::DragRequest& request) {
  return DragEffect(call, request);
}

Result<contract::NoResult> DragDrop(Call& call, const contract::DragRequest& request) {
  TARN_ASSIGN_OR_RETURN(DropPlan plan, PlanDrop(call, request));
  // Only a list of outside files that still has no paths gets in here: hovering could answer for
  // it, but at the drop there is nothing to copy.
  if (plan.effect != DROPEFFECT_NONE && plan.ids.empty() && plan.sources.empty()) {
    plan.effect = DROPEFFECT_NONE;
    plan.refusal = kNothingToDrop;
  }
  if (plan.effect == DROPEFFECT_NONE) return Status(StatusCode::kInvalidArgument, plan.refusal);
  // Outside files are copied in even when the effect is a move; removing the originals is left to
  // the source.
  if (plan.ids.empty()) {
    TARN_RETURN_IF_FAILED(call.store.CopyIn(plan.target.id, plan.sources, call.author()));
  } else if (plan.effect == DROPEFFECT_MOVE) {
    TARN_RETURN_IF_FAILED(call.store.Move(plan.ids, plan.target.id, call.author()));
  } else {
    std::vector<fs::path> sources;
    // Every path is resolved before the copy starts, so an id that has vanished fails the drop
    // with nothing copied.
    for (const std::u16string& id : plan.ids) {
      TARN_ASSIGN_OR_RETURN(fs::path path, call.store.AbsolutePath(id));
      sources.push_back(std::move(path));
    }
    TARN_RETURN_IF_FAILED(call.store.CopyIn(plan.target.id, sources, call.author()));
  }
  return contract::NoResult{};
}

Result<contract::NoResult> OnExternalDrop(Call& call,
                                          const contract::OnExternalDropRequest& request) {
  TARN_ASSIGN_OR_RETURN(Item folder, FindFolder(call.store, request.folder));
  if (!request.shouldDeleteSource || !request.dataObject) return contract::NoResult{};
  std::optional<DraggedItems> dragged = ParseItems(request.dataObject->StringData.value_or(u""));
  // An object from another program, or one made for a different folder, must not cause a deletion
  // here.
  if (!dragged || dragged->folder_id != folder.id) return contract::NoResult{};

  // Items moved elsewhere since (inside the workspace, say) are not the target's to delete.
  TARN_ASSIGN_OR_RETURN(std::u16string folder_path, call.store.RelativePath(folder.id));
  std::vector<std::u16string> still_here;
  for (const std::u16string& id : dragged->ids) {
    Result<std::u16string> path = call.store.RelativePath(id);
    if (!path.ok()) continue;  // gone already: the target moved the file itself
    const std::size_t slash = path->rfind(u'\\');
    // An item directly in the root has no backslash, and its empty parent equals the root's own
    // empty path. If "a.txt" has since moved to "Done\a.txt", its parent "Done" differs and the
    // item is kept.
    const std::u16string parent = slash == std::u16string::npos ? u"" : path->substr(0, slash);
    if (parent == folder_path) still_here.push_back(id);
  }
  if (still_here.empty()) return contract::NoResult{};
  TARN_RETURN_IF_FAILED(call.store.Delete(still_here));
  return contract::NoResult{};
}

}  // namespace service
