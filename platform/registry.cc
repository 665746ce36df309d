#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/debug_output.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/text.h"

namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
constexpr char kDefaultMachineFile[] = "/etc/tarn/registry.reg";
// HKEY_CLASSES_ROOT shows the current user's classes, kept here, over the machine's.
constexpr std::u16string_view kUserClasses = u"HKEY_CURRENT_USER\\Software\\Classes";
constexpr size_t kHexLineWidth = 76;  // the editor wraps byte lists before 80 columns

struct Value {
  std::u16string name;  // as first written; empty for the default value
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::u16string path;                     // full path from the root name, as first written
  std::map<std::u16string, Value> values;  // by upper-cased name
};

// One file's keys by upper-cased full path, so parents sort before their children.
using Hive = std::map<std::u16string, Key>;

// ---- Names ----

std::u16string_view RootName(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return u"HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return u"HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return u"HKEY_LOCAL_MACHINE";
  return {};
}

// Which roots a file may hold: the user file one, the machine file the other two.
bool RootBelongsWith(std::u16string_view root, HKEY file_owner) {
  if (file_owner == HKEY_CURRENT_USER) return root == u"HKEY_CURRENT_USER";
  return root == u"HKEY_LOCAL_MACHINE" || root == u"HKEY_CLASSES_ROOT";
}

// "ROOT\a\b" from a root and a sub-key, without empty segments.
std::u16string FullPath(std::u16string_view root, std::u16string_view sub_key) {
  std::u16string path(root);
  for (size_t start = 0; start <= sub_key.size();) {
    size_t end = std::min(sub_key.find(u'\\', start), sub_key.size());
    if (end > start) path.append(u"\\").append(sub_key.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::u16string_view View(LPCWSTR text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// <prefix>/etc/tarn/registry.reg for a program installed in <prefix>/bin, when the install made
// that folder; else empty.
std::string InstallRegistryFile() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = program.parent_path().parent_path() / "etc" / "tarn";
  if (!std::filesystem::is_directory(folder, error)) return {};
  return (folder / "registry.reg").string();
}

// ---- Parsing ----

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string_view Trim(std::u16string_view line) {
  while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
  return line;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads 1 to `max_digits` hex digits at the front of `text`.
std::optional<DWORD> ReadHexNumber(std::u16string_view& text, size_t max_digits) {
  DWORD value = 0;
  size_t digits = 0;
  for (; digits < max_digits && digits < text.size() && HexDigit(text[digits]) >= 0; ++digits)
    value = value << 4 | static_cast<DWORD>(HexDigit(text[digits]));
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// A quoted string with the \\ and \" escapes at the front of `text`, quotes included.
std::optional<std::u16string> ReadQuoted(std::u16string_view& text) {
  if (text.empty() || text[0] != u'"') return std::nullopt;
  std::u16string out;
  for (size_t i = 1; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') {
      text.remove_prefix(i + 1);
      return out;
    }
    if (c == u'\\') {
      if (i + 1 == text.size() || (text[i + 1] != u'\\' && text[i + 1] != u'"'))
        return std::nullopt;
      c = text[++i];
    }
    out += c;
  }
  return std::nullopt;
}

// Names are written on one line of the file, unescaped but for the quotes.
bool HasLineBreak(std::u16string_view name) {
  return name.find_first_of(u"\r\n") != std::u16string_view::npos;
}

std::vector<BYTE> StringBytes(std::u16string_view text) {
  std::vector<BYTE> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) bytes.push_back(static_cast<BYTE>(c)), bytes.push_back(c >> 8);
  bytes.push_back(0), bytes.push_back(0);
  return bytes;
}

std::optional<std::vector<BYTE>> ReadHexBytes(std::u16string_view text) {
  std::vector<BYTE> bytes;
  text = Trim(text);
  while (!text.empty()) {
    auto byte = ReadHexNumber(text, 2);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<BYTE>(*byte));
    text = Trim(text);
    if (text.empty()) break;
    if (text[0] != u',') return std::nullopt;
    text = Trim(text.substr(1));
  }
  return bytes;
}

// The data after "=": a value, or the "-" that deletes one.
struct Data {
  bool remove = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

std::optional<Data> ReadData(std::u16string_view text) {
  Data data;
  if (text == u"-") {
    data.remove = true;
    return data;
  }
  if (!text.empty() && text[0] == u'"') {
    auto string = ReadQuoted(text);
    if (!string || !text.empty()) return std::nullopt;
    data.type = REG_SZ;
    data.bytes = StringBytes(*string);
    return data;
  }
  if (text.starts_with(u"dword:")) {
    text.remove_prefix(6);
    auto number = ReadHexNumber(text, 8);
    if (!number || !text.empty()) return std::nullopt;
    data.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) data.bytes.push_back(static_cast<BYTE>(*number >> (8 * i)));
    return data;
  }
  if (text.starts_with(u"hex:")) {
    data.type = REG_BINARY;
    text.remove_prefix(4);
  } else if (text.starts_with(u"hex(")) {
    text.remove_prefix(4);
    auto type = ReadHexNumber(text, 8);
    if (!type || !text.starts_with(u"):")) return std::nullopt;
    data.type = *type;
    text.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  auto bytes = ReadHexBytes(text);
  if (!bytes) return std::nullopt;
  data.bytes = std::move(*bytes);
  return data;
}

// "[ROOT\path]" or "[-ROOT\path]": makes `current` the key, or removes it with its sub-keys.
bool ReadSection(std::u16string_view line, HKEY file_owner, Hive& hive, Key*& current) {
  if (line.back() != u']') return false;
  std::u16string_view name = line.substr(1, line.size() - 2);
  bool remove = name.starts_with(u'-');
  if (remove) name.remove_prefix(1);
  size_t slash = name.find(u'\\');
  std::u16string root = platform::ToUpperString(name.substr(0, slash));
  if (!RootBelongsWith(root, file_owner)) return false;
  std::u16string path =
      FullPath(root, slash == std::u16string_view::npos ? u"" : name.substr(slash + 1));
  std::u16string upper = platform::ToUpperString(path);
  current = nullptr;
  if (remove) {
    std::erase_if(hive, [&](const auto& entry) {
      return entry.first == upper || entry.first.starts_with(upper + u"\\");
    });
    return true;
  }
  current = &hive[upper];
  if (current->path.empty()) current->path = path;
  return true;
}

// "name"=data or @=data into the current key.
bool ReadValue(std::u16string_view line, Key* current) {
  std::u16string name;
  if (line[0] == u'@') {
    line.remove_prefix(1);
  } else {
    auto quoted = ReadQuoted(line);
    if (!quoted) return false;
    name = std::move(*quoted);
  }
  if (current == nullptr || !line.starts_with(u'=')) return false;
  auto data = ReadData(line.substr(1));
  if (!data) return false;
  std::u16string upper = platform::ToUpperString(name);
  if (data->remove) {
    current->values.erase(upper);
  } else {
    current->values[upper] = Value{std::move(name), data->type, std::move(data->bytes)};
  }
  return true;
}

// Parses a whole file; on failure answers nullopt and the 1-based line at fault.
std::optional<Hive> Parse(std::u16string_view text, HKEY file_owner, size_t& bad_line) {
  Hive hive;
  Key* current = nullptr;
  bool seen_header = false;
  size_t line_number = 0;
  bad_line = 1;
  for (size_t start = 0; start < text.size();) {
    // One logical line: a byte list continues over lines that end in a backslash.
    bad_line = line_number + 1;
    std::u16string line;
    bool continues = true;
    while (continues && start < text.size()) {
      size_t end = std::min(text.find(u'\n', start), text.size());
      line += Trim(text.substr(start, end - start));
      ++line_number;
      start = end + 1;
      continues = line.ends_with(u'\\') && !line.starts_with(u';');
      if (continues) line.pop_back();
    }
    if (line.empty() || line[0] == u';') continue;
    if (!seen_header) {
      if (line != kHeader) return std::nullopt;
      seen_header = true;
    } else if (line[0] == u'[') {
      if (!ReadSection(line, file_owner, hive, current)) return std::nullopt;
    } else if (!ReadValue(line, current)) {
      return std::nullopt;
    }
  }
  if (!seen_header) return std::nullopt;
  return hive;
}

// ---- Formatting ----

std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

// The text of a REG_SZ that the quoted form can carry: terminated, no other NUL, no line break,
// nothing that UTF-8 cannot hold (an unpaired surrogate).
std::optional<std::u16string> PlainString(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  for (size_t i = 0; i + 2 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == u'\0' || c == u'\r' || c == u'\n') return std::nullopt;
    text += c;
  }
  if (data[data.size() - 2] != 0 || data.back() != 0) return std::nullopt;
  if (platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)) != text) return std::nullopt;
  return text;
}

std::string FormatValue(const Value& value) {
  std::u16string line = value.name.empty() ? u"@" : Quoted(value.name);
  line += u'=';
  if (value.type == REG_SZ) {
    if (auto text = PlainString(value.data)) return platform::Utf16ToUtf8(line + Quoted(*text));
  }
  std::string out = platform::Utf16ToUtf8(line);
  if (value.type == REG_DWORD && value.data.size() == 4) {
    char digits[16];
    DWORD number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                   static_cast<DWORD>(value.data[3]) << 24;
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    return out + digits;
  }
  char prefix[24];
  if (value.type == REG_BINARY) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
  }
  out += prefix;
  size_t column = out.size();
  for (size_t i = 0; i < value.data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", value.data[i]);
    out += byte;
    column += 2;
    if (i + 1 == value.data.size()) break;
    out += ',';
    ++column;
    if (column >= kHexLineWidth) {
      out += "\\\n  ";
      column = 2;
    }
  }
  return out;
}

std::string Format(const Hive& hive) {
  std::string out = platform::Utf16ToUtf8(kHeader) + "\n";
  for (const auto& [upper, key] : hive) {
    out += "\n[" + platform::Utf16ToUtf8(key.path) + "]\n";
    for (const auto& [value_upper, value] : key.values) out += FormatValue(value) + "\n";
  }
  return out;
}

// ---- Files ----

// What a file holds when it exists but cannot be read is unknown: reads say so, and it is never
// written over as if it held nothing.
enum class FileState { kAbsent, kRead, kMalformed, kUnreadable };

struct LoadedHive {
  FileState state = FileState::kAbsent;
  Hive hive;
};

// Each step on the files is a point where a test may fail it with an errno of its choice
// (platform/fault_injection.h); the step is then not taken.
template <typename Call>
auto Step(Call call) -> decltype(call()) {
  return platform::fault::Checked(platform::fault::Layer::kFile, call);
}

std::optional<std::u16string> DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF &&
      static_cast<BYTE>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string text;
    for (size_t i = 2; i < bytes.size(); i += 2)
      text +=
          static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | static_cast<BYTE>(bytes[i + 1]) << 8);
    return text;
  }
  std::string_view utf8 = bytes;
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  return platform::DecodeUtf8(utf8);
}

// The file's bytes, read to its end; nullopt with errno set when it cannot be.
std::optional<std::string> ReadWhole(const std::string& path) {
  const int fd = Step([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = Step([&] { return read(fd, buffer, sizeof buffer); });
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      const int error = errno;
      close(fd);
      if (n == 0) return bytes;
      errno = error;
      return std::nullopt;
    }
  }
}

LoadedHive Load(const std::string& path, HKEY file_owner) {
  const std::optional<std::string> bytes = ReadWhole(path);
  if (!bytes) {
    if (errno == ENOENT) return {};
    const std::string message = "Registry file " + path + " cannot be read (" +
                                std::strerror(errno) + "); its values are ignored.\n";
    OutputDebugStringW(platform::Utf8ToUtf16(message).c_str());
    return {FileState::kUnreadable, {}};
  }
  size_t bad_line = 1;
  std::optional<Hive> hive;
  if (auto text = DecodeFile(*bytes)) hive = Parse(*text, file_owner, bad_line);
  if (!hive) {
    std::string message = "Registry file " + path + " does not parse at line " +
                          std::to_string(bad_line) + "; its values are ignored.\n";
    OutputDebugStringW(platform::Utf8ToUtf16(message).c_str());
    return {FileState::kMalformed, {}};
  }
  return {FileState::kRead, std::move(*hive)};
}

// Writes the file through a temporary beside it, so readers see the old or the new whole.
bool Store(const std::string& path, const Hive& hive) {
  std::string temporary = path + ".XXXXXX";
  int fd = Step([&] { return mkstemp(temporary.data()); });
  if (fd < 0) return false;
  std::string text = Format(hive);
  bool written = Step([&] { return fchmod(fd, 0644); }) == 0;
  for (size_t done = 0; written && done < text.size();) {
    ssize_t n = Step([&] { return write(fd, text.data() + done, text.size() - done); });
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = written && Step([&] { return fsync(fd); }) == 0;
  written = close(fd) == 0 && written;
  if (!written || Step([&] { return std::rename(temporary.c_str(), path.c_str()); }) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Holds the file's lock, serialising writers across processes, for one read-modify-write.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    fd_ = Step([&] { return open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); });
    if (fd_ >= 0 && Step([&] { return flock(fd_, LOCK_EX); }) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Runs `change` on the hive of `key`'s file and stores the result when it answers success.
template <typename Change>
LSTATUS Modify(HKEY key, Change change) {
  std::string path = platform::RegistryFilePath(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  WriteLock lock(path);
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  LoadedHive loaded = Load(path, key);
  if (loaded.state == FileState::kMalformed) return ERROR_BADDB;
  if (loaded.state == FileState::kUnreadable) return ERROR_ACCESS_DENIED;
  LSTATUS status = change(loaded.hive);
  if (status != ERROR_SUCCESS) return status;
  return Store(path, loaded.hive) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// ---- Reading values ----

DWORD TypeBit(DWORD type) {
  switch (type) {
    case REG_NONE:
      return RRF_RT_REG_NONE;
    case REG_SZ:
      return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ:
      return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY:
      return RRF_RT_REG_BINARY;
    case REG_DWORD:
      return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ:
      return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD:
      return RRF_RT_REG_QWORD;
    default:
      return 0;
  }
}

std::u16string StringOf(const std::vector<BYTE>& data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// %NAME% replaced by the environment variable; unknown names stay as written.
std::u16string ExpandEnvironment(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    size_t close = text[i] == u'%' ? text.find(u'%', i + 1) : std::u16string_view::npos;
    if (close == std::u16string_view::npos) {
      out += text[i++];
      continue;
    }
    std::string name = platform::Utf16ToUtf8(text.substr(i + 1, close - i - 1));
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out += value != nullptr ? platform::Utf8ToUtf16(value) : text.substr(i, close - i + 1);
    i = close + 1;
  }
  return out;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Strings leave terminated even when stored without their terminator.
std::vector<BYTE> Terminated(std::vector<BYTE> data) {
  if (data.size() % 2 != 0) data.push_back(0);
  if (data.size() < 2 || data[data.size() - 2] != 0 || data.back() != 0)
    data.push_back(0), data.push_back(0);
  return data;
}

// ---- Values of this process alone ----

// By upper-cased key path, then upper-cased value name.
std::mutex process_values_mutex;
std::map<std::pair<std::u16string, std::u16string>, std::u16string> process_values;

std::optional<std::u16string> ProcessValue(const std::u16string& key_path,
                                           const std::u16string& value_name) {
  std::lock_guard lock(process_values_mutex);
  auto found = process_values.find({key_path, value_name});
  if (found == process_values.end()) return std::nullopt;
  return found->second;
}

// The value stored in the file of `file_owner`.
// The value in `file_owner`'s file; none, with *missing saying why: ERROR_FILE_NOT_FOUND, or
// ERROR_REGISTRY_IO_FAILED for a file that could not be read.
std::optional<Value> FileValue(HKEY file_owner, const std::u16string& key_path,
                               const std::u16string& value_name, LSTATUS* missing) {
  LoadedHive loaded = Load(platform::RegistryFilePath(file_owner), file_owner);
  *missing = loaded.state == FileState::kUnreadable ? ERROR_REGISTRY_IO_FAILED
                                                    : ERROR_FILE_NOT_FOUND;
  auto key = loaded.hive.find(key_path);
  if (key == loaded.hive.end()) return std::nullopt;
  auto found = key->second.values.find(value_name);
  if (found == key->second.values.end()) return std::nullopt;
  return std::move(found->second);
}

}  // namespace

LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                     LPVOID pvData, LPDWORD pcbData) {
  DWORD capacity = pcbData != nullptr ? *pcbData : 0;
  auto fail = [&](LSTATUS status) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData != nullptr) std::memset(pvData, 0, capacity);
    return status;
  };
  std::u16string_view root = RootName(hkey);
  if (root.empty()) return ERROR_INVALID_HANDLE;
  if ((dwFlags & RRF_RT_ANY) == 0 || (pvData != nullptr && pcbData == nullptr) ||
      ((dwFlags & RRF_RT_ANY) != RRF_RT_ANY && (dwFlags & RRF_RT_REG_EXPAND_SZ) &&
       !(dwFlags & RRF_NOEXPAND))) {
    return ERROR_INVALID_PARAMETER;
  }
  const std::u16string key_path = platform::ToUpperString(FullPath(root, View(lpSubKey)));
  const std::u16string value_name = platform::ToUpperString(View(lpValue));
  std::optional<Value> found;
  LSTATUS missing = ERROR_FILE_NOT_FOUND;
  if (std::optional<std::u16string> value = ProcessValue(key_path, value_name)) {
    found = Value{{}, REG_SZ, StringBytes(*value)};
  } else if (hkey == HKEY_CLASSES_ROOT) {
    // The classes of the current user come first, as they override the machine's.
    found = FileValue(HKEY_CURRENT_USER,
                      platform::ToUpperString(FullPath(kUserClasses, View(lpSubKey))), value_name,
                      &missing);
  }
  // A user's file that could not be read may hold a class that overrides the machine's.
  if (!found && missing != ERROR_REGISTRY_IO_FAILED)
    found = FileValue(hkey, key_path, value_name, &missing);
  if (!found) return fail(missing);
  DWORD type = found->type;
  std::vector<BYTE> data = std::move(found->data);
  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    type = REG_SZ;
    data = StringBytes(ExpandEnvironment(StringOf(data)));
  }
  if (IsStringType(type)) data = Terminated(std::move(data));
  if ((dwFlags & RRF_RT_ANY) != RRF_RT_ANY && (TypeBit(type) & dwFlags) == 0)
    return fail(ERROR_UNSUPPORTED_TYPE);
  if (pdwType != nullptr) *pdwType = type;
  if (pcbData == nullptr) return ERROR_SUCCESS;
  *pcbData = static_cast<DWORD>(data.size());
  if (pvData == nullptr) return ERROR_SUCCESS;
  if (capacity < data.size()) return fail(ERROR_MORE_DATA);
  std::copy(data.begin(), data.end(), static_cast<BYTE*>(pvData));
  return ERROR_SUCCESS;
}

LSTATUS RegSetKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName, DWORD dwType,
                        LPCVOID lpData, DWORD cbData) {
  std::u16string_view root = RootName(hKey);
  if (root.empty()) return ERROR_INVALID_HANDLE;
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  if (HasLineBreak(View(lpSubKey)) || HasLineBreak(View(lpValueName))) {
    return ERROR_INVALID_PARAMETER;
  }
  std::u16string path = FullPath(root, View(lpSubKey));
  Value value{std::u16string(View(lpValueName)), dwType, {}};
  const auto* bytes = static_cast<const BYTE*>(lpData);
  if (cbData != 0) value.data.assign(bytes, bytes + cbData);
  return Modify(hKey, [&](Hive& hive) {
    Key& key = hive[platform::ToUpperString(path)];
    if (key.path.empty()) key.path = path;
    Value& stored = key.values[platform::ToUpperString(value.name)];
    // A value keeps the spelling of its name from its first write, as a key does.
    if (!stored.name.empty()) value.name = stored.name;
    stored = std::move(value);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName) {
  std::u16string_view root = RootName(hKey);
  if (root.empty()) return ERROR_INVALID_HANDLE;
  std::u16string upper = platform::ToUpperString(FullPath(root, View(lpSubKey)));
  std::u16string value_name = platform::ToUpperString(View(lpValueName));
  return Modify(hKey, [&](Hive& hive) -> LSTATUS {
    auto key = hive.find(upper);
    if (key == hive.end() || key->second.values.erase(value_name) == 0) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  std::u16string_view root = RootName(hKey);
  if (root.empty()) return ERROR_INVALID_HANDLE;
  bool keep_key = View(lpSubKey).empty();
  std::u16string upper = platform::ToUpperString(FullPath(root, View(lpSubKey)));
  return Modify(hKey, [&](Hive& hive) -> LSTATUS {
    size_t removed = std::erase_if(hive, [&](const auto& entry) {
      return (!keep_key && entry.first == upper) || entry.first.starts_with(upper + u"\\");
    });
    auto key = hive.find(upper);
    if (keep_key && key != hive.end()) {
      removed += key->second.values.size();
      hive.erase(key);
    }
    return removed != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

namespace platform {

RegistryFile LocateRegistryFile(HKEY key) {
  if (key == HKEY_CURRENT_USER) {
    if (std::string path = Environment("TARN_REGISTRY_USER"); !path.empty())
      return {path, "TARN_REGISTRY_USER"};
    if (std::string config = Environment("XDG_CONFIG_HOME"); !config.empty())
      return {config + "/tarn/registry.reg", "XDG_CONFIG_HOME"};
    return {Environment("HOME") + "/.config/tarn/registry.reg", "the default"};
  }
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
    if (std::string path = Environment("TARN_REGISTRY_MACHINE"); !path.empty())
      return {path, "TARN_REGISTRY_MACHINE"};
    // The program's prefix does not change while it runs.
    static const std::string install_file = InstallRegistryFile();
    if (!install_file.empty()) return {install_file, "the install's own"};
    return {kDefaultMachineFile, "the default"};
  }
  return {};
}

std::string RegistryFilePath(HKEY key) {
  return LocateRegistryFile(key).path;
}

void SetProcessRegistryValue(HKEY root, std::u16string_view sub_key, std::u16string_view name,
                             std::u16string value) {
  std::lock_guard lock(process_values_mutex);
  process_values[{platform::ToUpperString(FullPath(RootName(root), sub_key)),
                  platform::ToUpperString(name)}] = std::move(value);
}

}  // namespace platform
