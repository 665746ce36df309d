#include "platform/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

constexpr char16_t kPosixRootDrive = u'Z';
constexpr size_t kLongestPath = 32767;

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool HasDrive(std::u16string_view path) {
  return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':';
}

bool IsUnc(std::u16string_view path) {
  return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string_view View(LPCWSTR text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Length of the part that ".." never climbs above: "X:\", "X:", "\\server\share\" or "\".
size_t RootLength(std::u16string_view path) {
  if (HasDrive(path)) return path.size() > 2 && path[2] == u'\\' ? 3 : 2;
  if (IsUnc(path)) {
    size_t server_end = path.find(u'\\', 2);
    if (server_end == std::u16string_view::npos) return path.size();
    size_t share_end = path.find(u'\\', server_end + 1);
    return share_end == std::u16string_view::npos ? path.size() : share_end + 1;
  }
  return !path.empty() && path[0] == u'\\' ? 1 : 0;
}

// Drops "." segments and resolves ".." against the segment before it, never above the root.
std::u16string Canonicalize(std::u16string_view path) {
  size_t root = RootLength(path);
  std::vector<std::u16string_view> segments;
  for (size_t start = root; start <= path.size();) {
    size_t end = std::min(path.find(u'\\', start), path.size());
    std::u16string_view segment = path.substr(start, end - start);
    if (segment == u"..") {
      if (!segments.empty()) segments.pop_back();
    } else if (segment != u".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::u16string result(path.substr(0, root));
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i != 0) result += u'\\';
    result += segments[i];
  }
  if (result.empty()) result = u"\\";
  return result;
}

std::u16string WorkingDirectory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  return error ? u"Z:\\" : platform::PosixToWindowsPath(cwd.string());
}

std::u16string JoinWithBackslash(std::u16string_view dir, std::u16string_view file) {
  std::u16string joined(dir);
  if (!joined.empty() && joined.back() != u'\\') joined += u'\\';
  joined += file;
  return joined;
}

// Copies `text` and its terminator into a buffer of `capacity` units as the Win32 calls do:
// the length without terminator, or the size needed with it when it does not fit.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD capacity) {
  if (buffer == nullptr || text.size() >= capacity) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}

std::string WithSlashes(std::u16string_view path) {
  std::string posix = platform::Utf16ToUtf8(path);
  std::replace(posix.begin(), posix.end(), '\\', '/');
  return posix;
}

}  // namespace

LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile) {
  if (pszDest == nullptr) return nullptr;
  std::u16string_view dir = View(pszDir);
  std::u16string_view file = View(pszFile);
  std::u16string combined;
  if (pszDir == nullptr && pszFile == nullptr) {
    pszDest[0] = u'\0';
    return nullptr;
  }
  if (dir.size() >= MAX_PATH || file.size() >= MAX_PATH) {
    pszDest[0] = u'\0';
    return nullptr;
  }
  if (file.empty()) {
    combined = dir;
  } else if (dir.empty() || HasDrive(file) || IsUnc(file)) {
    combined = file;
  } else if (file[0] == u'\\') {
    combined = HasDrive(dir) ? std::u16string(dir.substr(0, 2)) + std::u16string(file)
                             : std::u16string(file);
  } else {
    combined = JoinWithBackslash(dir, file);
  }
  std::u16string canonical = Canonicalize(combined);
  if (canonical.size() >= MAX_PATH) {
    pszDest[0] = u'\0';
    return nullptr;
  }
  canonical.copy(pszDest, canonical.size());
  pszDest[canonical.size()] = u'\0';
  return pszDest;
}

BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore) {
  if (pszPath == nullptr || pszMore == nullptr) return FALSE;
  std::u16string_view more(pszMore);
  if (!IsUnc(more)) more.remove_prefix(std::min(more.find_first_not_of(u'\\'), more.size()));
  WCHAR combined[MAX_PATH];
  std::u16string more_copy(more);
  if (PathCombineW(combined, pszPath, more_copy.c_str()) == nullptr) return FALSE;
  std::char_traits<char16_t>::copy(pszPath, combined,
                                   std::char_traits<char16_t>::length(combined) + 1);
  return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR pszPath) {
  if (pszPath == nullptr) return nullptr;
  LPCWSTR name = pszPath;
  for (LPCWSTR p = pszPath; *p != u'\0'; ++p) {
    if ((IsSeparator(*p) || *p == u':') && p[1] != u'\0' && !IsSeparator(p[1])) name = p + 1;
  }
  return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR pszPath) {
  if (pszPath == nullptr) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = pszPath;
  for (; *p != u'\0'; ++p) {
    if (IsSeparator(*p) || *p == u' ') {
      dot = nullptr;
    } else if (*p == u'.') {
      dot = p;
    }
  }
  return const_cast<LPWSTR>(dot != nullptr ? dot : p);
}

void PathRemoveExtensionW(LPWSTR pszPath) {
  if (pszPath == nullptr) return;
  *PathFindExtensionW(pszPath) = u'\0';
}

BOOL PathIsRelativeW(LPCWSTR pszPath) {
  std::u16string_view path = View(pszPath);
  return !(HasDrive(path) || (!path.empty() && path[0] == u'\\'));
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                       LPWSTR* lpFilePart) {
  if (lpFilePart != nullptr) *lpFilePart = nullptr;
  std::u16string name(View(lpFileName));
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::replace(name.begin(), name.end(), u'/', u'\\');
  std::u16string absolute;
  if (IsUnc(name) || (HasDrive(name) && name.size() > 2 && name[2] == u'\\')) {
    absolute = name;
  } else if (HasDrive(name)) {
    // Drive-relative: the working directory is on Z:, other drives are at their root.
    absolute = UpperAscii(name[0]) == kPosixRootDrive
                   ? JoinWithBackslash(WorkingDirectory(), name.substr(2))
                   : name.substr(0, 2) + u"\\" + name.substr(2);
  } else if (name[0] == u'\\') {
    absolute = std::u16string{kPosixRootDrive, u':'} + name;
  } else {
    absolute = JoinWithBackslash(WorkingDirectory(), name);
  }
  std::u16string canonical = Canonicalize(absolute);
  if (canonical.size() > kLongestPath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  DWORD answer = CopyOut(canonical, lpBuffer, nBufferLength);
  if (answer == canonical.size() && lpFilePart != nullptr && canonical.back() != u'\\')
    *lpFilePart = lpBuffer + canonical.rfind(u'\\') + 1;
  return answer;
}

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  const char* configured = std::getenv("TMPDIR");
  std::string posix = configured != nullptr && configured[0] == '/' ? configured : "/tmp";
  std::u16string windows = platform::PosixToWindowsPath(posix);
  if (windows.back() != u'\\') windows += u'\\';
  return CopyOut(windows, lpBuffer, nBufferLength);
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  auto posix = platform::WindowsToPosixPath(View(lpFileName));
  if (!posix || posix->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat link_status {};
  if (lstat(posix->c_str(), &link_status) != 0) {
    SetLastError(errno == ENOENT   ? ERROR_FILE_NOT_FOUND
                 : errno == EACCES ? ERROR_ACCESS_DENIED
                                   : ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  // A link is described by what it leads to; one that leads nowhere is a mount point whose
  // target is missing, a folder still (reparse_point.h).
  struct stat status = link_status;
  const bool leads_nowhere = S_ISLNK(link_status.st_mode) && stat(posix->c_str(), &status) != 0;
  DWORD attributes = leads_nowhere || S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                                              : FILE_ATTRIBUTE_ARCHIVE;
  if (S_ISLNK(link_status.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if ((status.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  std::string_view file_name(*posix);
  while (file_name.size() > 1 && file_name.back() == '/') file_name.remove_suffix(1);
  file_name.remove_prefix(file_name.rfind('/') + 1);
  if (file_name.size() > 1 && file_name[0] == '.' && file_name != "..")
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes;
}

namespace platform {

std::optional<std::string> WindowsToPosixPath(std::u16string_view path) {
  if (HasDrive(path)) {
    if (UpperAscii(path[0]) != kPosixRootDrive) return std::nullopt;
    std::u16string_view rest = path.substr(2);
    if (rest.empty()) return "/";
    if (!IsSeparator(rest[0])) return std::nullopt;  // relative to the drive's own directory
    return WithSlashes(rest);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return std::nullopt;
  return WithSlashes(path);
}

std::u16string PosixToWindowsPath(std::string_view path) {
  std::u16string windows = Utf8ToUtf16(path);
  std::replace(windows.begin(), windows.end(), u'/', u'\\');
  if (!windows.empty() && windows[0] == u'\\') windows.insert(0, u"Z:");
  return windows;
}

}  // namespace platform
