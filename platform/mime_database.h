// The freedesktop shared MIME-info database, the file-type registry of this system: the types
// of file name extensions (globs2), each type's description (its XML file's comment), icon
// names (icons, generic-icons) and parent types (subclasses). The shell's file-type functions
// (file_types.h) answer from it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class MimeDatabase {
 public:
  // The type of a folder.
  static constexpr std::string_view kFolderType = "inode/directory";

  // Reads the database of each of `directories` (each a "mime" folder), the first the
  // strongest: an extension or icon it names is not taken from a later one. Missing or
  // unreadable files count as empty.
  explicit MimeDatabase(std::vector<std::string> directories);

  // The database installed here: $XDG_DATA_HOME/mime (else ~/.local/share/mime), then the
  // "mime" folder of each of $XDG_DATA_DIRS (else /usr/local/share:/usr/share). Read once, on
  // first use, by whichever thread comes first.
  static const MimeDatabase& Installed();

  // The type of an extension without its dot ("txt"), in any case: the type of the heaviest
  // pattern "*.txt".
  std::optional<std::string_view> TypeOfExtension(std::string_view extension) const;

  // The type's description in English ("plain text document"), empty when it has none. Each
  // type's file is read once, when first asked; thread-safe.
  std::string Comment(std::string_view type) const;

  // The type's icon name ("image-png") and its generic one ("image-x-generic"), each the
  // database's own or the one the shared MIME-info rules derive from the type's name.
  std::string IconName(std::string_view type) const;
  std::string GenericIconName(std::string_view type) const;

  // Whether `type` is `ancestor` or one of its subclasses, at any depth.
  bool IsA(std::string_view type, std::string_view ancestor) const;

 private:
  void ReadGlobs(const std::string& directory);

  std::vector<std::string> directories_;
  std::map<std::string, std::string, std::less<>> extension_types_;
  std::map<std::string, std::string, std::less<>> icons_;
  std::map<std::string, std::string, std::less<>> generic_icons_;
  std::multimap<std::string, std::string, std::less<>> parents_;

  mutable std::mutex comments_mutex_;
  mutable std::map<std::string, std::string, std::less<>> comments_;
};

}  // namespace platform
