#include "platform/reparse_point.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/path.h"

namespace {

namespace fs = std::filesystem;

// Mount-point data for `target` whose fields a row may then spoil.
std::vector<BYTE> MountPoint(std::u16string_view target) {
  const size_t name_bytes = target.size() * 2;
  std::vector<BYTE> buffer(16 + name_bytes + 4, 0);
  auto* data = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer.data());
  data->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  data->ReparseDataLength = static_cast<USHORT>(buffer.size() - 8);
  data->MountPointReparseBuffer.SubstituteNameLength = static_cast<USHORT>(name_bytes);
  data->MountPointReparseBuffer.PrintNameOffset = static_cast<USHORT>(name_bytes + 2);
  std::memcpy(data->MountPointReparseBuffer.PathBuffer, target.data(), name_bytes);
  return buffer;
}

REPARSE_DATA_BUFFER& Fields(std::vector<BYTE>& buffer) {
  return *reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer.data());
}

class ReparsePointTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("reparse_point_test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "folder");
    fs::create_directories(root_ / "target");
    std::ofstream(root_ / "file.txt") << "text";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::u16string Path(const std::string& name) const {
    return platform::PosixToWindowsPath((root_ / name).string());
  }
  HANDLE Open(const std::string& name, DWORD access = GENERIC_READ | GENERIC_WRITE,
              DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS) const {
    return CreateFileW(Path(name).c_str(), access, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  // The last error of a control of `name`, or 0 for success.
  DWORD Control(const std::string& name, DWORD code, std::vector<BYTE> buffer,
                DWORD access = GENERIC_READ | GENERIC_WRITE) const {
    HANDLE file = Open(name, access);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 7;
    const BOOL done =
        DeviceIoControl(file, code, buffer.empty() ? nullptr : buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    const DWORD error = done ? 0 : GetLastError();
    EXPECT_EQ(returned, 0u);
    CloseHandle(file);
    return error;
  }

  fs::path root_;
};

TEST_F(ReparsePointTest, OpeningNamesAnExistingFileOrFolder) {
  const struct {
    const char* name;
    std::string file;
    DWORD flags;
    DWORD disposition;
    DWORD error;
  } rows[] = {
      {"a missing file", "missing", FILE_FLAG_BACKUP_SEMANTICS, OPEN_EXISTING,
       ERROR_FILE_NOT_FOUND},
      {"below a missing folder", "missing/x", FILE_FLAG_BACKUP_SEMANTICS, OPEN_EXISTING,
       ERROR_PATH_NOT_FOUND},
      {"a folder without backup semantics", "folder", 0, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"a disposition not offered", "file.txt", 0, CREATE_NEW, ERROR_NOT_SUPPORTED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CreateFileW(Path(row.file).c_str(), GENERIC_READ, 0, nullptr, row.disposition,
                          row.flags, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), row.error);
  }
  HANDLE file = Open("file.txt", GENERIC_READ, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ReparsePointTest, SetRefusesDataThatDoesNotHoldTogether) {
  const std::u16string target = u"\\??\\" + Path("target");
  std::vector<BYTE> too_long = MountPoint(target);
  Fields(too_long).ReparseDataLength += 2;
  std::vector<BYTE> name_beyond = MountPoint(target);
  Fields(name_beyond).MountPointReparseBuffer.SubstituteNameLength += 6;
  std::vector<BYTE> odd_name = MountPoint(target);
  Fields(odd_name).MountPointReparseBuffer.SubstituteNameLength -= 1;
  std::vector<BYTE> other_tag = MountPoint(target);
  Fields(other_tag).ReparseTag = 0xA000000C;
  std::vector<BYTE> beyond_limit = MountPoint(target);
  beyond_limit.resize(MAXIMUM_REPARSE_DATA_BUFFER_SIZE + 8);
  Fields(beyond_limit).ReparseDataLength = MAXIMUM_REPARSE_DATA_BUFFER_SIZE;
  const struct {
    const char* name;
    std::vector<BYTE> buffer;
    DWORD error;
  } rows[] = {
      {"no buffer", {}, ERROR_INVALID_PARAMETER},
      {"a header cut short", {0x03, 0x00, 0x00, 0xA0}, ERROR_INVALID_PARAMETER},
      {"a length beyond the buffer", too_long, ERROR_INVALID_REPARSE_DATA},
      {"a name beyond the data", name_beyond, ERROR_INVALID_REPARSE_DATA},
      {"a name of half a character", odd_name, ERROR_INVALID_REPARSE_DATA},
      {"more than 16 KiB", beyond_limit, ERROR_INVALID_REPARSE_DATA},
      {"a target not in NT form", MountPoint(Path("target")), ERROR_INVALID_REPARSE_DATA},
      {"a target with no place here", MountPoint(u"\\??\\C:\\target"), ERROR_INVALID_REPARSE_DATA},
      {"another tag", other_tag, ERROR_NOT_SUPPORTED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Control("folder", FSCTL_SET_REPARSE_POINT, row.buffer), row.error);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "folder")));
  }
  EXPECT_EQ(Control("folder", FSCTL_SET_REPARSE_POINT, MountPoint(target), GENERIC_READ),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(Control("folder", 0x000900A8, MountPoint(target)), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(Control("file.txt", FSCTL_SET_REPARSE_POINT, MountPoint(target)), ERROR_DIRECTORY);
}

TEST_F(ReparsePointTest, AMountPointChangesItsTargetAndIsDeletedByItsTag) {
  ASSERT_EQ(Control("folder", FSCTL_SET_REPARSE_POINT, MountPoint(u"\\??\\" + Path("target"))), 0u);
  EXPECT_EQ(fs::read_symlink(root_ / "folder"), root_ / "target");
  EXPECT_EQ(Control("folder", FSCTL_SET_REPARSE_POINT, MountPoint(u"\\??\\" + Path("elsewhere"))),
            0u);
  EXPECT_EQ(fs::read_symlink(root_ / "folder"), root_ / "elsewhere");
  EXPECT_EQ(GetFileAttributesW(Path("folder").c_str()),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

  std::vector<BYTE> header(REPARSE_DATA_BUFFER_HEADER_SIZE, 0);
  Fields(header).ReparseTag = 0xA000000C;
  EXPECT_EQ(Control("folder", FSCTL_DELETE_REPARSE_POINT, header), ERROR_REPARSE_TAG_MISMATCH);
  Fields(header).ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  EXPECT_EQ(Control("folder", FSCTL_DELETE_REPARSE_POINT, std::vector<BYTE>(12, 0)),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Control("folder", FSCTL_DELETE_REPARSE_POINT, header), 0u);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / "folder")));
  EXPECT_EQ(Control("folder", FSCTL_DELETE_REPARSE_POINT, header), ERROR_NOT_A_REPARSE_POINT);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3)
      << "no spare name left behind";
}

TEST_F(ReparsePointTest, AFolderOfTheLongestNameBecomesAMountPoint) {
  const std::string name(255, 'n');
  fs::create_directories(root_ / name);
  std::vector<BYTE> header(REPARSE_DATA_BUFFER_HEADER_SIZE, 0);
  Fields(header).ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  EXPECT_EQ(Control(name, FSCTL_SET_REPARSE_POINT, MountPoint(u"\\??\\" + Path("target"))), 0u);
  EXPECT_EQ(fs::read_symlink(root_ / name), root_ / "target");
  EXPECT_EQ(Control(name, FSCTL_DELETE_REPARSE_POINT, header), 0u);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(root_ / name)));
}

}  // namespace
