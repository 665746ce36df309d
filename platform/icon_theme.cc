#include "platform/icon_theme.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/icons.h"
#include "platform/image_decoders.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kThemes[] = {"Adwaita", "hicolor"};
// The standard icon contexts that hold icons of files and folders.
constexpr const char* kContexts[] = {"mimetypes", "places", "apps", "legacy"};

// One icon of the theme at one size.
struct ThemeFile {
  UINT size;  // 0 for a scalable one
  std::string path;
};

// Every base folder of icon themes: the data directories' icons/ in XDG order.
std::vector<fs::path> IconFolders() {
  std::vector<fs::path> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  const char* user = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    folders.push_back(fs::path(home) / "icons");
  } else if (user != nullptr && *user != '\0') {
    folders.push_back(fs::path(user) / ".local/share/icons");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::istringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(list, dir, ':');) {
    if (!dir.empty()) folders.push_back(fs::path(dir) / "icons");
  }
  return folders;
}

// "48x48" is 48, "scalable" 0, anything else no size folder.
std::optional<UINT> FolderSize(const std::string& name) {
  if (name == "scalable") return 0;
  UINT width = 0, height = 0;
  char rest = 0;
  if (std::sscanf(name.c_str(), "%ux%u%c", &width, &height, &rest) != 2 || width != height ||
      width == 0) {
    return std::nullopt;
  }
  return width;
}

// The files of icon `name` in the first theme that has it, every size.
std::vector<ThemeFile> FindFiles(std::string_view name) {
  std::error_code error;
  for (const char* theme : kThemes) {
    std::vector<ThemeFile> files;
    for (const fs::path& base : IconFolders()) {
      for (const fs::directory_entry& folder : fs::directory_iterator(base / theme, error)) {
        const std::optional<UINT> size = FolderSize(folder.path().filename().string());
        if (!size) continue;
        for (const char* context : kContexts) {
          for (const char* extension : {".png", ".svg"}) {
            const fs::path file = folder.path() / context / (std::string(name) + extension);
            if (fs::is_regular_file(file, error)) files.push_back({*size, file.string()});
          }
        }
      }
    }
    if (!files.empty()) return files;
  }
  return {};
}

// Looked-up icons by name: finding them walks folders, so each is found once a process.
const std::vector<ThemeFile>& FilesOf(std::string_view name) {
  static std::mutex mutex;
  static auto* found = new std::map<std::string, std::vector<ThemeFile>, std::less<>>;
  std::lock_guard lock(mutex);
  auto entry = found->find(name);
  if (entry == found->end()) entry = found->emplace(std::string(name), FindFiles(name)).first;
  return entry->second;
}

// The nearest at or above `size`, else the largest; a scalable one counts as any size.
const ThemeFile* Nearest(const std::vector<ThemeFile>& files, UINT size) {
  auto rank = [size](const ThemeFile& file) {
    const UINT file_size = file.size == 0 ? size : file.size;
    return file_size >= size ? std::pair{0u, file_size - size} : std::pair{1u, size - file_size};
  };
  const auto best =
      std::min_element(files.begin(), files.end(),
                       [&](const ThemeFile& a, const ThemeFile& b) { return rank(a) < rank(b); });
  return best == files.end() ? nullptr : &*best;
}

}  // namespace

bool HasThemeIcon(std::string_view name) {
  return !FilesOf(name).empty();
}

HICON LoadThemeIcon(std::string_view name, UINT size) {
  if (size == 0) return nullptr;
  const ThemeFile* file = Nearest(FilesOf(name), size);
  if (file == nullptr) return nullptr;
  std::vector<BYTE> pixels;
  UINT width = 0, height = 0;
  if (FAILED(DecodeFileAtSize(file->path, size, &pixels, &width, &height))) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER),
                    static_cast<LONG>(size),
                    -static_cast<LONG>(size),
                    1,
                    32,
                    BI_RGB,
                    0,
                    0,
                    0,
                    0,
                    0};
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr) return nullptr;
  // Centred in the square; the rest stays transparent.
  const UINT left = (size - width) / 2, top = (size - height) / 2;
  for (UINT y = 0; y < height; ++y) {
    std::memcpy(static_cast<BYTE*>(bits) + (std::size_t{top + y} * size + left) * 4,
                &pixels[std::size_t{y} * width * 4], std::size_t{width} * 4);
  }
  ICONINFO icon_info{TRUE, size / 2, size / 2, nullptr, colour};
  HICON icon = CreateIconIndirect(&icon_info);
  DeleteObject(colour);
  return icon;
}

}  // namespace platform
