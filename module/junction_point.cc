#include "module/junction_point.h"

#include <cstring>
#include <string>

#include "module/exports.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/reparse_point.h"

namespace RuvuvOdorazazavOD {
namespace {

// The target's full path may take up to this many characters with its terminator.
constexpr DWORD kFullPathCapacity = 2048;
constexpr std::u16string_view kNtPrefix = u"\\??\\";

// The junction folder, opened as itself for both operations.
HANDLE OpenJunctionFolder(LPCWSTR junction) {
  return CreateFileW(junction, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The target in NT form: as given when it is in that form already, else "\??\" and its full
// path, which must exist.
std::optional<std::u16string> SubstituteName(LPCWSTR target) {
  const std::u16string_view given(target);
  if (given.substr(0, 2) == kNtPrefix.substr(0, 2)) return std::u16string(given);
  std::u16string full(kFullPathCapacity, u'\0');
  const DWORD length = GetFullPathNameW(target, kFullPathCapacity, full.data(), nullptr);
  if (length == 0 || length >= kFullPathCapacity) return std::nullopt;
  full.resize(length);
  if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return std::u16string(kNtPrefix) + full;
}

}  // namespace

std::optional<std::vector<BYTE>> MountPointReparseData(std::u16string_view target) {
  const size_t name_bytes = target.size() * sizeof(WCHAR);
  // The header, four lengths, the substitute name and its terminator, the print name's NUL.
  const size_t data_length = name_bytes + 12;
  if (target.empty() ||
      REPARSE_DATA_BUFFER_HEADER_SIZE + data_length > MAXIMUM_REPARSE_DATA_BUFFER_SIZE)
    return std::nullopt;
  std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, 0);
  auto* data = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer.data());
  data->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  data->ReparseDataLength = static_cast<USHORT>(data_length);
  data->MountPointReparseBuffer.SubstituteNameOffset = 0;
  data->MountPointReparseBuffer.SubstituteNameLength = static_cast<USHORT>(name_bytes);
  data->MountPointReparseBuffer.PrintNameOffset = static_cast<USHORT>(name_bytes + 2);
  data->MountPointReparseBuffer.PrintNameLength = 0;
  std::memcpy(data->MountPointReparseBuffer.PathBuffer, target.data(), name_bytes);
  return buffer;
}

}  // namespace RuvuvOdorazazavOD

bool CreateJunctionPoint(PCWSTR junction, PCWSTR target) {
  using namespace RuvuvOdorazazavOD;
  if (junction == nullptr || target == nullptr || *junction == 0 || *target == 0) return false;
  const std::optional<std::u16string> substitute = SubstituteName(target);
  if (!substitute) return false;
  const std::optional<std::vector<BYTE>> data = MountPointReparseData(*substitute);
  if (!data) return false;
  const HANDLE folder = OpenJunctionFolder(junction);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const auto* header = reinterpret_cast<const REPARSE_DATA_BUFFER*>(data->data());
  const BOOL set = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, const_cast<BYTE*>(data->data()),
                                   header->ReparseDataLength + REPARSE_DATA_BUFFER_HEADER_SIZE,
                                   nullptr, 0, nullptr, nullptr);
  CloseHandle(folder);
  return set != FALSE;
}

bool DeleteJunctionPoint(PCWSTR junction) {
  if (junction == nullptr) return false;
  const HANDLE folder = RuvuvOdorazazavOD::OpenJunctionFolder(junction);
  if (folder == INVALID_HANDLE_VALUE) return false;
  REPARSE_GUID_DATA_BUFFER header{};
  header.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  const BOOL deleted =
      DeviceIoControl(folder, FSCTL_DELETE_REPARSE_POINT, &header,
                      REPARSE_GUID_DATA_BUFFER_HEADER_SIZE, nullptr, 0, nullptr, nullptr);
  CloseHandle(folder);
  return deleted != FALSE;
}
