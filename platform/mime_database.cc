/*
 * Loads the shared MIME data of a list of directories and answers the type of an extension, a
 * type's comment and icon names, and whether one type descends from another. The constructor reads
 * the glob, icon and subclass files into maps that the lookups then search. Directories come in
 * order of precedence, as an entry already in a map stands against later ones. Comments are the
 * exception: their files are read on first request and the result is cached under a mutex.
 */
#include "platform/mime_database.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 characters pass through
// untouched.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// An empty field between two separators is kept, one after the last separator is not: "a::b" gives
// three fields, "a:b:" two.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
  return fields;
}

// The extension of a pattern that names one ("*.png" gives "png"); empty for any other
// pattern (whole names, wildcards elsewhere, extensions of several parts).
std::string_view ExtensionOfPattern(std::string_view pattern) {
  if (pattern.size() < 3 || pattern.substr(0, 2) != "*.") return {};
  std::string_view extension = pattern.substr(2);
  if (extension.find_first_of("*?[.") != std::string_view::npos) return {};
  return extension;
}

// The text of the first element <comment> that has no language, entities decoded.
std::string CommentOfTypeFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::stringstream content;
  content << file.rdbuf();
  const std::string xml = content.str();
  constexpr std::string_view kOpen = "<comment>", kClose = "</comment>";
  // The exact tag is what skips translations: an element with a language opens as <comment
  // xml:lang=...> and does not match.
  const size_t start = xml.find(kOpen);
  if (start == std::string::npos) return {};
  const size_t end = xml.find(kClose, start);
  if (end == std::string::npos) return {};
  std::string_view text =
      std::string_view(xml).substr(start + kOpen.size(), end - start - kOpen.size());
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string decoded;
  // Decoded text is never looked at again, so "&amp;lt;" gives "&lt;" and not "<". Whatever
  // matches no entity, numeric references included, is copied character by character.
  while (!text.empty()) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (text.substr(0, entity.size()) == entity) {
        decoded += character;
        text.remove_prefix(entity.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      decoded += text.front();
      text.remove_prefix(1);
    }
  }
  return decoded;
}

// Lines "key<separator>value" into a map whose earlier entries stand.
template <typename Map>
void ReadPairs(const std::string& path, char separator, Map& into) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const size_t at = line.find(separator);
    if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
    into.emplace(line.substr(0, at), line.substr(at + 1));
  }
}

// The user's directory comes before the system's, and an empty variable counts as unset. With only
// HOME=/home/me set, the result is /home/me/.local/share/mime, /usr/local/share/mime,
// /usr/share/mime.
std::vector<std::string> InstalledDirectories() {
  std::vector<std::string> directories;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data_home != nullptr && *data_home != 0)
    directories.push_back(std::string(data_home) + "/mime");
  else if (home != nullptr && *home != 0)
    directories.push_back(std::string(home) + "/.local/share/mime");
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  for (const std::string& directory :
       Fields(data_dirs != nullptr && *data_dirs != 0 ? data_dirs : "/usr/local/share:/usr/share",
              ':')) {
    // An empty piece, as in "/a::/b", would otherwise add "/mime" at the root.
    if (!directory.empty()) directories.push_back(directory + "/mime");
  }
  return directories;
}

}  // namespace

MimeDatabase::MimeDatabase(std::vector<std::string> directories)
    : directories_(std::move(directories)) {
  // Walks the member, as the parameter has been moved from.
  for (const std::string& directory : directories_) {
    ReadGlobs(directory);
    ReadPairs(directory + "/icons", ':', icons_);
    ReadPairs(directory + "/generic-icons", ':', generic_icons_);
    ReadPairs(directory + "/subclasses", ' ', parents_);
  }
}

// Built once, on the first call, even when threads race for it; later changes to the environment
// or the glob, icon and subclass files are not seen.
const MimeDatabase& MimeDatabase::Installed() {
  static const MimeDatabase database(InstalledDirectories());
  return database;
}

// Lines "weight:type:pattern[:flags]", heaviest first; "cs" among the flags marks a pattern
// whose case counts. Extensions are looked up in any case, as the shell looks them up, so such
// a pattern counts only where no other names the extension, one in lower case ("*.c") before
// one in another ("*.C").
void MimeDatabase::ReadGlobs(const std::string& directory) {
  std::ifstream file(directory + "/globs2");
  std::map<std::string, std::string, std::less<>> ignoring_case, lower_case, other_case;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Fields(line, ':');
    if (fields.size() < 3) continue;
    const std::string_view extension = ExtensionOfPattern(fields[2]);
    if (extension.empty()) continue;
    const bool case_sensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
    const std::string lower = AsciiLower(extension);
    // All three maps are keyed in lower case. With "*.c" and "*.C" both marked "cs", the first
    // lands in lower_case and the second in other_case, both under "c".
    auto& into = !case_sensitive ? ignoring_case : lower == extension ? lower_case : other_case;
    into.emplace(lower, fields[1]);
  }
  // emplace keeps what is there, so this order is the precedence within a directory. An extension
  // known from an earlier directory stands even against a case-insensitive pattern here.
  for (const auto* patterns : {&ignoring_case, &lower_case, &other_case}) {
    for (const auto& [extension, type] : *patterns) extension_types_.emplace(extension, type);
  }
}

// Takes the extension without its dot. The view points into the database's map, so it must not
// outlive the database.
std::optional<std::string_view> MimeDatabase::TypeOfExtension(std::string_view extension) const {
  auto found = extension_types_.find(AsciiLower(extension));
  if (found == extension_types_.end()) return std::nullopt;
  return found->second;
}

// Files are read with the mutex released, so a slow disk does not hold up lookups of cached
// comments. An empty result is cached too, which spares a repeated search for a type without a
// comment.
std::string MimeDatabase::Comment(std::string_view type) const {
  {
    std::lock_guard lock(comments_mutex_);
    if (auto found = comments_.find(type); found != comments_.end()) return found->second;
  }
  std::string comment;
  // A type name is two words of the database's own; one that would leave its folder is none.
  if (type.find("..") == std::string_view::npos) {
    for (const std::string& directory : directories_) {
      comment = CommentOfTypeFile(directory + "/" + std::string(type) + ".xml");
      if (!comment.empty()) break;
    }
  }
  std::lock_guard lock(comments_mutex_);
  // Two threads may have read the same type at once; emplace keeps the first result and both
  // answer that one.
  return comments_.emplace(type, comment).first->second;
}

std::string MimeDatabase::IconName(std::string_view type) const {
  if (auto found = icons_.find(type); found != icons_.end()) return found->second;
  std::string name(type);
  if (size_t slash = name.find('/'); slash != std::string::npos) name[slash] = '-';
  return name;
}

std::string MimeDatabase::GenericIconName(std::string_view type) const {
  if (auto found = generic_icons_.find(type); found != generic_icons_.end()) return found->second;
  // "image/png" gives "image-x-generic"; a type without a slash is taken whole.
  return std::string(type.substr(0, type.find('/'))) + "-x-generic";
}

// Follows the listed parents with a stack instead of recursion, and a type counts as its own
// ancestor. Only subclass entries count: nothing is implied for types that have none.
bool MimeDatabase::IsA(std::string_view type, std::string_view ancestor) const {
  std::vector<std::string> pending{std::string(type)};
  std::set<std::string, std::less<>> seen;
  while (!pending.empty()) {
    std::string current = std::move(pending.back());
    pending.pop_back();
    if (current == ancestor) return true;
    if (!seen.insert(current).second) continue;  // a circle in the data
    auto [first, last] = parents_.equal_range(current);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return false;
}

}  // namespace platform
